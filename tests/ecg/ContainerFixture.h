#pragma once
// The ECG components on the real heart loop cycle, without the element network: the clock, the
// ECG settings and the container act once per cycle, and tests start patterns themselves. The
// components of later work (device type, heart rhythm, amplitudes) are stand-ins a test sets.
#include "../core/TempFolder.h"
#include "../heartmodel/ManualClock.h"
#include "../heartmodel/RhythmStandIn.h"
#include "core/BasisJournal.h"
#include "core/Folders.h"
#include "core/Registration.h"
#include "ecg/ECGContainer.h"
#include "ecg/ECGFactory.h"
#include "ecg/ECGSettings.h"
#include "ecg/Registration.h"
#include "heartmodel/HeartModel.h"
#include "heartmodel/SimulatorState.h"
#include "interfaces/Amplitude.h"
#include "interfaces/DeviceType.h"
#include "interfaces/HeartRhythm.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

class TTestDeviceType final : public TKordavexObject, public virtual IDeviceType {
public:
    TDeviceTypeEnum GetValue() const override { return Value; }
    TDeviceTypeEnum Value = dtStandard;
};

class TTestHeartRhythm final : public TRhythmStandIn {
public:
    THeartRhythms GetDisplayRhythms() const override { return Display; }
    THeartRhythms GetRhythms() const override { return Rhythms; }
    std::string GetDescription() const override { return "Sinus"; }
    THeartRhythms Rhythms{hrSinus};
    THeartRhythms Display{hrSinus};
};

class TTestAmplitudeATip final : public TKordavexObject, public virtual IAmplitudeATip {
public:
    int GetIntValue() const override { return int(am0250mV); }
    double GetScale() const override { return Scale; }
    TAmplitudeEnum GetValue() const override { return am0250mV; }
    void SetIntValue(int) override {}
    void SetValue(TAmplitudeEnum) override {}
    double Scale = 2.5 / 4.0;
};

// Every record the container builds, as stored and as sent to the box.
class TRecordLog final : public IECGRecordObserver {
public:
    TRecordLog() {
        Stored.reserve(20000);
        Box.reserve(20000);
    }
    void RecordStored(const TECGNewValues& R) override { Stored.push_back(R); }
    void RecordForBox(const TECGNewValues& R) override { Box.push_back(R); }
    // The records of time T (the first record is that of the first cycle).
    const TECGNewValues& StoredAt(TKordavexTime T) const { return Find(Stored, T); }
    const TECGNewValues& BoxAt(TKordavexTime T) const { return Find(Box, T); }
    std::vector<TECGNewValues> Stored, Box;

private:
    static const TECGNewValues& Find(const std::vector<TECGNewValues>& V, TKordavexTime T) {
        for (const auto& R : V)
            if (R.SimulationTime == T) return R;
        throw std::out_of_range("no record at " + std::to_string(T));
    }
};

class TContainerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        TKordavexFactory::Clear();
        TFolders::SetArguments(std::vector<std::string>{"Datapath=" + Temp.Path()});
        RegisterCoreComponents();
        TKordavexFactory::AddInterface<THeartModel, IHeartModel>();
        TKordavexFactory::AddInterface<TSimState, ISimState>();
        RegisterECGComponents();
        TKordavexFactory::AddInterface<TTestDeviceType, IDeviceType>();
        TKordavexFactory::AddInterface<TTestHeartRhythm, IHeartRhythm>();
        RegisterExtra();
        TKordavexFactory::CreateInterfaces();
        TKordavexFactory::InitializeInterfaceLinks();
        TKordavexFactory::Initialize();
        Model = std::dynamic_pointer_cast<THeartModel>(TKordavexFactory::GetInterface<IHeartModel>());
        State = std::dynamic_pointer_cast<TSimState>(TKordavexFactory::GetInterface<ISimState>());
        Container = std::dynamic_pointer_cast<TECGContainer>(TKordavexFactory::GetInterface<IECGContainer>());
        Settings = std::dynamic_pointer_cast<TECGSettings>(TKordavexFactory::GetInterface<IECGSettings>());
        Storage = TKordavexFactory::GetInterface<IECGStorage>();
        Device = std::dynamic_pointer_cast<TTestDeviceType>(TKordavexFactory::GetInterface<IDeviceType>());
        Rhythm = std::dynamic_pointer_cast<TTestHeartRhythm>(TKordavexFactory::GetInterface<IHeartRhythm>());
        ASSERT_TRUE(Model && State && Container && Settings && Storage && Device && Rhythm);
        State->SetLoopClock(std::make_shared<TManualClock>());
        State->SetBatchMode(true);
        State->SetState(ssFast);
        Container->SetRecordObserver(Log);
        Model->Reset();
    }
    void TearDown() override {
        Model.reset();
        State.reset();
        Container.reset();
        Settings.reset();
        Storage.reset();
        Device.reset();
        Rhythm.reset();
        TKordavexFactory::Finalize();
        TKordavexFactory::FreeInterfaces();
        TKordavexFactory::Clear();
        TFolders::ResetArguments();
    }
    virtual void RegisterExtra() {}

    TKordavexTime Now() const { return State->GetSimulationTime(); }
    // One heart loop cycle; patterns started between cycles start at the current time, which
    // the next cycle's clock step has already passed: start them with a delay of 1 to see them
    // from their first sample.
    void Step() { Model->HeartLoop(); }
    void RunUntil(TKordavexTime AT) {
        while (Now() < AT)
            Step();
    }
    bool Start(TECGLocationType L, int N, int ADelay = 1, int ATWaveDelay = 0, int ABeat2Beat = 0) {
        return TECGFactory::StartECG(L, N, ADelay, ATWaveDelay, ABeat2Beat, 0);
    }
    // The amplitude form (415..423).
    bool Start(TECGLocationType L, TECGClassEvent AClass, int N, int ADelay, int ABeat2Beat,
               const TECGAmplitudeFunc& AAmplitude) {
        return TECGFactory::StartECG(L, AClass, N, ADelay, ABeat2Beat, AAmplitude);
    }
    // Today's error log once everything queued is written.
    std::string ErrorLogText() {
        auto L = std::dynamic_pointer_cast<TBasisJournal>(TKordavexFactory::GetInterface<IErrorLog>());
        EXPECT_TRUE(L && L->Flush());
        for (auto& E : std::filesystem::directory_iterator(Temp.Path() + "/KordavexIII/Journals"))
            if (E.path().filename().string().starts_with("E"))
                return TTempFolder::ReadFile(E.path().string());
        return {};
    }

    TTempFolder Temp;
    std::shared_ptr<TRecordLog> Log = std::make_shared<TRecordLog>();
    std::shared_ptr<THeartModel> Model;
    std::shared_ptr<TSimState> State;
    std::shared_ptr<TECGContainer> Container;
    std::shared_ptr<TECGSettings> Settings;
    std::shared_ptr<IECGStorage> Storage;
    std::shared_ptr<TTestDeviceType> Device;
    std::shared_ptr<TTestHeartRhythm> Rhythm;
};
