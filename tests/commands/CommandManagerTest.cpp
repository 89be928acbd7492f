/*
 * Tests TCommandManager, which maps command indices and case-insensitive names or aliases to
 * registered command classes and builds a new command object from the class on each lookup. The
 * fixture's test commands, at indices such as 10 to 19, read and write a model whose fields the
 * tests inspect, and every notification the manager publishes is collected in Published.
 * Registration errors, such as a name taken twice or an index outside the allowed range, are held
 * until InitializeInterfaceLinks connects the error log. CallMethod, ExecuteCommand, Notify and
 * ReadValue are the paths for scripts, direct execution, announcing a command and reading a value
 * into a TCommandValue.
 */
#include "TestCommands.h"

#include "commands/catalogue/SimulationSpeedCmds.h"
#include "commands/catalogue/SystemCmds.h"

namespace {

using ManagerTest = CommandsFixture;

// Lower, upper and mixed case of both the name and the alias resolve to index 10, and the command
// still reports its names as registered.
TEST_F(ManagerTest, NameAndAliasReachOneIndexWhateverTheCase) {
    for (const char* Name : {"TestRate", "testrate", "TESTRATE", "RateOfTest", "rateoftest"}) {
        auto C = Manager->GetCommandByDescription(Name, ckNormal);
        ASSERT_TRUE(C) << Name;
        EXPECT_EQ(C->GetCmdIdx(), 10) << Name;
        EXPECT_EQ(C->GetCmdDecription(), "TestRate");
        EXPECT_EQ(C->GetAlternateCmdDecription(), "RateOfTest");
    }
    // TestPAC is the alias of TestPremature, so both find one index.
    EXPECT_EQ(Manager->FindCommandIdx("TestPAC"), Manager->FindCommandIdx("TestPremature"));
    EXPECT_EQ(Manager->GetCommandByDescription("NoSuchCommand", ckNormal), nullptr);
    EXPECT_EQ(Manager->GetCommandByDescription("", ckNormal), nullptr);
}

TEST_F(ManagerTest, EveryLookupBuildsAFreshCommandOfTheRequestedKind) {
    // Two lookups of one index give two distinct objects, each carrying the kind and the
    // synchronize flag passed in.
    auto A = Manager->GetCommandByIdx(10, ckMacro, false);
    auto B = Manager->GetCommandByIdx(10, ckRemote, true);
    ASSERT_TRUE(A && B);
    EXPECT_NE(A.get(), B.get());
    auto CA = std::dynamic_pointer_cast<TKordavexCmd>(A);
    auto CB = std::dynamic_pointer_cast<TKordavexCmd>(B);
    EXPECT_EQ(CA->GetCommandKind(), ckMacro);
    EXPECT_FALSE(CA->GetSynchronize());
    EXPECT_EQ(CB->GetCommandKind(), ckRemote);
    EXPECT_TRUE(CB->GetSynchronize());
    // By name: always synchronized.
    auto C = std::dynamic_pointer_cast<TKordavexCmd>(Manager->GetCommandByDescription("TestRate", ckState));
    // Lookup by name takes no flag and yields a synchronized command.
    EXPECT_TRUE(C->GetSynchronize());
    EXPECT_EQ(C->GetCommandKind(), ckState);
}

TEST_F(ManagerTest, IndicesWithoutCommandGiveNothing) {
    // Negative, zero, unregistered and far-out indices all give no command.
    for (int Idx : {-1, 0, 99, 101, 300, 889, 100000})
        EXPECT_EQ(Manager->GetCommandByIdx(Idx, ckNormal), nullptr) << Idx;
    // Nothing to run, nothing published.
    Manager->ExecuteCommand(99, ckNormal);
    Manager->ExecuteCommand(-5, ckNormal);
    TCommandValue V = int32_t(5);
    // ReadValue of an unknown index replaces the earlier int32 5 with monostate instead of leaving
    // it.
    Manager->ReadValue(555, V);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(V));
    EXPECT_TRUE(Published.empty());
}

