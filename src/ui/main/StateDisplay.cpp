/*
 * Builds the Current State group's texts with snprintf and keeps one highlight deadline per slot
 * in simulated milliseconds. Highlight sets a deadline and Active tests it. Expire clears the
 * slots whose deadline has passed and reports each one once, so a caller can poll it to grey those
 * labels.
 */
#include "StateDisplay.h"

#include <cmath>
#include <cstdio>

std::string RateText(int AIntervalMs) {
    if (AIntervalMs <= 0) return {};
    // Rounded to the nearest integer: 800 ms gives 60000/800 = 75, "75 bpm"; 700 ms gives 85.71,
    // "86 bpm".
    return std::to_string(int(std::lround(60000.0 / AIntervalMs))) + " bpm";
}

namespace {
// Short electrode names for the display.
std::string VectorElectrodeName(int AElectrode) {
    static const char* const Names[] = {"RVcoil", "SVC",  "Atip", "Aring", "RVtip", "RVring",
                                        "LVtip",  "LVr2", "LVr3", "LVr4",  "Can"};
    // Only indices 0..10 have names. Any other value, such as a negative one, gives an empty name.
    return AElectrode >= 0 && AElectrode <= 10 ? Names[AElectrode] : std::string();
}

// Every format passed in must consume a double, a double and a string, in that order. Output
// longer than 159 characters is cut off.
std::string Format(const char* AFormat, double A, double B, const std::string& S) {
    char Buffer[160];
    std::snprintf(Buffer, sizeof(Buffer), AFormat, A, B, S.c_str());
    return Buffer;
}
} // namespace

std::string PaceText(double AAmplitude, double APulseWidth, const std::string& AVector, bool AInParentheses,
                     bool AMilliAmpere) {
    // Current-controlled pacing ignores AInParentheses and always writes mA without parentheses.
    if (AMilliAmpere) return Format("%.1f mA %.2f ms %s", AAmplitude, APulseWidth, AVector);
    return Format(AInParentheses ? "%.1f V %.2f ms (%s)" : "%.1f V %.2f ms %s", AAmplitude, APulseWidth,
                  AVector);
}

std::string ShockText(double AEnergy, const std::string& AVector) {
    char Buffer[120];
    std::snprintf(Buffer, sizeof(Buffer), "%.2f J (%s)", AEnergy, AVector.c_str());
    return Buffer;
}

std::string TemperatureText(double ACelsius) {
    char Buffer[80];
    std::snprintf(Buffer, sizeof(Buffer), "Temperature %f \u00B0C", ACelsius);
    return Buffer;
}

// PaceVectorText(4, -1, 5) gives "RVtip-RVring", and (6, 10, 7) gives "LVtip+Can-LVr2". A second
// cathode equal to the first is not repeated, no "+" is added when the first name is empty, and an
// unnamed anode adds no "-".
std::string PaceVectorText(int ANegative1, int ANegative2, int APositive) {
    std::string S = VectorElectrodeName(ANegative1);
    if (ANegative2 >= 0 && ANegative2 != ANegative1)
        S += (S.empty() ? "" : "+") + VectorElectrodeName(ANegative2);
    const std::string Anode = VectorElectrodeName(APositive);
    if (!Anode.empty()) S += "-" + Anode;
    return S;
}

TPaceChamber PaceChamber(int ANegative1) {
    if (ANegative1 == 2 || ANegative1 == 3) return pcA;
    if (ANegative1 == 4 || ANegative1 == 5) return pcRV;
    if (ANegative1 >= 6 && ANegative1 <= 9) return pcLV;
    return pcNone;
}

void TStateHighlights::Highlight(TSlot ASlot, TKordavexTime ANow) {
    // A shock stays lit 1000 ms, a hiccup 250 ms, and every pace slot 300 ms.
    const TKordavexTime Span = ASlot == hsShock ? KShockMs : ASlot == hsHiccup ? KHiccupMs : KPaceMs;
    FUntil[ASlot] = ANow + Span;
    FOn[ASlot] = true;
}

bool TStateHighlights::Active(TSlot ASlot, TKordavexTime ANow) const {
    // The deadline is inclusive: a pace highlighted at 100 is still active at 400 and ends at 401.
    return FOn[ASlot] && ANow <= FUntil[ASlot];
}

std::array<bool, TStateHighlights::hsCount> TStateHighlights::Expire(TKordavexTime ANow) {
    std::array<bool, hsCount> Result{};
    for (int I = 0; I < hsCount; ++I)
        if (FOn[I] && ANow > FUntil[I]) {
            FOn[I] = false;
            Result[I] = true;
        }
    return Result;
}
