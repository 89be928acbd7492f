#pragma once
// The "Current State" group's texts and highlight times, free of the window toolkit: rates from
// event intervals, pace pulses and shocks in their formats, and the times (in simulated ms) until
// which each latest value stays highlighted.
#include "interfaces/Types.h"

#include <array>
#include <cstdint>
#include <string>

// "75 bpm" for 800 ms; "" for an interval of 0 or less (never divided by).
std::string RateText(int AIntervalMs);
// "2.5 V 0.40 ms RVtip-RVring", "2.5 V 0.40 ms (LV1-LV2+Can)" (two cathodes),
// "5.0 mA 0.40 ms Atip-Aring" (current-controlled temporary pacing).
std::string PaceText(double AAmplitude, double APulseWidth, const std::string& AVector, bool AInParentheses,
                     bool AMilliAmpere);
// "30.00 J (RV>SVC)".
std::string ShockText(double AEnergy, const std::string& AVector);
// "Temperature 36.600000 °C".
std::string TemperatureText(double ACelsius);
// The vector of a pace: the cathodes, "-", the anode ("Can" for 10), e.g. "RVtip-RVring".
std::string PaceVectorText(int ANegative1, int ANegative2, int APositive);

enum TPaceChamber { pcA, pcRV, pcLV, pcLV2, pcNone };
// The chamber of a pace by its first cathode (2, 3 atrium; 4, 5 RV; 6..9 LV).
TPaceChamber PaceChamber(int ANegative1);

// Which labels are highlighted, by simulated time.
class TStateHighlights {
public:
    static constexpr TKordavexTime KPaceMs = 300;
    static constexpr TKordavexTime KShockMs = 1000;
    static constexpr TKordavexTime KHiccupMs = 250;
    enum TSlot { hsA, hsRV, hsLV, hsLV2, hsShock, hsHiccup, hsCount };

    void Highlight(TSlot ASlot, TKordavexTime ANow);
    // True while the slot's time has not passed.
    bool Active(TSlot ASlot, TKordavexTime ANow) const;
    // Slots whose time passed since the last call (each reported once).
    std::array<bool, hsCount> Expire(TKordavexTime ANow);

private:
    std::array<TKordavexTime, hsCount> FUntil{};
    std::array<bool, hsCount> FOn{};
};
