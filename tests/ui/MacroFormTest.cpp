// The macro window on the real macro runtime, command manager and heart model: the recorder's
// insertion rules, the buttons of each macro state, running with the active line and the
// messages, errors that lead to their line, saving and loading, remote macros, user buttons and
// the Macro menu of the main window.
#include "ui/macro/MacroForm.h"
#include "UITestSupport.h"
#include "commands/CommandManager.h"
#include "commands/HeartIni.h"
#include "commands/Registration.h"
#include "core/Folders.h"
#include "core/HeartModelMessages.h"
#include "core/MainThread.h"
#include "core/Registration.h"
#include "core/Subject.h"
#include "ecg/Registration.h"
#include "heartmodel/HeartModel.h"
#include "heartmodel/Registration.h"
#include "interfaces/Classroom.h"
#include "interfaces/Macro.h"
#include "interfaces/Messages.h"
#include "interfaces/Settings.h"
#include "macros/Registration.h"
#include "ui/DialogIds.h"
#include "ui/QtDispatcher.h"
#include "ui/macro/MacroEditor.h"
#include "ui/macro/MacroLines.h"
#include "ui/main/MainForm.h"
#include <Qsci/qscilexer.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

// ------------------------------------------------------------------ insertion rules

TEST(MacroLinesTest, RecordedStatementsGoWhereTheRulesSay) {
    // Caret and CaretAfter are zero-based line indexes. CaretAfter is the line index that
    // InsertMacroLine returns for the caret after inserting "X;".
    struct TCase {
        const char* What;
        std::vector<std::string> Lines;
        int Caret;
        std::vector<std::string> Expected;
        int CaretAfter;
    };
    const std::vector<TCase> Cases = {
        {"a new macro: the empty line after Reset is replaced",
         NewMacroLines(),
         KNewMacroCaretLine,
         {"begin", "  Reset;", "  X;", "end."},
         3},
        {"a non-empty target line: inserted before it",
         {"begin", "  A;", "end."},
         2,
         {"begin", "  A;", "  X;", "end."},
         3},
        {"an empty target line: replaced",
         {"begin", "  A;", "", "  B;", "end."},
         2,
         {"begin", "  A;", "  X;", "  B;", "end."},
         3},
        {"\"Begin\" in mixed case above: two columns deeper",
         {"  If True then Begin", "", "  end;"},
         1,
         {"  If True then Begin", "    X;", "  end;"},
         2},
        {"blank lines above are skipped",
         {"    A;", "", "   ", ""},
         3,
         {"    A;", "", "   ", "    X;", ""},
         4},
        {"caret on the first line: after the last begin",
         {"begin", "  A;", "  begin", "    B;", "  end;", "end."},
         0,
         {"begin", "  A;", "  begin", "    X;", "    B;", "  end;", "end."},
         4},
        {"caret on the first line: after the Reset below the last begin",
         {"begin", "  Reset;", "  A;", "end."},
         0,
         {"begin", "  Reset;", "  X;", "  A;", "end."},
         3},
        {"no begin at all: at the caret, unindented, no crash", {"A;", "B;"}, 0, {"X;", "A;", "B;"}, 1},
        {"an empty text", {""}, 0, {"X;", ""}, 1},
        {"the new last line gets an empty line after it",
         {"begin", "  A;"},
         2,
         {"begin", "  A;", "  X;", ""},
         3},
        {"begin as the last line, caret on line one", {"begin"}, 0, {"begin", "  X;", ""}, 2},
    };
    // InsertMacroLine edits the copy in place, and each case compares both the new lines and the
    // returned caret line.
    for (const TCase& C : Cases) {
        std::vector<std::string> Lines = C.Lines;
        const int After = InsertMacroLine(Lines, C.Caret, "X;");
        EXPECT_EQ(Lines, C.Expected) << C.What;
        EXPECT_EQ(After, C.CaretAfter) << C.What;
    }
}

// ------------------------------------------------------------------ the window on the runtime

namespace {

// The trainee's classroom module as far as the macro window sees it: its remote-macro subject
// (the real subject class, published on from another thread as the module's worker does).
class TTestSlaveModule final : public TKordavexObject, public ISlaveModule {
public:
    // The subject on which Remote() publishes macro commands from a worker thread, as the module's
    // worker does. The form attaches to it through GetOnRemoteMacro.
    TCombinedSubjectPtr FOnRemoteMacro = MakeCombinedSubject();
    // Returned by GetOnConnectionChanged. No test publishes on it. Connection changes are
    // delivered straight to the form instead.
    TCombinedSubjectPtr FOnConnection = MakeCombinedSubject();
    TCombinedSubjectPtr GetOnRemoteMacro() const override { return FOnRemoteMacro; }
    // Fixed answers: the session is active, the module is active and enabled, and no commands are
    // pending. The setters and processing calls do nothing.
    bool GetSessionActive() const override { return true; }
    int GetPendingCommands() const override { return 0; }
    void ProcessRemoteCommands() override {}
    bool GetActive() const override { return true; }
    TGUID GetConnectionFormInterface() const override { return {}; }
    bool GetEnabled() const override { return true; }
    bool GetLocalMasterPossible() const override { return false; }
    TCombinedSubjectPtr GetOnConnectionChanged() const override { return FOnConnection; }
    std::string GetAllErrors() override { return {}; }
    void ClearErrors() override {}
    void LogDelays() override {}
    void SetActive(bool) override {}
    void SetEnabled(bool) override {}
    void Terminate() override {}
};

class MacroFormTest : public ::testing::Test {
protected:
    fs::path DataRoot;
    std::shared_ptr<TCommandManager> Manager;
    std::shared_ptr<IMacro> Macro;
    std::unique_ptr<THeartIni> Ini;
    std::shared_ptr<TQtDispatcher> Dispatcher;
    // Every macro state that the runtime published, in order. It is filled by StateObserver.
    std::vector<TMacroStates> States;
    // Ignores any kind other than nkMacroState, and any message that is not an IMacroStateMessage.
    TObserverPtr StateObserver = MakeObserver([this](const TGUID& AKind, const TMessagePtr& AData) {
        if (AKind != nkMacroState) return;
        if (auto* M = dynamic_cast<const IMacroStateMessage*>(AData.get()))
            States.push_back(M->GetMacroState());
    });
    std::unique_ptr<TMacroForm> Form;
    // The time the form reads through SetClock. Setting it controls the waits written while
    // recording.
    TKordavexTime Clock = 0;
    // Error texts that the form would show, collected instead of message boxes.
    std::vector<QString> Errors;

