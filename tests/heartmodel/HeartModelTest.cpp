/*
 * Tests of the heart model's simulation loop and its handshake with other threads. SetUp builds a
 * fresh factory with the core and heart-model components and swaps in a manual clock, so waits
 * return at once. Some tests drive cycles by calling HeartLoop on the test thread. Others start
 * the loop thread and reach it only through Synchronize, Suspend/Resume and the halt hook, polling
 * with Eventually. TearDown stops the loop and waits for its end before Finalize, unless the
 * factory already reports finalizing, as in the tests that call Finalize themselves.
 */
#include "heartmodel/HeartModel.h"
#include "../core/TempFolder.h"
#include "ManualClock.h"
#include "core/BasisJournal.h"
#include "core/Folders.h"
#include "core/KordavexError.h"
#include "core/Registration.h"
#include "core/Subject.h"
#include "heartmodel/Registration.h"
#include "heartmodel/SimulatorState.h"
#include "interfaces/NotificationKinds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

// Waits, without sleeping, for something the loop thread does; false after 20 s.
bool Eventually(const std::function<bool()>& ACondition) {
    // Yields instead of sleeping, so the condition is checked again as soon as the scheduler
    // allows; only the 20 s deadline ends a wait that never comes true.
    const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ACondition()) {
        if (std::chrono::steady_clock::now() > End) return false;
        std::this_thread::yield();
    }
    return true;
}

class HeartModelTest : public ::testing::Test {
protected:
    // The manual clock starts at 5,000,000 µs, and each wait jumps straight to its deadline, so a
    // cycle never blocks on real time.
    std::shared_ptr<TManualClock> Clock = std::make_shared<TManualClock>();
    std::shared_ptr<THeartModel> Model;
    std::shared_ptr<TSimState> State;

    TTempFolder Temp;

    void SetUp() override {
        // Clears whatever an earlier test registered, so registration starts from an empty
        // factory.
        TKordavexFactory::Clear();
        // Real logs, writing into a folder of the test's own.
        TFolders::SetArguments(std::vector<std::string>{"Datapath=" + Temp.Path()});
        // Components must be registered, created, linked and initialised in this order before any
        // interface can be fetched.
        RegisterCoreComponents();
        RegisterHeartModelComponents();
        TKordavexFactory::CreateInterfaces();
        TKordavexFactory::InitializeInterfaceLinks();
        TKordavexFactory::Initialize();
        // The casts to the concrete classes reach test-only members such as HeartLoop and
        // SetLoopClock; the assertion stops the test if either cast yields null.
        Model = std::dynamic_pointer_cast<THeartModel>(TKordavexFactory::GetInterface<IHeartModel>());
        State = std::dynamic_pointer_cast<TSimState>(TKordavexFactory::GetInterface<ISimState>());
        ASSERT_TRUE(Model && State);
        // Must come before any cycle runs, so every reading of the time goes through the manual
        // clock and its OnRead hook.
        State->SetLoopClock(Clock);
        // With normal priority the loop thread leaves the scheduler alone;
        // LoopPriorityNormalLeavesTheSchedulerAlone checks this.
        Model->SetLoopPriority(lpNormal);
    }
    void TearDown() override {
        // As the program does: the loop ends before any component is finalised, so no cycle
        // reads a component while its Finalize runs.
        if (!TKordavexFactory::Finalizing()) {
            Model->StopSimulation();
            Model->WaitForLoopEnd();
        }
        TKordavexFactory::Finalize();
        // The fixture's references are dropped before FreeInterfaces, so the factory is not freed
        // while the test still holds components.
        Model.reset();
        State.reset();
        TKordavexFactory::FreeInterfaces();
        TKordavexFactory::Clear();
        TFolders::ResetArguments();
    }
    // Today's error log once everything queued is written.
    std::string ErrorLogText() {
        // Flush writes out queued entries first; otherwise the file could still lack the line a
        // test looks for.
        auto Log = std::dynamic_pointer_cast<TBasisJournal>(TKordavexFactory::GetInterface<IErrorLog>());
        EXPECT_TRUE(Log && Log->Flush());
        // Takes the first journal whose name starts with "E"; the result is empty if no such file
        // exists.
        for (auto& E : std::filesystem::directory_iterator(Temp.Path() + "/KordavexIII/Journals"))
            if (E.path().filename().string().starts_with("E"))
                return TTempFolder::ReadFile(E.path().string());
        return {};
    }
};

