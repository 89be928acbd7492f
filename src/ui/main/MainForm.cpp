/*
 * Builds and runs the simulator's main window: the constructor lays out the menus, a scrolling
 * control column, the heart animation, the ECG chart and the status bar, and starts two refresh
 * timers. InitializeInterfaceLinks must run once the factory offers its interfaces; it fetches the
 * command manager and heart model, fills the command and dialog menus, links the child modules and
 * subscribes to model messages. Initialize refreshes buttons and parameters, the first showEvent
 * defers AfterShown, which resets and starts the simulation, and Finalize runs once to save
 * settings, detach observers and shut the modules down. FBound ties command indices to menu
 * actions, and FDialogActions holds the dialog entries that are enabled by form registration.
 */
#include "MainForm.h"

#include "HoldButton.h"
#include "core/Factory.h"
#include "core/Folders.h"
#include "core/Subject.h"
#include "interfaces/Auto.h"
#include "interfaces/DeviceMessages.h"
#include "interfaces/DeviceType.h"
#include "interfaces/ElementList.h"
#include "interfaces/Exercise.h"
#include "interfaces/KordavexDevice.h"
#include "interfaces/MacroForm.h"
#include "interfaces/Messages.h"
#include "interfaces/NotificationKinds.h"
#include "interfaces/Settings.h"
#include "interfaces/StateFile.h"
#include "ui/DialogIds.h"
#include "ui/FormFactory.h"
#include "ui/WindowPlacement.h"
#include "ui/dialogs/SettingsDialogs.h"
#include "ui/macro/MacroMenu.h"
#include "ui/heart/AnimatedHeart.h"
#include "ui/sound/SoundModule.h"
#include "ui/status/StatusBar.h"
#include "ui/classroom/WebClassroomDialogs.h"
#include "ui/classroom/ClassroomMenu.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <filesystem>

#ifndef KX_VERSION
// Used by Caption when the build defines no KX_VERSION; the macro is pasted into a QStringLiteral,
// so it must expand to a string literal.
#define KX_VERSION "3"
#endif

namespace {
// Command index that the End Trainer State entry sets to false.
constexpr int KTrainerCmdIdx = 105;
// Command index of the interference mains frequency; its integer value 0 selects the 50 Hz entry
// and 1 selects the 60 Hz entry.
constexpr int KEMIFrequencyCmdIdx = 679;

// True under Qt's offscreen platform plugin, where message boxes and questions are skipped and
// ShowError writes to stderr instead.
bool Offscreen() {
    return QGuiApplication::platformName() == QLatin1String("offscreen");
}

constexpr int KNarrowestControls = 320; // logical pixels of the control column at the least

// Writes a line to the factory's journal at level 2 unless told otherwise; user-facing errors and
// the simulation start pass level 0.
void Journal(const std::string& AText, int ALevel = 2) {
    TKordavexFactory::Journal()->Write(AText, ALevel);
}
} // namespace

// Only widgets and timers are made here: the Parameters, Rhythms, Blocks, Interface and Demos
// menus start empty and are filled by InitializeInterfaceLinks.
TMainForm::TMainForm(QWidget* AParent) : QMainWindow(AParent) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(Caption());
    BuildMenus();

    // The control column on the left (scrolls rather than clips on small screens), the heart's
    // place and the ECG chart on the right.
    auto* Splitter = new QSplitter(Qt::Horizontal, this);
    Splitter->setObjectName(QStringLiteral("MainSplitter"));
    auto* Scroll = new QScrollArea(Splitter);
    Scroll->setObjectName(QStringLiteral("ControlScroll"));
    Scroll->setAccessibleName(QStringLiteral("Controls"));
    Scroll->setWidgetResizable(true);
    Scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* Column = new QWidget(Scroll);
    Column->setObjectName(QStringLiteral("ControlColumn"));
    BuildControls(Column);
    Scroll->setWidget(Column);
    // As wide as the column wants where there is room; on a small screen (a large scale factor)
    // it narrows, down to KNarrowestControls and then scrolling sideways, before the chart is
    // pushed out of the window.
    Scroll->setMinimumWidth(std::min(Column->minimumSizeHint().width() + 24, KNarrowestControls));

    auto* Right = new QWidget(Splitter);
    auto* RightLayout = new QVBoxLayout(Right);
    RightLayout->setContentsMargins(0, 0, 0, 0);
    RightLayout->setSpacing(2);
    // The animated heart above the ECG window.
    FHeart = new TAnimatedHeart(Right);
    FHeart->setMinimumHeight(60);
    FHeart->setMaximumHeight(180);
    RightLayout->addWidget(FHeart, 0);
    // The heart is capped at 180 px, so the chart's stretch factor of 1 gives it the rest of the
    // height.
    FECGForm = new TECGForm(Right);
    RightLayout->addWidget(FECGForm, 1);
    Splitter->addWidget(Scroll);
    Splitter->addWidget(Right);
    // Only the right pane grows when the window widens, and neither pane can be dragged down to
    // nothing.
    Splitter->setStretchFactor(0, 0);
    Splitter->setStretchFactor(1, 1);
    Splitter->setChildrenCollapsible(false);
    setCentralWidget(Splitter);
    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    statusBar()->setAccessibleName(QStringLiteral("Status"));
    // The status bar module and the temperature label share the window's status bar; the label is
    // permanent, so it sits at the right and temporary messages do not cover it.
    FStatusBar = new TStatusBarModule(statusBar());
    FSounds = new TSoundModule(this);
    FTemperature = new QLabel(statusBar());
    FTemperature->setObjectName(QStringLiteral("lblTemperature"));
    FTemperature->setAccessibleName(QStringLiteral("Temperature"));
    statusBar()->addPermanentWidget(FTemperature);
    // The first size, never more than the screen's free area (a large scale factor leaves little
    // of it).
    QSize First(1280, 720);
    // boundedTo takes the smaller value of each dimension on its own: on a free area of 1024×800
    // the first size becomes 1024×720.
    if (const QScreen* S = screen()) First = First.boundedTo(S->availableGeometry().size());
    resize(First);

    // The pace-display timer greys the labels whose time has passed.
    auto* PaceTimer = new QTimer(this);
    // Every 50 ms the pace highlights are redrawn and the log-level check runs; that check returns
    // early after its single warning.
    PaceTimer->setInterval(50);
    QObject::connect(PaceTimer, &QTimer::timeout, this, [this]() {
        RefreshHighlights();
        CheckLogLevel();
    });
    PaceTimer->start();
    auto* ParameterTimer = new QTimer(this);
    // Parameters shown on the form are read again every 500 ms, a slower rate than the pace
    // display.
    ParameterTimer->setInterval(500);
    QObject::connect(ParameterTimer, &QTimer::timeout, this, [this]() { RefreshParameters(); });
    ParameterTimer->start();
}

