/*
 * Runs the macro window: an editor, a message area and the Run, Step, Pause, Stop, Record, Clear
 * and Hide controls. These are linked to the macro component, the command manager, the
 * remote-session modules and the user buttons. Macros run synchronously on the main thread inside
 * Launch, and the component reports state, current line, messages and compile errors back through
 * Update. MacroStateChanged then sets the buttons and the executing-line mark. A run asked for
 * while another is running or unwinding waits in FPendingRun and is started from a zero-delay
 * timer once the state turns stopped. Calls go InitializeInterfaceLinks, then Initialize, and at
 * the end Finalize before FinalizeInterfaceLinks.
 */
#include "MacroForm.h"

#include "MacroEditor.h"
#include "MacroLines.h"
#include "core/AtomicFile.h"
#include "core/Factory.h"
#include "core/Folders.h"
#include "core/HeartModelMessages.h"
#include "core/MainThread.h"
#include "core/RegularFile.h"
#include "core/Subject.h"
#include "interfaces/Classroom.h"
#include "interfaces/Commands.h"
#include "interfaces/HeartModel.h"
#include "interfaces/Macro.h"
#include "interfaces/Messages.h"
#include "interfaces/Settings.h"
#include "ui/DialogIds.h"
#include "ui/QtDispatcher.h"
#include "ui/WindowPlacement.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

namespace {

// ConnectionChanged picks one of these two Stop hints, depending on whether a session is
// connected.
constexpr const char* KStopHint = "terminates a running macro";
constexpr const char* KStopSessionHint =
    "terminates a running macro and also remotely terminates all running macros";
constexpr const char* KPlacementName = "MacroForm";

// Without a journal the text is dropped; level 2 is the default detail level.
void Journal(const std::string& AText, int ALevel = 2) {
    if (const auto& J = TKordavexFactory::Journal()) J->Write(AText, ALevel);
}

// Under the offscreen platform no dialog is shown: errors go to stderr and the input function
// returns empty text.
bool Offscreen() {
    return QGuiApplication::platformName() == QLatin1String("offscreen");
}

QPushButton* MakeButton(QWidget* AParent, const char* AName, const char* ACaption, const char* AHint) {
    auto* B = new QPushButton(QString::fromUtf8(ACaption), AParent);
    B->setObjectName(QString::fromUtf8(AName));
    B->setToolTip(QString::fromUtf8(AHint));
    B->setAccessibleName(QString::fromUtf8(ACaption).trimmed());
    B->setAccessibleDescription(QString::fromUtf8(AHint));
    // With autoDefault off, Enter in the editor window does not press whichever button last had
    // focus.
    B->setAutoDefault(false);
    return B;
}

std::string BaseName(const std::string& AFileName) {
    return std::filesystem::path(AFileName).filename().string();
}

} // namespace

// Without a parent the form is a top-level window.
TMacroForm::TMacroForm(QWidget* AOwner) : QDialog(nullptr) {
    // A window of its own (not a child of the main window, whose life is not the registry's).
    Q_UNUSED(AOwner);
    setObjectName(QStringLiteral("MacroForm"));
    setWindowFlags(Qt::Window);
    setModal(false);
    setMinimumSize(570, 290);
    resize(640, 480);
    BuildControls();
    SetCaption({});
    // The chosen QMessageBox button is returned as an int. QuerySave treats Yes and No specially
    // and any other answer as cancel; Yes is the default.
    FAsk = [this](const QString& AText) {
        return int(QMessageBox::question(this, QStringLiteral("Confirm"), AText,
                                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                         QMessageBox::Yes));
    };
    // Saving uses a dialog object of its own so that it can set the ".kmc" default suffix and keep
    // the overwrite confirmation. An empty string means cancel.
    FFileDialog = [this](bool ASave, const QString& AStart) {
        const QString Filter = QStringLiteral("Macro files (*.kmc);;All files (*)");
        if (!ASave) return QFileDialog::getOpenFileName(this, QStringLiteral("Open Macro"), AStart, Filter);
        QFileDialog D(this, QStringLiteral("Save Macro"), AStart, Filter);
        D.setAcceptMode(QFileDialog::AcceptSave);
        D.setDefaultSuffix(QStringLiteral("kmc"));
        D.setOption(QFileDialog::DontConfirmOverwrite, false);
        if (D.exec() != QDialog::Accepted || D.selectedFiles().isEmpty()) return QString();
        return D.selectedFiles().first();
    };
    FShowError = [this](const QString& AText) {
        if (Offscreen()) {
            std::fprintf(stderr, "%s\n", AText.toUtf8().constData());
            return;
        }
        QMessageBox::warning(this, QString::fromUtf8(KDefaultCaption), AText);
    };
}