    void SetUp() override {
        TestApp();
        // The Qt dispatcher is installed before any component exists, so notifications from other
        // threads can be handed to this thread's event loop.
        Dispatcher = std::make_shared<TQtDispatcher>();
        SetMainThreadDispatcher(Dispatcher);
        // A per-process data folder is cleared first, so leftovers of an earlier run with the same
        // pid cannot leak into the test.
        DataRoot = fs::temp_directory_path() / ("kx-macroform-" + std::to_string(::getpid()));
        fs::remove_all(DataRoot);
        fs::create_directories(DataRoot);
        // The Datapath argument must be set before the ini is opened, because IniFolder() and
        // MacrosFolder() derive from it.
        TFolders::SetArguments(std::vector<std::string>{"Datapath=" + DataRoot.string()});
        Ini = std::make_unique<THeartIni>(fs::path(TFolders::IniFolder()) / "KordavexIII.ini");
        // The ini is published through HeartIniSlot. TearDown clears the slot before the ini
        // object is freed.
        HeartIniSlot() = Ini.get();
        TKordavexFactory::Clear();
        RegisterCoreComponents();
        RegisterHeartModelComponents();
        RegisterECGComponents();
        RegisterCommandsComponents();
        RegisterSettingsComponents();
        RegisterMacroComponents();
        TKordavexFactory::AddInterface<TTestSlaveModule, ISlaveModule>();
        // All interfaces are created, then linked, then initialised, in that order.
        TKordavexFactory::CreateInterfaces();
        TKordavexFactory::InitializeInterfaceLinks();
        TKordavexFactory::Initialize();
        // Cast to the concrete manager, which the tests use to read and set commands by
        // description.
        Manager =
            std::dynamic_pointer_cast<TCommandManager>(TKordavexFactory::GetInterface<ICommandManager>());
        Macro = TKordavexFactory::GetInterface<IMacro>();
        ASSERT_TRUE(Manager && Macro);
        // Attached before the form exists, so States also holds the states of macros that the form
        // starts.
        Macro->GetOnMacro()->Attach(StateObserver);
        Form = MakeForm();
    }

    // Replaces the form's clock, error display and question with hooks. The default question hook
    // fails the test and answers Cancel, so any unexpected prompt is reported. Links are made
    // before Initialize.
    std::unique_ptr<TMacroForm> MakeForm() {
        auto F = std::make_unique<TMacroForm>();
        F->SetClock([this]() { return Clock; });
        F->SetShowError([this](const QString& AText) { Errors.push_back(AText); });
        F->SetAsk([](const QString&) -> int {
            ADD_FAILURE() << "unexpected question";
            return QMessageBox::Cancel;
        });
        F->InitializeInterfaceLinks();
        F->Initialize();
        return F;
    }

    // Tears down in reverse: the form first, then the observer. The heart model's simulation is
    // stopped and its loop awaited before the registry finalises and frees everything. The ini,
    // the folders and the dispatcher follow.
    void TearDown() override {
        if (Form) {
            Form->Finalize();
            Form->FinalizeInterfaceLinks();
            Form.reset();
        }
        if (Macro) Macro->GetOnMacro()->Detach(StateObserver);
        Macro.reset();
        Manager.reset();
        if (auto M =
                std::dynamic_pointer_cast<THeartModel>(TKordavexFactory::GetInterface<IHeartModel>(false))) {
            M->StopSimulation();
            M->WaitForLoopEnd();
        }
        TKordavexFactory::Finalize();
        TKordavexFactory::FreeInterfaces();
        TKordavexFactory::Clear();
        TFormFactory::Clear();
        HeartIniSlot() = nullptr;
        Ini.reset();
        TFolders::ResetArguments();
        SetMainThreadDispatcher(nullptr);
        Dispatcher.reset();
        std::error_code Ignore;
        // The error_code overload keeps a failed removal from throwing during teardown.
        fs::remove_all(DataRoot, Ignore);
    }

