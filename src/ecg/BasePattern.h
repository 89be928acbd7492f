#pragma once
// The pattern class tree: the base with the start forms and the overlap rule, stored patterns,
// variable-width patterns and the QRS/P bases. Heart loop thread only.
#include "../interfaces/ECG.h"
#include "PatternEnvironment.h"

#include <memory>

class TECGPatternObject : public virtual IInterface {
public:
    explicit TECGPatternObject(TECGLocationType) {}
    // The wave class of the pattern class (ceNone when the class has none).
    virtual TECGClassEvent ECGClassEvent() const { return ceNone; }
};

class TECGBasePattern : public TECGPatternObject,
                        public virtual IECGPattern,
                        public std::enable_shared_from_this<TECGBasePattern> {
public:
    explicit TECGBasePattern(TECGLocationType ALocation);
    // Second half of construction: fetches the trace, the device type and the random amplitude.
    virtual void AfterConstruction();

    virtual int GetSampleCount() const { return 0; }
    virtual void StartAt(TKordavexTime ATime);

    // IECGPattern
    bool IsActiveAt(TKordavexTime ATime) const final { return FStartTime <= ATime && ATime <= FStopTime; }
    TECGClassEvent GetECGClassEvent() const override {
        return FECGClassEvent != ceNone ? FECGClassEvent : ECGClassEvent();
    }
    double GetECGValue(TKordavexTime) override { return 0; }
    int GetScalingKind() const override { return KScaleByLocation; }
    TKordavexTime GetStartTime() const final { return FStartTime; }
    TKordavexTime GetStopTime() const final { return FStopTime; }
    bool IsFinishedAt(TKordavexTime ATime) const override { return FStopTime < ATime; }
    double GetRandomTachyAmplitude() const final { return FRandomTachyAmplitude; }
    bool StartReplacing(int ATWaveDelay, int ABeat2Beat, int APaceOrigin, TKordavexTime AStartTime) override;
    bool Start(int ATWaveDelay, int ABeat2Beat, int APaceOrigin, TKordavexTime AStartTime) override;
    bool StartWithAmplitude(int AStartDelay, TECGClassEvent AECGClassEvent,
                            const TECGAmplitudeFunc& AAmplitude, int ABeat2Beat) override;
    void SetStopTime(TKordavexTime ATime) override { FStopTime = ATime; }
    void SetSign(int ASign) override { FSign = ASign; }

    TECGLocationType GetLocationType() const { return FLocationType; }
    double GetAmplitude() const { return FAmplitude; }
    double GetLastValue() const { return FLastValue; }
    int GetTWaveDelay() const { return FTWaveDelay; }
    int GetPaceOrigin() const { return FPaceOrigin; }
    // The trace the pattern runs on (empty once the trace is gone).
    TECGPtr GetECG() const { return FECG.lock(); }

protected:
    // Family rules applied when a start is allowed by the overlap rule; false refuses it.
    virtual bool PrepareStart() { return true; }
    // Puts the pattern on its time line once the start is decided (stored: StartAt).
    virtual void Begin(int ATWaveDelay, int ABeat2Beat, TKordavexTime AStartTime);
    bool AppendToTrace();
    static IECGPatternEnvironment& Env() { return ECGEnvironment(); }

    double FAmplitude = 1;
    TECGAmplitudeFunc FAmplitudeFunc;
    // The trace owns its patterns; the way back must not own the trace.
    std::weak_ptr<IECG> FECG;
    double FLastValue = 0;
    TDeviceTypeEnum FDeviceType = dtStandard;
    TECGLocationType FLocationType;
    double FRandomTachyAmplitude = 0;
    int FSign = 1;
    TKordavexTime FStartTime = 0;
    int FStartDelay = 0;
    TKordavexTime FStopTime = -1;
    int FTWaveDelay = 0;
    int FPaceOrigin = 0;
    TECGClassEvent FECGClassEvent = ceNone;
};
using TECGBasePatternPtr = std::shared_ptr<TECGBasePattern>;

// Replays a stored record.
class TECGPattern : public TECGBasePattern {
public:
    using TECGBasePattern::TECGBasePattern;
    int GetSampleCount() const override { return FECGPattern ? FECGPattern->Count : 0; }
    void StartAt(TKordavexTime ATime) override;
    double GetECGValue(TKordavexTime ATime) override;
    const TECGStoredPatternNew* GetPattern() const { return FECGPattern; }

protected:
    // Points FECGPattern at the record to use.
    virtual void SelectPattern() {}
    // Sample i of the shape (0 <= i < GetSampleCount), before sign and amplitude.
    virtual double ShapeAt(int AIndex) const { return FECGPattern->Values[static_cast<size_t>(AIndex)]; }

    const TECGStoredPatternNew* FECGPattern = nullptr;
};

// Interpolated value of ARecord at the fractional position AX (the stretch rule of the
// variable-width and switch patterns).
double InterpolateStored(const TECGStoredPatternNew& ARecord, double AX);

// A stored shape stretched or compressed to a width fetched at start.
class TECGVariableWidthPattern : public TECGPattern {
public:
    using TECGPattern::TECGPattern;
    int GetSampleCount() const override { return FWidth; }
    void StartAt(TKordavexTime ATime) override;
    int GetWidthValue() const { return FWidth; }

protected:
    virtual int GetWidth() { return FECGPattern ? FECGPattern->Count : 0; }
    double ShapeAt(int AIndex) const override;
    int FWidth = 0;
};

class TECGQRSPattern : public TECGPattern, public virtual IQRSEvent {
public:
    using TECGPattern::TECGPattern;
    TECGClassEvent ECGClassEvent() const override { return ceQRS; }
};

class TECGPPattern : public TECGPattern, public virtual IPWaveEvent {
public:
    using TECGPattern::TECGPattern;
    TECGClassEvent ECGClassEvent() const override { return cePWave; }
};

// Bundle branch block QRS: stretched to the set QRS width.
class TECGQRSBBBBase : public TECGVariableWidthPattern, public virtual IQRSEvent {
public:
    using TECGVariableWidthPattern::TECGVariableWidthPattern;
    TECGClassEvent ECGClassEvent() const override { return ceQRS; }

protected:
    int GetWidth() override { return Env().GetBBBQRSWidth(); }
};
