#include "HeartRhythmBase.h"

#include "core/Factory.h"

namespace HeartRhythms {

void TRhythm::TakeLinks() {
    FHeartModel = TKordavexFactory::GetInterface<IHeartModel>(false);
    FAutoList = TKordavexFactory::GetInterface<IAutoList>(false);
    FElementList = TKordavexFactory::GetInterface<IElementList>(false);
    FBlock = TKordavexFactory::GetInterface<IHeartBlock>(false);
    FECGContainer = TKordavexFactory::GetInterface<IECGContainer>(false);
    FExercise = TKordavexFactory::GetInterface<IExercise>(false);
}

void TRhythm::DropLinks() {
    FAutoList.reset();
    FElementList.reset();
    FHeartModel.reset();
    FBlock.reset();
    FECGContainer.reset();
    FExercise.reset();
}

void TRhythm::Init() {
    TakeLinks();
    // Exercise runs only in sinus rhythm and sinus tachycardia.
    if (EndsExercise() && FExercise) FExercise->StopImmediately();
    if (FRate == 0) FRate = DefaultRate();
    Start();
    AfterStart();
    if (FBlock) FBlock->Restore();
}

void TRhythm::Done() {
    if (FDone) return;
    FDone = true;
    // At shutdown the components it would switch back are going away themselves.
    if (!TKordavexFactory::Finalizing()) Stop();
    DropLinks();
}

void TRhythm::BundleBranchBlocksOff() {
    if (!FBlock) return;
    FBlock->SetRBBB(false);
    FBlock->SetLBBB(false);
}

void TSinusRhythm::Start() {
    if (FReset && FElementList) {
        // The partial reset ends what the tissue still does (refractoriness, queued excitations,
        // re-entry waves) and returns its connections to their table delays. The trainer's
        // retrograde, re-entry-circuit and conduction-system timings are kept (the PR interval
        // comes back with the AV block's Restore).
        const int RP = FElementList->GetRPInterval();
        const int Distance = FElementList->GetDistanceToVTCircuit();
        const int CSQRS = FElementList->GetCSPCSQRSInterval();
        FElementList->PartialReset();
        FElementList->SetRPInterval(RP);
        FElementList->SetDistanceToVTCircuit(Distance);
        FElementList->SetCSPCSQRSInterval(CSQRS);
    }
    if (FAutoList) FAutoList->StartSinusRhythm(FRate);
}

void TSinusBrady::Start() {
    if (FAutoList) FAutoList->StartSinusBrady(FRate);
}
void TSinusBrady::Stop() {
    if (FAutoList) FAutoList->StopSinusBrady();
}

void TSinusArrest::Start() {
    if (FAutoList) FAutoList->StartSinusArrest();
}
void TSinusArrest::Stop() {
    if (FAutoList) FAutoList->StopSinusArrest();
}

void TIdioVentricularRhythm::Start() {
    if (FAutoList) FAutoList->StartIdioVentricularRhythm();
}
void TIdioVentricularRhythm::AfterStart() {
    if (!FBlock) return;
    FRetrogradeConduction = FBlock->GetRetrogradeConduction();
    FBlock->SetRetrogradeConduction(true);
}
void TIdioVentricularRhythm::Stop() {
    if (FAutoList) FAutoList->StopIdioVentricularRhythm();
    if (FBlock) FBlock->SetRetrogradeConduction(FRetrogradeConduction);
}

} // namespace HeartRhythms
