/*
 * Values live in plain fields, while bounds and initial values come from constants. The setters
 * store what they get without checking those bounds, so callers that need the range read the Min
 * and Max getters themselves.
 */
#pragma once
// Small settings of the element network: atrial pace crosstalk and two latencies that the
// element events, the crosstalk pattern and the commands read.
#include "core/Factory.h"
#include "interfaces/ElementList.h"

class TElementListSettings final : public TKordavexObject,
                                   public virtual IReset,
                                   public virtual IElementListSettings {
public:
    void Reset() override;

    bool GetAPaceCrossTalk() const override { return FAPaceCrossTalk; }
    void SetAPaceCrossTalk(bool AValue) override;
    TAPaceCrossTalkAmplitudeEnum GetAPaceCrossTalkAmplitude() const override {
        return FAPaceCrossTalkAmplitude;
    }
    // Unlike SetAPaceCrossTalk, this leaves the on/off flag as it is, so the flag and the
    // amplitude are set independently here.
    void SetAPaceCrossTalkAmplitude(TAPaceCrossTalkAmplitudeEnum AValue) override {
        FAPaceCrossTalkAmplitude = AValue;
    }
    // Reports the amplitude that Reset restores, not the current one.
    TAPaceCrossTalkAmplitudeEnum GetAPaceCrossTalkAmplitudeInit() const override { return apcrOff; }
    int GetAPaceCrossTalkAmplitudeIntValue() const override { return int(FAPaceCrossTalkAmplitude); }
    void SetAPaceCrossTalkAmplitudeIntValue(int AValue) override;
    int GetAPaceCrossTalkLatency() const override { return FAPaceCrossTalkLatency; }
    void SetAPaceCrossTalkLatency(int AValue) override { FAPaceCrossTalkLatency = AValue; }
    int GetAPaceCrossTalkLatencyMin() const override { return 0; }
    int GetAPaceCrossTalkLatencyMax() const override { return 50; }
    int GetPaceLSLatency() const override { return FPaceLSLatency; }
    void SetPaceLSLatency(int AValue) override { FPaceLSLatency = AValue; }
    int GetPaceLSLatencyMin() const override { return 30; }
    int GetPaceLSLatencyMax() const override { return 100; }
    int GetRVLSInterval() const override { return FRVLSInterval; }
    void SetRVLSInterval(int AValue) override { FRVLSInterval = AValue; }
    int GetRVLSIntervalInit() const override { return 10; }
    // The RV interval may be negative, down to -150, while the two latency ranges start at 0 and
    // 30.
    int GetRVLSIntervalMin() const override { return -150; }
    int GetRVLSIntervalMax() const override { return 150; }

private:
    // These initialisers match Reset, so a new object already starts in its reset state.
    bool FAPaceCrossTalk = false;
    TAPaceCrossTalkAmplitudeEnum FAPaceCrossTalkAmplitude = apcrOff;
    int FAPaceCrossTalkLatency = 0;
    int FPaceLSLatency = 30;
    int FRVLSInterval = 10;
};
