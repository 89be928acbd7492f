#include "HeartBlock.h"

#include "core/HeartModelMessages.h"
#include "core/Subject.h"
#include "interfaces/NotificationKinds.h"

THeartBlock::THeartBlock() : FOnBlockChanged(MakeCombinedSubject()) {}

THeartBlock::~THeartBlock() = default;

void THeartBlock::InitializeInterfaceLinks() {
    FHeartModel = TKordavexFactory::GetInterface<IHeartModel>(false);
    FEM = TKordavexFactory::GetInterface<IElementList>(false);
    FEMBlocks = std::dynamic_pointer_cast<IElementListBlocks>(FEM);
    FHeartRhythm = TKordavexFactory::GetInterface<IHeartRhythm>(false);
    // Not started: the first real switching happens in the reset of Initialize.
    FAVBlock = std::make_unique<TAVBlockOff>();
}

void THeartBlock::Initialize() {
    Reset();
}

void THeartBlock::Finalize() {
    if (FAVBlock) FAVBlock->Done();
    FAVBlock.reset();
}

void THeartBlock::FinalizeInterfaceLinks() {
    FEM.reset();
    FEMBlocks.reset();
    FHeartModel.reset();
    FHeartRhythm.reset();
}

void THeartBlock::Reset() {
    SetAVBlock(avbOff);
    SetAccessoryPathway(false);
    SetRetrogradeConduction(false);
    SetLBBB(false);
    SetRBBB(false);
}

bool THeartBlock::GetAccessoryPathway() const {
    return FEMBlocks && FEMBlocks->GetAccessoryPathwayIntern();
}

bool THeartBlock::GetRetrogradeConduction() const {
    return FEMBlocks && FEMBlocks->GetRetrogradeConductionIntern();
}

void THeartBlock::SetAccessoryPathway(bool AValue) {
    if (FEMBlocks) FEMBlocks->SetAccessoryPathwayIntern(AValue);
    FAccessoryPathway = GetAccessoryPathway();
    Publish();
}

void THeartBlock::SetAVBlock(TAvBlockType AValue) {
    const unsigned V = static_cast<unsigned>(AValue) & 0x7Fu;
    if (V > avbIIIAsyst) return;
    // The old block is undone before the new one starts; in between the network reports no
    // AV block.
    if (FAVBlock) FAVBlock->Done();
    FAVBlock.reset();
    FAVBlock = TAVBlock::Create(static_cast<TAvBlockType>(V));
    FAVBlock->Init();
    Publish();
}

void THeartBlock::SetAVBlockIntValue(int AValue) {
    if (static_cast<unsigned>(AValue) < 8u) SetAVBlock(static_cast<TAvBlockType>(AValue));
}

void THeartBlock::SetDeviceType(TDeviceTypeEnum AValue) {
    SetRBBB(false);
    SetLBBB(KeepsBundleBranchBlock(AValue));
}

void THeartBlock::SetLBBB(bool AValue) {
    // Never switched on during a ventricular tachyarrhythmia.
    if (FEM) FEM->SetLBBB(AValue && !DuringVentricularTachycardia());
    FLBBB = GetLBBB();
    FRBBB = GetRBBB();
    Publish();
}

void THeartBlock::SetRBBB(bool AValue) {
    if (FEM) FEM->SetRBBB(AValue && !DuringVentricularTachycardia());
    FRBBB = GetRBBB();
    FLBBB = GetLBBB();
    Publish();
}

void THeartBlock::SetRetrogradeConduction(bool AValue) {
    if (FEMBlocks) FEMBlocks->SetRetrogradeConductionIntern(AValue);
    FRetrogradeConduction = GetRetrogradeConduction();
    Publish();
}

void THeartBlock::Restore() {
    // The AV block starts again on top of what the rhythm switched (no Stop first).
    if (FAVBlock) FAVBlock->Init();
    // Each setting passes through its opposite state and back, so the element network switches
    // it afresh.
    SetAccessoryPathway(!FAccessoryPathway);
    SetAccessoryPathway(!FAccessoryPathway);
    // A bundle branch block is the trainer's setting, independent of the rhythm: it is put back
    // also when the sinus rhythm's partial reset of the network has just cleared it.
    if (FLBBB || GetLBBB()) {
        SetLBBB(!FLBBB);
        SetLBBB(!FLBBB);
    }
    if (FRBBB || GetRBBB()) {
        SetRBBB(!FRBBB);
        SetRBBB(!FRBBB);
    }
    SetRetrogradeConduction(!FRetrogradeConduction);
    SetRetrogradeConduction(!FRetrogradeConduction);
}

void THeartBlock::Publish() {
    FOnBlockChanged->Notify(nkBlockChanged,
                            std::make_shared<const TBlockMessage>(
                                std::string(AVBlockDescription()), GetRetrogradeConduction() ? "Retro" : "",
                                GetAccessoryPathway() ? "Acc" : "", GetLBBB() ? "LBBB" : "",
                                GetRBBB() ? "RBBB" : ""));
}
