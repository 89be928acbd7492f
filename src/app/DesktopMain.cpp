#include "DesktopMain.h"

#include "Arguments.h"
#include "BoxSetup.h"
#include "Headless.h"
#include "HeadlessClassroom.h"
#include "HeadlessCommands.h"
#include "MainRoutine.h"
#include "StateFileRun.h"
#include "StopSignals.h"
#include "commands/HeartIni.h"
#include "core/Factory.h"
#include "core/JournalLogs.h"
#include "core/MainThread.h"
#include "core/Random.h"
#include "heartmodel/HeartModel.h"
#include "heartmodel/SimulatorState.h"
#include "interfaces/MacroForm.h"
#include "ui/FormFactory.h"
#include "ui/QtDispatcher.h"
#include "network/ClassroomSettings.h"
#include "ui/classroom/Registration.h"
#include "ui/classroom/WebClassroomDialogs.h"
#include "ui/dialogs/Registration.h"
#include "ui/firmware/FWUpdateForm.h"
#include "ui/macro/MacroForm.h"
#include "ui/macro/MacroMenu.h"
#include "ui/main/MainForm.h"
#include "ui/sound/SoundModule.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <random>
#include <thread>
#include <utility>

namespace {

constexpr int KSoundLoadWaitMs = 2000;

int64_t MonotonicMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

uint64_t FreshSeed() {
    std::random_device Device;
    return (uint64_t(Device()) << 32) | Device();
}

class TQtFrontEnd final : public TFrontEnd {
public:
    TQtFrontEnd(int& AArgc, char** AArgv) : FArgc(AArgc), FArgv(AArgv) {}

    bool Open(std::string& AError) override {
        // Without a display Qt would abort; say so instead (a chosen platform such as
        // "offscreen" needs none).
        const auto Set = [](const char* AName) {
            const char* V = std::getenv(AName);
            return V && *V;
        };
        if (!Set("QT_QPA_PLATFORM") && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
            AError = "No display is available ($DISPLAY and $WAYLAND_DISPLAY are unset): start it with "
                     "--headless.";
            return false;
        }
        if (!FApp) FApp = std::make_unique<QApplication>(FArgc, FArgv);
        return true;
    }

    void ShowMessage(const std::string& AText) override {
        std::string Plain;
        for (char C : AText)
            if (C != '\r') Plain += C;
        std::cerr << Plain << std::endl;
        // Without a screen nobody could close the box.
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            QMessageBox::critical(nullptr, QStringLiteral("Kordavex III"), QString::fromStdString(Plain));
    }

