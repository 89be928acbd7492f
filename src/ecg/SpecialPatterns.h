#pragma once
// Patterns with their own rules: the zero pattern of an aborted trace, the shock response, the
// currents of injury, the rectangle and spike test patterns, and the newer intracardiac family
// started with an amplitude.
#include "BasePattern.h"
#include "PatternMacros.h"

// 30 ms linear return from a trace's last level to zero.
class TECGZeroPattern final : public TECGPattern, public virtual IECGZeroPattern {
public:
    static constexpr std::array PatternIdx{121};
    using TECGPattern::TECGPattern;
    void StartFrom(double AStartValue, TKordavexTime ATime) override;
    // It starts from the trace's already scaled level, so it is added as it is.
    int GetScalingKind() const override { return KScaleNone; }

protected:
    void SelectPattern() override;

private:
    double FStartValue = 0;
    TECGStoredPatternNew FECGStoredPatternNew;
};

// Constant post-shock level for 500 ms that replaces every other wave of its trace.
class TECGShockResponsePattern : public TECGPattern {
public:
    using TECGPattern::TECGPattern;
    TECGClassEvent ECGClassEvent() const override { return ceShock; }
    int GetScalingKind() const override { return KScaleShockResponse; }
    int GetSampleCount() const override { return 500; }
    double GetECGValue(TKordavexTime ATime) override;
    int GetOrientation() const { return FOrientation; }

protected:
    // The starter passes the orientation in the T-wave delay: <= 0 gives -1.
    void Begin(int ATWaveDelay, int ABeat2Beat, TKordavexTime AStartTime) override;
    virtual double Level() const = 0;
    int FOrientation = 1;
};

class TECGIShockResponsePattern final : public TECGShockResponsePattern {
public:
    static constexpr std::array PatternIdx{280};
    using TECGShockResponsePattern::TECGShockResponsePattern;

protected:
    double Level() const override { return -60; }
};
class TECGIIShockResponsePattern final : public TECGShockResponsePattern {
public:
    static constexpr std::array PatternIdx{281};
    using TECGShockResponsePattern::TECGShockResponsePattern;

protected:
    double Level() const override { return -20; }
};
class TECGIIIShockResponsePattern final : public TECGShockResponsePattern {
public:
    static constexpr std::array PatternIdx{282};
    using TECGShockResponsePattern::TECGShockResponsePattern;

protected:
    double Level() const override { return 40; }
};

// ST elevation of a current of injury, fading with the injury's progress.
class TECBaseCoiPattern : public TECGPattern {
public:
    using TECGPattern::TECGPattern;
    TECGClassEvent ECGClassEvent() const override { return ceCOI; }
    void AfterConstruction() override;
    bool GetCurrentOfInjuryActive() const { return FCurrentOfInjuryActive; }
    int GetCurrentOfInjuryProgress() const { return FCurrentOfInjuryProgress; }

protected:
    virtual bool ReadCurrentOfInjury(int& AProgress) = 0;
    bool PrepareStart() override { return FCurrentOfInjuryActive; }
    double ShapeAt(int AIndex) const override;
    bool FCurrentOfInjuryActive = false;
    int FCurrentOfInjuryProgress = 0;
};

class TECGVentricularCoiPattern : public TECBaseCoiPattern {
public:
    using TECBaseCoiPattern::TECBaseCoiPattern;

protected:
    bool ReadCurrentOfInjury(int& AProgress) override {
        return Env().GetVentricularCurrentOfInjury(AProgress);
    }
};

KX_STORED_PATTERN(TECGRVNormCoiPattern, TECGVentricularCoiPattern, ECGRVNormCoi, 406);
KX_STORED_PATTERN(TECGRVPacedCoiPattern, TECGVentricularCoiPattern, ECGRVPacedCoi, 407);
KX_STORED_PATTERN(TECGRVTachyESCoiPattern, TECGVentricularCoiPattern, ECGRVTachyESCoi, 408);

class TECGAantegradCOI final : public TECBaseCoiPattern {
public:
    static constexpr std::array PatternIdx{409};
    using TECBaseCoiPattern::TECBaseCoiPattern;

protected:
    bool ReadCurrentOfInjury(int& AProgress) override { return Env().GetAtrialCurrentOfInjury(AProgress); }
    void SelectPattern() override { FECGPattern = ECGAantegradCOI; }
};

class TECGConductionSystemCOI final : public TECBaseCoiPattern {
public:
    static constexpr std::array PatternIdx{410};
    using TECBaseCoiPattern::TECBaseCoiPattern;
    void AfterConstruction() override;

protected:
    bool ReadCurrentOfInjury(int& AProgress) override {
        return Env().GetConductionSystemCurrentOfInjury(AProgress);
    }
    void SelectPattern() override { FECGPattern = ECGConductionSystemCOI; }
};

// Test patterns, drawn at a fifth of their stored size.
class TECGSpecialPattern : public TECGPattern, public virtual ISpecialEvent {
public:
    explicit TECGSpecialPattern(TECGLocationType ALocation) : TECGPattern(ALocation) { FAmplitude = 0.2; }
    TECGClassEvent ECGClassEvent() const override { return ceSpecial; }
};
KX_STORED_PATTERN(TECGRectanglePattern, TECGSpecialPattern, ECGRectangle, 25);
KX_STORED_PATTERN(TECGSpike1Pattern, TECGSpecialPattern, ECGSpike1, 27);
KX_STORED_PATTERN(TECGSpike2Pattern, TECGSpecialPattern, ECGSpike2, 29);

// The newer intracardiac and conduction-system family: class and amplitude from the starter,
// an optional delay inside the pattern's span, no sign.
class TECGDefPattern : public TECGPattern {
public:
    using TECGPattern::TECGPattern;
    double GetECGValue(TKordavexTime ATime) override;
};

KX_STORED_PATTERN(TECGIntraCardiacQRS, TECGDefPattern, ECGIntraCardiacQRS, 415);
KX_STORED_PATTERN(TECGPantegradDef, TECGDefPattern, ECGPantegradDef, 416);
KX_STORED_PATTERN(TECGCSPTipdef, TECGDefPattern, ECGCSPTipdef, 417);
KX_STORED_PATTERN(TECGCSPRingdef, TECGDefPattern, ECGCSPRingdef, 418);
KX_STORED_PATTERN(TECGIntraCardiacQRSTipPaced, TECGDefPattern, ECGIntraCardiacQRSTipPaced, 419);
KX_STORED_PATTERN(TECGIntraCardiacQRSRingPaced, TECGDefPattern, ECGIntraCardiacQRSRingPaced, 420);
KX_STORED_PATTERN(TECGICSPIntermediateDef, TECGDefPattern, ECGICSPIntermediateDef, 421);
KX_STORED_PATTERN(TECGIICSPIntermediateDef, TECGDefPattern, ECGIICSPIntermediateDef, 422);

// Number 423 plays the user's waveform file when one is loaded.
class TECGIIICSPIntermediateDef final : public TECGDefPattern {
public:
    static constexpr std::array PatternIdx{423};
    using TECGDefPattern::TECGDefPattern;

protected:
    void SelectPattern() override;
};

void RegisterSpecialPatterns();