TEST_F(HeartModelTest, RegistersBothComponents) {
    EXPECT_TRUE(TKordavexFactory::IsRegistered(IHeartModel::IID));
    EXPECT_TRUE(TKordavexFactory::IsRegistered(ISimState::IID));
    EXPECT_TRUE(std::dynamic_pointer_cast<IReset>(Model));
    EXPECT_TRUE(Model->SimulationSuspended()) << "the loop starts paused";
}

// Each HeartLoop call advances simulated time by 1 ms, so 1500 calls give 1500; the expected 500
// lag samples are one per three cycles.
TEST_F(HeartModelTest, EachCallOfTheCycleAdvancesTheClockOnce) {
    State->StartSimulation();
    for (int I = 1; I <= 1500; ++I)
        Model->HeartLoop();
    EXPECT_EQ(State->GetSimulationTime(), 1500);
    EXPECT_EQ(State->GetLagSummary().Count, 500);
    EXPECT_EQ(Model->FailedCycles(), 0);
}

TEST_F(HeartModelTest, AnErrorEndsOnlyItsCycle) {
    int Failures = 1;
    State->StartSimulation();
    // Throws on the first reading of the clock only: Failures counts down from 1, so later
    // readings pass.
    Clock->OnRead = [&] {
        if (Failures > 0) {
            --Failures;
            throw EKordavexError("clock failed");
        }
    };
    // The exception stays inside HeartLoop. The cycle counts as failed, and time stays at 0
    // because that cycle never advanced the clock.
    EXPECT_NO_THROW(Model->HeartLoop());
    EXPECT_EQ(Model->FailedCycles(), 1);
    EXPECT_EQ(State->GetSimulationTime(), 0);
    // The next two cycles run normally: time reaches 2 and the failure count stays at 1.
    Model->HeartLoop();
    Model->HeartLoop();
    EXPECT_EQ(State->GetSimulationTime(), 2);
    EXPECT_EQ(Model->FailedCycles(), 1);
    const std::string Log = ErrorLogText();
    EXPECT_NE(Log.find("Error:              THeartModel clock failed"), std::string::npos) << Log;
    // The entry carries a stack trace that includes the clock's method that threw.
    EXPECT_NE(Log.find("TManualClock::NowMicroseconds"), std::string::npos) << "with the stack trace\n"
                                                                            << Log;
}

// Before the loop starts, Synchronize runs the procedure on the calling thread at once, and
// calling it does not start the loop.
TEST_F(HeartModelTest, SynchronizeBeforeStartRunsAtOnce) {
    std::thread::id Ran;
    Model->Synchronize([&] { Ran = std::this_thread::get_id(); });
    EXPECT_EQ(Ran, std::this_thread::get_id());
    EXPECT_FALSE(Model->SimulationStarted());
}

TEST_F(HeartModelTest, SynchronizeNeverOverlapsACycle) {
    std::atomic<bool> InProcedure{false};
    std::atomic<int> Overlaps{0};
    std::atomic<int> TimeMoved{0};
    // Seen copies Shared on the loop thread at each clock reading, so a race between a procedure
    // and a cycle shows up as an unsynchronised access.
    int Shared = 0; // plain on purpose: the thread sanitizer sees any access outside the hand-shake
    int Seen = 0;
    Clock->OnRead = [&] {
        // A clock reading while a procedure runs means a cycle overlapped it.
        if (InProcedure.load()) ++Overlaps;
        Seen = Shared;
    };
    Model->StartSimulation();
    // Waits for more than 10 ms of simulated time, so the callers meet a loop that is really
    // cycling.
    ASSERT_TRUE(Eventually([&] { return State->GetSimulationTime() > 10; }));

    // 3 threads × 200 calls give the 600 procedures counted in Shared at the end.
    constexpr int Threads = 3, Calls = 200;
    std::vector<std::thread> Callers;
    for (int T = 0; T < Threads; ++T)
        Callers.emplace_back([&] {
            for (int I = 0; I < Calls; ++I)
                Model->Synchronize([&] {
                    InProcedure = true;
                    const TKordavexTime Before = State->GetSimulationTime();
                    ++Shared;
                    // The yields widen the window in which a cycle could slip in if Synchronize
                    // did not hold the loop.
                    for (int K = 0; K < 20; ++K)
                        std::this_thread::yield();
                    if (State->GetSimulationTime() != Before) ++TimeMoved;
                    InProcedure = false;
                });
        });
    for (auto& T : Callers)
        T.join();
    // Read before stopping, to show the loop kept running while the procedures took turns.
    const TKordavexTime Reached = State->GetSimulationTime();
    Model->StopSimulation();
    TKordavexFactory::Finalize();

    EXPECT_EQ(Shared, Threads * Calls) << "every caller's procedure ran";
    EXPECT_EQ(Overlaps, 0);
    EXPECT_EQ(TimeMoved, 0);
    EXPECT_GT(Reached, 10);
    (void)Seen;
}