TMainForm::~TMainForm() {
    // Finalize guards itself with FFinalized, so this call does nothing when it has already run.
    Finalize();
}

void TMainForm::SetClassroomSettingsReader(std::function<TClassroomSettings()> AReader) {
    // FClassroom is created in BuildMenus, which the constructor calls, so this can be called any
    // time after construction.
    FClassroom->SetSettingsReader(std::move(AReader));
}

QString TMainForm::Caption() {
    // Used both as the window title and as the text of the fallback About and ready messages.
    return QStringLiteral("Kordavex III - Version ") + QStringLiteral(KX_VERSION);
}

// ------------------------------------------------------------------ menus

void TMainForm::BuildMenus() {
    // Creates a named action in the menu and connects triggered to the handler with the form as
    // context, so the connection ends when the form is destroyed.
    auto Add = [this](QMenu* AMenu, const char* AName, const QString& ACaption, auto AHandler) {
        QAction* A = AMenu->addAction(ACaption);
        A->setObjectName(QString::fromLatin1(AName));
        QObject::connect(A, &QAction::triggered, this, AHandler);
        return A;
    };
    menuBar()->setObjectName(QStringLiteral("MenuBar"));
    menuBar()->setAccessibleName(QStringLiteral("Menu bar"));
    FFileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    Add(FFileMenu, "mnuOpenState", QStringLiteral("&Open State File..."),
        [this]() { OpenStateFileDialog(); });
    // The same dialog serves both saves; true marks the file as a trainer state.
    Add(FFileMenu, "mnuSaveState", QStringLiteral("&Save State File..."), [this]() { SaveStateFile(false); });
    Add(FFileMenu, "mnuSaveMyStart", QStringLiteral("Save as &MyStart"), [this]() { SaveAsMyStart(); });
    Add(FFileMenu, "mnuSaveTrainer", QStringLiteral("Save as &Trainer State..."),
        [this]() { SaveStateFile(true); });
    Add(FFileMenu, "mnuResetMyStart", QStringLiteral("&Reset to MyStart"), [this]() {
        Journal("~ResetToMyStart");
        ResetToMyStart();
    });
    Add(FFileMenu, "mnuEndTrainer", QStringLiteral("&End Trainer State"),
        [this]() { SetCommand(KTrainerCmdIdx, false); });
    FReopenMenu = FFileMenu->addMenu(QStringLiteral("Re&open"));
    FReopenMenu->setObjectName(QStringLiteral("mnuReopen"));
    // Rebuilt each time the submenu opens, so it lists the recent files as the ini holds them at
    // that moment.
    QObject::connect(FReopenMenu, &QMenu::aboutToShow, this, [this]() { RefreshReopenMenu(); });
    FFileMenu->addSeparator();
    // Settings can change sleep prevention and the classroom options, so both are applied again
    // once the dialog returns.
    FDialogActions.push_back(Add(FFileMenu, "mnuSettings", QStringLiteral("Se&ttings..."), [this]() {
        TFormFactory::Execute(this, dlgSettings);
        ApplySleepPrevention();
        FClassroom->ApplySettings();
    }));
    // The GUID string in the action's data is how EnableDialogItems finds out which dialog the
    // entry opens.
    FDialogActions.back()->setData(QString::fromStdString(GUIDToString(dlgSettings)));
    FDialogActions.push_back(Add(FFileMenu, "mnuECGColors", QStringLiteral("ECG &Colors..."),
                                 [this]() { TFormFactory::Execute(this, dlgECGColors); }));
    FDialogActions.back()->setData(QString::fromStdString(GUIDToString(dlgECGColors)));
    FDialogActions.push_back(Add(FFileMenu, "mnuUserButtons", QStringLiteral("&User Buttons..."), [this]() {
        TFormFactory::Execute(this, dlgUserButtons);
        RefreshUserButtons();
    }));
    FDialogActions.back()->setData(QString::fromStdString(GUIDToString(dlgUserButtons)));
    FFileMenu->addSeparator();
    Add(FFileMenu, "mnuClose", QStringLiteral("&Close"), [this]() { close(); });

    FParametersMenu = menuBar()->addMenu(QStringLiteral("&Parameters"));
    FRhythmsMenu = menuBar()->addMenu(QStringLiteral("&Rhythms"));
    FBlocksMenu = menuBar()->addMenu(QStringLiteral("&Blocks"));
    FInterfaceMenu = menuBar()->addMenu(QStringLiteral("&Interface"));
    FMacroMenu = menuBar()->addMenu(QStringLiteral("&Macro"));
    FClassroomMenu = menuBar()->addMenu(QStringLiteral("&Classroom"));
    FDemosMenu = menuBar()->addMenu(QStringLiteral("&Demos"));
    FHelpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    FMacroMenu->setObjectName(QStringLiteral("mnuMacro"));
    FClassroomMenu->setObjectName(QStringLiteral("mnuClassroom"));
    // Its window comes later: shown, disabled.
    for (const char* C : MacroMenuCaptions())
        FMacroMenu->addAction(QString::fromUtf8(C))->setEnabled(false);
    FMacroMenu->setEnabled(false);
    // Enabled by the classroom's settings once the window links its components; the web
    // classroom's two windows open from their entries.
    FClassroom = new TClassroomMenu(FClassroomMenu, this);
    ConnectWebClassroomMenu(*FClassroomMenu, this);

    // Help documents (pages of the trainer's guide in the browser): enabled only when they exist.
    const struct {
        const char* Name;
        const char* Caption;
        std::string (*Path)();
        const char* Section;
    } Help[] = {
        {"mnuHelpFile", "&Help", &TFolders::HelpDesktop, nullptr},
        {"mnuMacroHelp", "&Macro Help", &TFolders::HelpDesktopMacro, nullptr},
        {"mnuHelpPdf", "Help as &PDF", &TFolders::HelpInterface, nullptr},
        {"mnuMacroHelpPdf", "Macro Help as P&DF", &TFolders::HelpInterfaceMacro, nullptr},
        {"mnuTempPMTroubleshooting", "&Temporary Pacemaker Troubleshooting",
         &TFolders::HelpTemporaryPacemakerTroubleshooting, TFolders::HelpTemporaryPacemakerSection},
        {"mnuReleaseInfo", "&Release Information", &TFolders::HelpReleaseInfo, nullptr},
    };
    for (const auto& H : Help) {
        const QString Path = QString::fromStdString(H.Path());
        QUrl Url = QUrl::fromLocalFile(Path);
        if (H.Section) Url.setFragment(QString::fromUtf8(H.Section));
        QAction* A = Add(FHelpMenu, H.Name, QString::fromUtf8(H.Caption),
                         [Url]() { QDesktopServices::openUrl(Url); });
        A->setData(Url);
        // The error-code overload does not throw: a missing file or a failed check both give false
        // and leave the entry disabled.
        std::error_code Ec;
        A->setEnabled(std::filesystem::is_regular_file(Path.toStdString(), Ec));
    }
    FHelpMenu->addSeparator();
    Add(FHelpMenu, "mnuAbout", QStringLiteral("&About..."), [this]() {
        // A registered About dialog takes precedence; otherwise a plain message box is used, and
        // under the offscreen platform nothing is shown.
        if (TFormFactory::IsRegistered(dlgAbout))
            TFormFactory::ExecuteModalAndFree(this, dlgAbout);
        else if (!Offscreen())
            QMessageBox::about(this, QStringLiteral("About Kordavex III"),
                               Caption() + QStringLiteral("\nHeart rhythm simulator for training on "
                                                          "implantable cardiac devices."));
    });

    // Check marks follow the model: read when a menu opens.
    for (QMenu* M : {FRhythmsMenu, FBlocksMenu, FInterfaceMenu, FDemosMenu})
        QObject::connect(M, &QMenu::aboutToShow, this, [this]() { RefreshChecks(); });
}

