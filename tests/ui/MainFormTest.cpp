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
#include "interfaces/DeviceMessages.h"
#include "interfaces/DeviceType.h"
#include "interfaces/Messages.h"
#include "ui/main/SettingsColors.h"
#include "ui/main/StateDisplay.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <unistd.h>

namespace {

// The implant type as the model will offer it; its component does not exist yet.
class TTestDeviceType final : public TKordavexObject, public IDeviceType {
public:
    // Value is static inline so it can be set before the factory creates the instance. GetValue
    // always reports it. With the default dtSICD, the chart test below expects the SICD lead set.
    static inline TDeviceTypeEnum Value = dtSICD;
    TDeviceTypeEnum GetValue() const override { return Value; }
};

// SetUp starts the engine in a fresh data root and attaches Observer to the command manager's
// OnCommand event. TearDown detaches it before releasing the manager and stopping the engine.
class MainFormTest : public ::testing::Test {
protected:
    std::filesystem::path DataRoot;
    std::shared_ptr<TCommandManager> Manager;
    // Each command message seen, as (command index, kind), in arrival order. Tests either compare
    // Published.back() or clear the list before an action and then check every entry.
    std::vector<std::pair<int, TCommandKind>> Published;
    // Guards Published between the observer callback and the test body. Every read or clear in the
    // tests takes the same lock.
    std::mutex PublishedLock;
    // Only messages that cast to IBaseCommandMessage are recorded; any other message on the event
    // is ignored, and the GUID argument is unused.
    TObserverPtr Observer = MakeObserver([this](const TGUID&, const TMessagePtr& M) {
        if (auto C = std::dynamic_pointer_cast<const IBaseCommandMessage>(M)) {
            std::lock_guard G(PublishedLock);
            Published.emplace_back(C->CommandIdx(), C->CommandKind());
        }
    });

    void SetUp() override {
        TestApp();
        // The returned path is kept for StopEngine in TearDown and as the base of the help test's
        // share folder.
        DataRoot = StartEngine("kx-ui-");
        // The fixture needs the concrete TCommandManager. The cast yields null if ICommandManager
        // is implemented by another class, and the ASSERT then stops before Attach.
        Manager =
            std::dynamic_pointer_cast<TCommandManager>(TKordavexFactory::GetInterface<ICommandManager>());
        ASSERT_TRUE(Manager);
        Manager->GetOnCommand()->Attach(Observer);
    }

    void TearDown() override {
        // Manager is null when SetUp's assert failed, so Detach is guarded. It runs before
        // StopEngine tears the engine down.
        if (Manager) Manager->GetOnCommand()->Detach(Observer);
        Manager.reset();
        StopEngine(DataRoot);
    }

    // Turns a menu into a comparable list: each separator becomes "-" and every other action its
    // text. For example, action, separator, action gives {text, "-", text}.
    static QStringList Captions(QMenu* AMenu) {
        QStringList R;
        for (QAction* A : AMenu->actions())
            R << (A->isSeparator() ? QStringLiteral("-") : A->text());
        return R;
    }
};

} // namespace

