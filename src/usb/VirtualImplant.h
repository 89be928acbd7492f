#pragma once
// The implant plugged into the virtual box: one step per millisecond on the box's signal; what it
// delivers comes out as pace and shock packets. A test partner, not a device model.
#include "../interfaces/VirtualAdapterBox.h"

#include <functional>

class TVirtualImplant {
public:
    // Receives each pace (0x89) or shock (0x8B) packet the implant delivers.
    using TEmit = std::function<void(const CMD_STH32& APacket)>;

    void SetSettings(const TVirtualImplantSettings& ASettings);
    const TVirtualImplantSettings& Settings() const { return FSettings; }
    // Forget the timing state (power-on, mode change).
    void Restart(TKordavexTime ANow);
    // One millisecond with the 19 channel values the box drives.
    void Step(TKordavexTime ANow, const float* AChannels, const TEmit& AEmit);

    static CMD_STH32 MakePacePacket(int ANegative, int APositive, double AVolts, double AWidthMs);
    static CMD_STH32 MakeShockPacket(double AEnergy);

private:
    void Pace(TKordavexTime ANow, bool AAtrial, const TEmit& AEmit);
    void Shock(const TEmit& AEmit);

    TVirtualImplantSettings FSettings;
    TKordavexTime FLastA = 0;              // last atrial event (sensed or paced)
    TKordavexTime FLastV = 0;              // last ventricular event
    TKordavexTime FPendingV = -1;          // DDD: ventricular pace due at this time
    bool FAAbove = false, FVAbove = false; // signal above threshold (edge detection)
    bool FHaveV = false;
    int FZoneBeats = 0;
};
