#pragma once
// The macro window: writes, opens, saves, runs, single-steps, pauses and stops macros, shows
// their messages and errors, and records macros from the commands the simulator executes.
// Non-modal; closing it only hides it. It drives the macro component and shows what that
// component publishes; remote macros of a classroom trainer arrive here too. Main thread only.
#include "interfaces/MacroForm.h"
#include "interfaces/Subject.h"
#include "interfaces/Types.h"
#include "ui/FormFactory.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTimer;
class TMacroEditor;
struct IMacro;
struct ISimState;
struct IBaseCommandMessage;

class TMacroForm final : public QDialog, public IBaseDialog, public IMacroForm {
public:
    explicit TMacroForm(QWidget* AOwner = nullptr);
    ~TMacroForm() override;

    static constexpr const char* KDefaultCaption = "Kordavex Macro";
    // Files larger than this are not loaded into the editor.
    static constexpr size_t KMaxMacroFileSize = 1024 * 1024;

    // IBaseDialog: kept open by the form registry; the links are the subscriptions.
    QDialog& Dialog() override { return *this; }
    bool KeepOpen() const override { return true; }
    void InitializeInterfaceLinks() override;
    void Initialize() override;
    void Finalize() override;
    void FinalizeInterfaceLinks() override;

    // IMacroForm
    bool CloseQuery() override;
    void NewMacro() override;
    bool OpenMacro() override;
    bool OpenMacroFile(const std::string& AFileName, std::string& AError) override;
    void OpenRecentMacro(int AIdx) override;
    bool SaveMacro() override;
    bool SaveMacroAs() override;
    void RunMacro() override;
    void StepMacro() override;
    void PauseMacro() override;
    void StopMacro() override;
    void ShowMacroForm() override;
    void HideMacroForm() override;
    TMacroStates MacroState() const override { return FMacroState; }
    bool RunMacroFile(const std::string& AFileName, std::string& AError) override;

    // A notification of an observed subject, on the main thread (tests hand messages in too).
    void Update(const TGUID& AKind, const TMessagePtr& AData);
    // A command the manager published at simulation time ATime, while recording.
    void RecordCommand(const IBaseCommandMessage& ACommand, TKordavexTime ATime);
    // Moves the caret to the error line of message-area line ABlock ("Line n: ..."); false
    // when that line names none.
    bool GoToMessageLine(int ABlock);

    // Test seams: the simulation clock, the Yes/No/Cancel question (answers a
    // QMessageBox::StandardButton), file dialogs (empty: cancelled) and error boxes.
    void SetClock(std::function<TKordavexTime()> AClock) { FClock = std::move(AClock); }
    void SetAsk(std::function<int(const QString&)> AAsk) { FAsk = std::move(AAsk); }
    void SetFileDialog(std::function<QString(bool ASave, const QString& AStart)> ADialog) {
        FFileDialog = std::move(ADialog);
    }
    void SetShowError(std::function<void(const QString&)> AShow) { FShowError = std::move(AShow); }
    // Notified after every change of the macro state or of the record box (the Macro menu).
    void SetOnStateChanged(std::function<void()> AHandler) { FOnStateChanged = std::move(AHandler); }

    TMacroEditor& Editor() const { return *FEditor; }
    QPlainTextEdit& Messages() const { return *FMessages; }
    QPushButton* RunButton() const { return FRunButton; }
    QPushButton* StepButton() const { return FStepButton; }
    QPushButton* PauseButton() const { return FPauseButton; }
    QPushButton* StopButton() const { return FStopButton; }
    QCheckBox* RecordBox() const { return FRecordBox; }
    QPushButton* ClearButton() const { return FClearButton; }
    QPushButton* HideButton() const { return FHideButton; }
    QLabel* Footer() const { return FFooter; }
    const std::string& FileName() const { return FFileName; }
    bool Session() const { return FSession; }
    // Whether the window's Run or Step is still unwinding, or the macro component runs.
    bool Busy() const;
    // The texts of the query-save question.
    static QString QuerySaveText(const std::string& AFileName);
    // The folder and name pattern of recovery files ("Recovered-<time>.kmc" in the Macros folder).
    static std::string RecoveryFileName();

protected:
    void showEvent(QShowEvent* AEvent) override;
    void hideEvent(QHideEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    struct TPendingRun {
        std::string FileName; // a user button's file, loaded when the run starts
        bool Step = false;
    };

    TMacroEditor* FEditor;
    QLabel* FFooter;
    QSplitter* FSplitter;
    QPlainTextEdit* FMessages;
    QPushButton* FRunButton;
    QPushButton* FStepButton;
    QPushButton* FPauseButton;
    QPushButton* FStopButton;
    QCheckBox* FRecordBox;
    QPushButton* FClearButton;
    QPushButton* FHideButton;
    QTimer* FActiveLineTimer;

    int FActiveLine = -1;
    std::string FFileName;
    bool FFirstCommand = true;
    std::shared_ptr<IMacro> FKordavexMacro;
    std::shared_ptr<ISimState> FSimState; // read on the publishing thread of a command
    TKordavexTime FLastTime = 0;
    TMacroStates FMacroState = msStopped;
    bool FSession = false;
    bool FFinalized = false;
    bool FSyntaxSet = false;
    int FRunDepth = 0;
    std::optional<TPendingRun> FPendingRun;
    std::vector<std::pair<TCombinedSubjectPtr, TObserverPtr>> FThreaded;
    std::vector<std::pair<TCombinedSubjectPtr, TObserverPtr>> FDirect;
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
    std::function<TKordavexTime()> FClock;
    std::function<int(const QString&)> FAsk;
    std::function<QString(bool, const QString&)> FFileDialog;
    std::function<void(const QString&)> FShowError;
    std::function<void()> FOnStateChanged;

    void BuildControls();
    bool QuerySave();
    bool SaveTo(const std::string& AFileName);
    bool LoadFile(const std::string& AFileName, std::string& AError);
    void PublishFileName();
    void SetCaption(const std::string& AName);
    void Launch(bool AStep);
    void StartPendingLater();
    void StartPending();
    void RemoteMacro(int ACommand, const std::string& AMacro);
    void SaveRecovery();
    void MacroStateChanged(TMacroStates AState);
    void ConnectionChanged(bool AIsMaster, bool ASession);
    void UpdateButtons();
    void ShowActiveLine();
    void UpdateFooter();
    void RecordClicked(bool AChecked);
    void AppendMessage(const QString& AText);
    void Error(const QString& AText);
    TKordavexTime Now() const;
    void SaveGeometry();
    void RestoreGeometry();
};

// Registers the macro window in the form registry (under dlgMacroWindow).
void RegisterMacroDialogs();