TMacroForm::~TMacroForm() {
    *FAlive = false;
    // Finalize still uses FKordavexMacro to stop the macro and clear callbacks, so it must run
    // before the links are reset.
    Finalize();
    FinalizeInterfaceLinks();
}

void TMacroForm::BuildControls() {
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(6, 6, 6, 6);
    FSplitter = new QSplitter(Qt::Vertical, this);
    FSplitter->setObjectName(QStringLiteral("MacroSplitter"));
    FSplitter->setAccessibleName(QStringLiteral("splitter between editor and messages"));
    FSplitter->setChildrenCollapsible(false);

    auto* EditorPanel = new QWidget(FSplitter);
    auto* EditorLayout = new QVBoxLayout(EditorPanel);
    EditorLayout->setContentsMargins(0, 0, 0, 0);
    EditorLayout->setSpacing(2);
    FEditor = new TMacroEditor(EditorPanel);
    FEditor->setToolTip(QStringLiteral("the macro editor"));
    FEditor->setAccessibleName(QStringLiteral("the macro editor"));
    EditorLayout->addWidget(FEditor, 1);
    FFooter = new QLabel(EditorPanel);
    FFooter->setObjectName(QStringLiteral("MacroFooter"));
    FFooter->setAccessibleName(QStringLiteral("caret line and column"));
    EditorLayout->addWidget(FFooter);

    FMessages = new QPlainTextEdit(FSplitter);
    FMessages->setObjectName(QStringLiteral("MacroMessages"));
    FMessages->setReadOnly(true);
    FMessages->setToolTip(QStringLiteral("the message area"));
    FMessages->setAccessibleName(QStringLiteral("the message area"));
    // Clicks in the message area are watched so that a "Line N:" message can jump to that editor
    // line.
    FMessages->viewport()->installEventFilter(this);
    FSplitter->addWidget(EditorPanel);
    FSplitter->addWidget(FMessages);
    // The editor gets three parts of the height and the messages one.
    FSplitter->setStretchFactor(0, 3);
    FSplitter->setStretchFactor(1, 1);
    Layout->addWidget(FSplitter, 1);

    auto* Row = new QHBoxLayout();
    FRunButton = MakeButton(this, "RunButton", "Run ", "runs a macro");
    FStepButton = MakeButton(this, "StepButton", "Step", "executes a macro step by step");
    FPauseButton = MakeButton(this, "PauseButton", "Pause", "pauses a macro");
    FStopButton = MakeButton(this, "StopButton", "Stop", "terminates a macro");
    FRecordBox = new QCheckBox(QStringLiteral("Record"), this);
    FRecordBox->setObjectName(QStringLiteral("RecordBox"));
    FRecordBox->setToolTip(QStringLiteral("records commands as macro"));
    FRecordBox->setAccessibleName(QStringLiteral("Record"));
    FRecordBox->setAccessibleDescription(QStringLiteral("records commands as macro"));
    FClearButton = MakeButton(this, "ClearButton", "Clear Msg.", "clears the message area");
    FHideButton = MakeButton(this, "HideButton", "Hide", "hides the macro window");
    for (QWidget* W : {static_cast<QWidget*>(FRunButton), static_cast<QWidget*>(FStepButton),
                       static_cast<QWidget*>(FPauseButton), static_cast<QWidget*>(FStopButton),
                       static_cast<QWidget*>(FRecordBox), static_cast<QWidget*>(FClearButton)})
        Row->addWidget(W);
    Row->addStretch(1);
    Row->addWidget(FHideButton);
    Layout->addLayout(Row);

    QObject::connect(FRunButton, &QPushButton::clicked, this, [this]() { RunMacro(); });
    QObject::connect(FStepButton, &QPushButton::clicked, this, [this]() { StepMacro(); });
    QObject::connect(FPauseButton, &QPushButton::clicked, this, [this]() { PauseMacro(); });
    QObject::connect(FStopButton, &QPushButton::clicked, this, [this]() { StopMacro(); });
    // clicked fires only on user clicks. Code that unchecks the box with setChecked calls
    // RecordClicked itself.
    QObject::connect(FRecordBox, &QCheckBox::clicked, this,
                     [this](bool AChecked) { RecordClicked(AChecked); });
    QObject::connect(FClearButton, &QPushButton::clicked, this, [this]() { FMessages->clear(); });
    QObject::connect(FHideButton, &QPushButton::clicked, this, [this]() { HideMacroForm(); });
    QObject::connect(FEditor, &QsciScintilla::cursorPositionChanged, this,
                     [this](int, int) { UpdateFooter(); });
    // The modified state drives the "[*]" mark that SetCaption puts in the title.
    QObject::connect(FEditor, &QsciScintilla::modificationChanged, this,
                     [this](bool AModified) { setWindowModified(AModified); });

    // Current-line notifications are merged. The timer starts only when idle, so ShowActiveLine
    // runs at most once per 50 ms and uses the latest FActiveLine.
    FActiveLineTimer = new QTimer(this);
    FActiveLineTimer->setSingleShot(true);
    FActiveLineTimer->setInterval(50);
    QObject::connect(FActiveLineTimer, &QTimer::timeout, this, [this]() { ShowActiveLine(); });

    UpdateButtons();
    UpdateFooter();
}

