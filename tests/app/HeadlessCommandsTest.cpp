/*
 * Tests commands given as [@MS:]NAME[=VALUE]: the parser of one such spec, their resolution
 * against the command manager with its error texts, and THeadlessCommands running them inside the
 * real heart loop at their simulated millisecond. Eight test command classes, indexes 40 to 47,
 * read and write the global GHx, which SetUp resets before each test, so a test can see what each
 * command did. SetUp builds the heart model and command components through the factory, registers
 * these classes and collects every command string the manager publishes. Each test resolves its
 * commands before running them with RunDue or RunSimulation.
 */
#include "app/HeadlessCommands.h"
#include "app/Arguments.h"
#include "commands/CommandManager.h"
#include "commands/Registration.h"
#include "core/MainThread.h"
#include "core/Subject.h"
#include "heartmodel/HeartModel.h"
#include "heartmodel/Registration.h"
#include "heartmodel/SimulatorState.h"
#include "interfaces/Messages.h"
#include "interfaces/NotificationKinds.h"

#include <chrono>

#include <gtest/gtest.h>

namespace {

// Targets of the value commands below, as a model component would hold them.
struct THxModel {
    int32_t Rate = 60;
    double Gain = 1;
    int32_t Device = dtStandard;
    // Three entries, replaced as a whole by HxChances.
    TIntArray Chances{0, 0, 0};
    std::string Text;
    int Beats = 0;
    bool Switch = false;
    // Simulated ms (after the start) at which each stamp command ran.
    std::vector<int64_t> Stamps;
    // Simulation time when RunExact began; HxStamp stores its times relative to this.
    int64_t Start = 0;
} GHx;

// Integer value command backed by GHx.Rate. The classes below follow the same pattern, each with
// its own index; the description is the name a --command spec uses, matched without regard to
// letter case.
class THxRateCmd final : public TKordavexCmdOf<THxRateCmd, TIntegerCmd> {
public:
    using TKordavexCmdOf::TKordavexCmdOf;
    static constexpr int GetClassCmdIdx() { return 40; }
    static constexpr std::string_view GetDescription() { return "HxRate"; }

protected:
    int32_t DoGetIntValue() override { return GHx.Rate; }
    void DoSetIntValue(int32_t A) override { GHx.Rate = A; }
};
class THxGainCmd final : public TKordavexCmdOf<THxGainCmd, TFloatCmd> {
public:
    using TKordavexCmdOf::TKordavexCmdOf;
    static constexpr int GetClassCmdIdx() { return 41; }
    static constexpr std::string_view GetDescription() { return "HxGain"; }

protected:
    double DoGetFloatValue() override { return GHx.Gain; }
    void DoSetFloatValue(double A) override { GHx.Gain = A; }
};
class THxDeviceCmd final : public TKordavexCmdOf<THxDeviceCmd, TEnumerationCmd> {
public:
    using TKordavexCmdOf::TKordavexCmdOf;
    static constexpr int GetClassCmdIdx() { return 42; }
    static constexpr std::string_view GetDescription() { return "HxDevice"; }
    const TEnumInfo* GetEnumeration() const override { return KX_ENUM_INFO(TDeviceTypeEnum); }

protected:
    int32_t DoGetIntValue() override { return GHx.Device; }
    void DoSetIntValue(int32_t A) override { GHx.Device = A; }
};
class THxChancesCmd final : public TKordavexCmdOf<THxChancesCmd, TArrayCmd> {
public:
    using TKordavexCmdOf::TKordavexCmdOf;
    static constexpr int GetClassCmdIdx() { return 43; }
    static constexpr std::string_view GetDescription() { return "HxChances"; }

protected:
    void DoGetArrayValue(TIntArray& A) override { A = GHx.Chances; }
    void DoSetArrayValue(const TIntArray& A) override { GHx.Chances = A; }
};
// Execute command with a string argument: everything after the first '=', quotes and further '='
// included, reaches DoExecute.
class THxTextCmd final : public TKordavexCmdOf<THxTextCmd, TExecuteCmd> {
public:
    using TKordavexCmdOf::TKordavexCmdOf;
    static constexpr int GetClassCmdIdx() { return 44; }
    static constexpr TKordavexSubCommandTypes GetClassSubType() { return kcsString; }
    static constexpr std::string_view GetDescription() { return "HxText"; }

protected:
    void DoExecute(const std::string& A) override { GHx.Text = A; }
};
// Adds its argument to the count; in ValuesOfEveryKindAreAppliedInArgumentOrder a bare HxBeats
// after HxBeats=3 leaves the count at 3.
class THxBeatsCmd final : public TKordavexCmdOf<THxBeatsCmd, TExecuteCmd> {
public:
    using TKordavexCmdOf::TKordavexCmdOf;
    static constexpr int GetClassCmdIdx() { return 45; }
    static constexpr TKordavexSubCommandTypes GetClassSubType() { return kcsInteger; }
    static constexpr std::string_view GetDescription() { return "HxBeats"; }

protected:
    void DoExecute(int32_t A) override { GHx.Beats += A; }
};
class THxSwitchCmd final : public TKordavexCmdOf<THxSwitchCmd, TBooleanCmd> {
public:
    using TKordavexCmdOf::TKordavexCmdOf;
    static constexpr int GetClassCmdIdx() { return 46; }
    static constexpr std::string_view GetDescription() { return "HxSwitch"; }

protected:
    bool DoGetBoolValue() override { return GHx.Switch; }
    void DoSetBoolValue(bool A) override { GHx.Switch = A; }
};
class THxStampCmd final : public TKordavexCmdOf<THxStampCmd, TExecuteCmd> {
public:
    using TKordavexCmdOf::TKordavexCmdOf;
    static constexpr int GetClassCmdIdx() { return 47; }
    static constexpr std::string_view GetDescription() { return "HxStamp"; }

protected:
    // Reads the simulation time from the ISimState the factory holds, so the stamp shows the exact
    // millisecond at which the loop ran the command.
    void DoExecute(int32_t) override {
        GHx.Stamps.push_back(TKordavexFactory::GetInterface<ISimState>()->GetSimulationTime() - GHx.Start);
    }
};

TEST(HeadlessCommandSyntax, TimeNameAndValue) {
    struct TCase {
        const char* Spec;
        int64_t Time;
        const char* Name;
        const char* Value;
    } Cases[] = {{"Reset", 0, "Reset", nullptr},
                 {"@250:SinusRate=70", 250, "SinusRate", "70"},
                 {"@0:Note=a=b", 0, "Note", "a=b"},
                 {"Text=", 0, "Text", ""}};
    // A spec without '@' has time 0. Only the first '=' splits name from value ("a=b" stays
    // whole), and "Text=" gives an empty value, which differs from no value at all.
    for (const auto& C : Cases) {
        auto H = ParseHeadlessCommand(C.Spec);
        EXPECT_EQ(H.Time, C.Time) << C.Spec;
        EXPECT_EQ(H.Name, C.Name) << C.Spec;
        EXPECT_EQ(H.Value.has_value(), C.Value != nullptr) << C.Spec;
        if (C.Value) {
            EXPECT_EQ(*H.Value, C.Value) << C.Spec;
        }
    }
    // Refused: an empty spec, '@' with no time or no ':', a negative or non-numeric time, nothing
    // after ':', an empty name and a name holding a space.
    for (const char* Bad :
         {"", "@", "@12", "@12Reset", "@-3:Reset", "@x:Reset", "@:Reset", "@5:", "=5", "Two Words"})
        EXPECT_THROW(ParseHeadlessCommand(Bad), EArgumentError) << Bad;
    // Repeatable on the command line, in order; syntax errors are usage errors there.
    auto A = ParseArguments({"--command", "Reset", "--command=@10:SingleStep"});
    EXPECT_EQ(A.Commands, (std::vector<std::string>{"Reset", "@10:SingleStep"}));
    EXPECT_THROW(ParseArguments({"--command", "@ten:Reset"}), EArgumentError);
    // The placeholder is long: its description starts on a line of its own, not glued to it.
    EXPECT_NE(UsageText().find("  --command [@MS:]NAME[=VALUE]\n" + std::string(30, ' ') + "run a command"),
              std::string::npos)
        << UsageText();
}

class HeadlessCommandsTest : public ::testing::Test {
protected:
    std::shared_ptr<TEventLoopDispatcher> Dispatcher = std::make_shared<TEventLoopDispatcher>();
    std::shared_ptr<TCommandManager> Manager;
    std::shared_ptr<THeartModel> Model;
    std::shared_ptr<TSimState> State;
    // Command strings the manager published, in order; the observer also checks that each is of
    // kind ckNormal.
    std::vector<std::string> Published;
    TObserverPtr Observer;