// Type and subtype are fixed by the class; the execute commands differ only in subtype: string,
// integer or none.
TEST_F(ManagerTest, KindsAndSubKindsComeFromTheClass) {
    struct TCase {
        int Idx;
        TKordavexCommandTypes Type;
        TKordavexSubCommandTypes SubType;
    } Cases[] = {{10, kcInteger, kcsUnknown},     {11, kcFloat, kcsUnknown},   {12, kcArray, kcsUnknown},
                 {13, kcEnumeration, kcsUnknown}, {14, kcControl, kcsUnknown}, {15, kcExecute, kcsString},
                 {16, kcExecute, kcsInteger},     {18, kcBoolean, kcsUnknown}, {19, kcExecute, kcsNormal}};
    for (const auto& C : Cases) {
        auto Cmd = Manager->GetCommandByIdx(C.Idx, ckNormal, false);
        ASSERT_TRUE(Cmd) << C.Idx;
        EXPECT_EQ(Cmd->GetType(), C.Type) << C.Idx;
        EXPECT_EQ(Cmd->GetSubType(), C.SubType) << C.Idx;
    }
}

// A name taken twice: the error is logged once the error log is linked, and the later class
// still owns its index.
class TDuplicateRateCmd final : public TKordavexCmdOf<TDuplicateRateCmd, TIntegerCmd> {
public:
    using TKordavexCmdOf::TKordavexCmdOf;
    // Index 20 is free, but the name matches TestRate apart from case, which the manager treats as
    // the same name.
    static constexpr int GetClassCmdIdx() { return 20; }
    static constexpr std::string_view GetDescription() { return "testRATE"; }
    static constexpr std::string_view GetAlternateDescription() { return "DuplicateRate"; }
};

TEST_F(ManagerTest, DuplicateNameIsReportedAndTheClassStillRegistered) {
    Manager->RegisterCommandClass(TKordavexCmdClass::Of<TDuplicateRateCmd>());
    auto C = Manager->GetCommandByIdx(20, ckNormal);
    ASSERT_TRUE(C);
    EXPECT_EQ(C->GetCmdDecription(), "testRATE");
    // The first owner of the name keeps it.
    EXPECT_EQ(Manager->FindCommandIdx("TestRate"), 10);
    EXPECT_EQ(Manager->FindCommandIdx("DuplicateRate"), -1) << "registration of the names stops at the error";
    // The message must appear exactly once among the error lines.
    int Reported = 0;
    for (const auto& L : LogLines(TKordavexFactory::GetInterface<IErrorLog>(), "E"))
        if (L.find("TCommandManager Duplicates not allowed: command name \"testRATE\"") != std::string::npos)
            ++Reported;
    EXPECT_EQ(Reported, 1);
}

TEST_F(ManagerTest, RegistrationErrorsBeforeTheLinksWaitForTheErrorLog) {
    auto CountReports = [&] {
        int N = 0;
        for (const auto& L : LogLines(TKordavexFactory::GetInterface<IErrorLog>(), "E"))
            if (L.find("Duplicates not allowed") != std::string::npos ||
                L.find("lies outside") != std::string::npos)
                ++N;
        return N;
    };
    class TOutOfRangeCmd final : public TKordavexCmdOf<TOutOfRangeCmd, TIntegerCmd> {
    public:
        using TKordavexCmdOf::TKordavexCmdOf;
        static constexpr int GetClassCmdIdx() { return 889; }
        static constexpr std::string_view GetDescription() { return "OutOfRange"; }
    };
    // A manager as the registry makes it: classes registered before its links exist.
    TCommandManager Early;
    // TTestRateCmd takes "TestRate" first, so the next class clashes with it, and the third has
    // index 889, which the manager rejects as outside its range.
    Early.RegisterCommandClass(TKordavexCmdClass::Of<TTestRateCmd>());
    Early.RegisterCommandClass(TKordavexCmdClass::Of<TDuplicateRateCmd>());
    Early.RegisterCommandClass(TKordavexCmdClass::Of<TOutOfRangeCmd>());
    // Nothing is logged yet: the manager has no error log before its links are set.
    EXPECT_EQ(CountReports(), 0);
    Early.InitializeInterfaceLinks();
    // Linking writes both held reports, one per failed registration.
    EXPECT_EQ(CountReports(), 2);
    // The out-of-range class gets no name entry, while the duplicate still owns index 20.
    EXPECT_EQ(Early.FindCommandIdx("OutOfRange"), -1);
    EXPECT_EQ(Early.GetCommandClass(20), &TKordavexCmdClass::Of<TDuplicateRateCmd>());
}

