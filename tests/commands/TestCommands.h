/*
 * Test-side command classes over one shared TTestModel, each reading and writing a model field the
 * way a model component would, with call counters that show whether a setter was reached.
 * RegisterTestCommands adds them to a manager. CommandsFixture builds the component registry in a
 * per-test temporary data root, registers the test commands, and records every message published
 * on the manager's command subject. It also offers helpers to read the journal files back.
 * TTestControl holds the values a dialog widget would show, so command-to-control code can be
 * checked without a toolkit.
 */
#pragma once
// Command classes of every value kind over a small test-owned model, for the kinds the catalogue
// does not have yet, plus plain dialog controls. Indices below 100 are never used by the
// catalogue.
#include "commands/CommandManager.h"
#include "commands/Registration.h"
#include "core/BasisJournal.h"
#include "core/Folders.h"
#include "core/HeartModelMessages.h"
#include "core/Registration.h"
#include "core/Subject.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

// What the test commands read and write, like a model component would.
struct TTestModel {
    // Starts at 60, inside TTestRateCmd's range of 30 to 200.
    int32_t Rate = 60;
    double Gain = 1.5;
    TIntArray Chances{10, 20, 30, 40, 0};
    int32_t Device = dtStandard;
    bool Switch = false;
    bool ActionActive = false;
    int ActionRuns = 0;
    int PrematureBeats = 0;
    bool Continuous = false;
    std::string Text;
    int TextRuns = 0;
    // Setter call counters; they rise only when the command's setter runs, so tests can tell a set
    // value from an ignored one.
    int SetRateCalls = 0;
    int SetGainCalls = 0;
    int SetChancesCalls = 0;

    // One function-local instance for the whole process. ResetAll assigns a freshly built default
    // model, and the fixture calls it in each SetUp, so every test starts from the defaults.
    static TTestModel& Instance() {
        static TTestModel Model;
        return Model;
    }
    static void ResetAll() { Instance() = TTestModel(); }
};
inline TTestModel& Model() {
    return TTestModel::Instance();
}

class TTestRateCmd final : public TKordavexCmdOf<TTestRateCmd, TIntegerCmd> {
public:
    using TKordavexCmdOf::TKordavexCmdOf;
    // Index 10 lies below 100, where the catalogue places no command. The alternate description
    // "RateOfTest" is a second name for it.
    static constexpr int GetClassCmdIdx() { return 10; }
    static constexpr std::string_view GetDescription() { return "TestRate"; }
    static constexpr std::string_view GetAlternateDescription() { return "RateOfTest"; }
    void GetMin(int32_t& AValue) override { AValue = 30; }
    void GetMax(int32_t& AValue) override { AValue = 200; }
    void GetBasicPoints(std::string& AValue) override { AValue = "60,70,80"; }
    void GetSteps(std::string& AValue) override { AValue = "1,5"; }

protected:
    int32_t DoGetIntValue() override { return Model().Rate; }
    // Counts each set, so tests can check how many values reached the model.
    void DoSetIntValue(int32_t AValue) override {
        Model().Rate = AValue;
        ++Model().SetRateCalls;
    }
};

class TTestGainCmd final : public TKordavexCmdOf<TTestGainCmd, TFloatCmd> {
public:
    using TKordavexCmdOf::TKordavexCmdOf;
    static constexpr int GetClassCmdIdx() { return 11; }
    static constexpr std::string_view GetDescription() { return "TestGain"; }
    // A fractional range from 0.5 to 4.25, for checking that floats are not rounded to integers.
    void GetMin(double& AValue) override { AValue = 0.5; }
    void GetMax(double& AValue) override { AValue = 4.25; }

protected:
    double DoGetFloatValue() override { return Model().Gain; }
    void DoSetFloatValue(double AValue) override {
        Model().Gain = AValue;
        ++Model().SetGainCalls;
    }
};

// Five chances; like the catalogue's chance arrays, any other length is ignored.
class TTestChancesCmd final : public TKordavexCmdOf<TTestChancesCmd, TArrayCmd> {
public:
    using TKordavexCmdOf::TKordavexCmdOf;
    static constexpr int GetClassCmdIdx() { return 12; }
    static constexpr std::string_view GetDescription() { return "TestChances"; }
    void GetMin(TIntArray& AValue) override { AValue.assign(5, 0); }
    void GetMax(TIntArray& AValue) override { AValue.assign(5, 100); }

protected:
    void DoGetArrayValue(TIntArray& AValue) override { AValue = Model().Chances; }
    void DoSetArrayValue(const TIntArray& AValue) override {
        // A wrong length returns before the counter, so SetChancesCalls shows an ignored array.
        if (AValue.size() != 5) return;
        Model().Chances = AValue;
        ++Model().SetChancesCalls;
    }
};

