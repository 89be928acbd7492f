#include "TestCommands.h"

#include "commands/catalogue/SystemCmds.h"
#include "heartmodel/HeartModel.h"
#include "heartmodel/Registration.h"
#include "interfaces/NotificationKinds.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// The real heart model and simulation clock under the commands. The loop thread stays parked
// unless a test starts it; tests drive cycles directly.
class HeartCommandsFixture : public CommandsFixture {
protected:
    std::shared_ptr<THeartModel> HeartModel;
    std::shared_ptr<ISimState> SimState;
    std::atomic<int> Resets{0};
    TObserverPtr ResetObserver;

    void RegisterMoreComponents() override { RegisterHeartModelComponents(); }
    void SetUp() override {
        CommandsFixture::SetUp();
        HeartModel = std::dynamic_pointer_cast<THeartModel>(TKordavexFactory::GetInterface<IHeartModel>());
        SimState = TKordavexFactory::GetInterface<ISimState>();
        ASSERT_TRUE(HeartModel && SimState);
        HeartModel->SetLoopPriority(lpNormal);
        ResetObserver = MakeObserver([this](const TGUID& AKind, const TMessagePtr&) {
            if (AKind == nkHeartModelReset) ++Resets;
        });
        HeartModel->GetOnRequireReset()->Attach(ResetObserver);
    }
    void TearDown() override {
        if (HeartModel) {
            HeartModel->GetOnRequireReset()->Detach(ResetObserver);
            if (HeartModel->SimulationStarted()) HeartModel->StopSimulation();
        }
        HeartModel.reset();
        SimState.reset();
        CommandsFixture::TearDown();
    }
};

using CatalogueTest = HeartCommandsFixture;

TEST_F(CatalogueTest, ResetRunsTheHeartModelsReset) {
    Manager->ExecuteCommand(100, ckNormal);
    EXPECT_EQ(Resets, 1);
    auto Reset = Cmd("reset", ckState);
    bool Active = true;
    Reset->GetValue(Active);
    EXPECT_FALSE(Active) << "never reports itself active";
    Reset->SetValue(false, true); // does not apply
    EXPECT_EQ(Resets, 1);
    Reset->SetValue(true, true);
    EXPECT_EQ(Resets, 2);
    Reset->SetValue(false, false); // applies: resets, journals nothing
    EXPECT_EQ(Resets, 3);
    EXPECT_EQ(PublishedTexts(), (std::vector<std::string>{"Reset;", "Reset;"}));
    EXPECT_EQ(Published[0].Idx, 100);
    EXPECT_EQ(JournalCommands(),
              (std::vector<std::string>{JournalLine("CMD", "Reset;"), JournalLine("STATE", "Reset;")}));
}

TEST_F(CatalogueTest, SimulationStateCommands) {
    struct TCase {
        const char* Name;
        TSimStates State;
    } Cases[] = {{"SlowMotionSimulation", ssSlowMotion},
                 {"FastSimulation", ssFast},
                 {"SingleStepSimulation", ssStep},
                 {"RealTimeSimulation", ssReal}};
    std::vector<std::string> Expected;
    for (const auto& C : Cases) {
        std::vector<TCommandValue> None;
        Manager->CallMethod(C.Name, None);
        EXPECT_EQ(SimState->GetState(), C.State) << C.Name;
        Expected.push_back(std::string(C.Name) + ";");
        // Each reports itself active exactly while the clock is in its state.
        for (const auto& Other : Cases) {
            bool Active = false;
            Cmd(Other.Name)->GetValue(Active);
            EXPECT_EQ(Active, Other.State == C.State) << Other.Name << " after " << C.Name;
        }
        // Already active: a set that only applies changes does nothing.
        Cmd(C.Name)->SetValue(true, true);
    }
    EXPECT_EQ(PublishedTexts(), Expected);
    Cmd("FastSimulation")->SetValue(true, true);
    EXPECT_EQ(SimState->GetState(), ssFast);
    EXPECT_EQ(PublishedTexts().back(), "FastSimulation;");
}

TEST_F(CatalogueTest, SlowMotionFactorSteps) {
    Cmd("SlowMotionSimulation")->Execute();
    for (int Expected : {2, 4, 8, 16, 32, 32}) {
        Cmd("SlowDownSimulation")->Execute();
        EXPECT_EQ(SimState->GetSlowMotionFactor(), Expected);
    }
    Cmd("SpeedUpSimulation")->SetValue(true, true); // never active: applies
    EXPECT_EQ(SimState->GetSlowMotionFactor(), 16);
    Cmd("SpeedUpSimulation")->SetValue(false, false); // an action set False does nothing
    EXPECT_EQ(SimState->GetSlowMotionFactor(), 16);
    for (int Expected : {8, 4, 2, 1, 1}) {
        Cmd("SpeedUpSimulation")->Execute();
        EXPECT_EQ(SimState->GetSlowMotionFactor(), Expected);
    }
    bool Active = true;
    Cmd("SlowDownSimulation")->GetValue(Active);
    EXPECT_FALSE(Active);
    EXPECT_EQ(JournalCommands().size(), 1u + 6u + 1u + 5u);
}