TEST_F(HeartModelTest, ACallerThatFindsAnotherInProgressWaitsItsTurn) {
    Model->StartSimulation();
    std::atomic<bool> SecondCalling{false};
    std::vector<char> Order;
    std::thread Second;
    Model->Synchronize([&] {
        Order.push_back('A');
        // Second calls Synchronize while A's procedure still holds the loop, so it has to wait
        // until A returns.
        Second = std::thread([&] {
            SecondCalling = true;
            Model->Synchronize([&] { Order.push_back('B'); });
        });
        ASSERT_TRUE(Eventually([&] { return SecondCalling.load(); }));
        // Gives Second plenty of chances to run; B must still come after A.
        for (int K = 0; K < 1000; ++K)
            std::this_thread::yield();
    });
    Second.join();
    EXPECT_EQ(Order, (std::vector<char>{'A', 'B'}));
}

TEST_F(HeartModelTest, AnErrorInTheProcedureReachesTheCallerAndReleasesTheLoop) {
    Model->StartSimulation();
    // The procedure's exception reaches the caller of Synchronize, and the loop is released, as
    // the next two checks show.
    EXPECT_THROW(Model->Synchronize([] { throw EKordavexError("bad change"); }), EKordavexError);
    const TKordavexTime T = State->GetSimulationTime();
    EXPECT_TRUE(Eventually([&] { return State->GetSimulationTime() > T + 5; })) << "the loop goes on";
    bool Ran = false;
    Model->Synchronize([&] { Ran = true; });
    EXPECT_TRUE(Ran);
}

// A Synchronize inside a procedure runs inline; the order 1, 2, 3 shows the inner call did not
// wait for the outer one.
TEST_F(HeartModelTest, NestedSynchronizeRunsAtOnce) {
    Model->StartSimulation();
    std::vector<int> Order;
    Model->Synchronize([&] {
        Order.push_back(1);
        Model->Synchronize([&] { Order.push_back(2); });
        Order.push_back(3);
    });
    EXPECT_EQ(Order, (std::vector<int>{1, 2, 3}));
}

TEST_F(HeartModelTest, SuspendedLoopRunsNoCyclesUntilResumed) {
    Model->StartSimulation();
    ASSERT_TRUE(Eventually([&] { return State->GetSimulationTime() > 3; }));
    Model->SuspendSimulation();
    EXPECT_TRUE(Model->SimulationSuspended());
    // Suspending switches the state to ssStep.
    EXPECT_EQ(State->GetState(), ssStep);
    const TKordavexTime T = State->GetSimulationTime();
    // A step would advance a running loop by 9 ms; a parked one does nothing.
    Model->Synchronize([&] { State->SetDoSingleStep(true); });
    // Gives the loop time to act on the step request; time staying at T shows a suspended loop
    // ignores it.
    for (int K = 0; K < 2000; ++K)
        std::this_thread::yield();
    EXPECT_EQ(State->GetSimulationTime(), T);

    // Resuming with false leaves the state at ssReal, and cycles resume.
    Model->ResumeSimulation(false);
    EXPECT_FALSE(Model->SimulationSuspended());
    EXPECT_EQ(State->GetState(), ssReal);
    EXPECT_TRUE(Eventually([&] { return State->GetSimulationTime() > T + 20; }));
}

TEST_F(HeartModelTest, HaltsExactlyAtTheHaltTime) {
    // The halt hook wakes a waiting main thread: once per halt, with the halt already visible.
    std::atomic<int> Hooked{0};
    // Records, inside the hook, whether Halted already reads true.
    std::atomic<bool> HaltedWhenHooked{false};
    Model->SetOnHalt([&] {
        HaltedWhenHooked = Model->Halted();
        ++Hooked;
    });
    // With the halt at 500 ms, the loop must stop at exactly 500, not one cycle later.
    Model->SetHaltTime(500);
    Model->StartSimulation();
    ASSERT_TRUE(Eventually([&] { return Model->Halted(); }));
    EXPECT_EQ(State->GetSimulationTime(), 500);
    ASSERT_TRUE(Eventually([&] { return Hooked.load() > 0; }));
    EXPECT_EQ(Hooked.load(), 1);
    EXPECT_TRUE(HaltedWhenHooked.load());
    Model->StopSimulation();
    TKordavexFactory::Finalize();
    // Stopping after the halt must not run one last cycle.
    EXPECT_EQ(State->GetSimulationTime(), 500) << "stopping a paused loop runs no further cycle";
    bool Ran = false;
    Model->Synchronize([&] { Ran = true; });
    EXPECT_TRUE(Ran) << "after the loop ended a procedure runs at once";
}