class TTestDeviceCmd final : public TKordavexCmdOf<TTestDeviceCmd, TEnumerationCmd> {
public:
    using TKordavexCmdOf::TKordavexCmdOf;
    static constexpr int GetClassCmdIdx() { return 13; }
    static constexpr std::string_view GetDescription() { return "TestDevice"; }
    // Uses the device type enumeration; the model's default is dtStandard.
    const TEnumInfo* GetEnumeration() const override { return KX_ENUM_INFO(TDeviceTypeEnum); }

protected:
    int32_t DoGetIntValue() override { return Model().Device; }
    void DoSetIntValue(int32_t AValue) override { Model().Device = AValue; }
};

// One step up of TestRate; reports the absolute rate.
class TIncreaseTestRateCmd final : public TKordavexCmdOf<TIncreaseTestRateCmd, TControlCmd> {
public:
    using TKordavexCmdOf::TKordavexCmdOf;
    static constexpr int GetClassCmdIdx() { return 14; }
    static constexpr std::string_view GetDescription() { return "IncreaseTestRate"; }
    // Names TestRate (index 10) as its alternate command.
    int GetAlternateCmdIdx() const override { return 10; }

protected:
    // Changes Model().Rate directly, bypassing TTestRateCmd's setter, so SetRateCalls does not
    // change.
    void DoExecute(int32_t /*AValue*/) override { Model().Rate += 1; }
};

class TTestMessageCmd final : public TKordavexCmdOf<TTestMessageCmd, TExecuteCmd> {
public:
    using TKordavexCmdOf::TKordavexCmdOf;
    static constexpr int GetClassCmdIdx() { return 15; }
    // String subtype: the action receives text, which is stored and counted.
    static constexpr TKordavexSubCommandTypes GetClassSubType() { return kcsString; }
    static constexpr std::string_view GetDescription() { return "TestMessage"; }

protected:
    void DoExecute(const std::string& AValue) override {
        Model().Text = AValue;
        ++Model().TextRuns;
    }
};

class TTestPrematureCmd final : public TKordavexCmdOf<TTestPrematureCmd, TExecuteCmd> {
public:
    using TKordavexCmdOf::TKordavexCmdOf;
    static constexpr int GetClassCmdIdx() { return 16; }
    // Integer subtype: each run adds its argument to PrematureBeats, so running with 3 adds three
    // beats.
    static constexpr TKordavexSubCommandTypes GetClassSubType() { return kcsInteger; }
    static constexpr std::string_view GetDescription() { return "TestPremature"; }
    static constexpr std::string_view GetAlternateDescription() { return "TestPAC"; }

protected:
    void DoExecute(int32_t AValue) override { Model().PrematureBeats += AValue; }
};

// A switch that names the premature action as its alternate command.
class TTestPrematureContinuousCmd final : public TKordavexCmdOf<TTestPrematureContinuousCmd, TBooleanCmd> {
public:
    using TKordavexCmdOf::TKordavexCmdOf;
    static constexpr int GetClassCmdIdx() { return 17; }
    static constexpr std::string_view GetDescription() { return "TestPrematureContinuous"; }
    // Names TestPremature (index 16) as its alternate command.
    int GetAlternateCmdIdx() const override { return 16; }

protected:
    bool DoGetBoolValue() override { return Model().Continuous; }
    void DoSetBoolValue(bool AValue) override {
        Model().Continuous = AValue;
        // Only switching on adds a beat; switching off just clears Continuous.
        if (AValue) Model().PrematureBeats += 1;
    }
};

class TTestSwitchCmd final : public TKordavexCmdOf<TTestSwitchCmd, TBooleanCmd> {
public:
    using TKordavexCmdOf::TKordavexCmdOf;
    static constexpr int GetClassCmdIdx() { return 18; }
    static constexpr std::string_view GetDescription() { return "TestSwitch"; }

protected:
    bool DoGetBoolValue() override { return Model().Switch; }
    void DoSetBoolValue(bool AValue) override { Model().Switch = AValue; }
};