    void SetText(const std::string& AText) { Form->Editor().setText(QString::fromStdString(AText)); }
    QStringList MessageLines() const {
        // SkipEmptyParts makes an empty message area an empty list rather than one empty string.
        return Form->Messages().toPlainText().split('\n', Qt::SkipEmptyParts);
    }
    void Deliver(const TGUID& AKind, const TMessagePtr& AData) { Form->Update(AKind, AData); }
    // A remote macro command as the trainee's module publishes it: on its worker thread.
    void Remote(int ACommand, const std::string& AMacro) {
        // Notify runs on a fresh thread, which is joined before returning, so the form must pass
        // the command on to this thread itself. The references captured by the lambda stay valid
        // because of the join.
        auto Slave = TKordavexFactory::GetInterface<ISlaveModule>();
        std::thread([&]() {
            Slave->GetOnRemoteMacro()->Notify(nkRemoteMacro,
                                              std::make_shared<const TRemoteMacroMessage>(ACommand, AMacro));
        }).join();
    }
    // Sets the form's state directly through Update, without involving the macro runtime.
    void State(TMacroStates AState) {
        Deliver(nkMacroState, std::make_shared<const TMacroStateMessage>(AState, std::string()));
    }
    static std::string ReadFile(const fs::path& AFile) {
        // Reads the whole file in binary mode, so line endings are compared exactly as written.
        std::ifstream In(AFile, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(In), {});
    }
    // Runs AAction from the window's event loop while the macro runs (its waits process window
    // events), after ADelayMs.
    void During(int ADelayMs, std::function<void()> AAction) {
        // Form is the timer's context, so the action is dropped if the form is destroyed first. It
        // runs when the event loop is processed, as during a running macro's waits.
        QTimer::singleShot(ADelayMs, Form.get(), std::move(AAction));
    }
};

} // namespace

// The rows run in sequence and each state builds on the previous one. msResumed is shown as
// msStarted, msTerminated as msStopped, and msCompiled leaves msStopped unchanged.
TEST_F(MacroFormTest, ButtonsAndEditorFollowTheMacroState) {
    struct TRow {
        TMacroStates Received;
        bool Pause, Run, Step, Stop, RecordEnabled, ReadOnly;
        TMacroStates Shown;
    };
    // Stop of a stopped macro is off (no session); the record box is disabled from a start on
    // until the macro stopped.
    const TRow Rows[] = {
        {msStarted, true, false, false, true, false, true, msStarted},
        {msStep, false, true, true, true, false, true, msStep},
        {msPaused, false, true, true, true, false, true, msPaused},
        {msResumed, true, false, false, true, false, true, msStarted},
        {msStopped, false, true, true, false, true, false, msStopped},
        {msStarted, true, false, false, true, false, true, msStarted},
        {msTerminated, false, true, true, false, true, false, msStopped},
        {msCompiled, false, true, true, false, true, false, msStopped}, // above msTerminated: ignored
    };
    for (const TRow& R : Rows) {
        State(R.Received);
        const std::string What = std::string(EnumName(R.Received));
        EXPECT_EQ(Form->MacroState(), R.Shown) << What;
        EXPECT_EQ(Form->PauseButton()->isEnabled(), R.Pause) << What;
        EXPECT_EQ(Form->RunButton()->isEnabled(), R.Run) << What;
        EXPECT_EQ(Form->StepButton()->isEnabled(), R.Step) << What;
        EXPECT_EQ(Form->StopButton()->isEnabled(), R.Stop) << What;
        EXPECT_EQ(Form->RecordBox()->isEnabled(), R.RecordEnabled) << What;
        EXPECT_EQ(Form->Editor().isReadOnly(), R.ReadOnly) << What;
    }
    // The active line: red while running, green once stopped.
    State(msStarted);
    EXPECT_EQ(Form->Editor().ActiveLine(), 1) << "a start marks line 1";
    EXPECT_TRUE(Form->Editor().ActiveLineRunning());
    State(msStopped);
    EXPECT_FALSE(Form->Editor().ActiveLineRunning());

    // Recording: every macro button off, the editor read-only.
    Form->RecordBox()->click();
    // With the record box checked, Run, Step, Pause and Stop are all disabled. Unchecking it
    // re-enables Run.
    EXPECT_FALSE(Form->RunButton()->isEnabled() || Form->StepButton()->isEnabled() ||
                 Form->PauseButton()->isEnabled() || Form->StopButton()->isEnabled());
    EXPECT_TRUE(Form->Editor().isReadOnly());
    Form->RecordBox()->click();
    EXPECT_TRUE(Form->RunButton()->isEnabled());

    // A trainee's connection changes nothing; the trainer's session enables Stop of a stopped
    // macro, with the session's hint.
    EXPECT_EQ(Form->StopButton()->toolTip(), "terminates a macro");
    // A connection message with false does not enable Stop and keeps the plain hint.
    Deliver(nkRemoteConnection, std::make_shared<const TRemoteConnectionMessage>(ceSession, false));
    EXPECT_FALSE(Form->StopButton()->isEnabled());
    EXPECT_EQ(Form->StopButton()->toolTip(), "terminates a macro");
    // A session message with true enables Stop on a stopped macro, and the hint mentions remote
    // termination.
    Deliver(nkRemoteConnection, std::make_shared<const TRemoteConnectionMessage>(ceSession, true));
    EXPECT_TRUE(Form->StopButton()->isEnabled());
    EXPECT_EQ(Form->StopButton()->toolTip(),
              "terminates a running macro and also remotely terminates all running macros");
    Form->RecordBox()->click();
    // Recording overrides the session and disables Stop.
    EXPECT_FALSE(Form->StopButton()->isEnabled()) << "not while recording";
    Form->RecordBox()->click();
    // A ceConnected message with true disables Stop again and sets the shorter hint.
    Deliver(nkRemoteConnection, std::make_shared<const TRemoteConnectionMessage>(ceConnected, true));
    EXPECT_FALSE(Form->StopButton()->isEnabled());
    EXPECT_EQ(Form->StopButton()->toolTip(), "terminates a running macro");
}

