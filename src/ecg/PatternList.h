#pragma once
// The running patterns of one trace, in insertion order: the part of a trace that starting and
// summing patterns need. A trace owns one list and supplies its amplitude factor; the list keeps
// its storage between milliseconds, so appending, summing and removing allocate nothing once
// the list has grown to the trace's busiest moment.
#include "../interfaces/ECG.h"

#include <vector>

class TECGPatternList {
public:
    TECGPatternList() { FPatterns.reserve(64); }

    void Add(const TECGPatternPtr& APattern) { FPatterns.push_back(APattern); }
    size_t Count() const { return FPatterns.size(); }
    const TECGPatternPtr& Item(size_t AIndex) const { return FPatterns[AIndex]; }

    // The first pattern of AClass that is pending or running at AStartTime; with AOverlapped a
    // running pattern no longer counts during its last 50 ms.
    TECGPatternPtr IsWaveTypeActive(TKordavexTime AStartTime, TECGClassEvent AClass, bool AOverlapped) const;
    // The first ceQRS pattern whose start is not after AStartTime.
    TECGPatternPtr GetQRSPattern(TKordavexTime AStartTime) const;
    // Cuts every pattern of AClass not finished by AStartTime - 1 at AStartTime - 1.
    void FinishPattern(TKordavexTime AStartTime, TECGClassEvent AClass);

    // The trace value at ATime: patterns of the wave classes scaled by AFactor(pattern) unless
    // they ask to be added unscaled; unless AOnlyWave, an active shock response replaces the sum
    // and ends the walk, and noise and myopotentials are added unscaled. Finished patterns are
    // removed afterwards.
    template <class TFactor> double Sum(TKordavexTime ATime, bool AOnlyWave, TFactor&& AFactor) {
        double S = 0;
        for (const auto& P : FPatterns) {
            if (!P->IsActiveAt(ATime)) continue;
            TECGClassEvent C = P->GetECGClassEvent();
            if (C != ceShock && C != ceNoise && C != ceMyopotential) {
                if (P->GetScalingKind() == KScaleNone)
                    S += P->GetECGValue(ATime);
                else
                    S += P->GetECGValue(ATime) * AFactor(*P);
            } else if (!AOnlyWave) {
                if (C == ceShock) {
                    S = P->GetECGValue(ATime);
                    break;
                }
                S += P->GetECGValue(ATime);
            }
        }
        RemoveFinished(ATime);
        return S;
    }
    double Sum(TKordavexTime ATime, bool AOnlyWave) {
        return Sum(ATime, AOnlyWave, [](const IECGPattern&) { return 1.0; });
    }

    void RemoveFinished(TKordavexTime ATime);
    // Removes every pattern for which APredicate(pattern) holds.
    template <class TPredicate> void RemoveIf(TPredicate&& APredicate) {
        size_t W = 0;
        for (size_t R = 0; R < FPatterns.size(); ++R) {
            if (!APredicate(*FPatterns[R])) {
                if (W != R) FPatterns[W] = std::move(FPatterns[R]);
                ++W;
            }
        }
        FPatterns.resize(W);
    }
    void Clear() { FPatterns.clear(); }

private:
    std::vector<TECGPatternPtr> FPatterns;
};