// Appends one action per table row whose description the command manager knows; a row with CmdIdx
// 0 is a separator marker. The index stored in the action's data and in FBound comes from the
// command that was found, not from the table. An entry is checkable when the whole menu is or the
// row is a check item. Check items pass their new state to CheckClick, and other entries call
// ExecuteClick. Without a command manager, only markers are read and nothing is added.
void TMainForm::BindMenu(QMenu* AMenu, std::span<const TMenuCommand> ATable, bool ACheckable) {
    // Rows whose command is not (yet) known are left out; separators only between shown rows.
    bool PendingSeparator = false;
    for (const TMenuCommand& Row : ATable) {
        if (Row.CmdIdx == 0) {
            // Example: rows A, marker, B with A unknown: the menu is still empty at the marker, so
            // B gets no separator. A separator is only added when the next shown row arrives, so
            // none is left at the end.
            PendingSeparator = !AMenu->actions().isEmpty();
            continue;
        }
        if (!FCommandManager) continue;
        TKordavexCommandPtr Cmd = FCommandManager->GetCommandByDescription(Row.Name, ckNormal);
        if (!Cmd) continue;
        const int Idx = Cmd->GetCmdIdx();
        if (PendingSeparator) AMenu->addSeparator();
        PendingSeparator = false;
        QAction* A = AMenu->addAction(QString::fromUtf8(Row.Caption));
        A->setObjectName(QStringLiteral("mnu") + QString::fromUtf8(Row.Name));
        // An empty shortcut string means the row has no key.
        if (*Row.Shortcut) {
            A->setShortcut(QKeySequence(QString::fromUtf8(Row.Shortcut)));
            // The action is added to the window as well as to the menu, and the application-wide
            // context lets its key work from any window of the application.
            A->setShortcutContext(Qt::ApplicationShortcut);
            addAction(A); // reachable while the menu is closed
        }
        A->setCheckable(ACheckable || Row.CheckItem);
        A->setData(Idx);
        if (Row.CheckItem)
            QObject::connect(A, &QAction::triggered, this,
                             [this, Idx](bool AChecked) { CheckClick(Idx, AChecked); });
        else
            QObject::connect(A, &QAction::triggered, this, [this, Idx]() { ExecuteClick(Idx); });
        // FBound is what CommandAction and RefreshChecks search; one entry is added per shown row.
        FBound.push_back({Idx, Row.CheckItem, A});
    }
}