TEST_F(MacroFormTest, ControlsCaptionsHintsAndMessages) {
    EXPECT_EQ(Form->minimumSize(), QSize(570, 290));
    EXPECT_EQ(Form->windowTitle(), "Kordavex Macro[*]");
    // Captions are compared exactly, including the trailing space of "Run ". Every button also
    // needs a tooltip and an accessible name.
    const std::pair<QAbstractButton*, const char*> Buttons[] = {
        {Form->RunButton(), "Run "},  {Form->StepButton(), "Step"},  {Form->PauseButton(), "Pause"},
        {Form->StopButton(), "Stop"}, {Form->RecordBox(), "Record"}, {Form->ClearButton(), "Clear Msg."},
        {Form->HideButton(), "Hide"},
    };
    for (auto [B, Caption] : Buttons) {
        EXPECT_EQ(B->text(), QString::fromUtf8(Caption));
        EXPECT_FALSE(B->toolTip().isEmpty()) << Caption;
        EXPECT_FALSE(B->accessibleName().isEmpty()) << Caption;
    }
    EXPECT_EQ(Form->Editor().toolTip(), "the macro editor");
    EXPECT_EQ(Form->Messages().toolTip(), "the message area");
    EXPECT_FALSE(Form->Editor().accessibleName().isEmpty());
    // The lexer's default font must be fixed-pitch.
    EXPECT_TRUE(QFontInfo(Form->Editor().lexer()->defaultFont()).fixedPitch());

    Deliver(nkMacroTextMessage, std::make_shared<const TMacroMessage>("first", false));
    Deliver(nkCompileResult, std::make_shared<const TCompileResultMessage>("", -1));
    Deliver(nkCompileResult, std::make_shared<const TCompileResultMessage>("", 0));
    Deliver(nkCompileResult, std::make_shared<const TCompileResultMessage>("Unknown name", 7));
    EXPECT_EQ(MessageLines(), QStringList({"first", "Line 7: Unknown name"}))
        << "an empty error adds nothing";
    // A macro message whose second argument is true clears the message area.
    Deliver(nkMacroTextMessage, std::make_shared<const TMacroMessage>("", true));
    EXPECT_TRUE(MessageLines().isEmpty()) << "a reset clears the area";
    // The file name becomes the title. The [*] is Qt's placeholder for the modified marker.
    Deliver(nkMacroFileName, std::make_shared<const TDataMessage<std::string>>("test.kmc"));
    EXPECT_EQ(Form->windowTitle(), "test.kmc[*]");
    Deliver(nkMacroFileName, std::make_shared<const TDataMessage<std::string>>(""));
    EXPECT_EQ(Form->windowTitle(), "Kordavex Macro[*]");

    // New: the four-line template, caret on line 3, not modified, shown.
    Form->NewMacro();
    // The four-line template is begin, Reset, an empty line and end. The caret sits on zero-based
    // line KNewMacroCaretLine, which the footer shows one-based as "3: 1".
    EXPECT_EQ(Form->Editor().Lines(), NewMacroLines());
    int Line = -1, Column = -1;
    Form->Editor().getCursorPosition(&Line, &Column);
    EXPECT_EQ(Line, KNewMacroCaretLine);
    EXPECT_FALSE(Form->Editor().isModified());
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Form->Footer()->text(), "3: 1");
    Form->HideButton()->click();
    EXPECT_FALSE(Form->isVisible());
}

// A stored placement far off the screen at 5000, 4000 must be moved back onto the available area
// while keeping its 600x330 size. Finalize must store the current geometry again.
TEST_F(MacroFormTest, ThePlacementIsKeptAndComesBackOntoTheScreen) {
    TWindowPlacement Far;
    Far.Valid = true;
    Far.Left = 5000;
    Far.Top = 4000;
    Far.Width = 600;
    Far.Height = 330;
    Ini->SetWindowPlacement("MacroForm", Far);
    auto Window = MakeForm();
    const QRect Screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(Screen.contains(Window->geometry())) << "moved back onto the screen";
    EXPECT_EQ(Window->size(), QSize(600, 330));
    Window->setGeometry(QRect(Screen.topLeft() + QPoint(20, 30), QSize(640, 360)));
    Window->Finalize();
    // Finalize wrote the geometry set just before, so Kept matches the window exactly.
    const TWindowPlacement Kept = Ini->GetWindowPlacement("MacroForm");
    EXPECT_TRUE(Kept.Valid);
    EXPECT_EQ(QRect(Kept.Left, Kept.Top, Kept.Width, Kept.Height), Window->geometry());
}

