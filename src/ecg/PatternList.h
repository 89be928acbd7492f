#pragma once
// The running patterns of one trace, in insertion order: the part of a trace that starting and
// summing patterns need. A trace owns one list and supplies its amplitude factor; the list keeps
// its storage between milliseconds, so appending, summing and removing allocate nothing once
// the list has grown to the trace's busiest moment.
//
// The list is read every millisecond: with each pattern it keeps what does not change while the
// pattern runs (its wave class, its scaling kind, its random amplitude) and reads the start and
// stop times of the pattern classes of this folder without a virtual call.
#include "../interfaces/ECG.h"
#include "BasePattern.h"

#include <vector>

class TECGPatternList {
public:
    // One running pattern and its fixed properties, taken when it was added.
    struct TEntry {
        TECGPatternPtr Pattern;
        // The same pattern as a pattern of this folder (nullptr for any other implementation).
        TECGBasePattern* Base = nullptr;
        TECGClassEvent Class = ceNone;
        int ScalingKind = KScaleByLocation;
        double RandomTachyAmplitude = 0;

        TKordavexTime StopTime() const { return Base ? Base->GetStopTime() : Pattern->GetStopTime(); }
        bool IsActiveAt(TKordavexTime ATime) const {
            return Base ? Base->IsActiveAt(ATime) : Pattern->IsActiveAt(ATime);
        }
        // The wave classes the trace scales; shock responses, noise and myopotentials are not.
        bool IsWave() const { return Class != ceShock && Class != ceNoise && Class != ceMyopotential; }
    };

    TECGPatternList() { FPatterns.reserve(64); }

    void Add(const TECGPatternPtr& APattern);
    size_t Count() const { return FPatterns.size(); }
    const TECGPatternPtr& Item(size_t AIndex) const { return FPatterns[AIndex].Pattern; }
    const TEntry& Entry(size_t AIndex) const { return FPatterns[AIndex]; }

    // The first pattern of AClass that is pending or running at AStartTime; with AOverlapped a
    // running pattern no longer counts during its last 50 ms.
    TECGPatternPtr IsWaveTypeActive(TKordavexTime AStartTime, TECGClassEvent AClass, bool AOverlapped) const;
    // The first ceQRS pattern whose start is not after AStartTime.
    TECGPatternPtr GetQRSPattern(TKordavexTime AStartTime) const;
    // Cuts every pattern of AClass not finished by AStartTime - 1 at AStartTime - 1.
    void FinishPattern(TKordavexTime AStartTime, TECGClassEvent AClass);

    // The trace value at ATime: patterns of the wave classes scaled by AFactor(random tachy
    // amplitude of the pattern) unless they ask to be added unscaled; unless AOnlyWave, an active
    // shock response replaces the sum and ends the walk, and noise and myopotentials are added
    // unscaled. Finished patterns are removed afterwards.
    template <class TFactor> double Sum(TKordavexTime ATime, bool AOnlyWave, TFactor&& AFactor) {
        double S = 0;
        for (const TEntry& E : FPatterns) {
            if (!E.IsActiveAt(ATime)) continue;
            if (E.IsWave()) {
                if (E.ScalingKind == KScaleNone)
                    S += Value(E, ATime);
                else
                    S += Value(E, ATime) * AFactor(E.RandomTachyAmplitude);
            } else if (!AOnlyWave) {
                if (E.Class == ceShock) {
                    S = Value(E, ATime);
                    break;
                }
                S += Value(E, ATime);
            }
        }
        RemoveFinished(ATime);
        return S;
    }
    double Sum(TKordavexTime ATime, bool AOnlyWave) {
        return Sum(ATime, AOnlyWave, [](double) { return 1.0; });
    }

    void RemoveFinished(TKordavexTime ATime) {
        // Nearly every millisecond nothing ends: one look at the stop times.
        for (const TEntry& E : FPatterns)
            if (!E.Base || E.Base->GetStopTime() < ATime) {
                RemoveFinishedFrom(ATime);
                return;
            }
    }
    // Whether a pattern stops exactly at ATime.
    bool AnyStopsAt(TKordavexTime ATime) const {
        for (const TEntry& E : FPatterns)
            if (E.StopTime() == ATime) return true;
        return false;
    }
    // Removes every pattern for which APredicate(pattern) holds.
    template <class TPredicate> void RemoveIf(TPredicate&& APredicate) {
        size_t W = 0;
        for (size_t R = 0; R < FPatterns.size(); ++R) {
            if (!APredicate(*FPatterns[R].Pattern)) {
                if (W != R) FPatterns[W] = std::move(FPatterns[R]);
                ++W;
            }
        }
        FPatterns.resize(W);
    }
    void Clear() { FPatterns.clear(); }

private:
    void RemoveFinishedFrom(TKordavexTime ATime);
    static double Value(const TEntry& AEntry, TKordavexTime ATime) {
        return AEntry.Base ? AEntry.Base->GetECGValue(ATime) : AEntry.Pattern->GetECGValue(ATime);
    }

    std::vector<TEntry> FPatterns;
};