// ------------------------------------------------------------------ life cycle

void TMacroForm::InitializeInterfaceLinks() {
    FKordavexMacro = TKordavexFactory::GetInterface<IMacro>(false);
    FSimState = TKordavexFactory::GetInterface<ISimState>(false);
    if (FKordavexMacro) {
        // Its notifications come from the main thread, where macros run: delivered at once.
        auto O = MakeObserver([this](const TGUID& AKind, const TMessagePtr& AData) { Update(AKind, AData); });
        // Attached directly, not threaded, so macro notifications reach Update while the macro is
        // still running.
        FKordavexMacro->GetOnMacro()->Attach(O);
        FDirect.emplace_back(FKordavexMacro->GetOnMacro(), O);
    }
    if (auto Commands = TKordavexFactory::GetInterface<ICommandManager>(false)) {
        // The simulation time is taken when the command is published; the recording happens on
        // the main thread.
        std::weak_ptr<bool> Alive = FAlive;
        // The weak Alive and the QPointer let the posted recording call be dropped if the form is
        // gone before it runs.
        QPointer<TMacroForm> Self(this);
        auto O = MakeObserver([this, Alive, Self](const TGUID& AKind, const TMessagePtr& AData) {
            if (AKind != nkCommand) return;
            auto Command = std::dynamic_pointer_cast<const IBaseCommandMessage>(AData);
            if (!Command) return;
            // The time is read when the command is published, not when the posted task runs, so
            // the recorded waits match the simulation at publication.
            const TKordavexTime Time = Now();
            const auto& Dispatcher = MainThreadDispatcher();
            if (!Dispatcher) return;
            Dispatcher->Post([Alive, Self, Command, Time]() {
                if (Alive.expired() || !Self) return;
                Self->RecordCommand(*Command, Time);
            });
        });
        Commands->GetOnCommand()->Attach(O);
        FDirect.emplace_back(Commands->GetOnCommand(), O);
    }
    auto Threaded = [this](const TCombinedSubjectPtr& ASubject) {
        if (!ASubject) return;
        auto O = MakeObserver([this](const TGUID& AKind, const TMessagePtr& AData) { Update(AKind, AData); });
        ASubject->AttachThreaded(O);
        FThreaded.emplace_back(ASubject, O);
    };
    // Remote macros and connection changes arrive through threaded attachments and are dropped
    // again in Finalize.
    if (auto Slave = TKordavexFactory::GetInterface<ISlaveModule>(false)) Threaded(Slave->GetOnRemoteMacro());
    if (auto Master = TKordavexFactory::GetInterface<IMasterModule>(false))
        Threaded(Master->GetOnConnectionChanged());
    if (auto Buttons = TKordavexFactory::GetInterface<IUserButtonIniFile>(false)) {
        QPointer<TMacroForm> Self(this);
        // User buttons run macro files through this form; once the window is gone they get an
        // error instead.
        Buttons->SetMacroRunner([Self](const std::string& AFileName, std::string& AError) {
            if (!Self) {
                AError = "The macro window is closed";
                return false;
            }
            return Self->RunMacroFile(AFileName, AError);
        });
    }
}

void TMacroForm::Initialize() {
    Journal("~TMacroForm.Initialize");
    // The placement is restored here and saved on each hide and in Finalize.
    RestoreWindowPlacement(*this, KPlacementName);
    if (FKordavexMacro) {
        QPointer<TMacroForm> Self(this);
        // The macro's input prompts become a text dialog. Once the form is gone, or under
        // offscreen, the answer is an empty string.
        FKordavexMacro->SetInputFunc([Self](const std::string& ACaption) {
            if (!Self || Offscreen()) return std::string();
            return QInputDialog::getText(Self, QStringLiteral("Macro Input Dialog"),
                                         QString::fromStdString(ACaption))
                .toStdString();
        });
    }
}