TEST_F(ManagerTest, CallMethodReadsAndWritesOnlyWithPrefix) {
    Model().Rate = 72;
    std::vector<TCommandValue> None;
    // Reads with the get_ prefix, in any case and through the alias, return the model's value and
    // publish nothing.
    EXPECT_EQ(Manager->CallMethod("get_testrate", None), TCommandValue(int32_t(72)));
    EXPECT_EQ(Manager->CallMethod("GET_TESTRATE", None), TCommandValue(int32_t(72)));
    EXPECT_EQ(Manager->CallMethod("Get_RateOfTest", None), TCommandValue(int32_t(72)));
    EXPECT_TRUE(Published.empty());

    // A bare value name does nothing and answers 0.
    std::vector<TCommandValue> Args{int32_t(90)};
    // Without a prefix a value command is neither read nor written; it answers 0.
    EXPECT_EQ(Manager->CallMethod("TestRate", Args), TCommandValue(int32_t(0)));
    EXPECT_EQ(Model().Rate, 72);
    EXPECT_TRUE(Published.empty());

    // Writing applies even an unchanged value, with the macro kind.
    Args = {int32_t(72)};
    // Set applies even though 72 equals the current rate, calling the model once, and publishes
    // under ckMacro with the class's spelling "Set_TestRate" whatever case the caller used.
    EXPECT_EQ(Manager->CallMethod("set_TestRate", Args), TCommandValue(int32_t(0)));
    EXPECT_EQ(Model().SetRateCalls, 1);
    ASSERT_EQ(Published.size(), 1u);
    EXPECT_EQ(Published[0].Text, "Set_TestRate(72);");
    EXPECT_EQ(Published[0].CommandKind, ckMacro);
    EXPECT_EQ(Published[0].Kind, nkCommand);

    // An action runs without prefix, and with any prefix.
    EXPECT_EQ(Manager->CallMethod("testaction", None), TCommandValue(int32_t(0)));
    // An action runs for both a bare name and a GET_ prefix, so ActionRuns reaches 2.
    EXPECT_EQ(Manager->CallMethod("GET_TestAction", None), TCommandValue(int32_t(0)));
    EXPECT_EQ(Model().ActionRuns, 2);

    // Unknown names answer 0 and change nothing.
    EXPECT_EQ(Manager->CallMethod("GET_Nothing", None), TCommandValue(int32_t(0)));
    // A name shorter than a prefix also answers 0.
    EXPECT_EQ(Manager->CallMethod("GE", None), TCommandValue(int32_t(0)));
}