TEST_F(MainFormTest, TitleAndMenusOfTheCommandsTheManagerKnows) {
    TMainForm Form;
    EXPECT_EQ(Form.windowTitle(), QStringLiteral("Kordavex III - Version 3.0.0"));
    Form.InitializeInterfaceLinks();
    // Reset, then the parameter dialogs (disabled until their dialogs are registered).
    const QStringList Params = Captions(Form.ParametersMenu());
    ASSERT_GE(Params.size(), 2);
    EXPECT_EQ(Params[0], "Reset");
    // The 2 covers Reset and one further entry. For example, with three dialog rows the menu must
    // hold five captions.
    EXPECT_EQ(Params.size(), 2 + int(ParametersMenuDialogs().size()));
    // Entries ending in "..." are taken as the dialog items, and each of them must be disabled.
    for (QAction* A : Form.ParametersMenu()->actions())
        if (A->text().endsWith(QStringLiteral("..."))) {
            EXPECT_FALSE(A->isEnabled()) << A->text().toStdString();
        }
    // The Macro menu is there, disabled until its window exists; the Classroom menu holds its
    // items, disabled while no classroom module is registered.
    EXPECT_FALSE(Form.MacroMenu()->isEnabled());
    EXPECT_FALSE(Form.ClassroomMenu()->isEnabled());
    // Only the counts are compared for these two menus, not their captions or order.
    EXPECT_EQ(Form.MacroMenu()->actions().size(), int(MacroMenuCaptions().size()));
    EXPECT_EQ(Form.ClassroomMenu()->actions().size(), int(ClassroomMenuEntries().size()));
    // The demo commands, a separator and the demo devices' parameter dialogs.
    EXPECT_EQ(Captions(Form.DemosMenu()).size(),
              int(DemosMenuCommands().size() + 1 + DemosMenuDialogs().size()));
    // Each menu holds exactly the table rows whose command the manager knows, in table order,
    // with separators only between shown groups.
    for (auto [Menu, Table] : {std::pair{Form.RhythmsMenu(), RhythmsMenuCommands()},
                               std::pair{Form.BlocksMenu(), BlocksMenuCommands()}}) {
        QStringList Expected;
        bool Separator = false;
        for (const TMenuCommand& Row : Table) {
            if (Row.CmdIdx == 0) {
                // A break before any shown row leaves Separator false, so the list never starts
                // with "-". Consecutive breaks collapse into one.
                Separator = !Expected.isEmpty();
                continue;
            }
            auto Cmd = Manager->GetCommandByDescription(Row.Name, ckNormal);
            // Skipping an unknown row keeps a pending separator pending. So a group whose commands
            // are all unknown leaves no empty group between two separators.
            if (!Cmd) continue;
            // The table's index must match the manager's index for that name; otherwise
            // CommandAction below would look up a different action.
            EXPECT_EQ(Cmd->GetCmdIdx(), Row.CmdIdx) << Row.Name;
            if (Separator) Expected << "-";
            Separator = false;
            Expected << Row.Caption;
            QAction* A = Form.CommandAction(Row.CmdIdx);
            ASSERT_TRUE(A) << Row.Name;
            // Row.Shortcut is a UTF-8 C string. An empty one gives an empty QKeySequence, so rows
            // without a shortcut must produce actions without one.
            EXPECT_EQ(A->shortcut(), QKeySequence(QString::fromUtf8(Row.Shortcut))) << Row.Name;
        }
        EXPECT_EQ(Captions(Menu), Expected);
        // Fails when the manager knows none of the table's commands, where the comparison above
        // would pass on two empty lists.
        EXPECT_FALSE(Expected.isEmpty());
    }
    // 406 is checked by hand: its caption and its Ctrl+Shift+V shortcut. 999 has no action and
    // must give null.
    ASSERT_TRUE(Form.CommandAction(406));
    EXPECT_EQ(Form.CommandAction(406)->text(), "AV Block III");
    EXPECT_EQ(Form.CommandAction(406)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+V")));
    EXPECT_EQ(Form.CommandAction(999), nullptr);
    // Every row of every table names its own command and its own shortcut.
    std::set<int> Indices;
    std::set<std::string> Names, Keys;
    // Duplicates are checked across all three tables together, so an index, name or key reused in
    // two different menus fails as well.
    for (auto Table : {ParametersMenuCommands(), RhythmsMenuCommands(), BlocksMenuCommands()})
        for (const TMenuCommand& Row : Table) {
            if (Row.CmdIdx == 0) continue;
            EXPECT_TRUE(Indices.insert(Row.CmdIdx).second) << Row.CmdIdx;
            EXPECT_TRUE(Names.insert(Row.Name).second) << Row.Name;
            // Rows with an empty shortcut string may be any number. Only non-empty keys must be
            // unique.
            if (*Row.Shortcut) {
                EXPECT_TRUE(Keys.insert(Row.Shortcut).second) << Row.Shortcut;
            }
        }
    // The tables together must hold exactly fourteen distinct non-empty shortcuts, the same
    // fourteen listed in TheFourteenShortcutsReachTheirCommands.
    EXPECT_EQ(Keys.size(), 14u) << "the fourteen Ctrl+Shift shortcuts";
}

TEST_F(MainFormTest, MenuActionsExecuteTheirCommandsJournalledAsCMD) {
    TMainForm Form;
    Form.InitializeInterfaceLinks();
    // 302 is the row bound to Ctrl+Shift+R in the shortcut list below; the messages name it sinus
    // bradycardia.
    QAction* Reset = Form.CommandAction(KResetCmdIdx);
    QAction* Brady = Form.CommandAction(302);
    ASSERT_TRUE(Reset && Brady);
    // The checks right after trigger() rely on the action executing its command and publishing
    // before trigger() returns; no events are pumped.
    Brady->trigger();
    bool Active = false;
    Manager->GetCommandByIdx(302, ckNormal)->GetValue(Active);
    EXPECT_TRUE(Active) << "the model runs sinus bradycardia";
    {
        std::lock_guard G(PublishedLock);
        ASSERT_FALSE(Published.empty());
        // Only the last published message must be command 302 with kind ckNormal.
        EXPECT_EQ(Published.back(), std::make_pair(302, ckNormal));
    }
    Reset->trigger();
    Manager->GetCommandByIdx(302, ckNormal)->GetValue(Active);
    EXPECT_FALSE(Active) << "reset returns to the start rhythm";
    // The journal text must contain a "CMD:" entry and the command's name. Both are searched
    // anywhere in the text, not tied to the same line.
    const std::string J = JournalText();
    EXPECT_NE(J.find("CMD:"), std::string::npos) << J;
    EXPECT_NE(J.find("SinusBrady"), std::string::npos) << J;
}

TEST_F(MainFormTest, CheckItemsSetTheirCommandAndShowTheModelsState) {
    TMainForm Form;
    Form.InitializeInterfaceLinks();
    QAction* LBBB = Form.CommandAction(420);
    // A check item must be checkable, and each trigger toggles the command's boolean: on, then off
    // again.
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
    // The menu is never opened; emitting aboutToShow is enough to run the refresh that reads each
    // command's current value.
    emit Form.BlocksMenu()->aboutToShow();
    EXPECT_TRUE(LBBB->isChecked());
    EXPECT_TRUE(Form.CommandAction(406)->isChecked());
    // After 406 has run, 401 must read unchecked while 406 reads checked.
    EXPECT_FALSE(Form.CommandAction(401)->isChecked());
}

TEST_F(MainFormTest, TheChartShowsTheLeadsOfTheDeviceType) {
    {
        TMainForm Form;
        Form.InitializeInterfaceLinks();
        // With no device type interface, the chart shows the standard lead set.
        EXPECT_EQ(Form.ECGChart().Chart().GetLeadString(), "I, II, III, A, RV") << "no device type: standard";
    }
    // The first form is gone with its scope. The factory is then taken down and rebuilt with
    // TTestDeviceType added, in the order free, add, create, link, initialize.
    TKordavexFactory::Finalize();
    TKordavexFactory::FreeInterfaces();
    TKordavexFactory::AddInterface<TTestDeviceType, IDeviceType>();
    TKordavexFactory::CreateInterfaces();
    TKordavexFactory::InitializeInterfaceLinks();
    TKordavexFactory::Initialize();
    // The old interfaces were freed, so the fixture's Manager is replaced with the new instance.
    Manager = std::dynamic_pointer_cast<TCommandManager>(TKordavexFactory::GetInterface<ICommandManager>());
    TMainForm Form;
    Form.InitializeInterfaceLinks();
    // With dtSICD the last two leads are Pri and Sec instead of A and RV, and the chart reports
    // the type it was given.
    EXPECT_EQ(Form.ECGChart().Chart().GetLeadString(), "I, II, III, Pri, Sec");
    EXPECT_EQ(Form.ECGChart().Chart().GetDeviceType(), dtSICD);
}

TEST_F(MainFormTest, TheChartFillsTheWindowAndTheSimulationStartsAfterTheFirstShow) {
    // Sim is fetched before the form and outlives it, so simulation time can be polled while the
    // form's events are pumped.
    auto Sim = TKordavexFactory::GetInterface<ISimState>();
    {
        TMainForm Form;
        Form.InitializeInterfaceLinks();
        Form.Initialize();
        // Set before show(), because the first show is what starts the simulation; until then
        // SimulationStarted is false.
        Form.SetStartSimulationOnShow(true);
        Form.resize(1000, 700);
        EXPECT_FALSE(Form.SimulationStarted());
        Form.show();
        // PumpUntil runs the event loop until its condition holds, returning false if it never
        // does. Simulation time above 100 shows the model is actually advancing, not only flagged
        // as started.
        ASSERT_TRUE(PumpUntil([&] { return Form.SimulationStarted(); }));
        ASSERT_TRUE(PumpUntil([&] { return Sim->GetSimulationTime() > 100; }));
        // The chart is laid out over its widget's width (right of the control column) once the
        // resize settled.
        ASSERT_TRUE(PumpUntil([&] { return !Form.ECGChart().Chart().GetScreenImage().isNull(); }));
        const int W = Form.ECGChart().width();
        // More than a third of the form's width; at the 1000-pixel width set above, that means
        // over 333 pixels.
        EXPECT_GT(W, Form.width() / 3);
        // The chart follows its widget's last resize on the drawing thread: wait for it.
        EXPECT_TRUE(PumpUntil([&] {
            // The chart's client width may fall short of the widget width by less than one unit.
            // For example, with W 700 and unit size 25, any client width above 675 passes.
            return Form.ECGChart().Chart().GetClientWidth() > W - Form.ECGChart().Chart().GetUnitSize();
        })) << Form.ECGChart().Chart().GetClientWidth() << " of " << W;
        EXPECT_EQ(Form.ECGChart().Chart().GetLeadString(), "I, II, III, A, RV");
        // The drawing thread hands finished pictures to the window thread.
        ASSERT_TRUE(PumpUntil([&] { return Form.ECGChart().UpdateCount() >= 3; }));
        const QImage Shown = Form.ECGChart().grab().toImage();
        // The grab reads the widget's own pixels. Its top-left pixel must have the unit line's
        // colour, RGB 224, 224, 0.
        EXPECT_TRUE(PixelIs(Shown, 0, 0, FColorRGB(224, 224, 0))) << "the paper's unit line";
        Form.Finalize();
    }
}

namespace {

// A pace pulse as the adapter box reports it.
class TTestPace final : public IPacePulseMessage {
public:
    // Electrode numbers of the pulse: the first cathode, a second cathode (-1 when absent, as used
    // below) and the anode. PaceVectorText and PaceChamber turn such numbers into a vector name
    // and a chamber.
    int Cathode, Cathode2, Anode;
    TKordavexTime Time;
    TTestPace(int C, int C2, int A, TKordavexTime T) : Cathode(C), Cathode2(C2), Anode(A), Time(T) {}
    uint32_t PackageNo() const override { return 0; }
    int64_t CreationTime() const override { return 0; }
    // Only the simulated creation time comes from the test; package number and wall-clock creation
    // time are 0. Voltage 2.5 and width 0.4 produce the "2.5 V 0.40 ms" label text.
    TKordavexTime KordavexCreationTime() const override { return Time; }
    int NegativeOrigin1() const override { return Cathode; }
    int NegativeOrigin2() const override { return Cathode2; }
    int PositiveDestination() const override { return Anode; }
    double PulseWidth() const override { return 0.4; }
    TVectorBitField Vector() const override { return 0; }
    double Voltage() const override { return 2.5; }
    // The setter ignores its argument, so PulseWidth stays 0.4.
    void SetPulseWidth(double) const override {}
    double Current() const override { return 5; }
    bool CurrentAvailable() const override { return true; }
    double VoltageAVG() const override { return 2.5; }
};

// Sends one left-button press at (2,2) straight to the widget, bypassing the event queue, so its
// handlers have run when sendEvent returns.
void Press(QWidget* W) {
    QMouseEvent E(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(W, &E);
}
// The release reports no buttons still held, matching the state after a real left-button release.
void Release(QWidget* W) {
    QMouseEvent E(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(W, &E);
}

} // namespace

// RateText takes a beat interval in ms: 60000/800 = 75, and 60000/333 = 180.18, shown as 180. Zero
// and negative intervals give "". In PaceText the fourth argument wraps the vector in parentheses
// and the fifth switches volts to mA. Shocks show two decimals, temperature six.
TEST(StateDisplayTest, FormatsOfTheCurrentState) {
    const struct {
        std::string Got, Expected;
    } Cases[] = {
        {RateText(800), "75 bpm"},
        {RateText(0), ""},
        {RateText(-40), ""},
        {RateText(333), "180 bpm"},
        {PaceText(2.5, 0.4, "RVtip-RVring", false, false), "2.5 V 0.40 ms RVtip-RVring"},
        {PaceText(3.25, 1.5, "LVtip+LVr2-Can", true, false), "3.2 V 1.50 ms (LVtip+LVr2-Can)"},
        {PaceText(5, 0.4, "Atip-Aring", false, true), "5.0 mA 0.40 ms Atip-Aring"},
        {ShockText(30, "RV>SVC"), "30.00 J (RV>SVC)"},
        {TemperatureText(36.6), "Temperature 36.600000 \u00B0C"},
        {PaceVectorText(4, -1, 5), "RVtip-RVring"},
        {PaceVectorText(6, 7, 10), "LVtip+LVr2-Can"},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(C.Got, C.Expected);
    // Electrode to chamber: 2 is the atrium, 5 the right ventricle, 9 the left ventricle, and 0 is
    // none.
    EXPECT_EQ(PaceChamber(2), pcA);
    EXPECT_EQ(PaceChamber(5), pcRV);
    EXPECT_EQ(PaceChamber(9), pcLV);
    EXPECT_EQ(PaceChamber(0), pcNone);
}

TEST(SettingsColorsTest, BGRAndQColorRoundTrip) {
    // TBGRColor keeps red in the low byte and blue in the high byte. So 0xA0FFFF has blue 0xA0 =
    // 160 with green and red 0xFF, giving QColor(255, 255, 160).
    EXPECT_EQ(ColorFromBGR(0x0000FF), QColor(255, 0, 0)) << "red in the low byte";
    EXPECT_EQ(ColorFromBGR(0xFF0000), QColor(0, 0, 255));
    EXPECT_EQ(ColorFromBGR(0xA0FFFF), QColor(255, 255, 160));
    // The conversion must round-trip exactly for black, white and mixed values.
    for (TBGRColor C : {0u, 0xFFFFFFu, 0x00F0F0u, 0x123456u})
        EXPECT_EQ(ColorToBGR(ColorFromBGR(C)), C);
}

// A pace label is black for 300 ms of simulated time, then grey.
TEST_F(MainFormTest, APaceLabelGreysThreeHundredSimulatedMillisecondsAfterThePace) {
    TMainForm Form;
    // Now is captured by reference, so assigning it later moves the form's clock without any
    // waiting.
    TKordavexTime Now = 1000;
    Form.SetClock([&] { return Now; });
    Form.InitializeInterfaceLinks();
    // Update is called directly with a pulse on electrodes 4 and 5 at time Now. The RV label takes
    // the pace text and its "highlighted" property turns true.
    Form.Update(nkPacePulseMessage, std::make_shared<TTestPace>(4, -1, 5, Now));
    QLabel* RV = Form.findChild<QLabel*>("lblRVPace");
    ASSERT_TRUE(RV);
    EXPECT_EQ(RV->text(), "2.5 V 0.40 ms RVtip-RVring");
    EXPECT_TRUE(RV->property("highlighted").toBool());
    Now = 1299;
    // RefreshHighlights compares the clock with the pulse time. 1299 is 299 ms after 1000, still
    // inside 300 ms; 1301 is past it. Exactly 1300 is not checked.
    Form.RefreshHighlights();
    EXPECT_TRUE(RV->property("highlighted").toBool()) << "+299 ms";
    Now = 1301;
    Form.RefreshHighlights();
    EXPECT_FALSE(RV->property("highlighted").toBool()) << "+301 ms";
    // Other chambers go to their own labels.
    Form.Update(nkPacePulseMessage, std::make_shared<TTestPace>(2, -1, 3, Now));
    EXPECT_EQ(Form.findChild<QLabel*>("lblAPace")->text(), "2.5 V 0.40 ms Atip-Aring");
    Form.Finalize();
}

// Every control of the column: clicking it (or holding it) runs its command.
TEST_F(MainFormTest, EveryBoundControlRunsItsCommand) {
    TMainForm Form;
    Form.InitializeInterfaceLinks();
    Form.show();
    // Each binding names a widget, its command index and description, and a kind that selects how
    // the widget is driven below.
    for (const TControlBinding& B : MainControlBindings()) {
        SCOPED_TRACE(B.ObjectName);
        auto Cmd = Manager->GetCommandByIdx(B.CmdIdx, ckNormal);
        ASSERT_TRUE(Cmd);
        // The manager's description for the bound index must equal the binding's name, so index
        // and name cannot drift apart.
        EXPECT_EQ(Cmd->GetCmdDecription(), B.CmdName);
        QWidget* W = Form.findChild<QWidget*>(B.ObjectName);
        ASSERT_TRUE(W);
        // The widget's "tag" property must carry its command index.
        EXPECT_EQ(W->property("tag").toInt(), B.CmdIdx);
        EXPECT_FALSE(W->accessibleName().isEmpty());
        EXPECT_FALSE(W->toolTip().isEmpty());
        {
            std::lock_guard G(PublishedLock);
            // Cleared for each binding, so the checks after the action see only what that one
            // control published.
            Published.clear();
        }
        if (B.Kind == bkExecute) {
            auto* Btn = qobject_cast<QPushButton*>(W);
            ASSERT_TRUE(Btn);
            Btn->click();
        } else if (B.Kind == bkCheck) {
            // A check box is clicked twice, with the value read in between, so the command is off
            // again for the next binding.
            qobject_cast<QCheckBox*>(W)->click();
            bool V = false;
            Cmd->GetValue(V);
            EXPECT_TRUE(V);
            qobject_cast<QCheckBox*>(W)->click();
        } else {
            // Any kind other than execute or check is driven as a hold: the command must be on
            // while the mouse is down and off after release.
            Press(W);
            bool V = false;
            Cmd->GetValue(V);
            EXPECT_TRUE(V) << "on while held";
            Release(W);
            Cmd->GetValue(V);
            EXPECT_FALSE(V) << "off when released";
        }
        // What the command publishes: the step buttons the value they change (sinus rate 200,
        // PR interval 210, ventricular rate 204), the premature holds their beat's action.
        const int Step = B.CmdIdx / 10 == 73   ? 200
                         : B.CmdIdx / 10 == 74 ? 210
                         : B.CmdIdx / 10 == 77 ? 204
                                               : 0;
        // Otherwise a hold publishes the index just below its own (a hold bound to 711 would
        // publish 710). Execute buttons and check boxes publish their own index.
        const int Expected = Step ? Step : B.Kind == bkHold ? B.CmdIdx - 1 : B.CmdIdx;
        std::lock_guard G(PublishedLock);
        ASSERT_FALSE(Published.empty());
        // Every message published, not only the last, must carry the expected index and kind
        // ckNormal.
        for (auto [Idx, Kind] : Published) {
            EXPECT_EQ(Idx, Expected);
            EXPECT_EQ(Kind, ckNormal);
        }
    }
    Form.Finalize();
}

TEST_F(MainFormTest, HoldButtonsRestoreWhatTheyChangedAndEndWhenTheUserIsGone) {
    TMainForm Form;
    Form.InitializeInterfaceLinks();
    Form.show();
    // 408 holds the AV block level as an int32. 402, 406 and 401 each set a level, which is read
    // back through Value.
    auto AVBlock = Manager->GetCommandByIdx(408, ckNormal);
    auto Value = [&] {
        int32_t V = -1;
        AVBlock->GetValue(V);
        return V;
    };
    Manager->ExecuteCommand(402, ckNormal);
    const int32_t TwoToOne = Value();
    Manager->ExecuteCommand(406, ckNormal);
    const int32_t Third = Value();
    Manager->ExecuteCommand(402, ckNormal);
    // The 2:1 and third-degree levels must differ; otherwise the restore check below would pass
    // without anything being restored.
    ASSERT_NE(TwoToOne, Third);
    QWidget* Temp = Form.findChild<QWidget*>("btnTempAVBlock");
    ASSERT_TRUE(Temp);
    // While held, the temporary AV block button sets the third-degree level. Releasing restores
    // the level from before the press, here 2:1.
    Press(Temp);
    EXPECT_EQ(Value(), Third) << "AV block III while held";
    Release(Temp);
    EXPECT_EQ(Value(), TwoToOne) << "2:1 again";
    // A release without a hold restores nothing.
    Manager->ExecuteCommand(401, ckNormal);
    const int32_t First = Value();
    // A second release with no press before it must leave the level set by 401 untouched.
    Release(Temp);
    EXPECT_EQ(Value(), First);

    // A premature hold ends when the focus moves; auto-repeat of the space key sends nothing.
    QWidget* PAC = Form.findChild<QWidget*>("btnPAC");
    auto PACCmd = Manager->GetCommandByIdx(701, ckNormal);
    bool On = false;
    Press(PAC);
    PACCmd->GetValue(On);
    EXPECT_TRUE(On);
    // Losing focus while held ends the hold, just as a release does.
    QFocusEvent Out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(PAC, &Out);
    PACCmd->GetValue(On);
    EXPECT_FALSE(On) << "focus-out ends the hold";
    {
        std::lock_guard G(PublishedLock);
        Published.clear();
    }
    // The final true marks these key events as auto-repeat; neither the press nor the release may
    // publish anything.
    QKeyEvent Repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QString(" "), true);
    QApplication::sendEvent(PAC, &Repeat);
    QKeyEvent RepeatUp(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QString(" "), true);
    QApplication::sendEvent(PAC, &RepeatUp);
    {
        std::lock_guard G(PublishedLock);
        EXPECT_TRUE(Published.empty()) << "auto-repeat sends nothing";
    }
    // The space key held and released acts like the mouse.
    QKeyEvent Down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QString(" "));
    QApplication::sendEvent(PAC, &Down);
    PACCmd->GetValue(On);
    EXPECT_TRUE(On);
    QKeyEvent Up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QString(" "));
    QApplication::sendEvent(PAC, &Up);
    PACCmd->GetValue(On);
    EXPECT_FALSE(On);
    Form.Finalize();
}

TEST_F(MainFormTest, TheFourteenShortcutsReachTheirCommands) {
    TMainForm Form;
    Form.InitializeInterfaceLinks();
    // The fourteen expected Ctrl+Shift keys and the command index each must reach.
    const std::pair<const char*, int> Shortcuts[] = {
        {"Ctrl+Shift+A", 319}, {"Ctrl+Shift+C", 400}, {"Ctrl+Shift+D", 401}, {"Ctrl+Shift+F", 313},
        {"Ctrl+Shift+G", 317}, {"Ctrl+Shift+N", 310}, {"Ctrl+Shift+O", 410}, {"Ctrl+Shift+P", 413},
        {"Ctrl+Shift+R", 302}, {"Ctrl+Shift+S", 301}, {"Ctrl+Shift+T", 344}, {"Ctrl+Shift+U", 343},
        {"Ctrl+Shift+V", 406}, {"Ctrl+Shift+Y", 322},
    };
    int Count = 0;
    // Counts actions anywhere in the form, so a Ctrl+Shift shortcut on any other action would push
    // the count past 14.
    for (QAction* A : Form.findChildren<QAction*>())
        if (!A->shortcut().isEmpty() && A->shortcut().toString().startsWith("Ctrl+Shift+")) ++Count;
    EXPECT_EQ(Count, 14);
    for (auto [Keys, Idx] : Shortcuts) {
        QAction* A = Form.CommandAction(Idx);
        ASSERT_TRUE(A) << Keys;
        EXPECT_EQ(A->shortcut(), QKeySequence(QString::fromLatin1(Keys))) << Keys;
        // ApplicationShortcut keeps each key working while any window of the application has
        // focus.
        EXPECT_EQ(A->shortcutContext(), Qt::ApplicationShortcut);
    }
    Form.Finalize();
}

namespace {

// Whether Tab can land on AWidget now.
bool TabStop(QWidget* AWidget, QWidget* AWindow) {
    // Needs visibility relative to the window, the enabled state and a focus policy that includes
    // TabFocus; Qt::ClickFocus alone does not count.
    return AWidget->isVisibleTo(AWindow) && AWidget->isEnabled() && (AWidget->focusPolicy() & Qt::TabFocus);
}

// The mnemonic letter of a caption ("P&arameters" -> 'A'), 0 when it has none ("&&" is a plain &).
QChar Mnemonic(const QString& AText) {
    // "&&" is skipped as a literal ampersand, and the first other "&x" yields x upper-cased.
    // "A&&B" gives none; "P&&&Q" gives 'Q'. A trailing '&' has no next character and gives
    // QChar().
    for (int I = 0; I + 1 < AText.size(); ++I)
        if (AText[I] == QLatin1Char('&')) {
            if (AText[I + 1] != QLatin1Char('&')) return AText[I + 1].toUpper();
            ++I;
        }
    return QChar();
}

} // namespace

TEST_F(MainFormTest, TabWalksDownTheControlColumn) {
    TMainForm Form;
    Form.InitializeInterfaceLinks();
    Form.show();
    Form.activateWindow();
    // Keyboard focus checks need this window to be the active one; the test stops if it never
    // becomes active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
    // The Tab order from top to bottom of the column. Both the large and the small user buttons
    // are listed, and TabStop keeps only the group that is shown.
    const char* Column[] = {
        "cbxDeviceType",
        "btnDecreaseSinusRateFast",
        "btnDecreaseSinusRate",
        "btnIncreaseSinusRate",
        "btnIncreaseSinusRateFast",
        "btnDecreasePRIntervalFast",
        "btnDecreasePRInterval",
        "btnIncreasePRInterval",
        "btnIncreasePRIntervalFast",
        "btnDecreaseVentricleRateFast",
        "btnDecreaseVentricleRate",
        "btnIncreaseVentricleRate",
        "btnIncreaseVentricleRateFast",
        "btnTempAVBlock",
        "btnTempAsystole",
        "btnPAC",
        "btnPJC",
        "btnLPVC",
        "btnRPVC",
        "btnPACNow",
        "btnPJCNow",
        "btnLPVCNow",
        "btnRPVCNow",
        "btnUser1",
        "btnUser2",
        "btnUser3",
        "btnUser4",
        "btnReset",
        "btnUserSmall1",
        "btnUserSmall2",
        "btnUserSmall3",
        "btnUserSmall4",
        "btnResetSmall",
        "tbWorkLoad",
        "chkExercise",
    };
    // The controls Tab can reach now (one of the two user groups is shown).
    std::vector<QWidget*> Expected;
    for (const char* Name : Column) {
        auto* W = Form.findChild<QWidget*>(QString::fromLatin1(Name));
        ASSERT_TRUE(W) << Name;
        if (TabStop(W, &Form)) Expected.push_back(W);
    }
    // More than 25 stops must remain after filtering, so most of the column has to be reachable.
    ASSERT_GT(Expected.size(), 25u);
    Expected.front()->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), Expected.front());
    for (size_t I = 1; I < Expected.size(); ++I) {
        // Each Tab goes to the widget that holds focus. A failure names the previous control and
        // whatever took focus instead.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), Expected[I])
            << "after " << Expected[I - 1]->objectName().toStdString() << " came "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                            : "nothing");
    }
    // The idle focus is for the program, never a tab stop.
    EXPECT_FALSE(TabStop(Form.findChild<QWidget*>(QStringLiteral("btnFocusSink")), &Form));
    Form.Finalize();
}