// Each entry opens its dialog through the form factory by GUID and is kept in FDialogActions for
// EnableDialogItems.
void TMainForm::AddDialogItems(QMenu* AMenu, std::span<const TMenuDialog> ATable) {
    for (const TMenuDialog& D : ATable) {
        QAction* A = AMenu->addAction(QString::fromUtf8(D.Caption));
        A->setObjectName(QString::fromUtf8(D.ObjectName));
        A->setData(QString::fromStdString(GUIDToString(D.Dialog)));
        const TGUID Guid = D.Dialog;
        QObject::connect(A, &QAction::triggered, this, [this, Guid]() { TFormFactory::Execute(this, Guid); });
        FDialogActions.push_back(A);
    }
}

// Looks up each dialog action's GUID string in the three dialog tables and the three File-menu
// dialogs, and enables it only when the form factory has that dialog registered. An action whose
// id matches none stays disabled.
void TMainForm::EnableDialogItems() {
    for (QAction* A : FDialogActions) {
        bool Registered = false;
        const std::string Id = A->data().toString().toStdString();
        for (const auto& Table : {ParametersMenuDialogs(), InterfaceMenuDialogs(), DemosMenuDialogs()})
            for (const TMenuDialog& D : Table)
                if (GUIDToString(D.Dialog) == Id) Registered = TFormFactory::IsRegistered(D.Dialog);
        if (Id == GUIDToString(dlgSettings)) Registered = TFormFactory::IsRegistered(dlgSettings);
        if (Id == GUIDToString(dlgECGColors)) Registered = TFormFactory::IsRegistered(dlgECGColors);
        if (Id == GUIDToString(dlgUserButtons)) Registered = TFormFactory::IsRegistered(dlgUserButtons);
        A->setEnabled(Registered);
    }
}

// Linear search: returns the first bound action for the index, or nullptr when none is bound, as
// before InitializeInterfaceLinks or when the command was unknown.
QAction* TMainForm::CommandAction(int ACmdIdx) const {
    for (const auto& B : FBound)
        if (B.CmdIdx == ACmdIdx) return B.Action;
    return nullptr;
}

// Sets each checkable bound entry from its command's boolean value. An unknown command unchecks
// its entry, and an exception is logged and affects only that entry.
void TMainForm::RefreshChecks() {
    if (!FCommandManager) return;
    for (const auto& B : FBound) {
        if (!B.Action->isCheckable()) continue;
        try {
            bool Value = false;
            if (TKordavexCommandPtr Cmd = FCommandManager->GetCommandByIdx(B.CmdIdx, ckNormal))
                Cmd->GetValue(Value);
            B.Action->setChecked(Value);
        } catch (const std::exception& E) {
            TKordavexFactory::ErrorLog()->Write("TMainForm.RefreshChecks", E);
        }
    }
}

// ------------------------------------------------------------------ life cycle

