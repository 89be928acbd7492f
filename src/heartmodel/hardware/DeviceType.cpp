/*
 * Holds the selected device type and keeps it inside the set the connected box reports as
 * compatible. Compatibility messages replace that set and call Revalidate, which picks a fallback
 * when the current type has dropped out. Each accepted change is announced to observers and passed
 * on to the element list and the heart block. Observation is attached in Initialize and detached
 * in Finalize.
 */
#include "DeviceType.h"

#include "core/HeartModelMessages.h"
#include "core/Subject.h"
#include "interfaces/DeviceMessages.h"
#include "interfaces/Journal.h"

TDeviceType::TDeviceType() : FOnDeviceTypeChanged(MakeCombinedSubject()) {}

void TDeviceType::InitializeInterfaceLinks() {
    FElementList = TKordavexFactory::GetInterface<IElementList>(false);
    FHeartBlock = TKordavexFactory::GetInterface<IHeartBlock>(false);
    FKordavexDevice = TKordavexFactory::GetInterface<IKordavexDevice>(false);
}

void TDeviceType::Initialize() {
    // The registry owns us and we detach in Finalize: the subject's reference does not own.
    if (FKordavexDevice) FKordavexDevice->GetOnKordavexChanged()->Attach(Self());
}

void TDeviceType::Finalize() {
    if (FKordavexDevice) FKordavexDevice->GetOnKordavexChanged()->Detach(Self());
}

void TDeviceType::FinalizeInterfaceLinks() {
    FElementList.reset();
    FHeartBlock.reset();
    FKordavexDevice.reset();
}

// This getter has a side effect: once S-ICD appears in the compatible set, the flag latches, and
// S-ICD stays offered even after the box stops reporting it.
TDeviceTypeSet TDeviceType::GetAllDeviceTypes() {
    // Once a box has offered the S-ICD type it stays offered.
    if (FCompatibleDeviceTypes.Contains(dtSICD)) FSICDRecognized = true;
    TDeviceTypeSet All = KOfferedDeviceTypes;
    if (!FSICDRecognized) All.Exclude(dtSICD);
    return All;
}

TDeviceTypeSet TDeviceType::GetCompatibleDeviceTypes() {
    // Without the restriction, every offered type counts as compatible.
    return FOnlyCompatibleDeviceTypes ? FCompatibleDeviceTypes : GetAllDeviceTypes();
}

// Out-of-range or non-offered values are silently ignored.
void TDeviceType::SetIntValue(int AValue) {
    if (AValue >= 0 && AValue < int(dtNone) && KOfferedDeviceTypes.Contains(TDeviceTypeEnum(AValue)))
        SetValue(TDeviceTypeEnum(AValue));
}

void TDeviceType::SetOnlyCompatibleDeviceTypes(bool AValue) {
    if (AValue == FOnlyCompatibleDeviceTypes) return;
    FOnlyCompatibleDeviceTypes = AValue;
    Revalidate();
}

// Previous is read before the store so the message carries both the old and the new type.
void TDeviceType::SetValue(TDeviceTypeEnum AValue) {
    const TDeviceTypeEnum Previous = GetValue();
    // When forced, an unchanged or incompatible value is still stored and announced again.
    if (!FForce && (AValue == Previous || !GetCompatibleDeviceTypes().Contains(AValue))) return;
    FValue.store(AValue, std::memory_order_release);
    FOnDeviceTypeChanged->Notify(nkDeviceTypeChanged,
                                 std::make_shared<const TDeviceTypeMessage>(
                                     AValue, Previous, GetCompatibleDeviceTypes(), FAdapterBoxConnected));
    if (FElementList) FElementList->SetDeviceType(AValue);
    // The bundle branch block that belongs to the device.
    if (FHeartBlock) FHeartBlock->SetDeviceType(AValue);
}

// The flag is cleared on both the normal and the exception path, so a throw from SetValue cannot
// leave later calls forced.
void TDeviceType::ForcedSetValue(TDeviceTypeEnum AValue) {
    FForce = true;
    try {
        SetValue(AValue);
    } catch (...) {
        FForce = false;
        throw;
    }
    FForce = false;
}

void TDeviceType::Reset() {
    // Forcing means a reset re-announces the initial type even when it is already selected.
    TKordavexFactory::KordavexDebug()->Write("TDeviceType.Reset " + std::string(DeviceTypeName(FValueInit)));
    ForcedSetValue(FValueInit);
}

void TDeviceType::Revalidate() {
    TDeviceTypeEnum V = GetValue();
    // Fallback order is standard, biventricular, quadripolar, S-ICD, temporary, then CSP. For
    // example, compatible {biventricular, CSP} with S-ICD selected gives biventricular. If none of
    // these is compatible, the current type is kept.
    if (!GetCompatibleDeviceTypes().Contains(V)) {
        const TDeviceTypeSet C = FCompatibleDeviceTypes;
        if (C.Contains(dtStandard) || C.Contains(dtBiventricular))
            V = C.Contains(dtStandard) ? dtStandard : dtBiventricular;
        else if (C.Contains(dtQuadripolar) || C.Contains(dtSICD))
            V = C.Contains(dtQuadripolar) ? dtQuadripolar : dtSICD;
        else if (C.Contains(dtTemporary))
            V = dtTemporary;
        else if (C.Contains(dtCSP))
            V = dtCSP;
    }
    // Forced in every case, so each revalidation re-notifies and re-propagates even when the type
    // is unchanged.
    ForcedSetValue(V);
}

void TDeviceType::Update(const TGUID& AGuid, const TMessagePtr& AData) {
    if (AGuid != nkCompatibleDeviceTypesMessage) return;
    auto M = std::dynamic_pointer_cast<const ICompatibleDeviceTypesMessage>(AData);
    if (!M) return;
    FAdapterBoxConnected = M->GetAdapterboxConnected();
    // With no box connected, the compatible set falls back to all offered types, with S-ICD
    // included only if it was seen before.
    FCompatibleDeviceTypes = FAdapterBoxConnected ? M->GetCompatibleDeviceTypes() : GetAllDeviceTypes();
    Revalidate();
}