TEST_F(MainFormTest, MnemonicsAreUniqueAndReachTheirGroup) {
    TMainForm Form;
    Form.InitializeInterfaceLinks();
    Form.show();
    Form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
    // Alt+letter of the menu bar and of every visible caption of the column: each letter once.
    std::map<QChar, QString> Seen;
    // Keeps the first caption seen for each letter. A second caption with the same letter fails,
    // and the message names both.
    auto Add = [&](const QString& AText) {
        const QChar M = Mnemonic(AText);
        if (M.isNull()) return;
        EXPECT_FALSE(Seen.count(M)) << "Alt+" << QString(M).toStdString() << ": " << AText.toStdString()
                                    << " and " << Seen[M].toStdString();
        Seen[M] = AText;
    };
    for (QAction* A : Form.menuBar()->actions())
        Add(A->text());
    for (QGroupBox* G : Form.findChildren<QGroupBox*>())
        if (G->isVisibleTo(&Form)) Add(G->title());
    for (QAbstractButton* B : Form.findChildren<QAbstractButton*>())
        if (B->isVisibleTo(&Form)) Add(B->text());
    // At least 16 distinct letters must come from the menu bar, the visible group titles and the
    // visible button texts.
    EXPECT_GE(Seen.size(), 16u);
    // A group's mnemonic puts the focus on its first control.
    const std::pair<Qt::Key, const char*> Groups[] = {
        {Qt::Key_T, "cbxDeviceType"}, {Qt::Key_A, "btnDecreaseSinusRateFast"},
        {Qt::Key_O, "btnPAC"},        {Qt::Key_U, "btnUserSmall1"},
        {Qt::Key_X, "tbWorkLoad"},
    };
    for (auto [Key, Name] : Groups) {
        auto* Target = Form.findChild<QWidget*>(QString::fromLatin1(Name));
        ASSERT_TRUE(Target) << Name;
        // A target that is not a tab stop now, such as a control of the hidden user group, is
        // skipped rather than failed.
        if (!TabStop(Target, &Form)) continue;
        // Focus starts on the sink, so a focus change proves that Alt plus the letter moved it.
        Form.findChild<QWidget*>(QStringLiteral("btnFocusSink"))->setFocus();
        // The key goes to the window, not to the target, as when the user presses it anywhere in
        // the form.
        QTest::keyClick(&Form, Key, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), Target) << Name;
    }
    Form.Finalize();
}

