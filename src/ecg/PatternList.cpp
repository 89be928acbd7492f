#include "PatternList.h"

void TECGPatternList::Add(const TECGPatternPtr& APattern) {
    TEntry E;
    E.Pattern = APattern;
    E.Base = dynamic_cast<TECGBasePattern*>(APattern.get());
    // Class, scaling kind and random amplitude are fixed before a pattern joins its trace.
    E.Class = APattern->GetECGClassEvent();
    E.ScalingKind = APattern->GetScalingKind();
    E.RandomTachyAmplitude = APattern->GetRandomTachyAmplitude();
    FPatterns.push_back(std::move(E));
}

TECGPatternPtr TECGPatternList::IsWaveTypeActive(TKordavexTime AStartTime, TECGClassEvent AClass,
                                                 bool AOverlapped) const {
    for (const TEntry& E : FPatterns) {
        if (E.Class != AClass) continue;
        TKordavexTime Stop = E.StopTime();
        // Pending patterns count as well as running ones.
        if (Stop < AStartTime) continue;
        if (AOverlapped && AStartTime > Stop - 50) continue;
        return E.Pattern;
    }
    return nullptr;
}

TECGPatternPtr TECGPatternList::GetQRSPattern(TKordavexTime AStartTime) const {
    for (const TEntry& E : FPatterns)
        if (E.Class == ceQRS && E.Pattern->GetStartTime() <= AStartTime) return E.Pattern;
    return nullptr;
}

void TECGPatternList::FinishPattern(TKordavexTime AStartTime, TECGClassEvent AClass) {
    for (const TEntry& E : FPatterns)
        if (E.Class == AClass && !E.Pattern->IsFinishedAt(AStartTime - 1))
            E.Pattern->SetStopTime(AStartTime - 1);
}

void TECGPatternList::RemoveFinishedFrom(TKordavexTime ATime) {
    size_t W = 0;
    for (size_t R = 0; R < FPatterns.size(); ++R) {
        TEntry& E = FPatterns[R];
        // A finished pattern is still asked: some release what they subscribed to.
        if ((!E.Base || E.Base->GetStopTime() < ATime) && E.Pattern->IsFinishedAt(ATime)) continue;
        if (W != R) FPatterns[W] = std::move(E);
        ++W;
    }
    FPatterns.resize(W);
}