void TMainForm::InitializeInterfaceLinks() {
    // Needs the factory's interfaces to exist. Previously bound actions are deleted first, and
    // deleting a QAction takes it out of its menu and off the window, which also removes its
    // shortcut.
    Journal("~TMainForm.InitializeInterfaceLinks");
    FCommandManager = TKordavexFactory::GetInterface<ICommandManager>(false);
    FHeartModel = TKordavexFactory::GetInterface<IHeartModel>(false);
    for (auto& B : FBound)
        delete B.Action;
    FBound.clear();
    FParametersMenu->clear();
    BindMenu(FParametersMenu, ParametersMenuCommands(), false);
    FParametersMenu->addSeparator();
    for (QAction* A : FDialogActions)
        if (A->parent() == FParametersMenu || A->parent() == FInterfaceMenu) A->deleteLater();
    std::erase_if(FDialogActions, [this](QAction* A) {
        return A->parent() == FParametersMenu || A->parent() == FInterfaceMenu;
    });
    AddDialogItems(FParametersMenu, ParametersMenuDialogs());
    BindMenu(FRhythmsMenu, RhythmsMenuCommands(), true);
    BindMenu(FBlocksMenu, BlocksMenuCommands(), true);
    FInterfaceMenu->clear();
    AddDialogItems(FInterfaceMenu, InterfaceMenuDialogs());
    // The mains frequency of the interference patterns.
    if (FCommandManager && FCommandManager->GetCommandByIdx(KEMIFrequencyCmdIdx, ckNormal, false)) {
        QMenu* Emi = FInterfaceMenu->addMenu(QStringLiteral("&EMI Frequency"));
        Emi->setObjectName(QStringLiteral("mnuEMIFrequency"));
        // F is the value written to the command: 0 for 50 Hz and 1 for 60 Hz.
        for (int F = 0; F < 2; ++F) {
            QAction* A = Emi->addAction(F == 0 ? QStringLiteral("50 Hz") : QStringLiteral("60 Hz"));
            A->setObjectName(F == 0 ? QStringLiteral("mnuEMI50Hz") : QStringLiteral("mnuEMI60Hz"));
            A->setCheckable(true);
            QObject::connect(A, &QAction::triggered, this, [this, F]() {
                Journal("~ExecuteClick " + std::to_string(KEMIFrequencyCmdIdx));
                if (auto Cmd = FCommandManager->GetCommandByIdx(KEMIFrequencyCmdIdx, ckNormal))
                    Cmd->SetValue(int32_t(F), false);
            });
        }
        // Checks follow the model each time the submenu opens: a value of 1 checks only the 60 Hz
        // entry, and a value outside 0..1 leaves both unchecked.
        QObject::connect(Emi, &QMenu::aboutToShow, this, [this, Emi]() {
            int32_t V = 0;
            if (auto Cmd = FCommandManager->GetCommandByIdx(KEMIFrequencyCmdIdx, ckNormal)) Cmd->GetValue(V);
            for (int I = 0; I < 2; ++I)
                Emi->actions()[I]->setChecked(I == V);
        });
    }
    BindMenu(FDemosMenu, DemosMenuCommands(), false);
    FDemosMenu->addSeparator();
    AddDialogItems(FDemosMenu, DemosMenuDialogs());
    // Runs after every dialog table has been added, so each dialog action, including the File-menu
    // ones, gets its enabled state.
    EnableDialogItems();
    BindControls();
    FClassroom->InitializeInterfaceLinks();

    // The ECG window shows the leads of the device type chosen at start.
    FECGForm->InitializeInterfaceLinks();
    // The ECG chart repaints with new colours whenever the colours dialog applies them; Finalize
    // clears the hook before the chart is finalized.
    SetECGColorsAppliedHook([this] { FECGForm->ApplyColors(); });
    // The chart is shown for the device type in force now; later changes arrive through the
    // device-type subscription below.
    if (auto DeviceType = TKordavexFactory::GetInterface<IDeviceType>(false)) ShowDeviceType(DeviceType->GetValue());
    FHeart->InitializeInterfaceLinks();
    FStatusBar->InitializeInterfaceLinks();
    ApplySoundSettings();
    // Sound settings are applied now and again each time they are changed elsewhere; Finalize
    // clears this hook.
    SetSoundSettingsAppliedHook([this] { ApplySoundSettings(); });
    FSounds->InitializeInterfaceLinks(TSoundModule::DefaultFolders());

    // Messages the window shows.
    if (auto List = TKordavexFactory::GetInterface<IElementList>(false))
        Subscribe(List->GetOnElementListChanged());
    // Each interface is optional and skipped when it is absent; Subscribe also ignores a null
    // subject.
    if (auto Autos = TKordavexFactory::GetInterface<IAutoList>(false))
        Subscribe(Autos->GetOnAutoListChanged());
    if (auto Setting =
            std::dynamic_pointer_cast<IDeviceTypeSetting>(TKordavexFactory::GetInterface<IDeviceType>(false)))
        Subscribe(Setting->GetOnDeviceTypeChanged());
    if (auto Ex = TKordavexFactory::GetInterface<IExercise>(false)) Subscribe(Ex->GetOnExerciseChanged());
    if (auto Device = TKordavexFactory::GetInterface<IKordavexDevice>(false))
        Subscribe(Device->GetOnKordavexChanged());
    // The clock holds only a weak pointer, so it does not keep the simulator state alive and
    // reports time 0 once that state is gone. It is set only when no clock exists yet.
    if (auto State = TKordavexFactory::GetInterface<ISimState>(false)) {
        Subscribe(State->GetOnSimulatorStateChanged());
        if (!FClock) {
            std::weak_ptr<ISimState> Weak = State;
            FClock = [Weak]() {
                auto S = Weak.lock();
                return S ? S->GetSimulationTime() : TKordavexTime(0);
            };
        }
    }
    // The macro window and its menu, once the form registry offers it; closing asks it first.
    if (ConnectMacroWindow(*this, *FMacroMenu) && !FCloseQuery)
        FCloseQuery = []() {
            // The window may close when no macro window is available. It stays open when the macro
            // window's own CloseQuery refuses; otherwise the macro window is hidden first.
            IMacroForm* Macro = AvailableMacroWindow();
            if (!Macro) return true;
            if (!Macro->CloseQuery()) return false;
            Macro->HideMacroForm();
            return true;
        };
    // Reads the placement stored under "Main", the same key that SaveGeometry writes during
    // Finalize.
    RestoreGeometry();
}