void TMacroForm::Finalize() {
    // Later calls do nothing, so the destructor can call Finalize after an explicit call.
    if (FFinalized) return;
    FFinalized = true;
    Journal("~TMacroForm.Finalize");
    // The pending run is dropped first, so the stop below cannot start it.
    FPendingRun.reset();
    if (FKordavexMacro && FKordavexMacro->IsRunning()) FKordavexMacro->Stop();
    SaveWindowPlacement(*this, KPlacementName);
    for (auto& [Subject, Observer] : FThreaded)
        Subject->DetachThreaded(Observer);
    for (auto& [Subject, Observer] : FDirect)
        Subject->Detach(Observer);
    FThreaded.clear();
    FDirect.clear();
    // Clearing the runner and the input function keeps later callbacks from reaching this form.
    if (auto Buttons = TKordavexFactory::GetInterface<IUserButtonIniFile>(false))
        Buttons->SetMacroRunner(nullptr);
    if (FKordavexMacro) FKordavexMacro->SetInputFunc(nullptr);
}

void TMacroForm::FinalizeInterfaceLinks() {
    FKordavexMacro.reset();
    FSimState.reset();
}

void TMacroForm::showEvent(QShowEvent* AEvent) {
    QDialog::showEvent(AEvent);
    // The libraries know their names once the macro component is initialised.
    if (!FSyntaxSet && FKordavexMacro) {
        FSyntaxSet = true;
        FEditor->SetSyntax(FKordavexMacro->Keywords(), FKordavexMacro->LibraryNames());
    }
}

void TMacroForm::hideEvent(QHideEvent* AEvent) {
    QDialog::hideEvent(AEvent);
    SaveWindowPlacement(*this, KPlacementName);
}

void TMacroForm::ShowMacroForm() {
    show();
    raise();
    activateWindow();
}

void TMacroForm::HideMacroForm() {
    hide();
}

// ------------------------------------------------------------------ files

QString TMacroForm::QuerySaveText(const std::string& AFileName) {
    // Without a file name the question names no file; otherwise it shows only the base name.
    if (AFileName.empty()) return QStringLiteral("Do you want to save the changes you made to the macro?");
    return QStringLiteral("Do you want to save the changes you made to\r\n%1?")
        .arg(QString::fromStdString(BaseName(AFileName)));
}

bool TMacroForm::QuerySave() {
    Journal("~TMacroForm.QuerySave");
    // Unmodified text needs no question and lets the caller proceed.
    if (!FEditor->isModified()) return true;
    // Yes proceeds only if the save succeeds. No discards the changes. Cancel, or closing the box,
    // stops the caller.
    switch (FAsk(QuerySaveText(FFileName))) {
    case QMessageBox::Yes:
        return SaveMacro();
    case QMessageBox::No:
        return true;
    default:
        return false;
    }
}

bool TMacroForm::CloseQuery() {
    // If the save question is cancelled, the close is refused.
    if (!QuerySave()) return false;
    // A macro still running on this thread ends before the program does.
    if (FKordavexMacro && FKordavexMacro->IsRunning()) FKordavexMacro->Stop();
    FPendingRun.reset();
    return true;
}

void TMacroForm::NewMacro() {
    if (!QuerySave()) return;
    FEditor->SetLines(NewMacroLines());
    // Emptying the undo buffer keeps Undo from bringing back the previous macro.
    FEditor->SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
    // Column 2 of the empty line lies past its end: the caret stays on that line.
    const QString Line = FEditor->text(KNewMacroCaretLine);
    // The length leaves out a trailing newline: a line "ab\n" gives 2, so the column never lies
    // past the text.
    const int Length = int(Line.size()) - (Line.endsWith(QLatin1Char('\n')) ? 1 : 0);
    FEditor->setCursorPosition(KNewMacroCaretLine, std::min(KNewMacroCaretColumn, Length));
    UpdateFooter();
    FEditor->setModified(false);
    FEditor->SetActiveLine(-1, false, false);
    FActiveLine = -1;
    FFileName.clear();
    PublishFileName();
    // The first command recorded into a new macro gets no wait line before it.
    FFirstCommand = true;
    ShowMacroForm();
}

bool TMacroForm::OpenMacro() {
    if (!QuerySave()) return false;
    // The dialog opens in the macros folder. If cancelled, the window is still shown and the
    // result is false.
    const QString File = FFileDialog(false, QString::fromStdString(TFolders::MacrosFolder()));
    bool Loaded = false;
    if (!File.isEmpty()) {
        std::string Error;
        Loaded = LoadFile(File.toStdString(), Error);
        // The local string named Error hides the member function, which is why the call is
        // qualified with this.
        if (!Loaded && !Error.empty()) this->Error(QString::fromStdString(Error));
    }
    ShowMacroForm();
    return Loaded;
}

bool TMacroForm::OpenMacroFile(const std::string& AFileName, std::string& AError) {
    AError.clear();
    if (!QuerySave()) return false;
    const bool Loaded = LoadFile(AFileName, AError);
    ShowMacroForm();
    return Loaded;
}

