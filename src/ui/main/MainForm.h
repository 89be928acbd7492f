#pragma once
// The main window: the control column (device type, parameters with the hold buttons, premature
// beats, current state, user buttons, exercise), the animated heart's place and the ECG chart,
// and the menus. It changes the model only through commands and learns about it only through
// messages; it starts the simulation once it is first shown.
#include "MainMenus.h"
#include "SleepBlocker.h"
#include "StateDisplay.h"
#include "interfaces/Commands.h"
#include "interfaces/HeartModel.h"
#include "interfaces/Subject.h"
#include "ui/ECGChartWidget.h"
#include "ui/ecg/ECGForm.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <span>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QSlider;
class THoldButton;
class TAnimatedHeart;
class TSoundModule;
class TStatusBarModule;
class TClassroomMenu;
struct TClassroomSettings;

// How a control of the column acts on its command.
enum TBindingKind {
    bkExecute, // a click executes the command
    bkHold,    // held: the command is True, released: False
    bkCheck,   // a check box sets the command to its state
};
// One control of the column: object (and automation) name, command, kind, caption and hint.
struct TControlBinding {
    const char* ObjectName;
    int CmdIdx;
    const char* CmdName;
    TBindingKind Kind;
    const char* Caption;
    const char* Hint;
};
std::span<const TControlBinding> MainControlBindings();

class TMainForm final : public QMainWindow {
public:
    explicit TMainForm(QWidget* AParent = nullptr);
    ~TMainForm() override;

    // "Kordavex III - Version " + the program's version.
    static QString Caption();

    // Start-up and shutdown, main thread.
    void InitializeInterfaceLinks();
    void Initialize();
    void Finalize();

    // Whether the first show resets the model and starts the simulation (the desktop program).
    void SetStartSimulationOnShow(bool AValue) { FStartSimulationOnShow = AValue; }
    bool SimulationStarted() const { return FSimulationStarted; }
    // A state file loaded after "Reset to MyStart" (the desktop's --load-state).
    void SetStartStateFile(const std::string& AFile) { FStartStateFile = AFile; }
    // Runs before the simulation starts when an adapter-box firmware update waits (shown modally
    // by the firmware window); empty: none.
    void SetFirmwareUpdateHook(std::function<void(QWidget*)> AHook) {
        FFirmwareUpdateHook = std::move(AHook);
    }
    // Simulated time for the highlights (the simulation state's clock unless set; tests).
    void SetClock(std::function<TKordavexTime()> AClock) { FClock = std::move(AClock); }
    // Asked before the window closes (the macro window: save an edited macro?); true closes.
    void SetCloseQuery(std::function<bool()> AQuery) { FCloseQuery = std::move(AQuery); }
    // Runs once the first show started the simulation and loaded the start scenario (the
    // desktop's --command and --macro).
    void SetAfterStartHook(std::function<void()> AHook) { FAfterStartHook = std::move(AHook); }
    // How the classroom reads its settings (before InitializeInterfaceLinks; see TClassroomMenu).
    void SetClassroomSettingsReader(std::function<TClassroomSettings()> AReader);
    // How long finalising waits for the classroom modules to stop.
    void SetClassroomStopTimeout(int AMs) { FClassroomStopTimeoutMs = AMs; }
    TClassroomMenu& Classroom() const { return *FClassroom; }