// What a screen reader or a UI automation tool finds: every control of the window, and every
// menu item, has a name.
TEST_F(MainFormTest, EveryWidgetOfTheWindowHasAnAccessibleName) {
    TMainForm Form;
    Form.InitializeInterfaceLinks();
    Form.Initialize();
    Form.show();
    // Pure containers and the scroll machinery carry no name of their own.
    const std::set<QAccessible::Role> Containers{
        QAccessible::Client,   QAccessible::Pane,      QAccessible::ScrollBar, QAccessible::Grip,
        QAccessible::Splitter, QAccessible::Separator, QAccessible::Window,    QAccessible::NoRole};
    int Checked = 0;
    for (QWidget* W : Form.findChildren<QWidget*>()) {
        if (!W->isVisibleTo(&Form)) continue;
        QAccessibleInterface* I = QAccessible::queryAccessibleInterface(W);
        if (!I || Containers.count(I->role())) continue;
        ++Checked;
        EXPECT_FALSE(I->text(QAccessible::Name).trimmed().isEmpty())
            << W->metaObject()->className() << " " << W->objectName().toStdString() << " role "
            << int(I->role());
    }
    // More than 50 widgets must have been checked, so the loop cannot pass by skipping everything.
    EXPECT_GT(Checked, 50);
    for (QAction* M : Form.menuBar()->actions()) {
        ASSERT_TRUE(M->menu());
        for (QAction* A : M->menu()->actions()) {
            if (A->isSeparator()) continue;
            // Every menu bar entry must own a menu. Each non-separator item's caption must be
            // non-empty once ampersands are removed and spaces trimmed.
            EXPECT_FALSE(A->text().remove(QLatin1Char('&')).trimmed().isEmpty())
                << M->text().toStdString() << " " << A->objectName().toStdString();
        }
    }
    Form.Finalize();
}