TEST_F(ManagerTest, CallMethodOfEveryKind) {
    std::vector<TCommandValue> None;
    std::vector<TCommandValue> Args{2.75};
    // The prefixes work the same way for float and boolean commands.
    Manager->CallMethod("SET_TestGain", Args);
    EXPECT_EQ(Model().Gain, 2.75);
    EXPECT_EQ(Manager->CallMethod("GET_TestGain", None), TCommandValue(2.75));

    Args = {true};
    Manager->CallMethod("Set_TestSwitch", Args);
    EXPECT_TRUE(Model().Switch);
    EXPECT_EQ(Manager->CallMethod("Get_TestSwitch", None), TCommandValue(true));

    Args = {std::string("dtCSP")};
    // An enumeration is set by its integer value; a string argument raises EKordavexError.
    EXPECT_THROW(Manager->CallMethod("Set_TestDevice", Args), EKordavexError);
    Args = {int32_t(dtCSP)};
    Manager->CallMethod("Set_TestDevice", Args);
    EXPECT_EQ(Manager->CallMethod("get_testdevice", None), TCommandValue(int32_t(dtCSP)));

    // Arrays: every argument is an element; reading fills the argument list.
    Args = {int32_t(1), int32_t(2), int32_t(3), int32_t(4), int32_t(90)};
    // Each of the five arguments becomes one array element.
    Manager->CallMethod("SET_TestChances", Args);
    EXPECT_EQ(Model().Chances, (TIntArray{1, 2, 3, 4, 90}));
    std::vector<TCommandValue> Out;
    // Reading an array answers 0 and fills the passed vector, so Out ends with five values, the
    // last one 90.
    EXPECT_EQ(Manager->CallMethod("GET_TestChances", Out), TCommandValue(int32_t(0)));
    ASSERT_EQ(Out.size(), 5u);
    EXPECT_EQ(Out[4], TCommandValue(int32_t(90)));

    Args = {int32_t(3)};
    // The integer-argument execute command is called through the alias of TestPremature, with no
    // prefix.
    Manager->CallMethod("TestPAC", Args);
    EXPECT_EQ(Model().PrematureBeats, 3);
    Args = {std::string("hello")};
    Manager->CallMethod("TestMessage", Args);
    EXPECT_EQ(Model().Text, "hello");

    // A control command does nothing by name.
    Manager->CallMethod("IncreaseTestRate", None);
    Manager->CallMethod("GET_IncreaseTestRate", None);
    // The rate is still 60: neither form ran the control, which through ExecuteCommand raises it
    // to 61.
    EXPECT_EQ(Model().Rate, 60);

    // A missing argument is an error, not a silent zero.
    EXPECT_THROW(Manager->CallMethod("SET_TestRate", None), EKordavexError);
    // The failed set leaves the rate untouched.
    EXPECT_EQ(Model().Rate, 60);
}

TEST_F(ManagerTest, ExecuteCommandRunsActionsBooleansAndControlsOnly) {
    Manager->ExecuteCommand(19, ckNormal);
    EXPECT_EQ(Model().ActionRuns, 1);
    // The control raises 60 to 61 and publishes it as a set of TestRate, not under its own name.
    Manager->ExecuteCommand(14, ckNormal);
    EXPECT_EQ(Model().Rate, 61);
    Manager->ExecuteCommand(10, ckNormal); // integer: not executed
    // The float command is not executed either; the published list holds only the action and the
    // control.
    Manager->ExecuteCommand(11, ckNormal);
    EXPECT_EQ(PublishedTexts(), (std::vector<std::string>{"TestAction;", "Set_TestRate(61);"}));
}

