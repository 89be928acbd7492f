#pragma once
// Creators of the tachyarrhythmias on the surface leads: one creator per cycle (torsades,
// ventricular flutter, polymorphic VT, atrial flutter and fibrillation) or one for the whole
// episode (ventricular fibrillation, long recordings played back to back).
#include "CreatorBase.h"

class TTachycardiaPatternCreator : public TECGCalculatedPatternCreator {
public:
    using TECGCalculatedPatternCreator::TECGCalculatedPatternCreator;
    double GetRandom() const { return FRandom; }

protected:
    double FRandom = 1;
};

// The stored complex stretched to the cycle.
class TTachycardiaInterpolatePatternCreator : public TTachycardiaPatternCreator {
public:
    using TTachycardiaPatternCreator::TTachycardiaPatternCreator;

protected:
    double GetStoredValue(TKordavexTime AD) override {
        return Resample(static_cast<double>(AD), FBeat2Beat, *FECGPattern) * FRandom;
    }
};

// Torsade de pointes: (sin^4(pi d/B) - 0.5) times a slow envelope of 19 cycles.
class TTorsadeDePointes : public TTachycardiaInterpolatePatternCreator {
public:
    // ALead 0..2 (I, II, III); AFine squares the envelope's sine.
    TTorsadeDePointes(TKordavexTime AStartTime, int ABeat2Beat, int ALead, bool AFine)
        : TTachycardiaInterpolatePatternCreator(AStartTime, 0, ABeat2Beat), FLead(ALead), FFine(AFine) {}
    double Envelope(TKordavexTime ATime) const;

protected:
    double GetAnalyticValue(TKordavexTime AD) override;
    int FLead;
    bool FFine;
};

class TVentricularFlutter : public TTachycardiaInterpolatePatternCreator {
public:
    TVentricularFlutter(TKordavexTime AStartTime, int ABeat2Beat, int ALead)
        : TTachycardiaInterpolatePatternCreator(AStartTime, 0, ABeat2Beat), FLead(ALead) {}

protected:
    void SelectPattern() override;
    int FLead;
};

class TPolyMorphousVT : public TTachycardiaInterpolatePatternCreator {
public:
    TPolyMorphousVT(TKordavexTime AStartTime, int ABeat2Beat, int ALead)
        : TTachycardiaInterpolatePatternCreator(AStartTime, 0, ABeat2Beat), FLead(ALead) {}
    int GetType() const { return FType; }

protected:
    void SelectPattern() override;
    void Setup() override;
    double GetStoredValue(TKordavexTime AD) override;
    int FLead;
    int FType = 0;
};

// Long recordings back to back until the next fibrillation pattern cuts this one.
class TVentricularFibrillation : public TTachycardiaInterpolatePatternCreator {
public:
    TVentricularFibrillation(TKordavexTime AStartTime, int ABeat2Beat, int ALead)
        : TTachycardiaInterpolatePatternCreator(AStartTime, 0, ABeat2Beat), FLead(ALead) {}
    TKordavexTime GetStopTime() const override { return KECGOpenEnd; }
    const TECGStoredPatternLong* GetCurrentRecord() const { return FECGPatternLong; }

protected:
    void Setup() override;
    double GetShapeValue(TKordavexTime AD) override;
    void NextRecord();
    int FLead;
    double FAmplitude = 1;
    const TECGStoredPatternLong* FECGPatternLong = nullptr;
    TKordavexTime FRecordStart = 0; // d at which the current record began
};

// Atrial flutter: a sawtooth with a small sine.
class TAtrialFlutter : public TTachycardiaPatternCreator {
public:
    TAtrialFlutter(TKordavexTime AStartTime, int ABeat2Beat, int ALead)
        : TTachycardiaPatternCreator(AStartTime, 0, ABeat2Beat), FLead(ALead) {}

protected:
    double GetAnalyticValue(TKordavexTime AD) override;
    int FLead;
};

// Atrial fibrillation: a sin^2 wave of random size per cycle.
class TAtrialFibrillation : public TTachycardiaInterpolatePatternCreator {
public:
    TAtrialFibrillation(TKordavexTime AStartTime, int ABeat2Beat, int ALead)
        : TTachycardiaInterpolatePatternCreator(AStartTime, 0, ABeat2Beat), FLead(ALead) {}
    double GetAmplitude() const { return FAmplitude; }

protected:
    void Setup() override;
    double GetAnalyticValue(TKordavexTime AD) override;
    int FLead;
    double FAmplitude = 0;
};