    void Prepare(TArguments& AOptions) override;
    int Run(const TArguments& AOptions) override;

private:
    int& FArgc;
    char** FArgv;
    std::unique_ptr<QApplication> FApp;
    // The heart settings file of the run: made before the components, freed after them.
    std::unique_ptr<THeartIni> FHeartIni;
};

void TQtFrontEnd::Prepare(TArguments& AOptions) {
    // What only a run without a window can do is refused, not ignored.
    if (AOptions.Classroom)
        throw EArgumentError(
            "--classroom needs --headless: on the desktop the Classroom menu starts a session "
            "or connects as a trainee");
    if (AOptions.DumpECG) throw EArgumentError("--dump-ecg needs --headless");
    if (AOptions.Speed != rsReal)
        throw EArgumentError("--speed needs --headless: the desktop runs in real time");
    FHeartIni = std::make_unique<THeartIni>();
    HeartIniSlot() = FHeartIni.get();
    // The adapter box of this installation unless the command line chose one.
    if (!AOptions.Box) {
        const TAdapterBoxChoice Box = FHeartIni->GetAdapterBox();
        AOptions.Box = Box == abcVirtual ? bcVirtual : Box == abcNone ? bcNone : bcUsb;
        if (Box == abcVirtual && !AOptions.Implant && !FHeartIni->GetVirtualImplant().empty()) {
            try {
                AOptions.Implant = ParseImplant(FHeartIni->GetVirtualImplant());
            } catch (const EArgumentError& E) {
                std::cerr << "Settings: " << E.what() << std::endl;
            }
        }
    }
}

int TQtFrontEnd::Run(const TArguments& AOptions) {
    // Window observers run on the GUI thread; subjects bind to the dispatcher when made.
    auto Dispatcher = std::make_shared<TQtDispatcher>();
    SetMainThreadDispatcher(Dispatcher);
    KordavexRandom().SetSeed(AOptions.Seed.value_or(FreshSeed()));

    int ExitCode = 0;
    bool Finalized = false;
    bool Started = false; // "Simulator started" is in the system log
    auto WriteStopped = [&]() {
        if (!Started) return;
        Started = false;
        const auto& SystemLog = TKordavexFactory::SystemLog();
        SystemLog->Write(std::string("Simulator stopped"), 0);
        SystemLog->Write(std::string(""), 0);
    };
    // Lost journal lines are told in the main window; a notice that came before the window
    // waits for it (both on the GUI thread).
    QPointer<QWidget> LossParent;
    std::string PendingLoss;
    auto ShowLoss = [&](const std::string& AText) {
        if (QGuiApplication::platformName() == QLatin1String("offscreen")) return; // stderr has it
        if (!LossParent) {
            PendingLoss = AText;
            return;
        }
        auto* Box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Kordavex III"),
                                    QString::fromStdString(AText), QMessageBox::Ok, LossParent);
        Box->setAttribute(Qt::WA_DeleteOnClose);
        Box->open();
    };
    auto FinalizeRegistry = [&]() {
        if (Finalized) return;
        Finalized = true;
        TKordavexFactory::Finalize();
    };
    try {
        TKordavexFactory::CreateInterfaces();
        // Lost journal lines are told once per outage, in the window (and on stderr).
        SetLogLossHandler([Dispatcher, &ShowLoss](const std::string& AText) {
            std::cerr << AText << std::endl;
            Dispatcher->Post([Text = AText, &ShowLoss] { ShowLoss(Text); });
        });
        // The journal level of the settings file; --log-level raises it for this run only.
        const int StoredLevel = FHeartIni ? FHeartIni->GetLevelToWrite() : 0;
        const int StartLevel = AOptions.LogLevel.value_or(StoredLevel);
        if (auto J = TKordavexFactory::GetInterface<IJournal>(false)) J->SetLevelToWrite(StartLevel);
        TKordavexFactory::InitializeInterfaceLinks();
        const auto& Journal = TKordavexFactory::Journal();
        const auto& SystemLog = TKordavexFactory::SystemLog();
        SystemLog->Write(std::string("Simulator started"), 0);
        Started = true;
        Journal->WriteSystemInfo();
        SystemLog->WriteSystemInfo();

        auto Model = std::dynamic_pointer_cast<THeartModel>(TKordavexFactory::GetInterface<IHeartModel>());
        if (!Model) throw EKordavexError("The heart model is not registered");
        Model->SetLoopPriority(AOptions.NoFifo ? lpNice : lpRealtime);
        Model->SetHaltTime(AOptions.Duration.value_or(-1));
        auto State = TKordavexFactory::GetInterface<ISimState>();
        // The command line's commands, checked before the window opens (as headless); its macro
        // runs in the macro window.
        THeadlessCommands Commands(AOptions.Commands);
        const bool HasCommands = !Commands.Empty();
        if (HasCommands) {
            auto Manager = TKordavexFactory::GetInterface<ICommandManager>(false);
            if (!Manager) throw EKordavexError("The command manager is not registered");
            Commands.Resolve(*Manager);
        }
        std::string SaveError;
        {
            // The windows the form registry makes on demand.
            RegisterClassroomDialogs();
            RegisterWebClassroomDialogs();
            RegisterMacroDialogs();
            RegisterDialogs();
            TMainForm Form;
            // The classroom reads "CLASSROOM.SSF" on the main thread; its threads get a copy.
            Form.SetClassroomSettingsReader(&ReadClassroomSettingsFile);
            Form.InitializeInterfaceLinks();
            TKordavexFactory::Initialize();
            SetUpBox(AOptions);
            // A waiting firmware update is offered before the simulation starts (the first show).
            OfferFirmwareUpdate(nullptr);
            Form.Initialize();
            Form.SetStartSimulationOnShow(true);
            if (AOptions.LoadState) Form.SetStartStateFile(*AOptions.LoadState);
            // Once the window started the simulation and loaded its scenario: the commands at 0
            // run, the loop halts at the next one's time.
            const int64_t End = AOptions.Duration.value_or(-1);
            TKordavexTime CommandStart = -1;
            Form.SetAfterStartHook([&]() {
                if (HasCommands) {
                    CommandStart = State->GetSimulationTime();
                    Model->Synchronize([&] { Commands.RunDueAndHalt(*Model, *State, CommandStart, End); });
                }
            });
            // The placement of the last run, else the screen's free area.
            if (!HeartIni() || !HeartIni()->GetWindowPlacement("Main").Valid)
                if (const QScreen* S = QGuiApplication::primaryScreen())
                    Form.setGeometry(S->availableGeometry());
            Form.show();
            LossParent = &Form;
            if (!PendingLoss.empty()) ShowLoss(std::exchange(PendingLoss, std::string()));
            const int64_t WallStart = MonotonicMicroseconds();
            // SIGTERM (a logout), SIGINT and SIGHUP close the window as the user would; one
            // that came during the start-up is waiting in the pipe and closes it at once.
            std::unique_ptr<QSocketNotifier> StopNotifier;
            if (StopSignalFd() >= 0) {
                StopNotifier = std::make_unique<QSocketNotifier>(StopSignalFd(), QSocketNotifier::Read);
                QObject::connect(StopNotifier.get(), &QSocketNotifier::activated, &Form, [&]() {
                    DrainStopSignalFd();
                    Journal->Write(std::string("Stopped by signal"), StopSignalNumber(), 0);
                    Form.close();
                });
            }
            // --macro: the file opens in the macro window and runs once the simulation started.
            QTimer MacroStart;
            if (AOptions.Macro) {
                QObject::connect(&MacroStart, &QTimer::timeout, &Form, [&]() {
                    if (!Form.SimulationStarted()) return;
                    MacroStart.stop();
                    IMacroForm* Macro = AvailableMacroWindow();
                    std::string Error;
                    if (!Macro)
                        std::cerr << "The macro window is not available" << std::endl;
                    else if (!Macro->RunMacroFile(*AOptions.Macro, Error))
                        std::cerr << Error << std::endl;
                });
                MacroStart.start(20);
            }
            // The loop halts at a command's time (the command runs and the loop goes on) and at
            // the end of a run of a given length (the window closes).
            QTimer HaltWatch;
            if (AOptions.Duration || HasCommands) {
                QObject::connect(&HaltWatch, &QTimer::timeout, &Form, [&]() {
                    if (!Model->Halted()) return;
                    if (CommandStart >= 0 && Commands.ContinueAfterHalt(*Model, *State, CommandStart, End)) {
                        if (Commands.NextTime() < 0) HaltWatch.setInterval(50);
                        return;
                    }
                    HaltWatch.stop();
                    Form.close();
                });
                HaltWatch.start(HasCommands ? 1 : 50);
            }
            ExitCode = QApplication::exec();
            // The sound library's sample cache deadlocks at exit while its thread still reads a
            // file: a window closed right after its start waits (bounded) for the loads to end.
            if (!Form.Sounds().WaitForLoads(KSoundLoadWaitMs))
                Journal->Write(std::string("Sound files still loading at exit"), 0);
            HaltWatch.stop();
            MacroStart.stop();
            StopNotifier.reset();
            Commands.ReportNotRun();
            // Closing the window stops the simulation; the components go after it.
            Journal->Write(std::string("Stop simulation"), 0);
            Model->StopSimulation();
            Model->WaitForLoopEnd();
            Dispatcher->ProcessPending();
            if (AOptions.SaveState) {
                try {
                    SaveStateFileOfRun(*AOptions.SaveState);
                } catch (const std::exception& E) {
                    SaveError = E.what();
                }
            }
            const int64_t WallEnd = Model->Halted() ? Model->HaltedAt() : MonotonicMicroseconds();
            if (auto SimState = std::dynamic_pointer_cast<TSimState>(State)) {
                SimState->WriteTimeLagInfo();
                const std::string Priority = Model->ObtainedLoopPriority();
                if (AOptions.ReportLag)
                    std::cout << THeadlessRun::LagReport(SimState->GetLagSummary(),
                                                         SimState->GetSimulationTime(),
                                                         double(WallEnd - WallStart) / 1000.0,
                                                         Priority.empty() ? "not started" : Priority)
                              << std::flush;
            }
            Form.Finalize();
        }
        State.reset();
        if (!SaveError.empty()) {
            ShowMessage(SaveError);
            ExitCode = ecError;
        }
        Model.reset();
        WriteStopped();
        FinalizeRegistry();
        // The level set while running (the settings dialog) is kept for the next start; a level
        // given on the command line only for this run.
        if (FHeartIni) {
            const int Level = TKordavexFactory::Journal()->GetLevelToWrite();
            FHeartIni->SetLevelToWrite(
                int64_t(AOptions.LogLevel && Level == StartLevel ? StoredLevel : Level));
        }
    } catch (const std::exception& E) {
        if (dynamic_cast<const EArgumentError*>(&E)) {
            // Found before the window opened (an unknown command name, a macro file not read).
            std::cerr << E.what() << std::endl;
            ExitCode = ecUsage;
        } else {
            std::cerr << "Kordavex III stopped after an error: " << E.what() << std::endl;
            ExitCode = ecError;
        }
        try {
            WriteStopped();
            FinalizeRegistry();
        } catch (const std::exception& F) {
            std::cerr << "Error while finalizing: " << F.what() << std::endl;
        }
    }
    TFormFactory::FreeInterfaces();
    TKordavexFactory::FreeInterfaces();
    SetMainThreadDispatcher(nullptr);
    // The settings file is written back last; a failure keeps the old file and is told.
    if (FHeartIni) {
        HeartIniSlot() = nullptr;
        std::string Error;
        if (!FHeartIni->WriteBack(Error)) ShowMessage(Error);
        FHeartIni.reset();
    }
    return ExitCode;
}

} // namespace

int KordavexDesktopMain(int argc, char** argv) {
    static int Argc = argc; // QApplication keeps a reference
    TQtFrontEnd FrontEnd(Argc, argv);
    return KordavexMain(argc, argv, &FrontEnd);
}
