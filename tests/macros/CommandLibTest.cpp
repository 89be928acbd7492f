// The command library over the real command manager: routines for every command and alias,
// calls by name in any letter case, array parameters and enumeration names, journaled as
// macro commands.
#include "../commands/TestCommands.h"

#include "interfaces/PaceMaker.h"
#include "interfaces/Threshold.h"
#include "macros/CommandLib.h"
#include "macros/SystemLib.h"
#include "macros/script/ScriptLexer.h"

namespace {

// The library script holds the routines generated for the manager's commands. The user script has
// the library as its parent, so user source finds the Get_ and Set_ names through it.
class CommandLibTest : public CommandsFixture {
protected:
    TScript Library;
    std::unique_ptr<TKordavexLib> Commands;
    TScript User;

    // Initialize is called only after the manager is set, and the routine-count test expects
    // routines for that manager's commands.
    void SetUp() override {
        CommandsFixture::SetUp();
        Commands = std::make_unique<TKordavexLib>(Library);
        Commands->SetCommandManager(Manager);
        Commands->Initialize();
        User.SetParent(&Library);
    }

    // The user script is cleared and reloaded on every call, so one test can run several sources
    // in turn. A failed run fails the test with the script's error position and message.
    void Run(const std::string& ASource) {
        User.Clear();
        User.SetLines(ASource);
        ASSERT_TRUE(User.Execute()) << User.ErrorPos() << " " << User.ErrorMsg();
    }
};

// The expected count is one routine for an execute command, none for control or unknown, and two
// (getter and setter) for any other command. An alternate name doubles that, so an integer command
// with an alias gives 4. Commands without a description are skipped.
TEST_F(CommandLibTest, EveryCommandAndAliasGetsItsRoutines) {
    size_t Expected = 0;
    for (int Idx = 0; Idx <= MaxCommandIdx; ++Idx) {
        auto Cmd = Manager->GetCommandByIdx(Idx, ckMacro, true, false);
        if (!Cmd || Cmd->GetCmdDecription().empty()) continue;
        size_t Per = Cmd->GetType() == kcExecute                                  ? 1
                     : Cmd->GetType() == kcControl || Cmd->GetType() == kcUnknown ? 0
                                                                                  : 2;
        Expected += Per * (Cmd->GetAlternateCmdDecription().empty() ? 1 : 2);
        std::string Name = Cmd->GetCmdDecription();
        if (Cmd->GetType() == kcInteger) {
            // Lookups use upper case, matching the later lookup of "SET_TESTCHANCES".
            EXPECT_TRUE(Library.Scope().FindLocal(UpperCase("Get_" + Name))) << Name;
        }
    }
    EXPECT_GT(Expected, 20u); // the catalogue is there
    EXPECT_EQ(Commands->RoutineCount(), Expected);
    const TSymbol* Set = Library.Scope().FindLocal("SET_TESTCHANCES");
    ASSERT_TRUE(Set);
    // An array command's routines take five integer parameters, all but the first defaulting to 0;
    // the getter passes all five as var.
    EXPECT_EQ(Set->Method->Syntax, "procedure Set_TestChances(Value0: Integer; Value1: Integer = 0; Value2: Integer = "
                                   "0; Value3: Integer = 0; Value4: Integer = 0)");
    const TSymbol* Get = Library.Scope().FindLocal("GET_TESTCHANCES");
    ASSERT_TRUE(Get);
    EXPECT_EQ(Get->Method->Syntax, "procedure Get_TestChances(var Value0: Integer; var Value1: Integer = 0; var "
                                   "Value2: Integer = 0; var Value3: Integer = 0; var Value4: Integer = 0)");
}

TEST_F(CommandLibTest, GetterInAnyLetterCaseReachesTheSameCommand) {
    Model().Rate = 77;
    // The four reads (three letter cases and the alias) each give 77. The setter therefore gets
    // 4*77 - 4*77 + 90 = 90 only if every read reached the same command.
    Run("var a, b, c, d: Integer; begin a := Get_TestRate; b := GET_TESTRATE; c := get_testrate;"
        " d := Get_RateOfTest; Set_TestRate(a + b + c + d - 4 * 77 + 90) end.");
    EXPECT_EQ(Model().Rate, 90);
}

TEST_F(CommandLibTest, ValuesOfEveryKindGoThroughCallMethod) {
    Run("var v0, v1, v2, v3, v4: Integer; begin\n"
        "  Set_TestGain(Get_TestGain * 2);\n"
        "  Set_TestSwitch(not Get_TestSwitch);\n"
        "  Set_TestDevice(dtQuadripolar);\n"
        "  Get_TestChances(v0, v1, v2, v3, v4);\n"
        "  Set_TestChances(v4, v3, v2, v1, v0);\n"
        "  TestMessage('hello');\n"
        "  TestPAC(3);\n"
        "end.");
    EXPECT_DOUBLE_EQ(Model().Gain, 3.0);
    EXPECT_TRUE(Model().Switch);
    EXPECT_EQ(Model().Device, dtQuadripolar);
    // Reading v0..v4 and writing them back in reverse gives {0, 40, 30, 20, 10}, so the model held
    // {10, 20, 30, 40, 0} before the call.
    EXPECT_EQ(Model().Chances, (TIntArray{0, 40, 30, 20, 10}));
    EXPECT_EQ(Model().Text, "hello");
    EXPECT_EQ(Model().PrematureBeats, 3);
    auto Lines = JournalCommands();
    ASSERT_FALSE(Lines.empty());
    // Every journal line written while the macro runs must carry the MACRO: prefix.
    for (const auto& L : Lines) EXPECT_TRUE(L.starts_with("MACRO:")) << L;
}

TEST_F(CommandLibTest, EnumerationNamesAreIntegerConstants) {
    Run("begin Set_TestRate(pmDDD * 100 + dtCSP * 10 + pcATip) end.");
    // The literal 3 stands where pcATip was used, so the constant must equal 3.
    EXPECT_EQ(Model().Rate, pmDDD * 100 + dtCSP * 10 + 3);
    // Threshold values are what the threshold setters take.
    Run("begin Set_TestRate(thr0150V * 100 + tht004mA) end.");
    EXPECT_EQ(Model().Rate, thr0150V * 100 + tht004mA);
}

TEST_F(CommandLibTest, CommandErrorsStopTheMacroWithTheirLine) {
    // Passing a string to an integer setter must fail the run, and the error position must start
    // with "2:", the line of that call.
    User.SetLines("begin\n  Set_TestRate('abc')\nend.");
    EXPECT_FALSE(User.Execute());
    EXPECT_EQ(User.ErrorPos().substr(0, 2), "2:");
    EXPECT_FALSE(User.ErrorMsg().empty());
}

// Every journal line replays as a macro: an action run without its argument (a menu, a button)
// is journalled as "Name;" and replays with the argument's default, as it ran.
TEST_F(CommandLibTest, ActionsJournalledWithoutTheirArgumentReplay) {
    Cmd("TestPremature")->Execute();
    Cmd("TestMessage")->Execute();
    auto Lines = JournalCommands();
    ASSERT_EQ(Lines.size(), 2u);
    std::string Replay = "begin\n";
    for (const auto& L : Lines) {
        // The text after the last space of a journal line is the command as journalled. An action
        // run without its argument must end in ';' so that it replays as a call.
        const std::string Text = L.substr(L.find_last_of(' ') + 1);
        EXPECT_EQ(Text.back(), ';') << L;
        Replay += "  " + Text + "\n";
    }
    EXPECT_NE(Replay.find("TestPremature;"), std::string::npos) << Replay;
    // The replay runs the journalled actions, then TestPAC with no argument, then TestPAC(2). The
    // test expects 2 premature beats after this final call.
    Run(Replay + "  TestPAC;\n  TestPAC(2)\nend.");
    EXPECT_EQ(Model().PrematureBeats, 2);
}

} // namespace
