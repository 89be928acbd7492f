#pragma once
// The block manager: the AV block, retrograde conduction, accessory pathway and the bundle
// branch blocks. It does not model conduction: each setting is switched in the element network
// (and for some AV blocks in the automatic centres); after every change it publishes the
// block-changed message.
#include "AVBlock.h"
#include "core/Factory.h"
#include "interfaces/HeartRhythm.h"

#include <memory>

class THeartBlock final : public TKordavexObject, public virtual IReset, public virtual IHeartBlock {
public:
    THeartBlock();
    ~THeartBlock() override;

    // IFactoryManaged
    void InitializeInterfaceLinks() override;
    void Initialize() override;
    void Finalize() override;
    void FinalizeInterfaceLinks() override;

    // IReset: no AV block, no accessory pathway, no retrograde conduction, no bundle branch block.
    void Reset() override;

    // IHeartBlock
    bool GetAccessoryPathway() const override;
    TAvBlockType GetAVBlock() const override { return FAVBlock ? FAVBlock->GetAVBlockType() : avbOff; }
    int GetAVBlockIntValue() const override { return static_cast<int>(GetAVBlock()) & 0x7F; }
    bool GetLBBB() const override { return FEM && FEM->GetLBBB(); }
    TCombinedSubjectPtr GetOnBlockChanged() const override { return FOnBlockChanged; }
    bool GetRBBB() const override { return FEM && FEM->GetRBBB(); }
    bool GetRetrogradeConduction() const override;
    void SetAccessoryPathway(bool AValue) override;
    void SetAVBlock(TAvBlockType AValue) override;
    void SetAVBlockIntValue(int AValue) override;
    void SetDeviceType(TDeviceTypeEnum AValue) override;
    void SetLBBB(bool AValue) override;
    void SetRBBB(bool AValue) override;
    void SetRetrogradeConduction(bool AValue) override;
    void Restore() override;

    // The label of the current AV block.
    std::string_view AVBlockDescription() const { return FAVBlock ? FAVBlock->GetDescription() : "1:1 Cond"; }

private:
    void Publish();
    bool DuringVentricularTachycardia() const {
        return FHeartRhythm && FHeartRhythm->IsVentricularTachycardia();
    }

    std::unique_ptr<TAVBlock> FAVBlock;
    std::shared_ptr<IElementList> FEM;
    std::shared_ptr<IElementListBlocks> FEMBlocks;
    std::shared_ptr<IHeartModel> FHeartModel;
    std::shared_ptr<IHeartRhythm> FHeartRhythm;
    TCombinedSubjectPtr FOnBlockChanged;
    // The last values read back from the element network after a change; they drive Restore.
    bool FAccessoryPathway = false;
    bool FLBBB = false;
    bool FRBBB = false;
    bool FRetrogradeConduction = false;
};
