#pragma once
// The base of the creators that compute calculated patterns (T waves, tachycardias,
// interference) millisecond by millisecond.
#include "../interfaces/ECG.h"
#include "PatternEnvironment.h"
#include "PatternPool.h"

class TECGCalculatedPatternCreator : public virtual ICalculatedPatternCreator {
public:
    TECGCalculatedPatternCreator(TKordavexTime AStartTime, int ADelay, int ABeat2Beat)
        : FBeat2Beat(ABeat2Beat), FStartTime(AStartTime), FTWaveDelay(ADelay) {}
    // Second half of construction, in this order: links, record, set-up.
    void Init() {
        InitializeLinks();
        SelectPattern();
        Setup();
    }
    TKordavexTime GetStopTime() const override { return FStartTime + FBeat2Beat; }
    double ECGValue(TKordavexTime ATime) override;
    TKordavexTime GetStartTime() const { return FStartTime; }
    int GetBeat2Beat() const { return FBeat2Beat; }

    // x = d * Count / L, interpolated between neighbouring samples; past the end the last sample.
    static double Resample(double AD, double ALength, const TECGStoredPatternNew& ARecord);

protected:
    virtual double GetShapeValue(TKordavexTime AD);
    virtual double GetStoredValue(TKordavexTime AD) {
        return Resample(static_cast<double>(AD), FBeat2Beat, *FECGPattern);
    }
    virtual double GetAnalyticValue(TKordavexTime) { return 0; }
    virtual void InitializeLinks() {}
    virtual void Setup() {}
    virtual void SelectPattern() {}
    static IECGPatternEnvironment& Env() { return ECGEnvironment(); }

    int FBeat2Beat;
    TKordavexTime FStartTime;
    int FTWaveDelay;
    const TECGStoredPatternNew* FECGPattern = nullptr;
};

// A creator in pooled memory, fully constructed.
template <class T, class... TArgs> std::shared_ptr<T> MakeCreator(TArgs&&... AArgs) {
    auto C = MakePooled<T>(std::forward<TArgs>(AArgs)...);
    C->Init();
    return C;
}
