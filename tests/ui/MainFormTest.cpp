// The main window: its title, the command menus built from the tables for the commands the
// manager knows, menu actions executing their commands (journalled as "CMD"), the hosted chart
// and the start of the simulation after the first show.
#include "ui/MainForm.h"
#include "UITestSupport.h"
#include "commands/CommandManager.h"
#include "commands/Registration.h"
#include "core/BasisJournal.h"
#include "core/Folders.h"
#include "core/Registration.h"
#include "core/Subject.h"
#include "ecg/Registration.h"
#include "heartmodel/HeartModel.h"
#include "heartmodel/Registration.h"
#include "interfaces/Messages.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <unistd.h>

namespace {

// Stand-ins for catalogue rows that do not exist yet, over a test-owned state.
struct TMenuModel {
    static inline bool LBBB = false;
    static inline bool SinusActive = false;
    static inline int SinusRuns = 0;
};

class TTestLBBBCmd final : public TKordavexCmdOf<TTestLBBBCmd, TBooleanCmd> {
public:
    using TKordavexCmdOf::TKordavexCmdOf;
    static constexpr int GetClassCmdIdx() { return 420; }
    static constexpr std::string_view GetDescription() { return "LBBB"; }

protected:
    bool DoGetBoolValue() override { return TMenuModel::LBBB; }
    void DoSetBoolValue(bool AValue) override { TMenuModel::LBBB = AValue; }
};

class TTestSinusRhythmCmd final : public TKordavexCmdOf<TTestSinusRhythmCmd, TExecuteCmd> {
public:
    using TKordavexCmdOf::TKordavexCmdOf;
    static constexpr int GetClassCmdIdx() { return 301; }
    static constexpr std::string_view GetDescription() { return "SinusRhythm"; }

protected:
    void DoExecute(int32_t) override {
        TMenuModel::SinusActive = true;
        ++TMenuModel::SinusRuns;
    }
    bool DoGetBoolValue() override { return TMenuModel::SinusActive; }
};

bool PumpUntil(const std::function<bool()>& ACondition, int AMs = 10000) {
    QElapsedTimer T;
    T.start();
    while (!ACondition()) {
        if (T.elapsed() > AMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

class MainFormTest : public ::testing::Test {
protected:
    std::filesystem::path DataRoot;
    std::shared_ptr<TCommandManager> Manager;
    std::vector<std::pair<int, TCommandKind>> Published;
    std::mutex PublishedLock;
    TObserverPtr Observer = MakeObserver([this](const TGUID&, const TMessagePtr& M) {
        if (auto C = std::dynamic_pointer_cast<const IBaseCommandMessage>(M)) {
            std::lock_guard G(PublishedLock);
            Published.emplace_back(C->CommandIdx(), C->CommandKind());
        }
    });

    void SetUp() override {
        TestApp();
        DataRoot = std::filesystem::temp_directory_path() / ("kx-ui-" + std::to_string(::getpid()));
        std::filesystem::remove_all(DataRoot);
        std::filesystem::create_directories(DataRoot);
        TFolders::SetArguments(std::vector<std::string>{"Datapath=" + DataRoot.string()});
        TKordavexFactory::Clear();
        TMenuModel::LBBB = TMenuModel::SinusActive = false;
        TMenuModel::SinusRuns = 0;
        RegisterCoreComponents();
        RegisterHeartModelComponents();
        RegisterECGComponents();
        RegisterCommandsComponents();
        TKordavexFactory::CreateInterfaces();
        TKordavexFactory::InitializeInterfaceLinks();
        TKordavexFactory::Initialize();
        Manager =
            std::dynamic_pointer_cast<TCommandManager>(TKordavexFactory::GetInterface<ICommandManager>());
        ASSERT_TRUE(Manager);
        Manager->RegisterCommandClass(TKordavexCmdClass::Of<TTestLBBBCmd>());
        Manager->RegisterCommandClass(TKordavexCmdClass::Of<TTestSinusRhythmCmd>());
        Manager->GetOnCommand()->Attach(Observer);
        if (auto M = std::dynamic_pointer_cast<THeartModel>(TKordavexFactory::GetInterface<IHeartModel>()))
            M->SetLoopPriority(lpNormal);
    }

    void TearDown() override {
        if (Manager) Manager->GetOnCommand()->Detach(Observer);
        Manager.reset();
        if (auto M =
                std::dynamic_pointer_cast<THeartModel>(TKordavexFactory::GetInterface<IHeartModel>(false))) {
            M->StopSimulation();
            M->WaitForLoopEnd();
        }
        TKordavexFactory::Finalize();
        TKordavexFactory::FreeInterfaces();
        TKordavexFactory::Clear();
        TFolders::ResetArguments();
        std::error_code Ignore;
        std::filesystem::remove_all(DataRoot, Ignore);
    }

    static QStringList Captions(QMenu* AMenu) {
        QStringList R;
        for (QAction* A : AMenu->actions())
            R << (A->isSeparator() ? QStringLiteral("-") : A->text());
        return R;
    }

    std::string JournalText() {
        auto J = std::dynamic_pointer_cast<TBasisJournal>(TKordavexFactory::GetInterface<IJournal>());
        EXPECT_TRUE(J && J->Flush());
        std::string All;
        for (const auto& E : std::filesystem::directory_iterator(TFolders::JournalsFolder())) {
            if (!E.path().filename().string().starts_with("J")) continue;
            std::ifstream In(E.path(), std::ios::binary);
            All.append(std::istreambuf_iterator<char>(In), {});
        }
        return All;
    }
};

} // namespace

TEST_F(MainFormTest, TitleAndMenusOfTheCommandsTheManagerKnows) {
    TMainForm Form;
    EXPECT_EQ(Form.windowTitle(), QStringLiteral("Kordavex III - Version 3.0.0"));
    Form.InitializeInterfaceLinks();
    EXPECT_EQ(Captions(Form.ParametersMenu()), QStringList{"Reset"});
    // Only the rows whose command exists; no separator before the first shown row.
    EXPECT_EQ(Captions(Form.RhythmsMenu()), QStringList{"Sinus Rhythm"});
    EXPECT_EQ(Captions(Form.BlocksMenu()), QStringList{"LBBB"});
    QAction* Sinus = Form.CommandAction(301);
    ASSERT_TRUE(Sinus);
    EXPECT_EQ(Sinus->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    EXPECT_EQ(Form.CommandAction(406), nullptr) << "no AV Block III command yet";
    // Every row of every table names its own command and its own shortcut.
    std::set<int> Indices;
    std::set<std::string> Names, Keys;
    for (auto Table : {ParametersMenuCommands(), RhythmsMenuCommands(), BlocksMenuCommands()})
        for (const TMenuCommand& Row : Table) {
            if (Row.CmdIdx == 0) continue;
            EXPECT_TRUE(Indices.insert(Row.CmdIdx).second) << Row.CmdIdx;
            EXPECT_TRUE(Names.insert(Row.Name).second) << Row.Name;
            if (*Row.Shortcut) {
                EXPECT_TRUE(Keys.insert(Row.Shortcut).second) << Row.Shortcut;
            }
        }
    EXPECT_EQ(Keys.size(), 14u) << "the fourteen Ctrl+Shift shortcuts";
}

TEST_F(MainFormTest, MenuActionsExecuteTheirCommandsJournalledAsCMD) {
    TMainForm Form;
    Form.InitializeInterfaceLinks();
    QAction* Reset = Form.CommandAction(KResetCmdIdx);
    ASSERT_TRUE(Reset);
    Reset->trigger();
    Form.CommandAction(301)->trigger();
    EXPECT_EQ(TMenuModel::SinusRuns, 1);
    {
        std::lock_guard G(PublishedLock);
        // Reset does not report itself; the rhythm action does, as a user command.
        ASSERT_FALSE(Published.empty());
        EXPECT_EQ(Published.back(), std::make_pair(301, ckNormal));
    }
    const std::string J = JournalText();
    EXPECT_NE(J.find("CMD:"), std::string::npos) << J;
    EXPECT_NE(J.find("SinusRhythm"), std::string::npos) << J;
}

TEST_F(MainFormTest, CheckItemsSetTheirCommandAndShowTheModelsState) {
    TMainForm Form;
    Form.InitializeInterfaceLinks();
    QAction* LBBB = Form.CommandAction(420);
    ASSERT_TRUE(LBBB && LBBB->isCheckable());
    LBBB->trigger();
    EXPECT_TRUE(TMenuModel::LBBB);
    LBBB->trigger();
    EXPECT_FALSE(TMenuModel::LBBB);
    // Changed elsewhere (a macro, the classroom): the menu shows it when opened.
    TMenuModel::LBBB = true;
    TMenuModel::SinusActive = true;
    emit Form.BlocksMenu()->aboutToShow();
    EXPECT_TRUE(LBBB->isChecked());
    EXPECT_TRUE(Form.CommandAction(301)->isChecked());
}

TEST_F(MainFormTest, TheChartFillsTheWindowAndTheSimulationStartsAfterTheFirstShow) {
    auto Sim = TKordavexFactory::GetInterface<ISimState>();
    {
        TMainForm Form;
        Form.InitializeInterfaceLinks();
        Form.Initialize();
        Form.SetStartSimulationOnShow(true);
        Form.resize(1000, 700);
        EXPECT_FALSE(Form.SimulationStarted());
        Form.show();
        ASSERT_TRUE(PumpUntil([&] { return Form.SimulationStarted(); }));
        ASSERT_TRUE(PumpUntil([&] { return Sim->GetSimulationTime() > 100; }));
        // The chart is laid out over the window's width once the resize settled.
        ASSERT_TRUE(PumpUntil([&] { return !Form.ECGChart().Chart().GetScreenImage().isNull(); }));
        const int W = Form.ECGChart().width();
        EXPECT_EQ(W, Form.width());
        EXPECT_GT(Form.ECGChart().Chart().GetClientWidth(), W - Form.ECGChart().Chart().GetUnitSize());
        EXPECT_EQ(Form.ECGChart().Chart().GetLeadString(), "I, II, III, A, RV");
        // The drawing thread hands finished pictures to the window thread.
        ASSERT_TRUE(PumpUntil([&] { return Form.ECGChart().UpdateCount() >= 3; }));
        const QImage Shown = Form.ECGChart().grab().toImage();
        EXPECT_TRUE(PixelIs(Shown, 0, 0, FColorRGB(224, 224, 0))) << "the paper's unit line";
        Form.Finalize();
    }
}