// The window's timers keep firing while Run executes the macro on this thread. A 10 ms sampler
// records which lines were active and whether the running marker was shown.
TEST_F(MacroFormTest, RunShowsTheActiveLineAndTheMessagesOnTheRealRuntime) {
    Form->ShowMacroForm();
    SetText("begin\n"
            "  Message('first');\n"
            "  Set_SinusRate(80);\n"
            "  Wait(150);\n"
            "  Wait(150);\n"
            "  Message('rate ' + IntToStr(Get_SinusRate));\n"
            "end.");
    // The window's timers run while the macro runs on this thread: sample the active line.
    std::set<int> Lines;
    bool Red = false;
    QTimer Sampler;
    QObject::connect(&Sampler, &QTimer::timeout, [&]() {
        Lines.insert(Form->Editor().ActiveLine());
        Red = Red || (Form->Editor().ActiveLineRunning() &&
                      Form->Editor().markersAtLine(Form->Editor().ActiveLine() - 1) &
                          (1 << TMacroEditor::KRunningMarker));
    });
    Sampler.start(10);
    // click() returns only after the macro has ended, because the macro runs inside the click on
    // this thread.
    Form->RunButton()->click(); // returns when the macro ended
    Sampler.stop();
    EXPECT_EQ(MessageLines(), QStringList({"first", "rate 80"}));
    EXPECT_TRUE(Lines.count(4) || Lines.count(5)) << "the waits show as the active line";
    EXPECT_GE(Lines.size(), 2u) << "the active line moved";
    EXPECT_TRUE(Red) << "red while running";
    EXPECT_EQ(Form->MacroState(), msStopped);
    EXPECT_TRUE(Form->RunButton()->isEnabled());
    EXPECT_FALSE(Form->Editor().isReadOnly());
    int32_t Rate = 0;
    // The macro's Set_SinusRate reached the real command, which now reads 80.
    Manager->GetCommandByDescription("SinusRate", ckNormal)->GetValue(Rate);
    EXPECT_EQ(Rate, 80) << "the macro changed the model";
    EXPECT_NE(JournalText().find("MACRO"), std::string::npos);
}