TEST_F(ManagerTest, NotifyPublishesTypedMessagesUnderTheCommandKind) {
    Manager->Notify("A;", 1, ckNormal);
    // Each Notify overload picks a message type from its value: no value gives an execute message,
    // and bool, double, int32, TIntArray and string give the matching typed interface.
    Manager->Notify("B;", 2, ckMacro, true);
    Manager->Notify("C;", 3, ckState, 1.25);
    Manager->Notify("D;", 4, ckRemote, int32_t(7));
    Manager->Notify("E;", 5, ckNormal, TIntArray{1, 2});
    Manager->Notify("F;", 6, ckNormal, std::string("x"));
    ASSERT_EQ(Published.size(), 6u);
    for (const auto& P : Published)
        EXPECT_EQ(P.Kind, nkCommand);
    EXPECT_TRUE(std::dynamic_pointer_cast<const IExecuteCommandMessage>(Published[0].Message));
    EXPECT_EQ(std::dynamic_pointer_cast<const IBoolCommandMessage>(Published[1].Message)->BoolValue(), true);
    EXPECT_EQ(std::dynamic_pointer_cast<const IFloatCommandMessage>(Published[2].Message)->FloatValue(),
              1.25);
    EXPECT_EQ(std::dynamic_pointer_cast<const IIntCommandMessage>(Published[3].Message)->IntValue(), 7);
    EXPECT_EQ(std::dynamic_pointer_cast<const IIntArrayCommandMessage>(Published[4].Message)->IntArrayValue(),
              (TIntArray{1, 2}));
    EXPECT_EQ(std::dynamic_pointer_cast<const IStringCommandMessage>(Published[5].Message)->StringValue(),
              "x");
    // The command kind and index passed to Notify travel with each published entry.
    EXPECT_EQ(Published[3].CommandKind, ckRemote);
    EXPECT_EQ(Published[2].Idx, 3);
}

TEST_F(ManagerTest, ReadValueIntoAVariant) {
    TCommandValue V;
    // ReadValue stores the command's own type: int32 for integer, double for float, TIntArray for
    // array and bool for boolean.
    Manager->ReadValue(10, V);
    EXPECT_EQ(V, TCommandValue(int32_t(60)));
    Manager->ReadValue(11, V);
    EXPECT_EQ(V, TCommandValue(1.5));
    Manager->ReadValue(12, V);
    EXPECT_EQ(V, TCommandValue(TIntArray{10, 20, 30, 40, 0}));
    Manager->ReadValue(18, V);
    EXPECT_EQ(V, TCommandValue(false));
    Manager->ReadValue(14, V);
    // A control has no value, so V, which held false from index 18, is reset to monostate.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(V));
}

TEST(CatalogueRowsTest, SystemAndSimulationSpeedRows) {
    struct TRow {
        const TKordavexCmdClass& Class;
        int Idx;
        const char* Name;
    } Rows[] = {{TKordavexCmdClass::Of<TResetCmd>(), 100, "Reset"},
                {TKordavexCmdClass::Of<TRealTimeSimulationCmd>(), 720, "RealTimeSimulation"},
                {TKordavexCmdClass::Of<TSingleStepSimulationCmd>(), 721, "SingleStepSimulation"},
                {TKordavexCmdClass::Of<TFastSimulationCmd>(), 722, "FastSimulation"},
                {TKordavexCmdClass::Of<TSlowDownSimulationCmd>(), 723, "SlowDownSimulation"},
                {TKordavexCmdClass::Of<TSpeedUpSimulationCmd>(), 724, "SpeedUpSimulation"},
                {TKordavexCmdClass::Of<TSingleStepCmd>(), 725, "SingleStep"},
                {TKordavexCmdClass::Of<TSlowMotionSimulationCmd>(), 726, "SlowMotionSimulation"}};
    // The rows are checked on a manager built right after the factory is cleared, so the system
    // and simulation-speed classes must be registered by the manager's constructor alone.
    TKordavexFactory::Clear();
    TCommandManager Manager;
    for (const auto& R : Rows) {
        EXPECT_EQ(R.Class.CmdIdx, R.Idx);
        EXPECT_EQ(R.Class.Description, R.Name);
        EXPECT_TRUE(R.Class.AlternateDescription.empty());
        EXPECT_EQ(R.Class.ClassType, kcExecute);
        EXPECT_EQ(R.Class.ClassSubType, kcsNormal);
        EXPECT_TRUE(R.Class.IsExecuteCmd);
        // Of gives one object per command type, so the manager's entry is compared by address.
        EXPECT_EQ(Manager.GetCommandClass(R.Idx), &R.Class);
        EXPECT_EQ(Manager.FindCommandIdx(R.Name), R.Idx);
    }
}

} // namespace