// Checks the user button files before the buttons are refreshed from them, then reads parameters
// and applies the sleep setting once.
void TMainForm::Initialize() {
    Journal("~TMainForm.Initialize");
    if (auto Buttons = TKordavexFactory::GetInterface<IUserButtonIniFile>(false))
        Buttons->CheckAllButtonFiles();
    RefreshUserButtons();
    RefreshParameters();
    ApplySleepPrevention();
}

void TMainForm::Finalize() {
    // Whether called explicitly or from the destructor, the shutdown runs only once.
    if (FFinalized) return;
    FFinalized = true;
    Journal("~TMainForm.Finalize");
    // Any button still held is released before the modules go away.
    for (THoldButton* B : FHoldButtons)
        B->EndHold();
    // Sound state goes back to the ini with the volume as a percentage, so 0.75 is stored as 75
    // through lround. Geometry is saved only when the ini is available.
    if (IHeartIni* Ini = HeartIni()) {
        Ini->SetPlaySound(FSounds->GetPlaySound());
        Ini->SetSoundVolume(int(std::lround(FSounds->GetVolume() * 100)));
        SaveGeometry();
    }
    // Each stored subject and observer pair is detached, so no further message reaches Update.
    for (auto& [Subject, Observer] : FSubscriptions)
        Subject->DetachThreaded(Observer);
    FSubscriptions.clear();
    // The classroom modules stop first; a hung one does not hold the shutdown for long.
    FClassroom->StopModules(FClassroomStopTimeoutMs);
    FClassroom->Finalize();
    FSleepBlocker.SetActive(false);
    if (IBaseDialog* Macro = TFormFactory::GetAvailableForm(dlgMacroWindow)) Macro->Finalize();
    SetSoundSettingsAppliedHook({});
    FSounds->Finalize();
    FStatusBar->Finalize();
    FHeart->Finalize();
    SetECGColorsAppliedHook({});
    FECGForm->Finalize();
    // The model interfaces are released last, after every module that could use them has been
    // finalized.
    FCommandManager.reset();
    FHeartModel.reset();
}

void TMainForm::ApplySoundSettings() {
    IHeartIni* Ini = HeartIni();
    if (!Ini) return;
    FSounds->SetPlaySound(Ini->GetPlaySound());
    // The ini keeps percent and the sound module keeps a fraction: 80 becomes 0.8 here, and
    // Finalize converts it back.
    FSounds->SetVolume(Ini->GetSoundVolume() / 100.0);
    Journal("~Sounds " + std::string(FSounds->GetPlaySound() ? "on" : "off") + ", volume " +
            std::to_string(Ini->GetSoundVolume()) + " %");
}

// The observer forwards every message kind and payload to Update. The pair is stored so that
// Finalize can detach it; a null subject is ignored.
void TMainForm::Subscribe(const TCombinedSubjectPtr& ASubject) {
    if (!ASubject) return;
    TObserverPtr O =
        MakeObserver([this](const TGUID& AKind, const TMessagePtr& AData) { Update(AKind, AData); });
    ASubject->AttachThreaded(O);
    FSubscriptions.emplace_back(ASubject, O);
}

void TMainForm::showEvent(QShowEvent* AEvent) {
    QMainWindow::showEvent(AEvent);
    // Only the first show goes further; later shows only pass through to the base class.
    if (FShown) return;
    FShown = true;
    // Focus starts on FFocusSink rather than on the first control of the column.
    FFocusSink->setFocus();
    // Once the window is on screen (a posted turn later): reset and start the simulation.
    QTimer::singleShot(0, this, [this]() { AfterShown(); });
}

