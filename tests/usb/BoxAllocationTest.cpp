// The box path of the heart loop allocates nothing per cycle once the box runs: distributing its
// packets (acknowledgements above all), the actions (the acknowledgement watchdog, the
// calibration) and sending the signal. Real time: the transfer threads and the virtual box run
// on their own threads, the open state machine on this test's event loop, and a heart thread
// ticks every millisecond. Every allocation of this program is counted per thread.
#include "../core/RecordingJournal.h"
#include "BoxDeviceRig.h"
#include "core/MainThread.h"
#include "interfaces/DeviceMessages.h"
#include "usb/CypressDeviceWrapper.h"
#include "usb/KordavexDevice.h"
#include "usb/Registration.h"

#include <gtest/gtest.h>

#include <thread>

#include "../heartmodel/AllocationCounter.h"

namespace {

using namespace std::chrono_literals;

class BoxAllocation : public ::testing::Test {
protected:
    void SetUp() override {
        Dispatcher->AdoptCurrentThread();
        SetMainThreadDispatcher(Dispatcher);
        const TBoxDeviceParts Parts = StartBoxDeviceComponents<TRecordingJournal>();
        Journal = std::dynamic_pointer_cast<TRecordingJournal>(TKordavexFactory::GetInterface<IJournal>());
        Clock = Parts.Clock;
        Box = Parts.UseVirtualBox();
        Device = Parts.Device;
        ASSERT_TRUE(Journal && Clock && Box && Device);
        Messages = MakeObserver([this](const TGUID& AKind, const TMessagePtr&) {
            if (AKind == nkInterfaceLoopMessage) LoopMessage = true;
        });
        Device->GetOnKordavexChanged()->Attach(Messages);
        Heart = std::thread([this] { HeartLoop(); });
    }
    void TearDown() override {
        Stop = true;
        if (Heart.joinable()) Heart.join();
        if (HasFailure())
            for (const auto& S : Journal->Copy())
                std::printf("  journal: %s\n", S.c_str());
        Device->GetOnKordavexChanged()->Detach(Messages);
        Box.reset();
        Device.reset();
        Clock.reset();
        StopBoxDeviceComponents();
    }
    size_t JournalLines() {
        std::lock_guard L(Journal->Lock);
        return Journal->Lines.size();
    }
    // One cycle as the heart loop runs it: the received packets, the actions, the signal.
    void Tick() {
        Clock->IncSimulationTime();
        Device->Distribute();
        Device->Action();
        TECGNewValues V;
        V.WaveData[size_t(beRVTip)] = 0.001f * float(Clock->Time.load() % 5 + 1);
        V.WaveData[size_t(beATip)] = 0.0005f;
        Device->SendECG(V);
    }
    void HeartLoop() {
        auto Next = std::chrono::steady_clock::now();
        while (!Stop) {
            if (!Measure) {
                Tick();
            } else {
                // A loop message (one per hundred acknowledgements) and a journal line are
                // published on purpose and allocate; every other cycle must not.
                LoopMessage = false;
                const size_t Lines = JournalLines();
                const long Before = GAllocations;
                Tick();
                const long Allocated = GAllocations - Before;
                if (LoopMessage || JournalLines() != Lines)
                    ++Excused;
                else if (Allocated)
                    ++Allocating;
                ++Measured;
            }
            // Fast forward: simulated time runs ten times as fast as the wall clock.
            Next += FastForward ? std::chrono::microseconds(100) : std::chrono::microseconds(1000);
            std::this_thread::sleep_until(Next);
            if (std::chrono::steady_clock::now() > Next + 50ms) Next = std::chrono::steady_clock::now();
        }
    }

    std::shared_ptr<TEventLoopDispatcher> Dispatcher = std::make_shared<TEventLoopDispatcher>();
    std::shared_ptr<TRecordingJournal> Journal;
    std::shared_ptr<TTestClock> Clock;
    std::shared_ptr<IVirtualAdapterBox> Box;
    std::shared_ptr<TKordavexDevice> Device;
    TObserverPtr Messages;
    std::thread Heart;
    std::atomic<bool> Stop{false}, FastForward{false}, Measure{false}, LoopMessage{false};
    std::atomic<int> Measured{0}, Allocating{0}, Excused{0};
};

TEST_F(BoxAllocation, AcknowledgementsActionsAndTheSignalAllocateNothingPerCycle) {
    Device->SetOpenTarget(otNewFirmware, 0);
    Device->Open();
    ASSERT_TRUE(Dispatcher->RunUntil(
        [&] { return Device->GetDeviceOpened() && Device->GetDHFInfo().ConnectState == 1; }, 10s));
    // The DHF's calibration holds the signal for 10 s of simulated time: run through it ten times as fast.
    FastForward = true;
    ASSERT_TRUE(Dispatcher->RunUntil([&] { return !Device->GetDHFInfo().InCalibration; }, 10s));
    FastForward = false;
    // Warm: the lists and the statistics have seen a signal.
    Dispatcher->RunFor(500ms);
    const int64_t AcksBefore = Device->AckStatistics().Count;
    const int64_t WavesBefore = Box->GetCounters().Waves;
    Measure = true;
    ASSERT_TRUE(Dispatcher->RunUntil([&] { return Measured.load() >= 2000; }, 20s));
    Measure = false;
    EXPECT_EQ(Allocating.load(), 0) << "of " << Measured.load() << " cycles";
    // The path did its work meanwhile: a wave per cycle went out and came back acknowledged.
    const int64_t Acks = Device->AckStatistics().Count - AcksBefore;
    EXPECT_GE(Acks, 1500);
    EXPECT_GE(Box->GetCounters().Waves - WavesBefore, 1500);
    EXPECT_LE(Excused.load(), Acks / 100 + 5) << "only the loop messages and a few journal lines";
    EXPECT_EQ(Device->LostPackets(), 0);
}

} // namespace