    TECGChartWidget& ECGChart() const { return FECGForm->ChartWidget(); }
    TECGForm& ECGForm() const { return *FECGForm; }
    TAnimatedHeart& Heart() const { return *FHeart; }
    TStatusBarModule& StatusPanels() const { return *FStatusBar; }
    TSoundModule& Sounds() const { return *FSounds; }
    QMenu* FileMenu() const { return FFileMenu; }
    QMenu* ParametersMenu() const { return FParametersMenu; }
    QMenu* RhythmsMenu() const { return FRhythmsMenu; }
    QMenu* BlocksMenu() const { return FBlocksMenu; }
    QMenu* InterfaceMenu() const { return FInterfaceMenu; }
    QMenu* MacroMenu() const { return FMacroMenu; }
    QMenu* ClassroomMenu() const { return FClassroomMenu; }
    QMenu* DemosMenu() const { return FDemosMenu; }
    QMenu* HelpMenu() const { return FHelpMenu; }
    // The action bound to a command index; null when the command is not offered.
    QAction* CommandAction(int ACmdIdx) const;
    // Greys the labels whose time passed (the pace-display timer; tests call it directly).
    void RefreshHighlights();
    // A message of an observed subject, on the main thread (tests hand messages in here too).
    void Update(const TGUID& AKind, const TMessagePtr& AData);
    // Re-reads the rates and the PR interval into the parameter labels.
    void RefreshParameters();
    bool LogLevelWarningShown() const { return FLogLevelWarningShown; }
    TSleepBlocker& SleepBlocker() { return FSleepBlocker; }
    // Holds or drops the sleep blocker as the settings say (after the settings dialog too).
    void ApplySleepPrevention();
    // Loads a state file as the File menu does: first in the recent list when it loaded,
    // else its error is shown. True when loaded.
    bool OpenStateFile(const std::string& AFileName);

protected:
    void showEvent(QShowEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;
    void changeEvent(QEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    struct TBoundAction {
        int CmdIdx;
        bool CheckItem;
        QAction* Action;
    };
    QMenu* FFileMenu;
    QMenu* FReopenMenu;
    QMenu* FParametersMenu;
    QMenu* FRhythmsMenu;
    QMenu* FBlocksMenu;
    QMenu* FInterfaceMenu;
    QMenu* FMacroMenu;
    QMenu* FClassroomMenu;
    QMenu* FDemosMenu;
    QMenu* FHelpMenu;
    TECGForm* FECGForm = nullptr;
    TAnimatedHeart* FHeart = nullptr;
    TStatusBarModule* FStatusBar = nullptr;
    TSoundModule* FSounds = nullptr;
    QComboBox* FDeviceType = nullptr;
    QLabel* FAtrialRate = nullptr;
    QLabel* FPRInterval = nullptr;
    QLabel* FVentricularRate = nullptr;
    QGroupBox* FCurrentState = nullptr;
    QLabel* FCurrentAtrialRate = nullptr;
    QLabel* FCurrentVentricularRate = nullptr;
    QLabel* FPaceLabels[4] = {}; // A, RV, LV, LV2
    QLabel* FShockLabel = nullptr;
    QLabel* FTemperature = nullptr;
    QGroupBox* FUserLarge = nullptr;
    QGroupBox* FUserSmall = nullptr;
    QPushButton* FUserButtons[8] = {}; // large 1..4, small 1..4
    QSlider* FWorkLoad = nullptr;
    QCheckBox* FExercise = nullptr;
    QPushButton* FFocusSink = nullptr;
    std::vector<THoldButton*> FHoldButtons;
    std::vector<QAction*> FDialogActions;
    std::shared_ptr<ICommandManager> FCommandManager;
    std::shared_ptr<IHeartModel> FHeartModel;
    std::vector<std::pair<TCombinedSubjectPtr, TObserverPtr>> FSubscriptions;
    std::vector<TBoundAction> FBound;
    std::function<void(QWidget*)> FFirmwareUpdateHook;
    std::function<TKordavexTime()> FClock;
    std::function<bool()> FCloseQuery;
    std::function<void()> FAfterStartHook;
    TClassroomMenu* FClassroom = nullptr;
    int FClassroomStopTimeoutMs = 5000;
    std::string FStartStateFile;
    TStateHighlights FHighlights;
    TSleepBlocker FSleepBlocker;
    TDeviceTypeEnum FDeviceTypeValue = dtBiventricular;
    TKordavexTime FLastLVPace = -1000;
    int FSavedAVBlock = -1;
    int FLastPRInterval = -1;
    bool FExerciseUpdating = false;
    bool FShown = false;
    bool FStartSimulationOnShow = false;
    bool FSimulationStarted = false;
    bool FFinalized = false;
    bool FLogLevelWarningShown = false;
    int FPaceTimer = 0;

    void BuildMenus();
    void BuildControls(QWidget* AColumn);
    void BindControls();
    void BindMenu(QMenu* AMenu, std::span<const TMenuCommand> ATable, bool ACheckable);
    void AddDialogItems(QMenu* AMenu, std::span<const TMenuDialog> ATable);
    void EnableDialogItems();
    void RefreshReopenMenu();
    void RefreshUserButtons();
    void ExecuteClick(int ACmdIdx);
    void CheckClick(int ACmdIdx, bool AChecked);
    void SetCommand(int ACmdIdx, bool AValue);
    void RefreshChecks();
    void AfterShown();
    void Subscribe(const TCombinedSubjectPtr& ASubject);
    void ShowPace(const TMessagePtr& AData);
    void ShowDeviceType(TDeviceTypeEnum AType);
    void SetHighlighted(QLabel* ALabel, bool AOn);
    void StartTempAVBlock();
    void EndTempAVBlock();
    void UserButtonClick(int ANumber);
    void ShowError(const QString& AText);
    void CheckLogLevel();
    TKordavexTime Now() const;
    // File menu.
    void OpenStateFileDialog();
    void SaveStateFile(bool ATrainer);
    void SaveAsMyStart();
    bool ResetToMyStart();
    std::string StatesFolder() const;
    void SaveGeometry();
    void RestoreGeometry();
    // The sound switch and volume of the settings file, at start and after the Settings dialog.
    void ApplySoundSettings();
};
