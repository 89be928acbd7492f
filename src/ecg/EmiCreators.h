/*
 * Declares the interference creators as calculated pattern creators that start at a given time and
 * report an open-ended stop time, so they keep producing values until something else ends them.
 * Mains hum comes in four fixed size and frequency variants. The two artefact creators share one
 * step generator and differ only in the gap they draw. Sine noise and wire noise keep their own
 * random state between calls.
 */
#pragma once
// Interference creators: mains hum, rectangular artefacts, sine noise and lead-fracture wire
// noise. They run until the EMI component aborts them.
#include "CreatorBase.h"

// Common base: it passes zeros for the two further base-constructor arguments and never stops on
// its own.
class TECGEmiPatternCreator : public TECGCalculatedPatternCreator {
public:
    explicit TECGEmiPatternCreator(TKordavexTime AStartTime)
        : TECGCalculatedPatternCreator(AStartTime, 0, 0) {}
    TKordavexTime GetStopTime() const override { return KECGOpenEnd; }
};

// Mains hum of AAmplitude mV at 50 or 60 Hz.
class TECGEMIMainsCreator : public TECGEmiPatternCreator {
public:
    TECGEMIMainsCreator(TKordavexTime AStartTime, double AAmplitude, int AHertz)
        : TECGEmiPatternCreator(AStartTime), FAmplitude(AAmplitude), FHertz(AHertz) {}

protected:
    double GetAnalyticValue(TKordavexTime AD) override;
    // In mV. FHertz is tested only for 50; any other value gives 60 Hz.
    double FAmplitude;
    int FHertz;
};

class TECGEMI50Hz5mvCreator final : public TECGEMIMainsCreator {
public:
    explicit TECGEMI50Hz5mvCreator(TKordavexTime AStartTime) : TECGEMIMainsCreator(AStartTime, 5.0, 50) {}
};
class TECGEMI60Hz5mvCreator final : public TECGEMIMainsCreator {
public:
    explicit TECGEMI60Hz5mvCreator(TKordavexTime AStartTime) : TECGEMIMainsCreator(AStartTime, 5.0, 60) {}
};
class TECGEMI50Hz05mvCreator final : public TECGEMIMainsCreator {
public:
    explicit TECGEMI50Hz05mvCreator(TKordavexTime AStartTime) : TECGEMIMainsCreator(AStartTime, 0.5, 50) {}
};
class TECGEMI60Hz05mvCreator final : public TECGEMIMainsCreator {
public:
    explicit TECGEMI60Hz05mvCreator(TKordavexTime AStartTime) : TECGEMIMainsCreator(AStartTime, 0.5, 60) {}
};

// Rectangular steps of random length, level and gap.
class TECGEMIArtefactBaseCreator : public TECGEmiPatternCreator {
public:
    TECGEMIArtefactBaseCreator(TKordavexTime AStartTime, int AAmplitudePercent)
        : TECGEmiPatternCreator(AStartTime), FAmplitude(AAmplitudePercent) {}

protected:
    double GetAnalyticValue(TKordavexTime AD) override;
    // Time from the end of one step to the start of the next. The SICD variant draws far longer
    // gaps than the plain one.
    virtual int NextGap() = 0;
    double FCurrentValue = 0;
    int FDuration = 0;
    TKordavexTime FInterval = 0; // time of the next step
    // Scales the drawn level, so 60 percent gives at most 0.6 times the full-size level.
    int FAmplitude;              // percent
    // -1 means no time has been served and no step has started yet, so the first call at time 0 is
    // still computed.
    TKordavexTime FLastTime = -1;
    double FLastValue = 0;
    TKordavexTime FStepStart = -1;
};

class TECGEMIArtefactCreator final : public TECGEMIArtefactBaseCreator {
public:
    using TECGEMIArtefactBaseCreator::TECGEMIArtefactBaseCreator;

protected:
    int NextGap() override { return Env().RandomInt(300); }
};

class TECGEMISICDArtefactCreator final : public TECGEMIArtefactBaseCreator {
public:
    explicit TECGEMISICDArtefactCreator(TKordavexTime AStartTime)
        : TECGEMIArtefactBaseCreator(AStartTime, 60) {}

protected:
    int NextGap() override { return Env().RandomInt(1000) + 3000; }
};

// A chain of single sine periods of random length, size and offset.
class TECGEMINoiseCreator final : public TECGEmiPatternCreator {
public:
    using TECGEmiPatternCreator::TECGEmiPatternCreator;

protected:
    double GetAnalyticValue(TKordavexTime AD) override;
    // 0 makes the first call start a wave. 40 keeps the division in GetAnalyticValue defined
    // before that.
    TKordavexTime FNextWaveStartTime = 0;
    int FWaveLength = 40;
    double FOffset = 0;
    double FAmplitude = 0;
};

// Phases of one wire-noise disturbance, then the short pause before the next one and the longer
// pause between groups.
enum TDisturbanceState { disRise, disPersistend, disFall, disBreak, disGroupbreak };

// Groups of trapezoid disturbances on a wandering baseline (lead fracture on a shock channel).
class TECGEMIWireNoiseCreator final : public TECGEmiPatternCreator {
public:
    using TECGEmiPatternCreator::TECGEmiPatternCreator;
    // Lets a caller see which phase the disturbance machine is in.
    TDisturbanceState GetState() const { return FCurrentState; }

protected:
    void Setup() override;
    double GetAnalyticValue(TKordavexTime AD) override;

private:
    void NewDisturbance();
    void NewGroup();
    void NewBaseLineTarget();
    double BaseLine();
    double Disturbance();

    double FBaseLine = 0;
    int FCurrentTimeInBaseLine = 0;
    // The ones here and in FFallingEdge and FRisingEdge keep the divisions in BaseLine and
    // Disturbance defined if those run before Setup draws real values.
    int FIntervalOfBaseLineShift = 1;
    int FCurrentLengthOfGroup = 0;
    TDisturbanceState FCurrentState = disRise;
    int FCurrentTimeInState = 0;
    int FDurationSingleDisturbance = 0;
    int FFallingEdge = 1;
    int FIntervalBetweenGroups = 0;
    int FIntervalBetweenSingleDisturbances = 0;
    int FMaxLengthOfGroup = 0;
    int FRisingEdge = 1;
    double FValueDisturbance = 0;
    double FLastBaseLine = 0;
    int FPlateau = 0;
    // -1 so that the first request, even at time 0, advances the state.
    TKordavexTime FLastD = -1;
    double FLastValue = 0;
};