TEST_F(HeartModelTest, StopWithoutStartRunsNoCycle) {
    Model->StopSimulation();
    TKordavexFactory::Finalize();
    EXPECT_EQ(State->GetSimulationTime(), 0);
    EXPECT_FALSE(Model->SimulationStarted());
}

TEST_F(HeartModelTest, ResetPublishesTheResetNotice) {
    std::vector<TGUID> Kinds;
    auto Observer = MakeObserver([&](const TGUID& K, const TMessagePtr&) { Kinds.push_back(K); });
    // The observer is detached before the checks, so the single recorded kind comes from Reset
    // alone.
    Model->GetOnRequireReset()->Attach(Observer);
    Model->Reset();
    Model->GetOnRequireReset()->Detach(Observer);
    ASSERT_EQ(Kinds.size(), 1u);
    EXPECT_TRUE(Kinds[0] == nkHeartModelReset);
}

TEST_F(HeartModelTest, LoopPriorityNormalLeavesTheSchedulerAlone) {
    Model->StartSimulation();
    // The reported priority stays empty until the loop thread has started and applied its
    // priority.
    ASSERT_TRUE(Eventually([&] { return !Model->ObtainedLoopPriority().empty(); }));
    EXPECT_EQ(Model->ObtainedLoopPriority(), "normal");
}

double ProcessCpuSeconds() {
    timespec T{};
    // CPU time of the whole process across all its threads, so a spinning loop thread would show
    // up here.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &T);
    return double(T.tv_sec) + double(T.tv_nsec) * 1e-9;
}

// In single-step mode the loop waits for the next step instead of running empty cycles: over
// half a second the process uses a tenth of that time at most (a spinning loop takes what the
// scheduler gives it, all of a core when it can),
// and a step still advances the clock by 9 ms at once.
TEST_F(HeartModelTest, SingleStepModeWaitsForTheNextStep) {
    Model->StartSimulation();
    ASSERT_TRUE(Eventually([&] { return State->GetSimulationTime() > 3; }));
    // Synchronize returns true because it held a running loop.
    EXPECT_TRUE(Model->Synchronize([&] { State->SetState(ssStep); })) << "the running loop was held";
    for (int Round = 0; Round < 2; ++Round) {
        const TKordavexTime T = State->GetSimulationTime();
        const double Cpu = ProcessCpuSeconds();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // 0.05 s of CPU over 500 ms is the tenth the comment above allows.
        EXPECT_LT(ProcessCpuSeconds() - Cpu, 0.05) << "the loop spins while it waits for a step";
        EXPECT_EQ(State->GetSimulationTime(), T);
        EXPECT_TRUE(Model->Synchronize([&] { State->SetDoSingleStep(true); }));
        // One step moves the clock by 9 ms, from T to T + 9.
        ASSERT_TRUE(Eventually([&] { return State->GetSimulationTime() == T + 9; }));
    }
    // Leaving the mode lets the clock run again.
    Model->Synchronize([&] { State->SetState(ssFast); });
    const TKordavexTime T = State->GetSimulationTime();
    EXPECT_TRUE(Eventually([&] { return State->GetSimulationTime() > T + 100; }));
}

// Synchronize tells whether it held a running loop: only then has the loop to catch up.
TEST_F(HeartModelTest, SynchronizeTellsWhetherItHeldARunningLoop) {
    // Before StartSimulation there is no running loop to hold, so Synchronize returns false.
    EXPECT_FALSE(Model->Synchronize([] {})) << "not started";
    Model->StartSimulation();
    ASSERT_TRUE(Eventually([&] { return State->GetSimulationTime() > 3; }));
    bool Nested = true;
    // The outer call holds the loop and returns true; the nested call holds nothing itself and
    // returns false.
    EXPECT_TRUE(Model->Synchronize([&] { Nested = Model->Synchronize([] {}); }));
    EXPECT_FALSE(Nested);
    Model->SuspendSimulation();
    // A suspended loop is not running, so holding it counts as not held.
    EXPECT_FALSE(Model->Synchronize([] {})) << "parked";
}

} // namespace
