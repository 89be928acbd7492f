// The main window: its title, the command menus built from the tables for the commands the
// manager knows, menu actions executing their commands (journalled as "CMD"), the hosted chart
// and the start of the simulation after the first show.
#include "ui/main/MainForm.h"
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
#include "interfaces/DeviceType.h"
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

// The implant type as the model will offer it; its component does not exist yet.
class TTestDeviceType final : public TKordavexObject, public IDeviceType {
public:
    static inline TDeviceTypeEnum Value = dtSICD;
    TDeviceTypeEnum GetValue() const override { return Value; }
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
    // Each menu holds exactly the table rows whose command the manager knows, in table order,
    // with separators only between shown groups.
    for (auto [Menu, Table] : {std::pair{Form.RhythmsMenu(), RhythmsMenuCommands()},
                               std::pair{Form.BlocksMenu(), BlocksMenuCommands()}}) {
        QStringList Expected;
        bool Separator = false;
        for (const TMenuCommand& Row : Table) {
            if (Row.CmdIdx == 0) {
                Separator = !Expected.isEmpty();
                continue;
            }
            auto Cmd = Manager->GetCommandByDescription(Row.Name, ckNormal);
            if (!Cmd) continue;
            EXPECT_EQ(Cmd->GetCmdIdx(), Row.CmdIdx) << Row.Name;
            if (Separator) Expected << "-";
            Separator = false;
            Expected << Row.Caption;
            QAction* A = Form.CommandAction(Row.CmdIdx);
            ASSERT_TRUE(A) << Row.Name;
            EXPECT_EQ(A->shortcut(), QKeySequence(QString::fromUtf8(Row.Shortcut))) << Row.Name;
        }
        EXPECT_EQ(Captions(Menu), Expected);
        EXPECT_FALSE(Expected.isEmpty());
    }
    ASSERT_TRUE(Form.CommandAction(406));
    EXPECT_EQ(Form.CommandAction(406)->text(), "AV Block III");
    EXPECT_EQ(Form.CommandAction(406)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+V")));
    EXPECT_EQ(Form.CommandAction(999), nullptr);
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
    QAction* Brady = Form.CommandAction(302);
    ASSERT_TRUE(Reset && Brady);
    Brady->trigger();
    bool Active = false;
    Manager->GetCommandByIdx(302, ckNormal)->GetValue(Active);
    EXPECT_TRUE(Active) << "the model runs sinus bradycardia";
    {
        std::lock_guard G(PublishedLock);
        ASSERT_FALSE(Published.empty());
        EXPECT_EQ(Published.back(), std::make_pair(302, ckNormal));
    }
    Reset->trigger();
    Manager->GetCommandByIdx(302, ckNormal)->GetValue(Active);
    EXPECT_FALSE(Active) << "reset returns to the start rhythm";
    const std::string J = JournalText();
    EXPECT_NE(J.find("CMD:"), std::string::npos) << J;
    EXPECT_NE(J.find("SinusBrady"), std::string::npos) << J;
}

TEST_F(MainFormTest, CheckItemsSetTheirCommandAndShowTheModelsState) {
    TMainForm Form;
    Form.InitializeInterfaceLinks();
    QAction* LBBB = Form.CommandAction(420);
    ASSERT_TRUE(LBBB && LBBB->isCheckable());
    auto Value = [&](int AIdx) {
        bool V = false;
        Manager->GetCommandByIdx(AIdx, ckNormal)->GetValue(V);
        return V;
    };
    LBBB->trigger();
    EXPECT_TRUE(Value(420));
    LBBB->trigger();
    EXPECT_FALSE(Value(420));
    // Changed elsewhere (a macro, the classroom): the menu shows it when opened.
    Manager->GetCommandByIdx(420, ckNormal)->SetValue(true, false);
    Manager->ExecuteCommand(406, ckNormal);
    emit Form.BlocksMenu()->aboutToShow();
    EXPECT_TRUE(LBBB->isChecked());
    EXPECT_TRUE(Form.CommandAction(406)->isChecked());
    EXPECT_FALSE(Form.CommandAction(401)->isChecked());
}

TEST_F(MainFormTest, TheChartShowsTheLeadsOfTheDeviceType) {
    {
        TMainForm Form;
        Form.InitializeInterfaceLinks();
        EXPECT_EQ(Form.ECGChart().Chart().GetLeadString(), "I, II, III, A, RV") << "no device type: standard";
    }
    TKordavexFactory::Finalize();
    TKordavexFactory::FreeInterfaces();
    TKordavexFactory::AddInterface<TTestDeviceType, IDeviceType>();
    TKordavexFactory::CreateInterfaces();
    TKordavexFactory::InitializeInterfaceLinks();
    TKordavexFactory::Initialize();
    Manager = std::dynamic_pointer_cast<TCommandManager>(TKordavexFactory::GetInterface<ICommandManager>());
    TMainForm Form;
    Form.InitializeInterfaceLinks();
    EXPECT_EQ(Form.ECGChart().Chart().GetLeadString(), "I, II, III, Pri, Sec");
    EXPECT_EQ(Form.ECGChart().Chart().GetDeviceType(), dtSICD);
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