// An action with a state: active after it ran.
class TTestActionCmd final : public TKordavexCmdOf<TTestActionCmd, TExecuteCmd> {
public:
    using TKordavexCmdOf::TKordavexCmdOf;
    static constexpr int GetClassCmdIdx() { return 19; }
    static constexpr std::string_view GetDescription() { return "TestAction"; }

protected:
    void DoExecute(int32_t /*AValue*/) override {
        Model().ActionActive = true;
        ++Model().ActionRuns;
    }
    // Reads as active once it has run; only ResetAll clears it.
    bool DoGetBoolValue() override { return Model().ActionActive; }
    void DoSetBoolValue(bool AValue) override {
        // Setting true runs the action once more; setting false does nothing.
        if (AValue) DoExecute(0);
    }
};

// Called by the fixture after the factory is initialized and the manager fetched; registers the
// ten test classes.
inline void RegisterTestCommands(TCommandManager& AManager) {
    AManager.RegisterCommandClass(TKordavexCmdClass::Of<TTestRateCmd>());
    AManager.RegisterCommandClass(TKordavexCmdClass::Of<TTestGainCmd>());
    AManager.RegisterCommandClass(TKordavexCmdClass::Of<TTestChancesCmd>());
    AManager.RegisterCommandClass(TKordavexCmdClass::Of<TTestDeviceCmd>());
    AManager.RegisterCommandClass(TKordavexCmdClass::Of<TIncreaseTestRateCmd>());
    AManager.RegisterCommandClass(TKordavexCmdClass::Of<TTestMessageCmd>());
    AManager.RegisterCommandClass(TKordavexCmdClass::Of<TTestPrematureCmd>());
    AManager.RegisterCommandClass(TKordavexCmdClass::Of<TTestPrematureContinuousCmd>());
    AManager.RegisterCommandClass(TKordavexCmdClass::Of<TTestSwitchCmd>());
    AManager.RegisterCommandClass(TKordavexCmdClass::Of<TTestActionCmd>());
}

// One published command message as an observer of the manager's subject sees it.
struct TPublished {
    TGUID Kind;
    // -1 when the published message is no command message; Text is then empty and CommandKind is
    // ckNormal.
    int Idx = 0;
    std::string Text;
    TCommandKind CommandKind = ckNormal;
    TMessagePtr Message;
};

// Registry with the real logs (in a temporary data root), the command manager and the test
// commands; records what the manager publishes and reads back what the journal wrote.
class CommandsFixture : public ::testing::Test {
protected:
    std::filesystem::path DataRoot;
    std::shared_ptr<TCommandManager> Manager;
    std::vector<TPublished> Published;
    std::mutex PublishedLock;
    TObserverPtr Observer;

    // Components of other libraries a test needs, registered before the registry is made.
    virtual void RegisterMoreComponents() {}