void TMacroForm::OpenRecentMacro(int AIdx) {
    // Without the ini file nothing happens, not even the save question.
    IHeartIni* Ini = HeartIni();
    if (!Ini) return;
    if (!QuerySave()) return;
    const std::string File = Ini->GetMacroFiles(AIdx);
    std::string Error;
    // An empty recent entry loads nothing and shows nothing.
    if (!File.empty() && !LoadFile(File, Error) && !Error.empty()) this->Error(QString::fromStdString(Error));
    ShowMacroForm();
}

bool TMacroForm::LoadFile(const std::string& AFileName, std::string& AError) {
    AError.clear();
    std::error_code Ec;
    // A file that is not there is not loaded, without a word.
    if (AFileName.empty() || !std::filesystem::exists(AFileName, Ec)) return false;
    std::string Text;
    std::string Why;
    // The read is limited to KMaxMacroFileSize; the reason for a failure comes from the reader.
    if (!TryReadRegularFile(AFileName, KMaxMacroFileSize, Text, Why)) {
        AError = "Cannot open the macro \"" + AFileName + "\": " + Why;
        return false;
    }
    // The file is read as UTF-8.
    FEditor->setText(QString::fromUtf8(Text.data(), qsizetype(Text.size())));
    FEditor->SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
    FEditor->setCursorPosition(0, 0);
    UpdateFooter();
    FEditor->setModified(false);
    FEditor->SetActiveLine(-1, false, false);
    FActiveLine = -1;
    FFileName = AFileName;
    FFirstCommand = true;
    // A loaded file goes to the first slot of the recent list.
    if (IHeartIni* Ini = HeartIni()) Ini->SetMacroFiles(0, AFileName);
    PublishFileName();
    return true;
}

bool TMacroForm::SaveMacro() {
    // A macro without a name goes through Save As.
    if (FFileName.empty()) return SaveMacroAs();
    return SaveTo(FFileName);
}

bool TMacroForm::SaveMacroAs() {
    const QString Start = FFileName.empty() ? QString::fromStdString(TFolders::MacrosFolder())
                                            : QString::fromStdString(FFileName);
    const QString File = FFileDialog(true, Start);
    if (File.isEmpty()) return false;
    return SaveTo(File.toStdString());
}

bool TMacroForm::SaveTo(const std::string& AFileName) {
    std::string Error;
    // The text is written atomically with mode 0644, so a failed write leaves any existing file as
    // it was.
    if (!WriteFileAtomically(AFileName, FEditor->Text(), 0644, Error)) {
        // The text stays modified and the file stays out of the recent list.
        this->Error(QString::fromStdString("Cannot save the macro \"" + AFileName + "\": " + Error));
        return false;
    }
    FEditor->setModified(false);
    if (IHeartIni* Ini = HeartIni()) Ini->SetMacroFiles(0, AFileName);
    // The name is published only when it changes.
    if (AFileName != FFileName) {
        FFileName = AFileName;
        PublishFileName();
    }
    return true;
}

void TMacroForm::PublishFileName() {
    const std::string Name = FFileName.empty() ? std::string() : BaseName(FFileName);
    // Publishing through the macro subject makes Update set the caption, and other observers learn
    // the name too; without the component the caption is set directly.
    if (FKordavexMacro)
        FKordavexMacro->GetOnMacro()->Notify(nkMacroFileName,
                                             std::make_shared<const TDataMessage<std::string>>(Name));
    else
        SetCaption(Name);
}

void TMacroForm::SetCaption(const std::string& AName) {
    // "[*]" is where Qt shows the modified mark on platforms that show one.
    const QString Name = AName.empty() ? QString::fromUtf8(KDefaultCaption) : QString::fromStdString(AName);
    setWindowTitle(Name + QStringLiteral("[*]"));
    setAccessibleName(Name);
}

std::string TMacroForm::RecoveryFileName() {
    // The name is "Recovered-<local time stamp>.kmc". If taken, "-2", "-3" and so on are appended
    // until a free name is found.
    const std::time_t T = std::time(nullptr);
    std::tm Tm{};
    localtime_r(&T, &Tm);
    char Stamp[32];
    std::strftime(Stamp, sizeof(Stamp), "%Y%m%d-%H%M%S", &Tm);
    const std::filesystem::path Folder = TFolders::MacrosFolder();
    std::filesystem::path File = Folder / ("Recovered-" + std::string(Stamp) + ".kmc");
    std::error_code Ec;
    for (int N = 2; std::filesystem::exists(File, Ec); ++N)
        File = Folder / ("Recovered-" + std::string(Stamp) + "-" + std::to_string(N) + ".kmc");
    return File.string();
}