    void SetUp() override {
        // GHx is global and outlives each test, so it is reset before anything can write to it.
        GHx = THxModel();
        Dispatcher->AdoptCurrentThread();
        SetMainThreadDispatcher(Dispatcher);
        TKordavexFactory::Clear();
        RegisterHeartModelComponents();
        RegisterCommandsComponents();
        TKordavexFactory::CreateInterfaces();
        TKordavexFactory::InitializeInterfaceLinks();
        TKordavexFactory::Initialize();
        Manager =
            std::dynamic_pointer_cast<TCommandManager>(TKordavexFactory::GetInterface<ICommandManager>());
        Model = std::dynamic_pointer_cast<THeartModel>(TKordavexFactory::GetInterface<IHeartModel>());
        State = std::dynamic_pointer_cast<TSimState>(TKordavexFactory::GetInterface<ISimState>());
        ASSERT_TRUE(Manager && Model && State);
        Model->SetLoopPriority(lpNormal);
        for (const TKordavexCmdClass* C :
             {&TKordavexCmdClass::Of<THxRateCmd>(), &TKordavexCmdClass::Of<THxGainCmd>(),
              &TKordavexCmdClass::Of<THxDeviceCmd>(), &TKordavexCmdClass::Of<THxChancesCmd>(),
              &TKordavexCmdClass::Of<THxTextCmd>(), &TKordavexCmdClass::Of<THxBeatsCmd>(),
              &TKordavexCmdClass::Of<THxSwitchCmd>(), &TKordavexCmdClass::Of<THxStampCmd>()})
            Manager->RegisterCommandClass(*C);
        // Records every command the manager announces, whether it came from a test class or from a
        // built-in command.
        Observer = MakeObserver([this](const TGUID&, const TMessagePtr& AData) {
            if (auto M = std::dynamic_pointer_cast<const IBaseCommandMessage>(AData)) {
                EXPECT_EQ(M->CommandKind(), ckNormal);
                Published.push_back(M->CommandString());
            }
        });
        Manager->GetOnCommand()->Attach(Observer);
    }
    // Runs the real loop with the commands; every command must run when the clock stands
    // exactly at its time, and the run must end exactly at its end.
    void RunExact(THeadlessCommands& ACommands, bool AMaxSpeed, int64_t ADuration) {
        GHx.Start = State->GetSimulationTime();
        ACommands.RunSimulation(
            *Model, *State, *Dispatcher, GHx.Start, GHx.Start + ADuration,
            [&] {
                // At max speed the first callback switches to batch mode and the fast state; in
                // real time it leaves the clock as it is.
                if (!AMaxSpeed) return;
                State->SetBatchMode(true);
                State->SetState(ssFast);
            },
            [] { return false; });
        // Afterwards the model has to be halted with the clock exactly at Start + ADuration and no
        // failed cycles.
        EXPECT_TRUE(Model->Halted());
        EXPECT_EQ(State->GetSimulationTime(), GHx.Start + ADuration);
        EXPECT_EQ(Model->FailedCycles(), 0);
    }