void TMainForm::AfterShown() {
    // Runs at most once, and only when starting on show is wanted, the simulation has not yet
    // started and InitializeInterfaceLinks found a heart model.
    if (!FStartSimulationOnShow || FSimulationStarted || !FHeartModel) return;
    // An adapter-box firmware update waiting is offered before anything runs.
    if (FFirmwareUpdateHook) FFirmwareUpdateHook(this);
    // The startup message appears only while the ini asks for it and a screen exists; the
    // registered release-info dialog is preferred to the plain box.
    if (IHeartIni* Ini = HeartIni(); Ini && Ini->GetShowReleaseMessage202501() && !Offscreen()) {
        if (TFormFactory::IsRegistered(dlgReleaseInfo)) {
            TFormFactory::ExecuteModalAndFree(this, dlgReleaseInfo);
        } else {
            QMessageBox Box(QMessageBox::Information, QStringLiteral("Kordavex III"),
                            Caption() + QStringLiteral(" is ready."), QMessageBox::Ok, this);
            // The box owns the checkbox, so it is freed with the box when this block ends, after
            // its state has been read.
            auto* DontShow = new QCheckBox(QStringLiteral("Do not show this message again at startup"), &Box);
            Box.setCheckBox(DontShow);
            Box.exec();
            if (DontShow->isChecked()) Ini->SetShowReleaseMessage202501(false);
        }
    }
    // The model is reset only when it supports IReset.
    if (auto Reset = std::dynamic_pointer_cast<IReset>(FHeartModel)) Reset->Reset();
    Journal("Start simulation", 0);
    FHeartModel->StartSimulation();
    FSimulationStarted = true;
    // MyStart loads first and the start state file after it, so a file given at start overrides
    // MyStart.
    ResetToMyStart();
    if (!FStartStateFile.empty()) OpenStateFile(FStartStateFile);
    FClassroom->AfterSimulationStarted();
    if (FAfterStartHook) FAfterStartHook();
}

void TMainForm::closeEvent(QCloseEvent* AEvent) {
    // Holds end even when the close query then refuses the close.
    for (THoldButton* B : FHoldButtons)
        B->EndHold();
    if (FCloseQuery && !FCloseQuery()) {
        AEvent->ignore();
        return;
    }
    QMainWindow::closeEvent(AEvent);
}

// Besides ending holds on deactivation, every event goes on to the base class.
void TMainForm::changeEvent(QEvent* AEvent) {
    // A hold ends when the window loses the user.
    if (AEvent->type() == QEvent::ActivationChange && !isActiveWindow())
        for (THoldButton* B : FHoldButtons)
            B->EndHold();
    QMainWindow::changeEvent(AEvent);
}

void TMainForm::resizeEvent(QResizeEvent* AEvent) {
    QMainWindow::resizeEvent(AEvent);
    // The large user buttons where the window is tall enough, the small ones otherwise.
    const bool Large = height() >= 860;
    // Example: at a height of 860 px the large buttons show, and at 859 the small ones do; either
    // group may be absent.
    if (FUserLarge) FUserLarge->setVisible(Large);
    if (FUserSmall) FUserSmall->setVisible(!Large);
}

void TMainForm::CheckLogLevel() {
    // Runs once the simulation has started and its clock has passed 3000; the flag set next makes
    // it a single check whatever the outcome.
    if (FLogLevelWarningShown || !FSimulationStarted || Now() <= 3000) return;
    FLogLevelWarningShown = true;
    // At level 0 or below no warning is needed.
    if (TKordavexFactory::Journal()->GetLevelToWrite() <= 0) return;
    const QString Text = QStringLiteral(
        "Attention! A higher log level has been activated.\r\nThis can lead to timing problems during the "
        "simulation.\r\nIf you do not need the higher log level,\r\nthen disable it via the File menu, "
        "Settings "
        "menu item.");
    Journal("~LogLevelWarning");
    if (Offscreen()) return;
    // open() shows the box without a nested event loop, so the timers keep running;
    // WA_DeleteOnClose frees it once it is dismissed.
    auto* Box = new QMessageBox(QMessageBox::Information, QStringLiteral("Kordavex III"), Text,
                                QMessageBox::Ok, this);
    Box->setAttribute(Qt::WA_DeleteOnClose);
    Box->open();
}

void TMainForm::ApplySleepPrevention() {
    IHeartIni* Ini = HeartIni();
    // Without an ini, sleep prevention is turned off.
    FSleepBlocker.SetActive(Ini && Ini->GetPreventSleep());
}

TKordavexTime TMainForm::Now() const {
    // Reads 0 until InitializeInterfaceLinks sets the clock from the simulator state.
    return FClock ? FClock() : 0;
}

void TMainForm::ShowError(const QString& AText) {
    // Every error is journaled at level 0; under the offscreen platform it is printed to stderr
    // instead of being shown in a box.
    Journal("~Message " + AText.toStdString(), 0);
    if (Offscreen()) {
        fprintf(stderr, "%s\n", AText.toUtf8().constData());
        return;
    }
    QMessageBox::warning(this, QStringLiteral("Kordavex III"), AText);
}

// ------------------------------------------------------------------ geometry

void TMainForm::SaveGeometry() {
    // Stored under "Main", the key that RestoreGeometry reads.
    SaveWindowPlacement(*this, "Main");
}

void TMainForm::RestoreGeometry() {
    RestoreWindowPlacement(*this, "Main");
}

// ------------------------------------------------------------------ state files

std::string TMainForm::StatesFolder() const {
    return TFolders::StatesFolder();
}