void TMacroForm::SaveRecovery() {
    const std::string File = RecoveryFileName();
    std::string Error;
    // Both results are journalled at level 0, because the user never sees this save.
    if (WriteFileAtomically(File, FEditor->Text(), 0644, Error))
        Journal("Unsaved macro text kept in \"" + File + "\" before a remote macro replaced it", 0);
    else
        Journal("Unsaved macro text could not be kept in \"" + File + "\": " + Error, 0);
}

// ------------------------------------------------------------------ running

bool TMacroForm::Busy() const {
    // FRunDepth covers the time inside Launch during which the run call has not yet returned.
    return FRunDepth > 0 || (FKordavexMacro && FKordavexMacro->IsRunning());
}

void TMacroForm::RunMacro() {
    Launch(false);
}

void TMacroForm::StepMacro() {
    Launch(true);
}

void TMacroForm::Launch(bool AStep) {
    // While recording, Run and Step are ignored.
    if (!FKordavexMacro || FRecordBox->isChecked()) return;
    // Run or Step during a run continue it (faster or line by line).
    if (FKordavexMacro->IsRunning()) {
        // An empty text tells the running macro to go on, not to start a new one.
        AStep ? FKordavexMacro->Step({}) : FKordavexMacro->Run({});
        return;
    }
    if (FRunDepth > 0) return; // the last run is still unwinding
    const std::string Text = FEditor->Text();
    {
        // The depth goes up on entry and down when the block ends, even if the run call throws.
        struct TDepth {
            int& Depth;
            explicit TDepth(int& ADepth) : Depth(++ADepth) {}
            ~TDepth() { --Depth; }
        } Depth(FRunDepth);
        // The macro runs here, on the main thread; its waits keep the windows alive.
        TQtDispatcher::TWindowEventsScope WindowEvents;
        if (AStep)
            FKordavexMacro->Step(Text);
        else
            FKordavexMacro->Run(Text);
    }
    // A run queued while this one was executing, for example by RunMacroFile, starts from the
    // event loop.
    StartPendingLater();
}

void TMacroForm::PauseMacro() {
    if (FKordavexMacro) FKordavexMacro->Pause();
}

void TMacroForm::StopMacro() {
    Journal("~TMacroForm.Stop");
    FPendingRun.reset();
    if (FKordavexMacro) FKordavexMacro->Stop();
}

bool TMacroForm::RunMacroFile(const std::string& AFileName, std::string& AError) {
    AError.clear();
    // Cancelling the save question counts as success with an empty error.
    if (!QuerySave()) return true; // the user kept the edited macro: nothing to do
    if (Busy()) {
        // The running macro ends first; the file is loaded and run once it has stopped.
        FPendingRun = TPendingRun{AFileName, false};
        if (FKordavexMacro && FKordavexMacro->IsRunning()) FKordavexMacro->Stop();
        return true;
    }
    std::error_code Ec;
    if (!std::filesystem::exists(AFileName, Ec)) {
        AError = "The macro file \"" + AFileName + "\" does not exist";
        return false;
    }
    if (!LoadFile(AFileName, AError)) return false;
    ShowMacroForm();
    // An empty file name makes StartPending launch the text just loaded without reading the file
    // again.
    FPendingRun = TPendingRun{};
    StartPendingLater();
    return true;
}

void TMacroForm::StartPendingLater() {
    if (!FPendingRun) return;
    // The zero-delay timer starts the run after the current call stack has unwound. Using this as
    // context drops the call if the form is destroyed.
    QTimer::singleShot(0, this, [this]() { StartPending(); });
}

void TMacroForm::StartPending() {
    // While still busy, the run stays pending; the later stopped state calls StartPendingLater
    // again.
    if (!FPendingRun || Busy()) return; // another try follows the stop
    // The request is copied and cleared before loading, so a failed load is not tried again.
    const TPendingRun Run = *FPendingRun;
    FPendingRun.reset();
    if (!Run.FileName.empty()) {
        std::string Error;
        if (!LoadFile(Run.FileName, Error)) {
            // Load failures of a pending run go to the message area, not to a message box.
            AppendMessage(QString::fromStdString(
                Error.empty() ? "The macro file \"" + Run.FileName + "\" does not exist" : Error));
            return;
        }
        ShowMacroForm();
    }
    Launch(Run.Step);
}