TEST_F(CatalogueTest, SingleStepAdvancesTheClockByNineMilliseconds) {
    Cmd("SingleStepSimulation")->Execute();
    const TKordavexTime Start = SimState->GetSimulationTime();
    for (int I = 0; I < 20; ++I)
        HeartModel->HeartLoop();
    EXPECT_EQ(SimState->GetSimulationTime(), Start) << "the clock stands still in single-step mode";
    Manager->ExecuteCommand(725, ckNormal);
    for (int I = 0; I < 20; ++I)
        HeartModel->HeartLoop();
    EXPECT_EQ(SimState->GetSimulationTime(), Start + 9);
    EXPECT_EQ(PublishedTexts(), (std::vector<std::string>{"SingleStepSimulation;", "SingleStep;"}));
}

// A command whose work notes the simulated time before and after a stretch of wall time: if a
// loop cycle ran meanwhile, the clock would have moved.
std::atomic<int> GOverlaps{0};
std::atomic<int> GRuns{0};

class TClockWatchCmd final : public TKordavexCmdOf<TClockWatchCmd, TIntegerCmd> {
public:
    using TKordavexCmdOf::TKordavexCmdOf;
    static constexpr int GetClassCmdIdx() { return 30; }
    static constexpr std::string_view GetDescription() { return "TestClockWatch"; }

protected:
    int32_t DoGetIntValue() override { return -1; }
    void DoSetIntValue(int32_t) override {
        auto State = TKordavexFactory::GetInterface<ISimState>();
        const TKordavexTime Before = State->GetSimulationTime();
        const auto Until = std::chrono::steady_clock::now() + std::chrono::microseconds(2500);
        while (std::chrono::steady_clock::now() < Until) {
        }
        if (State->GetSimulationTime() != Before) ++GOverlaps;
        ++GRuns;
    }
};

TEST_F(CatalogueTest, CommandsFromOtherThreadsNeverOverlapALoopCycle) {
    Manager->RegisterCommandClass(TKordavexCmdClass::Of<TClockWatchCmd>());
    GOverlaps = 0;
    GRuns = 0;
    HeartModel->StartSimulation();
    ASSERT_EQ(SimState->GetState(), ssReal);
    const TKordavexTime Start = SimState->GetSimulationTime();
    constexpr int PerThread = 40;
    std::vector<std::thread> Threads;
    for (int T = 0; T < 2; ++T)
        Threads.emplace_back([&] {
            for (int I = 0; I < PerThread; ++I) {
                Manager->GetCommandByDescription("TestClockWatch", ckMacro)->SetValue(I, false);
                Manager->GetCommandByDescription("TestRate", ckMacro)->SetValue(60 + I, false);
            }
        });
    for (auto& T : Threads)
        T.join();
    EXPECT_EQ(GRuns, 2 * PerThread);
    EXPECT_EQ(GOverlaps, 0);
    // The loop did run between the commands (each holds it only for its own work).
    EXPECT_GT(SimState->GetSimulationTime(), Start);
    EXPECT_EQ(HeartModel->FailedCycles(), 0);
    EXPECT_EQ(Published.size(), size_t(2 * PerThread + 2 * PerThread));
}

} // namespace

namespace {

// What the adapter box's firmware console gets from a command text.
TEST(EightBitTextTest, Utf8BecomesLatin1WithAQuestionMarkForTheRest) {
    const struct {
        std::string Utf8, Expected;
    } Cases[] = {
        {"ping 1", "ping 1"},
        {"\xC3\xA9t\xC3\xA9", "\xE9t\xE9"}, // within Latin-1
        {"5 \xE2\x82\xAC", "5 ?"},          // the euro sign has no Latin-1 form
        {"\xF0\x9F\x92\x93!", "?!"},        // four bytes
        {"a\xC3", "a?"},                    // cut short at the end
        {"\xC3(", "?("},                    // a lead byte without its follower
        {"\xC0\x80", "?"},                  // an overlong NUL
        {"\x80\xBF", "??"},                 // stray followers
        {"", ""},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(EightBitText(C.Utf8), C.Expected) << C.Utf8;
}

} // namespace