    void TearDown() override {
        // Detach the observer before the manager goes, and stop a running simulation before the
        // factory is finalized.
        if (Manager) Manager->GetOnCommand()->Detach(Observer);
        if (Model && Model->SimulationStarted()) Model->StopSimulation();
        Manager.reset();
        Model.reset();
        State.reset();
        TKordavexFactory::Finalize();
        TKordavexFactory::FreeInterfaces();
        TKordavexFactory::Clear();
        SetMainThreadDispatcher(nullptr);
    }
};

// Each case pairs a valid HxRate=99 with one bad spec. Resolve throws for the bad one, and the
// final checks show that the valid one never ran either: Rate stays 60 and nothing was published.
// A value command without its value is refused, while a bare execute command such as HxBeats is
// allowed.
TEST_F(HeadlessCommandsTest, UnknownNamesAndBadValuesAreRefusedBeforeAnythingRuns) {
    struct TCase {
        const char* Spec;
        const char* Message;
    } Cases[] = {
        {"NoSuchCommand", "Unknown command: \"NoSuchCommand\" (in --command \"NoSuchCommand\")"},
        {"HxRate", "Command HxRate needs a value (HxRate=VALUE; VALUE: an integer)"},
        // A value command without its value would journal an action that did nothing.
        {"HxSwitch", "Command HxSwitch needs a value (HxSwitch=VALUE; VALUE: true or false)"},
        {"HxDevice",
         "Command HxDevice needs a value (HxDevice=VALUE; VALUE: a member name of TDeviceTypeEnum or "
         "its ordinal 0..10)"},
        {"HxRate=7.5", "Invalid value for command HxRate: \"7.5\" (an integer)"},
        {"HxRate=99999999999", "Invalid value for command HxRate: \"99999999999\" (an integer)"},
        {"HxGain=2,5",
         "Invalid value for command HxGain: \"2,5\" (a number with a point as decimal separator)"},
        {"HxGain=nan",
         "Invalid value for command HxGain: \"nan\" (a number with a point as decimal separator)"},
        {"HxDevice=dtWarp", "Invalid value for command HxDevice: \"dtWarp\" (a member name of "
                            "TDeviceTypeEnum or its ordinal 0..10)"},
        {"HxDevice=11", "Invalid value for command HxDevice: \"11\" (a member name of TDeviceTypeEnum or its "
                        "ordinal 0..10)"},
        {"HxChances=1,,2", "Invalid value for command HxChances: \"1,,2\" (comma-separated integers)"},
        {"HxSwitch=1", "Invalid value for command HxSwitch: \"1\" (true or false)"},
        {"HxBeats=three", "Invalid value for command HxBeats: \"three\" (an integer)"},
        {"SlowDownSimulation=2", "Invalid value for command SlowDownSimulation: \"2\" (true or false)"},
    };
    // A fresh THeadlessCommands per case keeps one case's specs out of the next.
    for (const auto& C : Cases) {
        THeadlessCommands Commands({"HxRate=99", C.Spec});
        try {
            Commands.Resolve(*Manager);
            ADD_FAILURE() << "accepted " << C.Spec;
        } catch (const EArgumentError& E) {
            EXPECT_STREQ(E.what(), C.Message);
        }
    }
    EXPECT_EQ(GHx.Rate, 60);
    EXPECT_TRUE(Published.empty());
}

// RunDue(0) runs every untimed command and returns their count, 11. HxDevice takes a member name
// in any case (DTCSP) or an ordinal (2 is dtQuadripolar), and array items may carry spaces. The
// published text is normalized: enum names as declared, single quotes doubled, booleans as True.
TEST_F(HeadlessCommandsTest, ValuesOfEveryKindAreAppliedInArgumentOrder) {
    THeadlessCommands Commands({"HxRate=75", "hxgain=2.5", "HxDevice=DTCSP", "HxDevice=2", "HxChances=1, 2,3",
                                "HxText=a=b 'c'", "HxBeats=3", "HxBeats", "HxSwitch=TRUE", "HxStamp",
                                "FastSimulation=true"});
    Commands.Resolve(*Manager);
    EXPECT_EQ(Commands.RunDue(0), 11);
    EXPECT_EQ(GHx.Rate, 75);
    EXPECT_EQ(GHx.Gain, 2.5);
    EXPECT_EQ(GHx.Device, dtQuadripolar);
    EXPECT_EQ(GHx.Chances, (TIntArray{1, 2, 3}));
    EXPECT_EQ(GHx.Text, "a=b 'c'");
    EXPECT_EQ(GHx.Beats, 3);
    EXPECT_TRUE(GHx.Switch);
    EXPECT_EQ(State->GetState(), ssFast);
    EXPECT_EQ(Published,
              (std::vector<std::string>{"Set_HxRate(75);", "Set_HxGain(2.5);", "Set_HxDevice(dtCSP);",
                                        "Set_HxDevice(dtQuadripolar);", "Set_HxChances(1, 2, 3);",
                                        "HxText('a=b ''c''');", "HxBeats(3);", "HxBeats;",
                                        "Set_HxSwitch(True);", "HxStamp;", "FastSimulation;"}));
    EXPECT_TRUE(Commands.Remaining().empty());
}

// Commands run in time order, not argument order: the untimed one at 0, then 1, 7, 250, 1000 and
// 5000, with both commands at 250 run. A command at the run's end still runs; the one at 9000 lies
// past it and stays in Remaining.
TEST_F(HeadlessCommandsTest, AtMaxSpeedEachCommandRunsAtItsSimulatedMillisecond) {
    THeadlessCommands Commands({"@1000:HxStamp", "HxStamp", "@7:HxStamp", "@250:HxStamp", "@250:HxRate=80",
                                "@1:HxStamp", "@5000:HxStamp", "@9000:HxStamp"});
    Commands.Resolve(*Manager);
    RunExact(Commands, true, 5000);
    EXPECT_EQ(GHx.Stamps, (std::vector<int64_t>{0, 1, 7, 250, 1000, 5000}));
    EXPECT_EQ(GHx.Rate, 80);
    EXPECT_EQ(State->GetState(), ssFast) << "halting for a command keeps the clock's state";
    EXPECT_EQ(Commands.Remaining(), (std::vector<std::string>{"@9000:HxStamp"}));
}

// In real time the @150 command switches the clock to slow motion for the rest of the run, and the
// later stamps still land on 200 and 250 exactly.
TEST_F(HeadlessCommandsTest, InRealTimeACommandCanChangeTheSpeedForTheRestOfTheRun) {
    THeadlessCommands Commands({"@100:HxStamp", "@150:SlowMotionSimulation", "@200:HxStamp", "@250:HxStamp"});
    Commands.Resolve(*Manager);
    RunExact(Commands, false, 300);
    EXPECT_EQ(GHx.Stamps, (std::vector<int64_t>{100, 200, 250}));
    EXPECT_EQ(State->GetState(), ssSlowMotion);
    EXPECT_EQ(Published,
              (std::vector<std::string>{"HxStamp;", "SlowMotionSimulation;", "HxStamp;", "HxStamp;"}));
}

// Halting for a timed command and going on again keeps the clock's state as it is: no detour
// through real time (two running-state notices and a restarted real-time target each time).
// Commands that run while the loop is held never pause to let it catch up: it is not running.
TEST_F(HeadlessCommandsTest, HaltingForCommandsNeitherPassesThroughRealTimeNorStallsTheLoop) {
    // Running-state notices seen during the run; ten halts at max speed have to add none beyond
    // the first switch from real time to fast.
    std::vector<TSimStates> Notices;
    auto StateObserver = MakeObserver([&](const TGUID& AKind, const TMessagePtr& AData) {
        if (AKind != nkRunningState) return;
        if (auto M = std::dynamic_pointer_cast<const IRunningStateMessage>(AData))
            Notices.push_back(M->GetState());
    });
    State->GetOnSimulatorStateChanged()->Attach(StateObserver);
    std::vector<std::string> Specs;
    for (int T = 100; T <= 1000; T += 100)
        Specs.push_back("@" + std::to_string(T) + ":HxStamp");
    // A thousand commands at one time: the 1 ms pause after each would hold the loop a second.
    for (int I = 0; I < 1000; ++I)
        Specs.push_back("@1500:HxBeats=1");
    THeadlessCommands Commands(Specs);
    Commands.Resolve(*Manager);
    // Wall-clock time of the whole 2000 ms run; a 1 ms pause for each of the thousand commands at
    // 1500 would on its own pass the 1000 ms limit.
    const auto Started = std::chrono::steady_clock::now();
    RunExact(Commands, true, 2000);
    const auto Elapsed = std::chrono::steady_clock::now() - Started;
    State->GetOnSimulatorStateChanged()->Detach(StateObserver);
    EXPECT_EQ(GHx.Stamps.size(), 10u);
    EXPECT_EQ(GHx.Beats, 1000);
    // Started in real time, then fast for the whole run.
    EXPECT_EQ(Notices, (std::vector<TSimStates>{ssReal, ssFast}));
    EXPECT_LT(Elapsed, std::chrono::milliseconds(1000)) << "the loop was held 1 ms per command";
}

} // namespace
