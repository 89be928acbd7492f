#pragma once
// The virtual implant's markers, as a programmer prints them beside the electrogram: beat markers
// (sensed and paced events) and episode markers (mode switch, detection, ATP, charge, shock).
#include "../interfaces/Types.h"

#include <cstdint>

enum TImplantMarkerKind : uint8_t {
    mkAS,    // atrial sense
    mkAR,    // atrial sense in a refractory period (counted, not tracked)
    mkAP,    // atrial pace
    mkVS,    // ventricular sense (ICD: slower than the VT zone)
    mkTS,    // ventricular sense in the VT zone
    mkFS,    // ventricular sense in the VF zone
    mkVP,    // RV pace
    mkBV,    // biventricular pace (both pulses of one beat)
    mkLV,    // LV pace (LV-only pacing)
    mkTR,    // triggered LV pace after a sensed RV event
    mkMS,    // mode switch to non-tracking
    mkMSEnd, // tracking again
    mkVT,    // VT detected
    mkVF,    // VF detected
    mkATP,   // ATP sequence starts (value: sequence number)
    mkTP,    // one ATP pulse
    mkCHG,   // charging starts (value: J)
    mkCE,    // charge end, reconfirming
    mkABT,   // charge aborted: the episode ended while charging
    mkSHK,   // shock (value: J)
    mkEnd,   // episode ended
};

// Journal levels: the episode markers go with the other outcome lines, the beat markers (several
// per second) only to a journal raised to KBeatMarkerLevel.
constexpr int KEpisodeMarkerLevel = 0;
constexpr int KBeatMarkerLevel = 3;

struct TImplantMarker {
    TKordavexTime Time = 0;
    TImplantMarkerKind Kind = mkVS;
    double Value = 0; // interval (ms) of a sense, energy (J), sequence number; 0 for none
};

const char* ImplantMarkerCode(TImplantMarkerKind AKind);
bool IsEpisodeMarker(TImplantMarkerKind AKind);
// "VS 812" / "SHK 30 J" / "AP": the marker's text without its time. Fills ABuffer.
const char* ImplantMarkerText(const TImplantMarker& AMarker, char* ABuffer, int ASize);

// What the timing units deliver: paces, shocks and markers. The implant implements it.
struct IImplantOutput {
    virtual ~IImplantOutput() = default;
    enum TChamber { chAtrium, chRV, chLV };
    virtual void Pace(TKordavexTime ANow, TChamber AChamber, bool AHighOutput) = 0;
    virtual void Shock(TKordavexTime ANow, double AEnergy) = 0;
    virtual void Marker(TKordavexTime ANow, TImplantMarkerKind AKind, double AValue = 0) = 0;
};
