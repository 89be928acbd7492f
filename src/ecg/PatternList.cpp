#include "PatternList.h"

TECGPatternPtr TECGPatternList::IsWaveTypeActive(TKordavexTime AStartTime, TECGClassEvent AClass,
                                                 bool AOverlapped) const {
    for (const auto& P : FPatterns) {
        if (P->GetECGClassEvent() != AClass) continue;
        TKordavexTime Stop = P->GetStopTime();
        // Pending patterns count as well as running ones.
        if (Stop < AStartTime) continue;
        if (AOverlapped && AStartTime > Stop - 50) continue;
        return P;
    }
    return nullptr;
}

TECGPatternPtr TECGPatternList::GetQRSPattern(TKordavexTime AStartTime) const {
    for (const auto& P : FPatterns)
        if (P->GetECGClassEvent() == ceQRS && P->GetStartTime() <= AStartTime) return P;
    return nullptr;
}

void TECGPatternList::FinishPattern(TKordavexTime AStartTime, TECGClassEvent AClass) {
    for (const auto& P : FPatterns)
        if (P->GetECGClassEvent() == AClass && !P->IsFinishedAt(AStartTime - 1))
            P->SetStopTime(AStartTime - 1);
}

void TECGPatternList::RemoveFinished(TKordavexTime ATime) {
    RemoveIf([ATime](const IECGPattern& P) { return P.IsFinishedAt(ATime); });
}
