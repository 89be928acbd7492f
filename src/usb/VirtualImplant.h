#pragma once
// The implant plugged into the virtual box: one step per millisecond on the box's signal; what it
// delivers comes out as pace and shock packets, what it sees and does as markers. Sensing,
// bradycardia/CRT timing and tachycardia therapy are units of their own; this class wires them
// to the electrodes the box knows.
#include "../interfaces/VirtualAdapterBox.h"
#include "ImplantBrady.h"
#include "ImplantMarkers.h"
#include "ImplantSensing.h"
#include "ImplantTachy.h"

#include <functional>

class TVirtualImplant final : private IImplantOutput {
public:
    // Receives each pace (0x89) or shock (0x8B) packet the implant delivers.
    using TEmit = std::function<void(const CMD_STH32& APacket)>;
    using TMarkerSink = std::function<void(const TImplantMarker& AMarker)>;

    void SetSettings(const TVirtualImplantSettings& ASettings);
    const TVirtualImplantSettings& Settings() const { return FSettings; }
    // Called with every marker, on the thread that steps the implant.
    void SetMarkerSink(TMarkerSink ASink) { FMarkerSink = std::move(ASink); }
    // Forget the timing state (power-on, mode change).
    void Restart(TKordavexTime ANow);
    // One millisecond with the 19 channel values the box drives.
    void Step(TKordavexTime ANow, const float* AChannels, const TEmit& AEmit);

    // The electrode flag words the box reports for this implant's leads.
    static std::array<uint16_t, KX_VECTOR_ELECTRODES> Electrodes(const TVirtualImplantSettings& ASettings);

    static CMD_STH32 MakePacePacket(int ANegative, int APositive, double AVolts, double AWidthMs);
    static CMD_STH32 MakeShockPacket(double AEnergy);

private:
    bool IsICD() const { return FSettings.Mode == imICD || FSettings.Mode == imCRTD; }
    void Pace(TKordavexTime ANow, TChamber AChamber, bool AHighOutput) override;
    void Shock(TKordavexTime ANow, double AEnergy) override;
    void Marker(TKordavexTime ANow, TImplantMarkerKind AKind, double AValue) override;

    TVirtualImplantSettings FSettings;
    TImplantSense FSenseA, FSenseV;
    TImplantBrady FBrady;
    TImplantTachy FTachy;
    TMarkerSink FMarkerSink;
    const TEmit* FEmit = nullptr; // during Step
    bool FVPacedNow = false;
    TKordavexTime FHighOutputUntil = 0;
};
