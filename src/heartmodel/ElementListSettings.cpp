/*
 * Resets the crosstalk and latency settings to their defaults and keeps the crosstalk flag and
 * amplitude paired. An integer amplitude outside the enum falls back to off and is logged.
 */
#include "ElementListSettings.h"

#include "core/KordavexError.h"

void TElementListSettings::Reset() {
    FAPaceCrossTalk = false;
    FAPaceCrossTalkAmplitude = apcrOff;
    FAPaceCrossTalkLatency = 0;
    FPaceLSLatency = 30;
    FRVLSInterval = 10;
}

void TElementListSettings::SetAPaceCrossTalk(bool AValue) {
    FAPaceCrossTalk = AValue;
    // Switching crosstalk on always selects the large amplitude, and switching it off returns the
    // amplitude to apcrOff.
    FAPaceCrossTalkAmplitude = AValue ? apcrLarge : apcrOff;
}

void TElementListSettings::SetAPaceCrossTalkAmplitudeIntValue(int AValue) {
    if (AValue >= 0 && AValue < EnumCount<TAPaceCrossTalkAmplitudeEnum>()) {
        FAPaceCrossTalkAmplitude = TAPaceCrossTalkAmplitudeEnum(AValue);
        return;
    }
    FAPaceCrossTalkAmplitude = apcrOff;
    TKordavexFactory::ErrorLog()->Write(
        std::string("TElementListSettings"),
        EKordavexError("SetAPaceCrossTalkAmplitudeIntValue: " + std::to_string(AValue) +
                       " is no TAPaceCrossTalkAmplitudeEnum value"));
}
