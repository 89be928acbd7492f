#pragma once
// The block manager: the AV block, retrograde conduction, accessory pathway and the bundle
// branch blocks that a trainer switches independently of the rhythm, and the block-changed
// subject.
//
// Threads: the heart loop thread (rhythm starts, the shock response) or the main thread inside
// IHeartModel::Synchronize (commands, the device type, exercise). Readers: the same; other
// threads read the block-changed messages or a command's value.
#include "Subject.h"
#include "Types.h"

enum TAvBlockType { avbOff, avbI, avbIIM2, avbIIM3, avbIIM4, avbIIW, avbIII, avbIIIAsyst };
KX_ENUM_NAMES(TAvBlockType, "avbOff"sv, "avbI"sv, "avbIIM2"sv, "avbIIM3"sv, "avbIIM4"sv, "avbIIW"sv,
              "avbIII"sv, "avbIIIAsyst"sv);

// The second-degree blocks, during which the block rate is the Mobitz rate.
inline constexpr bool IsSecondDegreeAVBlock(TAvBlockType A) {
    return A == avbIIM2 || A == avbIIM3 || A == avbIIM4 || A == avbIIW;
}

// The device types with which a bundle branch block survives a scenario reset (and LBBB is the
// reason for the device).
inline constexpr bool KeepsBundleBranchBlock(TDeviceTypeEnum A) {
    return A == dtBiventricular || A == dtQuadripolar || A == dtCSP;
}

struct IHeartBlock : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{087443AD-3CA2-4E93-A85F-B7ADF5881BBD}");
    virtual bool GetAccessoryPathway() const = 0;
    virtual TAvBlockType GetAVBlock() const = 0;
    virtual int GetAVBlockIntValue() const = 0;
    virtual bool GetLBBB() const = 0;
    // Publishes nkBlockChanged with an IBlockMessage after every change.
    virtual TCombinedSubjectPtr GetOnBlockChanged() const = 0;
    virtual bool GetRBBB() const = 0;
    virtual bool GetRetrogradeConduction() const = 0;
    virtual void SetAccessoryPathway(bool AValue) = 0;
    // Values above avbIIIAsyst (after masking to 7 bits) are ignored.
    virtual void SetAVBlock(TAvBlockType AValue) = 0;
    // Only 0..7; anything else is ignored without a message.
    virtual void SetAVBlockIntValue(int AValue) = 0;
    // RBBB off; LBBB on for the resynchronisation and conduction-system devices, else off.
    virtual void SetDeviceType(TDeviceTypeEnum AValue) = 0;
    // Never on during a ventricular tachyarrhythmia.
    virtual void SetLBBB(bool AValue) = 0;
    virtual void SetRBBB(bool AValue) = 0;
    virtual void SetRetrogradeConduction(bool AValue) = 0;
    // Re-applies every setting on top of what a new rhythm or the end of exercise switched.
    virtual void Restore() = 0;
};
