#pragma once
// The engine with the ECG components: the network's excitations start patterns and the
// container builds the channel record every cycle. Records are collected as stored for display.
#include "EngineFixture.h"
#include "core/Random.h"
#include "ecg/ECGContainer.h"
#include "ecg/Registration.h"
#include "heartmodel/hardware/DeviceType.h"
#include "interfaces/DeviceType.h"
#include "interfaces/ECG.h"
#include "interfaces/PaceMaker.h"

#include <vector>

class TTestDeviceType final : public TKordavexObject, public virtual IDeviceType {
public:
    TDeviceTypeEnum GetValue() const override { return Value; }
    TDeviceTypeEnum Value = dtStandard;
};

class TTestPaceMaker final : public TKordavexObject, public virtual IPaceMaker {
public:
    TPacemakerMode GetMode() const override { return Mode; }
    int GetStimulationAVDelayInit() const override { return 200; }
    int GetStimulationRateMax() const override { return 120; }
    bool GetBipolar(int) const override { return Bipolar; }
    TCombinedSubjectPtr GetOnPacemakerChanged() const override { return nullptr; }
    void Action() override {}
    void SetPMOffIfExtern() override {}
    void RestoreExternPMMode() override {}
    TPacemakerMode Mode = pmOff;
    bool Bipolar = false;
};

// The rhythms as a test sets them; the early recurrences' selections take effect.
class TTriggerRhythm final : public TRhythmStandIn {
public:
    THeartRhythms GetDisplayRhythms() const override { return FRhythms; }
    std::string GetDescription() const override { return "Test rhythm"; }
    void AtrialFibrillation() override { FRhythms = THeartRhythms{hrAtrialFibrillation}; }
    void VentricularFibrillation(TVentricularFibrillationType) override {
        FRhythms = THeartRhythms{hrVentricularFibrillation};
    }
};

class TStoredRecords final : public IECGRecordObserver {
public:
    TStoredRecords() { Records.reserve(40000); }
    void RecordStored(const TECGNewValues& R) override { Records.push_back(R); }
    void RecordForBox(const TECGNewValues&) override {}
    // Lead or channel value in mV at time T (0 when no record).
    double At(TKordavexTime T, int AChannel) const {
        const TECGNewValues* R = Record(T);
        return R ? R->WaveData[size_t(AChannel)] * 1000.0 : 0.0;
    }
    // One record per cycle, in time order.
    const TECGNewValues* Record(TKordavexTime T) const {
        if (Records.empty()) return nullptr;
        const TKordavexTime I = T - Records.front().SimulationTime;
        if (I < 0 || I >= TKordavexTime(Records.size())) return nullptr;
        return Records[size_t(I)].SimulationTime == T ? &Records[size_t(I)] : nullptr;
    }
    std::vector<TECGNewValues> Records;
};

class TTriggerFixture : public TEngineFixture {
protected:
    void SetUp() override {
        KordavexRandom().SetSeed(42);
        Records->Records.clear(); // also within a test that restarts the engine
        TEngineFixture::SetUp();
        Container = std::dynamic_pointer_cast<TECGContainer>(TKordavexFactory::GetInterface<IECGContainer>());
        ASSERT_TRUE(Container);
        Container->SetRecordObserver(Records);
    }
    void RegisterExtra() override {
        RegisterECGComponents();
        TKordavexFactory::AddInterface<TTestHeartBlock, IHeartBlock>();
        TKordavexFactory::AddInterface<TTriggerRhythm, IHeartRhythm>();
        // The hardware components bring the real device type.
        if (!WithHardware()) TKordavexFactory::AddInterface<TTestDeviceType, IDeviceType>();
        // Unless the real demo pacemaker came first.
        if (!TKordavexFactory::IsRegistered(IPaceMaker::IID))
            TKordavexFactory::AddInterface<TTestPaceMaker, IPaceMaker>();
    }
    void TearDown() override {
        Container.reset();
        TEngineFixture::TearDown();
    }
    TTriggerRhythm& Rhythm() const {
        return dynamic_cast<TTriggerRhythm&>(*TKordavexFactory::GetInterface<IHeartRhythm>());
    }
    // Fixtures that register the hardware components answer true.
    virtual bool WithHardware() const { return false; }
    TTestDeviceType& Device() const {
        return dynamic_cast<TTestDeviceType&>(*TKordavexFactory::GetInterface<IDeviceType>());
    }
    // Selects the device type on the stand-in or (with the hardware components) on the real
    // component, whatever a box offered.
    void SetDevice(TDeviceTypeEnum AValue) const {
        auto D = TKordavexFactory::GetInterface<IDeviceType>();
        if (auto* Test = dynamic_cast<TTestDeviceType*>(D.get())) {
            Test->Value = AValue;
            return;
        }
        auto& Real = dynamic_cast<TDeviceType&>(*D);
        Real.SetSICDRecognized(true);
        Real.SetValue(AValue);
    }
    TTestPaceMaker& PaceMaker() const {
        return dynamic_cast<TTestPaceMaker&>(*TKordavexFactory::GetInterface<IPaceMaker>());
    }
    double At(TKordavexTime T, int AChannel) const { return Records->At(T, AChannel); }
    // Largest absolute value of a channel over [AFrom, ATo] (mV).
    double Peak(int AChannel, TKordavexTime AFrom, TKordavexTime ATo) const {
        double M = 0;
        for (TKordavexTime T = AFrom; T <= ATo; ++T)
            M = std::max(M, std::abs(At(T, AChannel)));
        return M;
    }

    std::shared_ptr<TECGContainer> Container;
    std::shared_ptr<TStoredRecords> Records = std::make_shared<TStoredRecords>();
};