void TMacroForm::RemoteMacro(int ACommand, const std::string& AMacro) {
    if (ACommand == KRemoteMacroStop) {
        FPendingRun.reset();
        if (FKordavexMacro) FKordavexMacro->Stop();
        return;
    }
    if (ACommand != KRemoteMacroStart) return;
    // The trainer's session drives this station: no question, but unsaved text is kept.
    if (FEditor->isModified()) SaveRecovery();
    // Recording is switched off because the received macro replaces the editor text.
    if (FRecordBox->isChecked()) {
        FRecordBox->setChecked(false);
        RecordClicked(false);
    }
    // The editor can be read-only here, and setText needs a writable editor; UpdateButtons sets
    // the mode again at the end.
    FEditor->setReadOnly(false);
    FEditor->setText(QString::fromStdString(AMacro));
    FEditor->SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
    FEditor->setModified(false);
    // The received text is not the file that was open: a save must not overwrite that file.
    FFileName.clear();
    PublishFileName();
    // An empty pending run launches the received text that is now in the editor.
    FPendingRun = TPendingRun{};
    if (Busy()) {
        // The new macro starts once the old one reports that it stopped.
        if (FKordavexMacro && FKordavexMacro->IsRunning()) FKordavexMacro->Stop();
    } else {
        StartPendingLater();
    }
    // This restores the read-only state and the buttons for the current macro state.
    UpdateButtons();
}

// ------------------------------------------------------------------ notifications

void TMacroForm::Update(const TGUID& AKind, const TMessagePtr& AData) {
    // A payload of the wrong type is ignored for every kind.
    if (AKind == nkMacroState) {
        if (auto* M = dynamic_cast<const IMacroStateMessage*>(AData.get()))
            MacroStateChanged(M->GetMacroState());
    } else if (AKind == nkCurrentLine) {
        if (auto* M = dynamic_cast<const IDataInterface<int>*>(AData.get())) {
            FActiveLine = M->GetData();
            // FActiveLine always takes the newest line; the running timer shows it later.
            if (!FActiveLineTimer->isActive()) FActiveLineTimer->start();
        }
    } else if (AKind == nkRemoteMacro) {
        if (auto* M = dynamic_cast<const IRemoteMacroMessage*>(AData.get()))
            RemoteMacro(M->Command(), M->Macro());
    } else if (AKind == nkMacroTextMessage) {
        if (auto* M = dynamic_cast<const IMacroMessage*>(AData.get())) {
            if (M->GetReset())
                FMessages->clear();
            else
                AppendMessage(QString::fromStdString(M->GetMessage()));
        }
    } else if (AKind == nkCompileResult) {
        // Only real errors are shown, as "Line N: text", which is the form GoToMessageLine parses.
        if (auto* M = dynamic_cast<const ICompileResultMessage*>(AData.get()); M && !M->GetError().empty())
            AppendMessage(QStringLiteral("Line %1: %2")
                              .arg(M->GetErrorLine())
                              .arg(QString::fromStdString(M->GetError())));
    } else if (AKind == nkMacroFileName) {
        if (auto* M = dynamic_cast<const IDataInterface<std::string>*>(AData.get())) SetCaption(M->GetData());
    } else if (AKind == nkRemoteConnection) {
        if (auto* M = dynamic_cast<const IRemoteConnectionMessage*>(AData.get()))
            ConnectionChanged(M->IsMaster(), M->ConnectEvent() == ceSession);
    }
}

void TMacroForm::MacroStateChanged(TMacroStates AState) {
    // States past msTerminated are ignored.
    if (AState > msTerminated) return;
    switch (AState) {
    case msStarted:
    case msResumed:
        if (FMacroState == msStopped) {
            FActiveLine = 1;
            FActiveLineTimer->start();
        }
        FMacroState = msStarted;
        // Starting a macro ends any recording.
        if (FRecordBox->isChecked()) {
            FRecordBox->setChecked(false);
            RecordClicked(false);
        }
        break;
    case msStep:
        FMacroState = msStep;
        break;
    case msPaused:
        FMacroState = msPaused;
        break;
    default: // stopped, terminated
        FMacroState = msStopped;
        // Stopped or terminated lets a waiting run start.
        StartPendingLater();
        break;
    }
    UpdateButtons();
    ShowActiveLine();
}

void TMacroForm::ConnectionChanged(bool AIsMaster, bool ASession) {
    // Only the master side follows session changes.
    if (!AIsMaster) return;
    FSession = ASession;
    FStopButton->setToolTip(QString::fromUtf8(FSession ? KStopSessionHint : KStopHint));
    FStopButton->setAccessibleDescription(FStopButton->toolTip());
    UpdateButtons();
}

