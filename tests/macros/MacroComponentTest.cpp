// The registered macro component in the real registry with the heart model and the command
// catalogue: a macro's Reset reaches the model, and the model's reset clears the error line,
// the event records and the message area.
#include "../commands/TestCommands.h"

#include "heartmodel/HeartModel.h"
#include "heartmodel/Registration.h"
#include "macros/KordavexMacro.h"
#include "macros/Registration.h"

#include <algorithm>

namespace {

class MacroComponentTest : public CommandsFixture {
protected:
    std::shared_ptr<TKordavexMacro> Macro;
    std::shared_ptr<THeartModel> HeartModel;
    std::vector<std::string> Events;
    TObserverPtr Observer;

    // Hook from CommandsFixture: adds the heart model and macro registrations so SetUp can fetch
    // IMacro and IHeartModel from the factory.
    void RegisterMoreComponents() override {
        RegisterHeartModelComponents();
        RegisterMacroComponents();
    }
    void SetUp() override {
        CommandsFixture::SetUp();
        // Cast to the concrete classes for Library() and Reset(). The ASSERT ends SetUp if either
        // one is missing or of another class.
        Macro = std::dynamic_pointer_cast<TKordavexMacro>(TKordavexFactory::GetInterface<IMacro>());
        HeartModel = std::dynamic_pointer_cast<THeartModel>(TKordavexFactory::GetInterface<IHeartModel>());
        ASSERT_TRUE(Macro && HeartModel);
        // Keeps only compile results, as "result:<error>@<line>", and text messages, as "reset" or
        // "message:<text>". State and line messages are ignored.
        Observer = MakeObserver([this](const TGUID& K, const TMessagePtr& M) {
            if (K == nkCompileResult) {
                auto& R = dynamic_cast<const ICompileResultMessage&>(*M);
                Events.push_back("result:" + R.GetError() + "@" + std::to_string(R.GetErrorLine()));
            } else if (K == nkMacroTextMessage) {
                auto& T = dynamic_cast<const IMacroMessage&>(*M);
                Events.push_back(T.GetReset() ? "reset" : "message:" + T.GetMessage());
            }
        });
        Macro->GetOnMacro()->Attach(Observer);
    }
    void TearDown() override {
        // Guarded because a failed SetUp may leave Macro null.
        if (Macro) Macro->GetOnMacro()->Detach(Observer);
        Macro.reset();
        HeartModel.reset();
        CommandsFixture::TearDown();
    }
};

TEST_F(MacroComponentTest, ModelResetClearsTheErrorLineRecordsAndMessages) {
    Macro->Run("begin\n  Message('x');\n  Nonsense\nend.");
    EXPECT_EQ(Events, (std::vector<std::string>{"reset", "result:Undeclared identifier: 'Nonsense'@3"}));
    Events.clear();
    // Fills the atrial-sense record so that the model reset has a record to clear.
    Macro->Library().ToolsLib().SenseEvent(mekAtrialSense, 800, 10);
    HeartModel->Reset();
    std::sort(Events.begin(), Events.end()); // two observers of the reset, in attach order
    EXPECT_EQ(Events, (std::vector<std::string>{"reset", "result:@0"}));
    EXPECT_FALSE(Macro->Library().ToolsLib().Event(mekAtrialSense).Record.Load().Active);
}

TEST_F(MacroComponentTest, CatalogueCommandsRunFromAMacroAndAreJournaledAsMacroCommands) {
    // Catalogue names resolve in any letter case. Of the four events, the reset and the result
    // come before the two messages, and the last one shows the rate set to 88.
    Macro->Run("begin\n  Message(IntToStr(Get_SinusRate));\n  Set_sinusrate(88);\n  "
               "Message(IntToStr(GET_SINUSRATE))\nend.");
    ASSERT_EQ(Events.size(), 4u) << Events.back();
    EXPECT_EQ(Events[3], "message:88");
    // Only the setter is journaled, once, under MACRO, with the catalogue's own spelling
    // Set_SinusRate whatever case the macro used.
    auto Lines = JournalCommands();
    ASSERT_EQ(Lines.size(), 1u);
    EXPECT_EQ(Lines[0], JournalLine("MACRO", "Set_SinusRate(88);"));
}

} // namespace

// The editor's syntax help: the language's reserved words, and the libraries' routines with
// their parameters, objects, constants and the command library's names.
TEST_F(MacroComponentTest, SyntaxHelpNamesTheReservedWordsAndTheLibraries) {
    const std::vector<std::string> Keywords = Macro->Keywords();
    for (const char* K : {"BEGIN", "END", "WHILE", "PROCEDURE"})
        EXPECT_NE(std::find(Keywords.begin(), Keywords.end(), K), Keywords.end()) << K;
    // Entries are routine headings without the procedure or function keyword, and parameterless
    // routines appear by name alone, as the checks below require.
    const std::vector<std::string> Names = Macro->LibraryNames();
    auto Has = [&](const std::string& AName) {
        return std::find(Names.begin(), Names.end(), AName) != Names.end();
    };
    EXPECT_TRUE(Has("Message(Text: String)"));
    EXPECT_TRUE(Has("SimulationTime")) << "a function without parameters: its name alone";
    EXPECT_TRUE(Has("RightVentricularPaceEvent"));
    EXPECT_TRUE(Has("AVBlockIII"));
    EXPECT_TRUE(std::any_of(Names.begin(), Names.end(),
                            [](const std::string& N) { return N.starts_with("Set_SinusRate("); }));
    EXPECT_TRUE(std::none_of(Names.begin(), Names.end(), [](const std::string& N) {
        return N.starts_with("procedure") || N.starts_with("function") || N.empty();
    }));
}
