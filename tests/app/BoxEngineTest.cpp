// The whole engine in real time with the adapter box: the real heart loop thread, the box device
// on the real USB layer and the virtual box behind it, the main thread played by this test's
// event loop. Unplugged mid-run the device closes, the model runs on, and replugged the box
// opens again and its pace pulses reach the model.
#include "../core/RecordingJournal.h"
#include "app/Arguments.h"
#include "app/BoxSetup.h"
#include "app/MainRoutine.h"
#include "core/MainThread.h"
#include "core/Subject.h"
#include "heartmodel/HeartModel.h"
#include "heartmodel/SimulatorState.h"
#include "interfaces/CypressDeviceWrapper.h"
#include "interfaces/DeviceMessages.h"
#include "interfaces/KordavexDevice.h"
#include "interfaces/VirtualAdapterBox.h"
#include "usb/ImplantOptions.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

using namespace std::chrono_literals;

class BoxEngine : public ::testing::Test {
protected:
    void SetUp() override {
        Dispatcher->AdoptCurrentThread();
        SetMainThreadDispatcher(Dispatcher);
        TKordavexFactory::Clear();
        TKordavexFactory::AddInterface<TRecordingJournal, IJournal>();
        RegisterSimulationComponents(true);
        TKordavexFactory::CreateInterfaces();
        TKordavexFactory::InitializeInterfaceLinks();
        TKordavexFactory::Initialize();
        TArguments O;
        O.Headless = true;
        O.Box = bcVirtual;
        O.Speed = rsReal;
        // Faster than the sinus rhythm: the implant paces all the time.
        O.Implant = ParseImplantSettings("vvi,rate=100");
        SetUpBox(O);
        Journal = std::dynamic_pointer_cast<TRecordingJournal>(TKordavexFactory::GetInterface<IJournal>());
        Model = std::dynamic_pointer_cast<THeartModel>(TKordavexFactory::GetInterface<IHeartModel>());
        State = std::dynamic_pointer_cast<TSimState>(TKordavexFactory::GetInterface<ISimState>());
        Device = TKordavexFactory::GetInterface<IKordavexDevice>();
        Box = std::dynamic_pointer_cast<IUSBBackendSetting>(
                  TKordavexFactory::GetInterface<ICypressDeviceWrapper>())
                  ->GetVirtualBox();
        ASSERT_TRUE(Journal && Model && State && Device && Box);
        Paces = MakeObserver([this](const TGUID& AKind, const TMessagePtr& AData) {
            if (AKind != nkPacePulseMessage) return;
            if (auto P = std::dynamic_pointer_cast<const IPacePulseMessage>(AData)) {
                std::lock_guard L(Lock);
                PaceTimes.push_back(P->KordavexCreationTime());
            }
        });
        Device->GetOnKordavexChanged()->Attach(Paces);
        Model->SetLoopPriority(lpNormal);
        Model->Reset();
        Model->StartSimulation();
    }
    void TearDown() override {
        if (HasFailure())
            for (const auto& S : Journal->Copy())
                std::printf("  journal: %s\n", S.c_str());
        // The heart thread publishes to its synchronous observers: detach once it has stopped.
        Model->StopSimulation();
        Model->WaitForLoopEnd();
        Device->GetOnKordavexChanged()->Detach(Paces);
        Dispatcher->ProcessPending();
        Journal.reset();
        Model.reset();
        State.reset();
        Device.reset();
        Box.reset();
        TKordavexFactory::Finalize();
        TKordavexFactory::FreeInterfaces();
        TKordavexFactory::Clear();
        SetMainThreadDispatcher(nullptr);
    }
    // Plays the main thread until APredicate holds; the limit only guards against a hang.
    bool RunUntil(const std::function<bool()>& APredicate) { return Dispatcher->RunUntil(APredicate, 15s); }
    bool PaceAfter(TKordavexTime AT) {
        std::lock_guard L(Lock);
        return std::any_of(PaceTimes.begin(), PaceTimes.end(), [&](TKordavexTime P) { return P > AT; });
    }
    TKordavexTime Now() const { return State->GetSimulationTime(); }

    std::shared_ptr<TEventLoopDispatcher> Dispatcher = std::make_shared<TEventLoopDispatcher>();
    std::shared_ptr<TRecordingJournal> Journal;
    std::shared_ptr<THeartModel> Model;
    std::shared_ptr<TSimState> State;
    std::shared_ptr<IKordavexDevice> Device;
    std::shared_ptr<IVirtualAdapterBox> Box;
    TObserverPtr Paces;
    std::mutex Lock;
    std::vector<TKordavexTime> PaceTimes;
};

TEST_F(BoxEngine, UnplugClosesTheModelRunsOnAndReplugReopens) {
    ASSERT_TRUE(
        RunUntil([&] { return Device->GetDeviceOpened() && Device->GetDHFInfo().ConnectState == 1; }));
    const TKordavexTime Connected = Now();
    ASSERT_TRUE(RunUntil([&] { return PaceAfter(Connected + 500); })) << "no pace pulse reached the model";
    // A scenario reset leaves the box alone: it is no part of the model's reset order.
    const int64_t Reboots = Box->GetCounters().Reboots;
    Model->Synchronize([&] { Model->Reset(); });
    const TKordavexTime AfterReset = Now();
    ASSERT_TRUE(RunUntil([&] { return Now() >= AfterReset + 200; }));
    EXPECT_EQ(Box->GetCounters().Reboots, Reboots);
    EXPECT_TRUE(Device->GetDeviceOpened());

    Box->Unplug();
    ASSERT_TRUE(RunUntil([&] { return Device->GetDeviceState() == dsClosed; }));
    EXPECT_FALSE(Device->HasTransferThreads());
    EXPECT_EQ(Device->GetDHFInfo().ConnectState, 0);
    // The model runs on without the box.
    const TKordavexTime Closed = Now();
    ASSERT_TRUE(RunUntil([&] { return Now() >= Closed + 500; }));
    EXPECT_TRUE(Model->SimulationStarted());
    EXPECT_EQ(Model->FailedCycles(), 0);

    Box->Replug();
    ASSERT_TRUE(
        RunUntil([&] { return Device->GetDeviceOpened() && Device->GetDHFInfo().ConnectState == 1; }));
    const TKordavexTime Reopened = Now();
    // Pulses before the DHF connected again and within its first 500 ms do not count.
    ASSERT_TRUE(RunUntil([&] { return PaceAfter(Reopened + 500); })) << "no pace pulse after the replug";
    EXPECT_EQ(Model->FailedCycles(), 0);
    // The loop's own record of its lag is printed for the reader; its bound is the benchmark's.
    const TLagSummary L = State->GetLagSummary();
    RecordProperty("lag_max_us", std::to_string(L.Max));
    RecordProperty("lag_over_10ms_cycles", std::to_string(L.MeanCycles));
}

} // namespace
