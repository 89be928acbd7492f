#pragma once
// Patterns whose values come from a creator: T waves, tachyarrhythmias and interference.
#include "BasePattern.h"
#include "CreatorBase.h"

class TECGCalculatedPattern : public TECGBasePattern, public virtual IECGCalculatedPattern {
public:
    using TECGBasePattern::TECGBasePattern;
    int GetSampleCount() const override { return static_cast<int>(FStopTime - FStartTime + 1); }
    double GetECGValue(TKordavexTime ATime) override;
    void Setup(int ADelay, int ABeat2Beat, TKordavexTime AStartTime) override;
    void SetCreator(const TCalculatedPatternCreatorPtr& ACreator) override { FECGCalculated = ACreator; }
    const TCalculatedPatternCreatorPtr& GetCreator() const { return FECGCalculated; }
    int GetDelay() const { return FDelay; }

protected:
    // The class's creator for the current FStartTime, FDelay and FBeat2Beat.
    virtual TCalculatedPatternCreatorPtr GetECGCalculatedPatternCreator() = 0;
    void Begin(int ATWaveDelay, int ABeat2Beat, TKordavexTime AStartTime) override;

    TCalculatedPatternCreatorPtr FECGCalculated;
    int FBeat2Beat = 0;
    int FDelay = 0;
    // Start time handed to the creator (the switch of a paced T wave tells a new one).
    TKordavexTime FCreatorStart = 0;
};

// T waves: never inside their QRS; the ST level continues from the QRS end.
class TECGTWaveCalculatedPattern : public TECGCalculatedPattern, public virtual ITWaveEvent {
public:
    using TECGCalculatedPattern::TECGCalculatedPattern;
    TECGClassEvent ECGClassEvent() const override { return ceTWave; }
    void Setup(int ADelay, int ABeat2Beat, TKordavexTime AStartTime) override;

protected:
    TECGPatternPtr FQRSPattern;
};

// Paced T waves: a second start while one runs switches the running one to the narrow form.
class TECGTWaveCalculatedSwitchPattern : public TECGTWaveCalculatedPattern {
public:
    using TECGTWaveCalculatedPattern::TECGTWaveCalculatedPattern;
    bool Start(int ATWaveDelay, int ABeat2Beat, int APaceOrigin, TKordavexTime AStartTime) override;
    // Switches to the narrow form told the new time; false when already switched.
    bool Switch(int ADelay, int ABeat2Beat, TKordavexTime ATime);
    bool GetSwitched() const { return FSwitched; }

protected:
    virtual TCalculatedPatternCreatorPtr GetSwitchedCreator() = 0;
    bool FSwitched = false;
};

// One cycle of a tachyarrhythmia; a new cycle may start in the last 50 ms of the previous one.
class TECGTachycardia : public TECGCalculatedPattern {
public:
    using TECGCalculatedPattern::TECGCalculatedPattern;
    bool Start(int ATWaveDelay, int ABeat2Beat, int APaceOrigin, TKordavexTime AStartTime) override;
    virtual void SetupTachycardia(int ABeat2Beat, TKordavexTime AStartTime) {
        Setup(0, ABeat2Beat, AStartTime);
    }
    double GetECGValue(TKordavexTime ATime) override;

    // The first cycle rises from zero over this time.
    static constexpr int KLeadIn = 30;

private:
    // No cycle of the same tachycardia ran up to the start: the wave rises from zero.
    bool FLeadIn = false;
};

class TECGAtrialTachycardia : public TECGTachycardia, public virtual IPWaveEvent {
public:
    using TECGTachycardia::TECGTachycardia;
    TECGClassEvent ECGClassEvent() const override { return cePWave; }
};

class TECGVentricularTachycardia : public TECGTachycardia, public virtual IQRSEvent {
public:
    using TECGTachycardia::TECGTachycardia;
    TECGClassEvent ECGClassEvent() const override { return ceQRS; }
};

// Interference: runs until aborted.
class TECGEMIPattern : public TECGCalculatedPattern, public virtual IEMIEvent {
public:
    using TECGCalculatedPattern::TECGCalculatedPattern;
    TECGClassEvent ECGClassEvent() const override { return ceNoise; }
};

void RegisterCalculatedPatterns();