    // Each test gets its own data root named after the pid and the test, cleared first, so
    // leftovers from an earlier run never leak in. Components are registered in order (core, the
    // subclass's extras, commands) before the interfaces are created, linked and initialized.
    void SetUp() override {
        DataRoot = std::filesystem::temp_directory_path() /
                   ("kx-commands-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(DataRoot);
        std::filesystem::create_directories(DataRoot);
        TFolders::SetArguments(std::vector<std::string>{"Datapath=" + DataRoot.string()});
        TKordavexFactory::Clear();
        TTestModel::ResetAll();
        RegisterCoreComponents();
        RegisterMoreComponents();
        RegisterCommandsComponents();
        TKordavexFactory::CreateInterfaces();
        TKordavexFactory::InitializeInterfaceLinks();
        TKordavexFactory::Initialize();
        Manager =
            std::dynamic_pointer_cast<TCommandManager>(TKordavexFactory::GetInterface<ICommandManager>());
        // A fatal failure here ends SetUp, and gtest then skips the test body.
        ASSERT_TRUE(Manager);
        RegisterTestCommands(*Manager);
        Observer = MakeObserver([this](const TGUID& AKind, const TMessagePtr& AData) {
            auto M = std::dynamic_pointer_cast<const IBaseCommandMessage>(AData);
            std::lock_guard G(PublishedLock);
            // The whole message is kept too, so tests can inspect details the text does not show.
            Published.push_back({AKind, M ? M->CommandIdx() : -1, M ? M->CommandString() : std::string(),
                                 M ? M->CommandKind() : ckNormal, AData});
        });
        Manager->GetOnCommand()->Attach(Observer);
    }

    void TearDown() override {
        // Manager is null if SetUp failed before fetching it, so there is nothing to detach.
        if (Manager) Manager->GetOnCommand()->Detach(Observer);
        Manager.reset();
        // Finalize, free and clear reverse SetUp's create and initialize, leaving the factory
        // empty for the next test.
        TKordavexFactory::Finalize();
        TKordavexFactory::FreeInterfaces();
        TKordavexFactory::Clear();
        TFolders::ResetArguments();
        std::error_code Ignore;
        // The error_code overload reports failures instead of throwing, so cleanup cannot fail the
        // test.
        std::filesystem::remove_all(DataRoot, Ignore);
    }

    std::vector<std::string> PublishedTexts() {
        std::lock_guard G(PublishedLock);
        std::vector<std::string> Result;
        for (const auto& P : Published)
            Result.push_back(P.Text);
        return Result;
    }

    // Lines of the log files with the given prefix ("J" journal, "E" error log) after the time
    // stamp, once everything queued has been written.
    std::vector<std::string> LogLines(const std::shared_ptr<IBaseJournal>& ALog, const std::string& APrefix) {
        // The EXPECT fails if the log is no TBasisJournal or its flush fails; a null cast skips
        // Flush through the && short-circuit.
        auto Log = std::dynamic_pointer_cast<TBasisJournal>(ALog);
        EXPECT_TRUE(Log && Log->Flush());
        std::vector<std::string> Lines;
        auto Folder = std::filesystem::path(TFolders::JournalsFolder());
        for (const auto& Entry : std::filesystem::directory_iterator(Folder)) {
            // Files are picked by the first letters of their names, such as "J" for the journal.
            if (!Entry.path().filename().string().starts_with(APrefix)) continue;
            std::ifstream In(Entry.path(), std::ios::binary);
            std::string Line;
            while (std::getline(In, Line)) {
                // Strips the carriage return of CRLF line ends.
                if (!Line.empty() && Line.back() == '\r') Line.pop_back();
                // "hh:nn:ss " before each entry.
                Lines.push_back(Line.size() > 9 ? Line.substr(9) : Line);
            }
        }
        return Lines;
    }
    // The journal's command lines: prefix, colon, padding and macro text.
    std::vector<std::string> JournalCommands() {
        std::vector<std::string> Result;
        for (const auto& L : LogLines(TKordavexFactory::GetInterface<IJournal>(), "J"))
            for (auto P : CommandKindPrefixes)
                if (L.starts_with(std::string(P) + ":")) Result.push_back(L);
        return Result;
    }
    // How the journal shows one command line.
    static std::string JournalLine(const std::string& APrefix, const std::string& AText) {
        // The prefix goes through the journal's own key formatting, so expected lines match its
        // padding.
        return TBasisJournal::FormatKey(APrefix) + AText;
    }

    TKordavexCommandPtr Cmd(const std::string& AName, TCommandKind AKind = ckNormal) {
        auto C = Manager->GetCommandByDescription(AName, AKind);
        // A miss is a non-fatal failure and returns null, so callers must check before use.
        EXPECT_TRUE(C) << AName;
        return C;
    }
};

// A dialog control without a toolkit: holds what a widget would show.
class TTestControl final : public ICommandControl {
public:
    TTestControl(TCommandControlRole ARole, int ATag) : Role(ARole), Tag(ATag) {}
    TCommandControlRole Role;
    int Tag;
    bool Checked = false;
    double Number = 0;
    double Min = 0, Max = 0;
    std::string BasicPoints, Steps;
    struct TItem {
        std::string Text;
        bool HasValue = false;
        int Value = 0;
    };
    std::vector<TItem> Items;
    // -1 means no item is selected.
    int ItemIndex = -1;
    std::vector<ICommandControl*> Children;

    TCommandControlRole GetRole() const override { return Role; }
    int GetTag() const override { return Tag; }
    bool GetChecked() const override { return Checked; }
    void SetChecked(bool AValue) override { Checked = AValue; }
    double GetNumber() const override { return Number; }
    void SetNumber(double AValue) override { Number = AValue; }
    void SetRange(double AMin, double AMax) override {
        Min = AMin;
        Max = AMax;
    }
    void SetPresets(const std::string& ABasicPoints, const std::string& ASteps) override {
        BasicPoints = ABasicPoints;
        Steps = ASteps;
    }
    int GetItemCount() const override { return int(Items.size()); }
    bool GetItemValue(int AIndex, int& AValue) const override {
        // False for an index out of range or an item without a value; AValue is then left
        // unchanged.
        if (AIndex < 0 || AIndex >= int(Items.size()) || !Items[size_t(AIndex)].HasValue) return false;
        AValue = Items[size_t(AIndex)].Value;
        return true;
    }
    int GetItemIndex() const override { return ItemIndex; }
    void SetItemIndex(int AIndex) override { ItemIndex = AIndex; }
    // Returns a copy of the pointer list; the children are not owned by this control.
    std::vector<ICommandControl*> GetChildren() const override { return Children; }
};