// The Help menu opens the trainer's guide: each entry is enabled exactly when its page exists in
// the help folder, and the temporary-pacemaker entry opens its section of the troubleshooting page.
// Then the build tree's own rendered guide (target kx_guide) enables the four HTML entries.
TEST_F(MainFormTest, HelpEntriesOpenTheGuidesPagesWhenTheyExist) {
    // Collects the help-related actions by object name, each with its enabled state and the URL
    // held in its data.
    auto Entries = [](TMainForm& AForm) {
        std::map<std::string, std::pair<bool, QUrl>> R;
        for (QAction* A : AForm.findChildren<QAction*>())
            if (A->objectName().startsWith(QStringLiteral("mnuHelp")) ||
                A->objectName() == QStringLiteral("mnuMacroHelp") ||
                A->objectName() == QStringLiteral("mnuMacroHelpPdf") ||
                A->objectName() == QStringLiteral("mnuTempPMTroubleshooting") ||
                A->objectName() == QStringLiteral("mnuReleaseInfo"))
                R[A->objectName().toStdString()] = {A->isEnabled(), A->data().toUrl()};
        return R;
    };
    const std::filesystem::path Share = DataRoot / "share";
    // Only index.html and troubleshooting.html are created, so only the entries pointing at those
    // pages may be enabled.
    std::filesystem::create_directories(Share / "help");
    for (const char* Page : {"index.html", "troubleshooting.html"})
        std::ofstream(Share / "help" / Page) << "<html></html>";
    // Each form below is built after this variable is set or cleared, and its help entries are
    // checked straight after construction, without InitializeInterfaceLinks.
    setenv(TFolders::SharedDataEnvironment, Share.c_str(), 1);
    {
        TMainForm Form;
        auto E = Entries(Form);
        ASSERT_EQ(E.size(), 6u);
        EXPECT_TRUE(E["mnuHelpFile"].first);
        EXPECT_EQ(E["mnuHelpFile"].second, QUrl::fromLocalFile(QString::fromStdString((Share / "help/index.html").string())));
        EXPECT_TRUE(E["mnuTempPMTroubleshooting"].first);
        // The troubleshooting entry's URL must carry the fragment "temporary-pacemaker" and point
        // at troubleshooting.html.
        EXPECT_EQ(E["mnuTempPMTroubleshooting"].second.fragment(), QStringLiteral("temporary-pacemaker"));
        EXPECT_TRUE(E["mnuTempPMTroubleshooting"].second.path().endsWith(QStringLiteral("/troubleshooting.html")));
        for (const char* Missing : {"mnuMacroHelp", "mnuReleaseInfo", "mnuHelpPdf", "mnuMacroHelpPdf"})
            EXPECT_FALSE(E[Missing].first) << Missing;
    }
    // With the variable cleared, help comes from TFolders::HelpDesktop (printed on failure). There
    // the four HTML entries must be enabled and the PDF guide must not.
    unsetenv(TFolders::SharedDataEnvironment);
    {
        TMainForm Form;
        auto E = Entries(Form);
        for (const char* Page : {"mnuHelpFile", "mnuMacroHelp", "mnuTempPMTroubleshooting", "mnuReleaseInfo"})
            EXPECT_TRUE(E[Page].first) << Page << " " << TFolders::HelpDesktop();
        EXPECT_FALSE(E["mnuHelpPdf"].first);
    }
}