void TMacroForm::UpdateButtons() {
    const bool Recording = FRecordBox->isChecked();
    const bool Stopped = FMacroState == msStopped;
    const bool Started = FMacroState == msStarted;
    FPauseButton->setEnabled(Started && !Recording);
    FRunButton->setEnabled(!Started && !Recording);
    FStepButton->setEnabled(!Started && !Recording);
    // Stop stays enabled while stopped only in a session, where it also ends the remote macros.
    FStopButton->setEnabled(!(Stopped && !FSession) && !Recording);
    // The Record box is disabled on start and enabled on stop; in step or pause it keeps its
    // state.
    if (Started) FRecordBox->setEnabled(false);
    if (Stopped) FRecordBox->setEnabled(true);
    // The user can edit only while the macro is stopped and nothing is being recorded.
    FEditor->setReadOnly(!Stopped || Recording);
    if (FOnStateChanged) FOnStateChanged();
}

void TMacroForm::ShowActiveLine() {
    // The caret follows the executing line only while a macro runs; stopped, the mark stays.
    const bool Running = FMacroState != msStopped;
    // The caret follows while running. When stopped, it moves only to a valid line, so line -1
    // leaves it in place.
    FEditor->SetActiveLine(FActiveLine, Running, Running || FActiveLine > 0);
    UpdateFooter();
}

void TMacroForm::UpdateFooter() {
    int Line = 0;
    int Column = 0;
    FEditor->getCursorPosition(&Line, &Column);
    FFooter->setText(QStringLiteral("%1: %2").arg(Line + 1).arg(Column + 1));
}

// ------------------------------------------------------------------ messages

void TMacroForm::AppendMessage(const QString& AText) {
    FMessages->appendPlainText(AText);
}

void TMacroForm::Error(const QString& AText) {
    Journal("~Message " + AText.toStdString(), 0);
    FShowError(AText);
}

bool TMacroForm::GoToMessageLine(int ABlock) {
    const QTextBlock Block = FMessages->document()->findBlockByNumber(ABlock);
    if (!Block.isValid()) return false;
    static const QRegularExpression Pattern(QStringLiteral("^Line (\\d+): "));
    const QRegularExpressionMatch M = Pattern.match(Block.text());
    if (!M.hasMatch()) return false;
    const int Line = M.captured(1).toInt();
    // Numbers outside the editor's lines are ignored.
    if (Line < 1 || Line > FEditor->lines()) return false;
    FEditor->setCursorPosition(Line - 1, 0);
    FEditor->ensureLineVisible(Line - 1);
    FEditor->setFocus();
    UpdateFooter();
    return true;
}

bool TMacroForm::eventFilter(QObject* AWatched, QEvent* AEvent) {
    // Only a left-button release counts; the event is passed on afterwards, so selection still
    // works.
    if (AWatched == FMessages->viewport() && AEvent->type() == QEvent::MouseButtonRelease) {
        const auto* E = static_cast<QMouseEvent*>(AEvent);
        if (E->button() == Qt::LeftButton)
            GoToMessageLine(FMessages->cursorForPosition(E->position().toPoint()).blockNumber());
    }
    return QDialog::eventFilter(AWatched, AEvent);
}

// ------------------------------------------------------------------ recording

void TMacroForm::RecordClicked(bool AChecked) {
    // After switching recording on, the first command gets no wait line.
    if (AChecked) FFirstCommand = true;
    UpdateButtons();
}

void TMacroForm::RecordCommand(const IBaseCommandMessage& ACommand, TKordavexTime ATime) {
    if (!FRecordBox->isChecked()) return;
    std::vector<std::string> Lines = FEditor->Lines();
    int Line = 0;
    int Column = 0;
    FEditor->getCursorPosition(&Line, &Column);
    // The wait holds the simulation time since the last recorded command. Each returned line index
    // feeds the next insert and the final caret position.
    if (!FFirstCommand) Line = InsertMacroLine(Lines, Line, WaitStatement(ATime - FLastTime));
    Line = InsertMacroLine(Lines, Line, ACommand.CommandString());
    // One undoable step; the editor is read-only for the user while recording.
    FEditor->setReadOnly(false);
    FEditor->beginUndoAction();
    FEditor->selectAll();
    FEditor->replaceSelectedText(QString::fromStdString(JoinMacroLines(Lines)));
    FEditor->endUndoAction();
    FEditor->setReadOnly(true);
    FEditor->setCursorPosition(Line, 0);
    FEditor->ensureLineVisible(Line);
    UpdateFooter();
    FFirstCommand = false;
    FLastTime = ATime;
    // Marking the text as modified makes QuerySave ask before the recording is lost.
    FEditor->setModified(true);
}

TKordavexTime TMacroForm::Now() const {
    // FClock, when set, replaces the simulation time; without a simulation state the time is 0.
    if (FClock) return FClock();
    return FSimState ? FSimState->GetSimulationTime() : 0;
}

void RegisterMacroDialogs() {
    // This registers the form class under the dialog id dlgMacroWindow.
    TFormFactory::AddInterface<TMacroForm>(dlgMacroWindow);
}
