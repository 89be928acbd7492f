#pragma once
// The demo pacemaker: runs one of the demo modes or a 50 Hz burst inside the heart model
// through the demo centres and stimulus elements, or leaves pacing to the real device on the
// adapter box (pmExtern, only while the box is open). Setters and SetMode inside Synchronize;
// Action on the heart loop thread; device messages on the box's thread (they are only noted
// there and take effect on the next cycle).
#include "PaceMakerTypes.h"
#include "core/Factory.h"
#include "interfaces/HeartModel.h"
#include "interfaces/PaceMaker.h"
#include "interfaces/Subject.h"

#include <atomic>
#include <memory>

class TPaceMaker final : public TKordavexObject,
                         public virtual IObserver,
                         public virtual IReset,
                         public virtual IPaceMaker,
                         public virtual IDemoPaceMaker {
public:
    static constexpr int CRLDelayMin = -100, CRLDelayMax = 100, CRLDelayInit = -30;
    // A 50 Hz burst ends this long after the last SetMode.
    static constexpr TKordavexTime CBurstDuration = 5100;

    TPaceMaker();
    ~TPaceMaker() override;

    // IPaceMaker
    TPacemakerMode GetMode() const override { return FPacemakerMode.load(std::memory_order_acquire); }
    int GetStimulationAVDelayInit() const override;
    int GetStimulationRateMax() const override;
    // Demo stimuli are drawn unipolar.
    bool GetBipolar(int /*AEventType*/) const override { return false; }
    TCombinedSubjectPtr GetOnPacemakerChanged() const override { return FOnPacemakerChanged; }
    void Action() override;
    void SetPMOffIfExtern() override;
    void RestoreExternPMMode() override;

    // IDemoPaceMaker
    int GetStimulationRate() const override;
    int GetStimulationRateMin() const override;
    int GetModeStimulationRateMax() const override;
    void SetStimulationRate(int AValue) override;
    int GetHysteresisRate() const override;
    int GetHysteresisRateMin() const override;
    int GetDemoStimulationRateMax() const override { return GetStimulationRateMax(); }
    void SetHysteresisRate(int AValue) override;
    int GetStimulationAVDelay() const override;
    int GetAVMin() const override;
    int GetAVMax() const override;
    void SetStimulationAVDelay(int AValue) override;
    // In DDD0V the offset the network really has (0 reads back as -1).
    int GetStimulationRLDelay() const override;
    int GetRLDelayMin() const override { return CRLDelayMin; }
    int GetRLDelayMax() const override { return CRLDelayMax; }
    void SetStimulationRLDelay(int AValue) override;
    int GetModeIntValue() const override { return int(GetMode()); }
    // Ordinals outside the modes are ignored.
    void SetModeIntValue(int AValue) override;
    void SetMode(TPacemakerMode AValue) override;

    int GetV00StimulationRateMax() const;
    // The programmed offset as last set, whatever the mode.
    int GetStoredRLDelay() const { return FStimulationRLDelay; }
    bool GetDeviceIsOpen() const { return FDeviceIsOpen.load(std::memory_order_acquire); }

    // IReset: a demo mode ends; pmExtern and pmOff stay.
    void Reset() override;
    // IObserver: the adapter box's device state.
    void Update(const TGUID& AGuid, const TMessagePtr& AData) override;

    // IFactoryManaged
    void InitializeInterfaceLinks() override;
    void Initialize() override;
    void Finalize() override;
    void FinalizeInterfaceLinks() override;

private:
    bool IsFixedRate() const;
    void SwitchOff();
    void Publish(const std::string& ADescription, bool AIsExtern);
    TKordavexTime Now() const;
    // Carries out a device state change noted by Update.
    void ApplyDeviceState();

    std::atomic<bool> FDeviceIsOpen{false};
    std::atomic<bool> FDeviceStateChanged{false};
    std::atomic<TPacemakerMode> FPacemakerMode{pmOff};
    TKordavexTime FPaceMakerStart = 0;
    std::unique_ptr<TPaceMakerType> FPaceMakerType;
    TCombinedSubjectPtr FOnPacemakerChanged;
    // Refreshed from the network when read in DDD0V.
    mutable int FStimulationRLDelay = CRLDelayInit;
    std::shared_ptr<ISimState> FSimState;
    std::shared_ptr<IElementList> FElementList;
    std::shared_ptr<IAutoList> FAutoList;
    std::shared_ptr<IKordavexDevice> FKordavexDevice;
    std::shared_ptr<IElementListPacemaker> FElementPacemaker;
    std::shared_ptr<IAutoListPacemaker> FAutoPacemaker;
    TObserverPtr FObserver;
};
