/*
 * Checks how commands, found by name or index through the fixture's manager, set the model,
 * publish one message per effective change and journal the same text. Each test drives a command
 * and then compares the model's values and setter counters, the Published entries (text, command
 * index, request kind and typed message) and the journal lines. ParsePascalString reads string
 * arguments back, so the literal form is checked without relying on the code that writes it.
 * TFailingCmd is registered at run time to show that a throwing model setter stops both publishing
 * and journalling.
 */
#include "TestCommands.h"
#include "TestLocale.h"

#include "commands/MacroText.h"

namespace {

using CommandTest = CommandsFixture;

// Reads one macro-language string expression ('..' pieces with doubled quotes and #nn
// characters, nothing else) and returns the text it denotes; fails on anything left over.
bool ParsePascalString(const std::string& AText, std::string& AValue) {
    // Cleared first so that a failed parse leaves no text from an earlier call in the output.
    AValue.clear();
    size_t I = 0;
    // An empty argument is not a valid expression; the empty value is written as two quotes, as
    // the '' case below shows.
    if (AText.empty()) return false;
    while (I < AText.size()) {
        if (AText[I] == '\'') {
            ++I;
            for (;;) {
                if (I >= AText.size()) return false;
                if (AText[I] == '\'') {
                    // Inside a quoted piece a doubled quote stands for one quote character, so
                    // 'it''s' reads as it's; a single quote ends the piece.
                    if (I + 1 < AText.size() && AText[I + 1] == '\'') {
                        AValue += '\'';
                        I += 2;
                        continue;
                    }
                    ++I;
                    break;
                }
                // Characters below 32 may not appear raw inside quotes; they must come as #nn.
                // This is what keeps each published line free of CR and LF.
                if (static_cast<unsigned char>(AText[I]) < 32) return false;
                AValue += AText[I++];
            }
        } else if (AText[I] == '#') {
            // J marks where the digits start. A # with no digits after it is malformed, so '#'
            // alone fails at the check below.
            size_t J = ++I;
            while (I < AText.size() && std::isdigit(static_cast<unsigned char>(AText[I])))
                ++I;
            if (J == I) return false;
            // The decimal number becomes one byte, so #13#10 adds CR and then LF.
            AValue += static_cast<char>(std::stoi(AText.substr(J, I - J)));
        } else {
            // Anything else between pieces, such as a space, a comma or a closing parenthesis,
            // means the argument held more than one string expression.
            return false;
        }
    }
    return true;
}

// With true, the second SetValue argument skips the set when the model already holds the value.
// False forces both the setter and the report, even for an equal value.
TEST_F(CommandTest, UnchangedValueWithOnlyIfChangedDoesNothing) {
    Model().Rate = 70;
    auto C = Cmd("TestRate");
    C->SetValue(70, true);
    EXPECT_EQ(Model().SetRateCalls, 0);
    EXPECT_TRUE(Published.empty());

    C->SetValue(70, false);
    EXPECT_EQ(Model().SetRateCalls, 1);
    ASSERT_EQ(Published.size(), 1u);
    EXPECT_EQ(Published[0].Text, "Set_TestRate(70);");
    // 10 is TestRate's command index, the same index the control binding tests use to address it.
    EXPECT_EQ(Published[0].Idx, 10);
    // The message is typed by value kind, so a listener reads the integer without parsing the
    // text.
    auto M = std::dynamic_pointer_cast<const IIntCommandMessage>(Published[0].Message);
    ASSERT_TRUE(M);
    EXPECT_EQ(M->IntValue(), 70);

    // A different value goes through even with the skip flag set, and each effective set adds one
    // CMD journal line holding the published text.
    C->SetValue(71, true);
    EXPECT_EQ(Model().Rate, 71);
    EXPECT_EQ(PublishedTexts().back(), "Set_TestRate(71);");
    EXPECT_EQ(JournalCommands(), (std::vector<std::string>{JournalLine("CMD", "Set_TestRate(70);"),
                                                           JournalLine("CMD", "Set_TestRate(71);")}));
}

// Equal values are recognised for floats, Booleans, integer arrays and enumerations alike. The
// counters show that no model setter was even called.
TEST_F(CommandTest, OnlyIfChangedForEveryValueKind) {
    Cmd("TestGain")->SetValue(1.5, true);
    Cmd("TestSwitch")->SetValue(false, true);
    Cmd("TestChances")->SetValue(TIntArray{10, 20, 30, 40, 0}, true);
    Cmd("TestDevice")->SetValue(int32_t(dtStandard), true);
    EXPECT_TRUE(Published.empty());
    EXPECT_EQ(Model().SetGainCalls + Model().SetChancesCalls, 0);

    Cmd("TestGain")->SetValue(1.5, false);
    Cmd("TestSwitch")->SetValue(false, false);
    Cmd("TestChances")->SetValue(TIntArray{10, 20, 30, 40, 0}, false);
    // Forced sets of the same values do publish, with Booleans spelled False and enumerations
    // given by member name.
    Cmd("TestDevice")->SetValue(int32_t(dtStandard), false);
    EXPECT_EQ(PublishedTexts(), (std::vector<std::string>{"Set_TestGain(1.5);", "Set_TestSwitch(False);",
                                                          "Set_TestChances(10, 20, 30, 40, 0);",
                                                          "Set_TestDevice(dtStandard);"}));
    // A longer or shorter array differs even where the common elements agree.
    Published.clear();
    Cmd("TestChances")->SetValue(TIntArray{10, 20, 30, 40}, true);
    EXPECT_EQ(PublishedTexts(), (std::vector<std::string>{"Set_TestChances(10, 20, 30, 40);"}));
    EXPECT_EQ(Model().Chances.size(), 5u) << "the model's own setter ignores the wrong length";
}

// A value that matches an enumeration member prints its name. Any other integer, whether negative
// or past the last member, prints as a plain number and still reaches the model unchanged.
TEST_F(CommandTest, EnumerationLinesUseMemberNamesAndNumbersOutsideTheRange) {
    auto C = Cmd("TestDevice");
    struct TCase {
        int32_t Value;
        const char* Text;
    } Cases[] = {{dtBiventricular, "Set_TestDevice(dtBiventricular);"},
                 {dtNone, "Set_TestDevice(dtNone);"},
                 {11, "Set_TestDevice(11);"},
                 {42, "Set_TestDevice(42);"},
                 {-1, "Set_TestDevice(-1);"}};
    for (const auto& K : Cases) {
        Published.clear();
        C->SetValue(K.Value, false);
        ASSERT_EQ(Published.size(), 1u);
        EXPECT_EQ(Published[0].Text, K.Text);
        EXPECT_EQ(Model().Device, K.Value);
        // Strips the 15-character prefix Set_TestDevice( and the trailing ); so GetEnumForInt must
        // return just the argument text. Set_TestDevice(11); is 19 characters long, which gives
        // substr(15, 2) = 11.
        EXPECT_EQ(C->GetEnumForInt(K.Value), std::string(K.Text).substr(15, std::string(K.Text).size() - 17));
    }
    auto Journal = JournalCommands();
    // Values outside the range are journalled like named ones, one line per case.
    ASSERT_EQ(Journal.size(), std::size(Cases));
    EXPECT_EQ(Journal[2], JournalLine("CMD", "Set_TestDevice(11);"));
}

TEST_F(CommandTest, IncreaseCommandReportsTheAbsoluteResultOfItsTarget) {
    Model().Rate = 72;
    // Index 14 is requested as a macro command. Running it raises the rate by one, from 72 to 73,
    // but what gets reported is the target's absolute Set_ line, not an increment.
    auto Inc = Manager->GetCommandByIdx(14, ckMacro);
    Inc->Execute();
    EXPECT_EQ(Model().Rate, 73);
    ASSERT_EQ(Published.size(), 1u);
    EXPECT_EQ(Published[0].Text, "Set_TestRate(73);");
    // The target's message: its index, the normal kind, the value.
    EXPECT_EQ(Published[0].Idx, 10);
    EXPECT_EQ(Published[0].CommandKind, ckNormal);
    auto M = std::dynamic_pointer_cast<const IIntCommandMessage>(Published[0].Message);
    ASSERT_TRUE(M);
    EXPECT_EQ(M->IntValue(), 73);
    // Journalled as the target's own line, under the normal prefix.
    EXPECT_EQ(JournalCommands(), (std::vector<std::string>{JournalLine("CMD", "Set_TestRate(73);")}));
}

TEST_F(CommandTest, BooleanLines) {
    Cmd("TestSwitch")->SetValue(true, true);
    EXPECT_TRUE(Model().Switch);
    Cmd("TestSwitch")->SetValue(false, true);
    EXPECT_EQ(PublishedTexts(),
              (std::vector<std::string>{"Set_TestSwitch(True);", "Set_TestSwitch(False);"}));
    // Published[0] is the set to true, so its typed message must read true.
    auto M = std::dynamic_pointer_cast<const IBoolCommandMessage>(Published[0].Message);
    ASSERT_TRUE(M);
    EXPECT_TRUE(M->BoolValue());
}

TEST_F(CommandTest, SwitchNamingAnActionReportsTheActionWhenSwitchedOn) {
    // Switching TestPrematureContinuous on sets the continuous flag and also runs the
    // TestPremature action once. The report names that action under index 16 but keeps the remote
    // kind of the request, whereas the increase command above reports the normal kind.
    auto C = Cmd("TestPrematureContinuous", ckRemote);
    C->SetValue(true, true);
    EXPECT_TRUE(Model().Continuous);
    EXPECT_EQ(Model().PrematureBeats, 1);
    ASSERT_EQ(Published.size(), 1u);
    EXPECT_EQ(Published[0].Text, "TestPremature(1);");
    EXPECT_EQ(Published[0].Idx, 16);
    EXPECT_EQ(Published[0].CommandKind, ckRemote);
    auto M = std::dynamic_pointer_cast<const IIntCommandMessage>(Published[0].Message);
    ASSERT_TRUE(M);
    EXPECT_EQ(M->IntValue(), 1);

    C->SetValue(false, true);
    EXPECT_FALSE(Model().Continuous);
    EXPECT_EQ(Published.size(), 1u) << "switching off reports nothing";
    // Only the switch-on produced a line, and it is journalled under the REMOTE prefix of its
    // request kind.
    EXPECT_EQ(JournalCommands(), (std::vector<std::string>{JournalLine("REMOTE", "TestPremature(1);")}));
}

TEST_F(CommandTest, ActionsThroughSetValue) {
    auto C = Cmd("TestAction");
    // An action runs only when set to true; false does nothing, even when forced.
    C->SetValue(false, false);
    EXPECT_EQ(Model().ActionRuns, 0);
    EXPECT_TRUE(Published.empty());
    // An inactive action counts as changed, so the skip flag does not prevent the first run.
    C->SetValue(true, true);
    EXPECT_EQ(Model().ActionRuns, 1);
    EXPECT_EQ(PublishedTexts(), (std::vector<std::string>{"TestAction;"}));
    EXPECT_TRUE(std::dynamic_pointer_cast<const IExecuteCommandMessage>(Published[0].Message));
    // Active now: only a forced set re-runs it.
    C->SetValue(true, true);
    EXPECT_EQ(Model().ActionRuns, 1);
    C->SetValue(true, false);
    EXPECT_EQ(Model().ActionRuns, 2);
    EXPECT_EQ(Published.size(), 2u);
    EXPECT_EQ(JournalCommands(), (std::vector<std::string>{JournalLine("CMD", "TestAction;"),
                                                           JournalLine("CMD", "TestAction;")}));
}

TEST_F(CommandTest, ActionLinesWithAndWithoutArgument) {
    Cmd("TestAction")->Execute();
    // An action with an integer argument prints it in parentheses. Without one, it prints the bare
    // name and a semicolon.
    Cmd("TestPremature")->Execute(int32_t(3));
    Cmd("TestPremature")->SetValue(int32_t(2), true); // an action with an integer runs, unchanged or not
    Cmd("TestPremature")->Execute();
    // 3 plus 2 already make 5, so the run without an argument leaves the count where it was.
    EXPECT_EQ(Model().PrematureBeats, 5);
    EXPECT_EQ(PublishedTexts(), (std::vector<std::string>{"TestAction;", "TestPremature(3);",
                                                          "TestPremature(2);", "TestPremature;"}));
}

TEST_F(CommandTest, FloatLinesUseShortestTextWithAPoint) {
    struct TCase {
        double Value;
        const char* Text;
    } Cases[] = {{2.5, "Set_TestGain(2.5);"},
                 {0.1, "Set_TestGain(0.1);"},
                 {70, "Set_TestGain(70);"},
                 {-0.001, "Set_TestGain(-0.001);"},
                 {1.0 / 3.0, "Set_TestGain(0.3333333333333333);"}};
    // Each value must print as the shortest text that reads back to the same double. 0.1 stays
    // 0.1, 1/3 needs 16 digits, and a whole number such as 70 prints with no point at all.
    for (const auto& K : Cases) {
        Published.clear();
        Cmd("TestGain")->SetValue(K.Value, false);
        ASSERT_EQ(Published.size(), 1u);
        EXPECT_EQ(Published[0].Text, K.Text);
    }
}

TEST_F(CommandTest, FloatLineKeepsThePointUnderACommaLocale) {
    // KX_WITH_COMMA_LOCALE puts a decimal-comma locale in force for the rest of the test. The
    // snprintf probe proves it took effect, so the point in the command line cannot be coming from
    // the C locale.
    KX_WITH_COMMA_LOCALE(Locale);
    char Probe[16];
    std::snprintf(Probe, sizeof(Probe), "%g", 2.5);
    ASSERT_STREQ(Probe, "2,5") << "the comma locale is in force";
    Cmd("TestGain")->SetValue(2.5, false);
    EXPECT_EQ(PublishedTexts(), (std::vector<std::string>{"Set_TestGain(2.5);"}));
    // The journal line keeps the point as well.
    EXPECT_EQ(JournalCommands(), (std::vector<std::string>{JournalLine("CMD", "Set_TestGain(2.5);")}));
}

TEST_F(CommandTest, Int64SetUsesTheLow32Bits) {
    // 0x100000046 holds 0x46, that is 70, in its low 32 bits. The bit above them is dropped; the
    // value is neither clamped nor rejected.
    Cmd("TestRate")->SetValue(int64_t(0x100000046), false);
    EXPECT_EQ(Model().Rate, 70);
    int64_t Wide = 0;
    // Reading into a 64-bit variable widens the stored 32-bit value back to 70.
    Cmd("TestRate")->GetValue(Wide);
    EXPECT_EQ(Wide, 70);
}

TEST_F(CommandTest, StringArgumentIsAProperLiteral) {
    struct TCase {
        std::string Value;
        const char* Text;
    } Cases[] = {
        {"hello", "TestMessage('hello');"},
        {"it's", "TestMessage('it''s');"},
        {"", "TestMessage('');"},
        {"a\r\nb", "TestMessage('a'#13#10'b');"},
        {"\t", "TestMessage(#9);"},
        // An attempt to close the literal and append statements stays inside it.
        {"x');Reset;Set_TestRate(250);//", "TestMessage('x'');Reset;Set_TestRate(250);//');"},
        // An attempt to start a forged journal line stays on this one.
        {"ok\n12:00:00 CMD Reset;", "TestMessage('ok'#10'12:00:00 CMD Reset;');"},
        {"caf\xC3\xA9 \x7F", "TestMessage('caf\xC3\xA9 '#127);"},
    };
    // Each string becomes one Pascal-style expression. Quotes are doubled, control characters and
    // 127 go outside the quotes as #nn, and other bytes, including those of 128 and above, are
    // kept literally.
    for (const auto& K : Cases) {
        Published.clear();
        Cmd("TestMessage")->Execute(K.Value);
        EXPECT_EQ(Model().Text, K.Value);
        ASSERT_EQ(Published.size(), 1u);
        const std::string& Line = Published[0].Text;
        EXPECT_EQ(Line, K.Text);
        // No raw CR or LF may reach the line, so each command stays on one journal line whatever
        // its text.
        EXPECT_EQ(Line.find_first_of("\r\n"), std::string::npos);
        // The argument is exactly one string expression that reads back to the value.
        ASSERT_TRUE(Line.starts_with("TestMessage(") && Line.ends_with(");"));
        std::string Back;
        // 12 drops the TestMessage( prefix and 14 also drops the closing ); which leaves only the
        // argument for the parser above.
        EXPECT_TRUE(ParsePascalString(Line.substr(12, Line.size() - 14), Back)) << Line;
        EXPECT_EQ(Back, K.Value);
        auto M = std::dynamic_pointer_cast<const IStringCommandMessage>(Published[0].Message);
        ASSERT_TRUE(M);
        EXPECT_EQ(M->StringValue(), K.Value);
    }
    // One journal line per command, each the published text: nothing forged.
    auto Journal = JournalCommands();
    // The count check catches any value that split into two journal lines.
    ASSERT_EQ(Journal.size(), std::size(Cases));
    for (size_t I = 0; I < std::size(Cases); ++I)
        EXPECT_EQ(Journal[I], JournalLine("CMD", Cases[I].Text));
}

TEST(PascalStringLiteralTest, EveryByteRoundTrips) {
    // Bytes 1 to 255 in one string exercise every quoting case at once: quotes, control
    // characters, 127 and high bytes.
    std::string All;
    for (int C = 1; C < 256; ++C)
        All += static_cast<char>(C);
    std::string Back;
    std::string Literal = PascalStringLiteral(All);
    ASSERT_TRUE(ParsePascalString(Literal, Back));
    EXPECT_EQ(Back, All);
    // No byte below 32 may appear in the literal, whatever the input.
    for (char C : Literal)
        EXPECT_GE(static_cast<unsigned char>(C), 32);
}

// A model error passes to the caller; nothing is published.
class TFailingCmd final : public TKordavexCmdOf<TFailingCmd, TIntegerCmd> {
public:
    using TKordavexCmdOf::TKordavexCmdOf;
    // Cmd looks the command up by this description; 21 is its command index.
    static constexpr int GetClassCmdIdx() { return 21; }
    static constexpr std::string_view GetDescription() { return "TestFailing"; }

protected:
    int32_t DoGetIntValue() override { return 0; }
    // Every set fails, so the test can see what follows a model error.
    void DoSetIntValue(int32_t) override { throw EKordavexError("value refused"); }
};

TEST_F(CommandTest, ModelErrorsPassToTheCallerAndNothingIsReported) {
    // Registering the class with the manager at run time is what lets Cmd find it by description.
    Manager->RegisterCommandClass(TKordavexCmdClass::Of<TFailingCmd>());
    // The exception comes straight out of SetValue. Because nothing is published or journalled,
    // reporting can only happen after a model set that succeeds.
    EXPECT_THROW(Cmd("TestFailing")->SetValue(5, false), EKordavexError);
    EXPECT_TRUE(Published.empty());
    EXPECT_TRUE(JournalCommands().empty());
}

TEST_F(CommandTest, MessagesCarryTheKindOfTheRequest) {
    for (TCommandKind K : {ckNormal, ckMacro, ckState, ckRemote})
        Cmd("TestAction", K)->Execute();
    ASSERT_EQ(Published.size(), 4u);
    EXPECT_EQ(Published[0].CommandKind, ckNormal);
    EXPECT_EQ(Published[1].CommandKind, ckMacro);
    EXPECT_EQ(Published[2].CommandKind, ckState);
    EXPECT_EQ(Published[3].CommandKind, ckRemote);
    EXPECT_EQ(JournalCommands(), (std::vector<std::string>{JournalLine("CMD", "TestAction;"),
                                                           JournalLine("MACRO", "TestAction;"),
                                                           JournalLine("STATE", "TestAction;"),
                                                           JournalLine("REMOTE", "TestAction;")}));
}

} // namespace
