#pragma once
// The implant type the trainer simulates. It decides which leads exist and which bundle branch
// block comes with the device; the adapter box reports the types it supports, and the choice is
// kept within them when the trainer asks for that. Setters come from commands (inside
// Synchronize) and from the box's message delivery on the heart loop; GetValue from any thread.
#include "core/Factory.h"
#include "interfaces/DeviceType.h"
#include "interfaces/ElementList.h"
#include "interfaces/HeartBlock.h"
#include "interfaces/KordavexDevice.h"

#include <atomic>

class TDeviceType final : public TKordavexObject,
                          public virtual IObserver,
                          public virtual IDeviceType,
                          public virtual IDeviceTypeSetting,
                          public virtual IReset {
public:
    TDeviceType();

    void InitializeInterfaceLinks() override;
    void Initialize() override;
    void Finalize() override;
    void FinalizeInterfaceLinks() override;

    // IDeviceType
    TDeviceTypeEnum GetValue() const override { return FValue.load(std::memory_order_acquire); }

    // IDeviceTypeSetting
    int GetIntValue() const override { return int(GetValue()); }
    void SetIntValue(int AValue) override;
    bool GetOnlyCompatibleDeviceTypes() const override { return FOnlyCompatibleDeviceTypes; }
    void SetOnlyCompatibleDeviceTypes(bool AValue) override;
    TDeviceTypeSet GetAllDeviceTypes() override;
    TDeviceTypeSet GetCompatibleDeviceTypes() override;
    TCombinedSubjectPtr GetOnDeviceTypeChanged() const override { return FOnDeviceTypeChanged; }
    void SetValue(TDeviceTypeEnum AValue) override;

    // IReset: back to the standard type, published and passed on even when unchanged.
    void Reset() override;

    // IObserver: the box's report of the types it supports.
    void Update(const TGUID& AGuid, const TMessagePtr& AData) override;

    bool GetAdapterBoxConnected() const { return FAdapterBoxConnected; }
    bool GetSICDRecognized() const { return FSICDRecognized; }
    // The remembered "S-ICD seen" of an earlier start.
    void SetSICDRecognized(bool AValue) { FSICDRecognized = AValue; }

private:
    static constexpr TDeviceTypeSet WithoutSICD() {
        TDeviceTypeSet S = KOfferedDeviceTypes;
        S.Exclude(dtSICD);
        return S;
    }
    void ForcedSetValue(TDeviceTypeEnum AValue);
    void Revalidate();
    TObserverPtr Self() { return TObserverPtr(TObserverPtr(), static_cast<IObserver*>(this)); }

    // All offered types but the S-ICD one until a box reports its own.
    TDeviceTypeSet FCompatibleDeviceTypes = WithoutSICD();
    bool FAdapterBoxConnected = false;
    bool FForce = false;
    bool FOnlyCompatibleDeviceTypes = false;
    bool FSICDRecognized = false;
    std::atomic<TDeviceTypeEnum> FValue{dtStandard};
    const TDeviceTypeEnum FValueInit = dtStandard;
    TCombinedSubjectPtr FOnDeviceTypeChanged;
    std::shared_ptr<IElementList> FElementList;
    std::shared_ptr<IHeartBlock> FHeartBlock;
    std::shared_ptr<IKordavexDevice> FKordavexDevice;
};