// Returns true only on a successful load, which also records the file in recent slot 0. A false
// result with no error text is reported as another load or save in progress, and an exception's
// message becomes the error. Without the state-file interface it returns false and shows nothing.
bool TMainForm::OpenStateFile(const std::string& AFileName) {
    auto State = TKordavexFactory::GetInterface<IKordavexStateFile41>(false);
    if (!State) return false;
    std::string Error;
    bool Loaded = false;
    try {
        Loaded = State->LoadState(AFileName, Error);
        if (!Loaded && Error.empty()) Error = "Another state file is being loaded or saved.";
    } catch (const std::exception& E) {
        Error = E.what();
    }
    // Only a file that loaded goes into the recent list.
    if (Loaded) {
        if (IHeartIni* Ini = HeartIni()) Ini->SetRecentFiles(0, AFileName);
        return true;
    }
    ShowError(QStringLiteral("The state file could not be loaded:\n") + QString::fromStdString(AFileName) +
              QStringLiteral("\n") + QString::fromStdString(Error));
    return false;
}

void TMainForm::OpenStateFileDialog() {
    Journal("~OpenStateFile");
    const QString File = QFileDialog::getOpenFileName(this, QStringLiteral("Open State File"),
                                                      QString::fromStdString(StatesFolder()),
                                                      QStringLiteral("State files (*.dat);;All files (*)"));
    // An empty name means the dialog was cancelled.
    if (!File.isEmpty()) OpenStateFile(File.toStdString());
}

void TMainForm::SaveStateFile(bool ATrainer) {
    Journal(ATrainer ? "~SaveTrainerState" : "~SaveStateFile");
    const QString File = QFileDialog::getSaveFileName(
        this, ATrainer ? QStringLiteral("Save Trainer State") : QStringLiteral("Save State File"),
        QString::fromStdString(StatesFolder()), QStringLiteral("State files (*.dat);;All files (*)"));
    if (File.isEmpty()) return;
    auto State = TKordavexFactory::GetInterface<IKordavexStateFile41>(false);
    if (!State) return;
    try {
        // A false result is reported as another load or save in progress; only a successful save
        // enters the recent list.
        if (!State->SaveState(File.toStdString(), ATrainer))
            ShowError(QStringLiteral("Another state file is being loaded or saved."));
        else if (IHeartIni* Ini = HeartIni())
            Ini->SetRecentFiles(0, File.toStdString());
    } catch (const std::exception& E) {
        ShowError(QString::fromStdString(E.what()));
    }
}

void TMainForm::SaveAsMyStart() {
    Journal("~SaveAsMyStart");
    // MyStart.dat in the states folder is the file that ResetToMyStart, and so each simulation
    // start, loads.
    const std::string File = IncludeTrailingSeparator(StatesFolder()) + "MyStart.dat";
    std::error_code Ec;
    // An existing file is replaced only after a Yes; under the offscreen platform no question is
    // asked, so it is replaced.
    if (std::filesystem::exists(File, Ec) && !Offscreen() &&
        QMessageBox::question(
            this, QStringLiteral("Kordavex III"),
            QStringLiteral("The file MyStart already exists. Do you want to replace the existing file?")) !=
            QMessageBox::Yes)
        return;
    auto State = TKordavexFactory::GetInterface<IKordavexStateFile41>(false);
    if (!State) return;
    try {
        if (!State->SaveState(File, false))
            ShowError(QStringLiteral("Another state file is being loaded or saved."));
    } catch (const std::exception& E) {
        ShowError(QString::fromStdString(E.what()));
    }
}

bool TMainForm::ResetToMyStart() {
    // Returns false with no message when MyStart.dat does not exist, when the existence check
    // fails, or when there is no state-file interface; only a load that fails shows an error.
    const std::string File = IncludeTrailingSeparator(StatesFolder()) + "MyStart.dat";
    std::error_code Ec;
    if (!std::filesystem::exists(File, Ec)) return false;
    // A broken start scenario is told; the start goes on without it.
    auto State = TKordavexFactory::GetInterface<IKordavexStateFile41>(false);
    if (!State) return false;
    std::string Error;
    try {
        if (State->LoadState(File, Error)) return true;
    } catch (const std::exception& E) {
        Error = E.what();
    }
    ShowError(QStringLiteral("MyStart could not be loaded:\n") + QString::fromStdString(Error));
    return false;
}

void TMainForm::RefreshReopenMenu() {
    FReopenMenu->clear();
    IHeartIni* Ini = HeartIni();
    if (!Ini) return;
    // Shows up to five recent entries and skips empty slots; the accelerator is the slot number
    // plus one, so a gap leaves a gap in the numbering.
    for (int I = 0; I < 5; ++I) {
        const std::string F = Ini->GetRecentFiles(I);
        if (F.empty()) continue;
        QAction* A =
            FReopenMenu->addAction(QStringLiteral("&%1 %2").arg(I + 1).arg(QString::fromStdString(F)));
        A->setObjectName(QStringLiteral("mnuReopen%1").arg(I + 1));
        // Each entry captures its path by value, so it opens the file it was listed with even if
        // the ini changes later.
        QObject::connect(A, &QAction::triggered, this, [this, F]() { OpenStateFile(F); });
    }
}