TEST_F(MacroFormTest, ACompileErrorShowsItsLineAndAClickGoesThere) {
    Form->ShowMacroForm();
    SetText("begin\n  Message('a');\n  NoSuchRoutine(1);\nend.");
    Form->RunButton()->click();
    const QStringList Messages = MessageLines();
    ASSERT_EQ(Messages.size(), 1) << Messages.join('|').toStdString();
    EXPECT_TRUE(Messages[0].startsWith("Line 3: ")) << Messages[0].toStdString();
    Form->Editor().setCursorPosition(0, 0);
    // A click on the message line puts the caret on line 3.
    QPlainTextEdit& Area = Form->Messages();
    // The click point is the centre of the first message line's cursor rectangle, in viewport
    // coordinates.
    const QRect R = Area.cursorRect(QTextCursor(Area.document()->findBlockByNumber(0)));
    QMouseEvent Press(QEvent::MouseButtonPress, R.center(), Area.viewport()->mapToGlobal(R.center()),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent Release(QEvent::MouseButtonRelease, R.center(), Area.viewport()->mapToGlobal(R.center()),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // Press and release go to the viewport, where the text area receives mouse events.
    QApplication::sendEvent(Area.viewport(), &Press);
    QApplication::sendEvent(Area.viewport(), &Release);
    int Line = -1, Column = -1;
    Form->Editor().getCursorPosition(&Line, &Column);
    EXPECT_EQ(Line, 2);
    // A line that names none leaves the caret alone.
    Area.appendPlainText("just text");
    EXPECT_FALSE(Form->GoToMessageLine(1));
}

TEST_F(MacroFormTest, PauseStepAndStopReachARunningMacroThroughTheWindow) {
    // The journal's write level is set to 2. The end of the test looks for the form's Stop entry
    // in the journal.
    TKordavexFactory::Journal()->SetLevelToWrite(2);
    Form->ShowMacroForm();
    // The loop waits 1000 times 20 ms, at least 20 s, so the macro is still running when the
    // actions at 100 ms and 300 ms fire.
    SetText(
        "var i: Integer;\nbegin\n  for i := 1 to 1000 do\n    Wait(20);\n  Message('ran to the end');\nend.");
    std::vector<TMacroStates> Seen;
    // At 100 ms the macro must show msStarted. Pause switches to msPaused, and Step runs one
    // statement and leaves msStep.
    During(100, [&]() {
        Seen.push_back(Form->MacroState());
        EXPECT_TRUE(Form->PauseButton()->isEnabled());
        Form->PauseButton()->click();
        Seen.push_back(Form->MacroState());
        Form->StepButton()->click(); // one statement, then it waits for the next step
    });
    // At 300 ms the macro is still in step mode, and Stop ends it, so "ran to the end" never
    // appears.
    During(300, [&]() {
        Seen.push_back(Form->MacroState());
        EXPECT_TRUE(Form->StopButton()->isEnabled());
        Form->StopButton()->click();
    });
    Form->RunButton()->click();
    EXPECT_EQ(Seen, (std::vector<TMacroStates>{msStarted, msPaused, msStep}));
    EXPECT_EQ(Form->MacroState(), msStopped);
    EXPECT_FALSE(MessageLines().contains("ran to the end"));
    // The runtime's last state is msTerminated, which the form shows as msStopped.
    EXPECT_EQ(States.back(), msTerminated);
    EXPECT_NE(JournalText().find("~TMacroForm.Stop"), std::string::npos);
}

TEST_F(MacroFormTest, RecordingTwoRateChangesThreePointTwoSecondsApart) {
    Form->NewMacro();
    Form->RecordBox()->click();
    ASSERT_TRUE(Form->RecordBox()->isChecked());
    // Sets the rate as a command change, then runs posted and pending events so the change
    // notification reaches the recording form.
    auto SetRate = [&](int ARate) {
        Manager->GetCommandByDescription("SinusRate", ckNormal)->SetValue(int32_t(ARate), false);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    };
    // The clock moves from 10000 to 13200 between the two changes. The 3200 difference is recorded
    // as Wait(3200) before the second statement.
    Clock = 10000;
    SetRate(80);
    Clock = 13200;
    SetRate(95);
    Form->RecordBox()->click();
    // Recording into the new template replaced its empty line after Reset, following the insertion
    // rules.
    EXPECT_EQ(Form->Editor().Lines(),
              (std::vector<std::string>{"begin", "  Reset;", "  Set_SinusRate(80);", "  Wait(3200);",
                                        "  Set_SinusRate(95);", "end."}));
    EXPECT_TRUE(Form->Editor().isModified());
    // A command that arrives while not recording leaves the text alone.
    SetRate(70);
    EXPECT_EQ(Form->Editor().lines(), 6);
    // Undo takes the last recording (its wait and its statement) back in one step.
    Form->Editor().undo();
    EXPECT_EQ(Form->Editor().Lines(),
              (std::vector<std::string>{"begin", "  Reset;", "  Set_SinusRate(80);", "end."}));
}

// Opening, New and CloseQuery ask before discarding an edited macro. Yes saves it, No discards it
// and Cancel keeps it. A save that fails leaves the text modified and reports an error.
TEST_F(MacroFormTest, QuerySaveYesNoCancelAndSavingIntoAReadOnlyFolder) {
    const fs::path File = fs::path(TFolders::MacrosFolder()) / "mine.kmc";
    { std::ofstream(File) << "begin\nend."; }
    std::string Error;
    // No is the answer for the opening step, in case the form asks about the current text.
    Form->SetAsk([](const QString&) { return int(QMessageBox::No); });
    ASSERT_TRUE(Form->OpenMacroFile(File.string(), Error)) << Error;
    EXPECT_EQ(Form->windowTitle(), "mine.kmc[*]");
    // An opened file becomes entry 0 of the ini's recent macro list.
    EXPECT_EQ(Ini->GetMacroFiles(0), File.string());
    Form->Editor().append("\n// edited");
    ASSERT_TRUE(Form->Editor().isModified());

    QString Asked;
    Form->SetAsk([&](const QString& AText) {
        Asked = AText;
        return int(QMessageBox::Cancel);
    });
    Form->NewMacro();
    // The question names the file and uses a CR LF line break.
    EXPECT_EQ(Asked, "Do you want to save the changes you made to\r\nmine.kmc?");
    EXPECT_TRUE(Form->Editor().isModified()) << "Cancel keeps the edited text";
    EXPECT_FALSE(Form->CloseQuery()) << "Cancel keeps the program open";

    Form->SetAsk([](const QString&) { return int(QMessageBox::Yes); });
    Form->NewMacro();
    // Yes wrote the edited text exactly, with "\n// edited" appended and no final newline. The
    // template then replaces it.
    EXPECT_EQ(ReadFile(File), "begin\nend.\n// edited") << "Yes saved the file";
    EXPECT_EQ(Form->Editor().Lines(), NewMacroLines());
    EXPECT_EQ(Form->FileName(), "");

    Form->Editor().append("// new text");
    Form->SetAsk([&](const QString& AText) {
        Asked = AText;
        return int(QMessageBox::No);
    });
    // For an unnamed macro, No lets the program close, and the question says "the macro" instead
    // of a file name.
    EXPECT_TRUE(Form->CloseQuery());
    EXPECT_EQ(Asked, "Do you want to save the changes you made to the macro?");

    // A save that fails keeps the text modified, the file out of the recent list, and says so.
    const fs::path Locked = DataRoot / "locked";
    fs::create_directories(Locked);
    ::chmod(Locked.c_str(), 0555);
    // Root can write into a 0555 folder, so for root the target is placed below a regular file,
    // which no one can create.
    const bool Root = ::geteuid() == 0; // root writes anyway: use a path below a file instead
    const fs::path Target = Root ? fs::path(File) / "sub.kmc" : Locked / "new.kmc";
    // The save dialog hook returns the target that cannot be written, and it must be called in
    // save mode.
    Form->SetFileDialog([&](bool ASave, const QString&) {
        EXPECT_TRUE(ASave);
        return QString::fromStdString(Target.string());
    });
    EXPECT_FALSE(Form->SaveMacro());
    EXPECT_TRUE(Form->Editor().isModified());
    EXPECT_EQ(Form->FileName(), "");
    // The failed name is not added to the recent list, whose first entry is still mine.kmc.
    EXPECT_EQ(Ini->GetMacroFiles(0), File.string());
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_TRUE(Errors[0].startsWith("Cannot save the macro")) << Errors[0].toStdString();
    ::chmod(Locked.c_str(), 0755);

    // Save as a new name: adopted, first in the list, unmodified.
    const fs::path Other = fs::path(TFolders::MacrosFolder()) / "other.kmc";
    // Save As adopts the chosen name, moves it to recent entry 0 and pushes mine.kmc to entry 1.
    Form->SetFileDialog([&](bool, const QString&) { return QString::fromStdString(Other.string()); });
    EXPECT_TRUE(Form->SaveMacroAs());
    EXPECT_EQ(Form->FileName(), Other.string());
    EXPECT_EQ(Ini->GetMacroFiles(0), Other.string());
    EXPECT_EQ(Ini->GetMacroFiles(1), File.string());
    EXPECT_FALSE(Form->Editor().isModified());
    EXPECT_EQ(Form->windowTitle(), "other.kmc[*]");
}

// Opening a missing file fails with an empty error text. A file over KMaxMacroFileSize fails with
// a "larger than" error. Neither case touches the editor or the recent list.
TEST_F(MacroFormTest, MissingFilesAreSilentAndLargeFilesAreRefused) {
    Form->SetAsk([](const QString&) { return int(QMessageBox::No); });
    SetText("kept");
    Form->Editor().setModified(false);
    std::string Error;
    EXPECT_FALSE(Form->OpenMacroFile((DataRoot / "gone.kmc").string(), Error));
    EXPECT_EQ(Error, "");
    EXPECT_EQ(Form->Editor().Text(), "kept");

    const fs::path Big = DataRoot / "big.kmc";
    {
        std::ofstream Out(Big);
        // The file is KMaxMacroFileSize spaces plus the 6 bytes of "begin\n" and the 5 bytes of
        // "\nend.", so it is 11 bytes over the limit.
        Out << "begin\n" << std::string(TMacroForm::KMaxMacroFileSize, ' ') << "\nend.";
    }
    EXPECT_FALSE(Form->OpenMacroFile(Big.string(), Error));
    EXPECT_NE(Error.find("larger than"), std::string::npos) << Error;
    EXPECT_EQ(Form->Editor().Text(), "kept");
    EXPECT_EQ(Ini->GetMacroFiles(0), "");

    // A recent entry whose file vanished does nothing.
    Form->OpenRecentMacro(0);
    // Recent entry 0 is empty after the refused open, so OpenRecentMacro(0) changes nothing and
    // shows no error.
    EXPECT_EQ(Form->Editor().Text(), "kept");
    EXPECT_TRUE(Errors.empty());
}

// A remote start replaces modified text without asking. The old text is saved to a Recovered- file
// in the Macros folder, and the journal names that file. A start that arrives while a macro runs
// waits for its stop.
TEST_F(MacroFormTest, RemoteStartKeepsUnsavedTextAndStartsAfterTheOldMacroStopped) {
    Form->ShowMacroForm();
    SetText("begin\n  // the trainee's own work\nend.");
    ASSERT_TRUE(Form->Editor().isModified());
    Remote(KRemoteMacroStart, "begin\n  Message('remote one');\nend.");
    // The remote command arrives from another thread, so events are pumped until the form has
    // taken the text.
    ASSERT_TRUE(
        PumpUntil([&]() { return Form->Editor().Text() == "begin\n  Message('remote one');\nend."; }));
    EXPECT_FALSE(Form->Editor().isModified()) << "the received text counts as unmodified";
    ASSERT_TRUE(PumpUntil([&]() { return MessageLines().contains("remote one"); }));
    // The old text is in a recovery file of the Macros folder, and the journal names it.
    std::string Recovered;
    for (const auto& E : fs::directory_iterator(TFolders::MacrosFolder()))
        if (E.path().filename().string().starts_with("Recovered-")) Recovered = E.path().string();
    ASSERT_FALSE(Recovered.empty());
    EXPECT_EQ(ReadFile(Recovered), "begin\n  // the trainee's own work\nend.");
    EXPECT_NE(JournalText().find(Recovered), std::string::npos);

    // While a macro runs: the new one starts only after the old one reported its stop.
    SetText("begin\n  Message('old');\n  while True do Wait(10);\nend.");
    Form->Editor().setModified(false);
    States.clear();
    During(100, [&]() { Remote(KRemoteMacroStart, "begin\n  Message('new');\nend."); });
    Form->RunButton()->click();
    ASSERT_TRUE(PumpUntil([&]() { return MessageLines().contains("new"); }));
    ASSERT_TRUE(PumpUntil([&]() { return Form->MacroState() == msStopped && !Form->Busy(); }));
    // started (old) ... terminated, then started (new) ... stopped: never two at once.
    int Running = 0, MaxRunning = 0;
    for (TMacroStates S : States) {
        if (S == msStarted) Running++;
        if (S == msStopped || S == msTerminated) Running--;
        MaxRunning = std::max(MaxRunning, Running);
    }
    EXPECT_EQ(MaxRunning, 1);
    EXPECT_EQ(std::count(States.begin(), States.end(), msStarted), 2);
    EXPECT_EQ(States.back(), msStopped);
    EXPECT_EQ(Form->Editor().Text(), "begin\n  Message('new');\nend.");

    // 108 stops a running macro.
    SetText("begin\n  while True do Wait(10);\nend.");
    // A remote stop with an empty text ends the endless macro, and Run returns with the state
    // msStopped.
    During(100, [&]() { Remote(KRemoteMacroStop, ""); });
    Form->RunButton()->click();
    EXPECT_EQ(Form->MacroState(), msStopped);
}

// A user button set to run a macro, pressed while another macro runs, must wait for that one to
// stop. Its file is given by a bare name and resolved in the Macros folder.
TEST_F(MacroFormTest, AUserButtonsMacroWaitsForTheRunningMacroToStop) {
    auto Buttons = TKordavexFactory::GetInterface<IUserButtonIniFile>();
    const fs::path File = fs::path(TFolders::MacrosFolder()) / "button.kmc";
    { std::ofstream(File) << "begin\n  Message('from the button');\nend."; }
    Buttons->SetActive(1, true);
    Buttons->SetActionType(1, ubaMacro);
    Buttons->SetFileName(1, "button.kmc");
    Form->ShowMacroForm();
    SetText("begin\n  Message('running');\n  while True do Wait(10);\nend.");
    Form->Editor().setModified(false);
    States.clear();
    bool Done = false;
    std::string Error;
    // The button is pressed from the event loop while the endless macro runs. DoAction must
    // succeed, and its macro runs only after the old one ended.
    During(100, [&]() { Done = Buttons->DoAction(1, Error); });
    Form->RunButton()->click();
    EXPECT_TRUE(Done) << Error;
    ASSERT_TRUE(PumpUntil([&]() { return MessageLines().contains("from the button"); }));
    // The form adopts the button's file under its full path in the Macros folder.
    EXPECT_EQ(Form->FileName(), File.string());
    int Running = 0, MaxRunning = 0;
    for (TMacroStates S : States) {
        if (S == msStarted) Running++;
        if (S == msStopped || S == msTerminated) Running--;
        MaxRunning = std::max(MaxRunning, Running);
    }
    EXPECT_EQ(MaxRunning, 1) << "the button's macro started after the old one ended";

    // Nothing runs: the file loads and runs; a file that went away is an error.
    fs::remove(File);
    // With nothing running, a file that no longer exists makes RunMacroFile fail with an error
    // text.
    EXPECT_FALSE(Form->RunMacroFile(File.string(), Error));
    EXPECT_FALSE(Error.empty());
}

// The main window obtains the macro window through the form registry and checks the menu's
// shortcuts. Closing the main window runs the macro window's save question.
TEST_F(MacroFormTest, TheMainWindowsMacroMenuDrivesTheWindowAndAsksBeforeClosing) {
    // The fixture's own form is dropped, so the only macro window left is the one the main window
    // obtains.
    Form.reset(); // the main window makes its own through the form registry
    RegisterMacroDialogs();
    TMainForm Main;
    Main.InitializeInterfaceLinks();
    // GetAvailableForm hands out the instance the main window already holds, because only windows
    // that stay open are kept by the registry.
    auto* Window = dynamic_cast<TMacroForm*>(TFormFactory::GetAvailableForm(dlgMacroWindow));
    ASSERT_TRUE(Window);
    EXPECT_TRUE(Main.MacroMenu()->isEnabled());
    const std::pair<const char*, const char*> Shortcuts[] = {
        {"mnuMacroNew", "Ctrl+N"}, {"mnuMacroOpen", "Ctrl+O"}, {"mnuMacroSave", "Ctrl+S"},
        {"mnuMacroRun", "F9"},     {"mnuMacroStep", "F8"},     {"mnuMacroStop", "Ctrl+F2"},
    };
    for (auto [Name, Key] : Shortcuts) {
        // An action is looked up first as a child of the menu and then among the menu's actions,
        // because an action need not be a child of the menu.
        auto* A = Main.MacroMenu()->findChild<QAction*>(QString::fromUtf8(Name));
        if (!A)
            for (QAction* Item : Main.MacroMenu()->actions())
                if (Item->objectName() == QString::fromUtf8(Name)) A = Item;
        ASSERT_TRUE(A) << Name;
        EXPECT_EQ(A->shortcut(), QKeySequence(QString::fromUtf8(Key))) << Name;
    }
    QAction* Stop = nullptr;
    QAction* New = nullptr;
    for (QAction* Item : Main.MacroMenu()->actions()) {
        if (Item->objectName() == "mnuMacroStop") Stop = Item;
        if (Item->objectName() == "mnuMacroNew") New = Item;
    }
    ASSERT_TRUE(Stop && New);
    // Stop is disabled while no macro runs.
    EXPECT_FALSE(Stop->isEnabled()) << "nothing runs";
    New->trigger();
    EXPECT_TRUE(Window->isVisible());
    EXPECT_EQ(Window->Editor().Lines(), NewMacroLines());

    // An edited macro: Cancel keeps the main window open, No lets it close and hides the macro
    // window with it.
    Window->Editor().append("// edited");
    Window->SetAsk([](const QString&) { return int(QMessageBox::Cancel); });
    Main.show();
    // With an edited macro, Cancel makes close() return false and the main window stays visible.
    EXPECT_FALSE(Main.close());
    EXPECT_TRUE(Main.isVisible());
    Window->SetAsk([](const QString&) { return int(QMessageBox::No); });
    // No lets the main window close and hides the macro window with it.
    EXPECT_TRUE(Main.close());
    EXPECT_FALSE(Window->isVisible());
    Main.Finalize();
}
