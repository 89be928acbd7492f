#include "Headless.h"

#include "BoxSetup.h"
#include "ECGDump.h"
#include "FirmwareUpdateRun.h"
#include "HeadlessClassroom.h"
#include "HeadlessCommands.h"
#include "HeadlessMacro.h"
#include "MainRoutine.h"
#include "StateFileRun.h"
#include "StopSignals.h"
#include "commands/CommandList.h"
#include "core/Factory.h"
#include "core/JournalLogs.h"
#include "core/MainThread.h"
#include "core/Random.h"
#include "heartmodel/HeartModel.h"
#include "heartmodel/SimulatorState.h"
#include "interfaces/ECGStorage.h"
#include "interfaces/RecordFile.h"
#include "interfaces/StateFile.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <random>
#include <unistd.h>

namespace {

int64_t MonotonicMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

const char* SpeedName(TRunSpeed A) {
    return A == rsReal ? "real" : A == rsFast ? "fast" : "max";
}

// The shutdown steps for whatever was set up, also when an error escapes a later step.
class TRegistryLifetime {
public:
    ~TRegistryLifetime() {
        try {
            // An error exit closes the system log's record of the run too.
            WriteStopped();
            Finalize();
        } catch (const std::exception& E) {
            std::cerr << "Error while finalizing: " << E.what() << std::endl;
        }
        TKordavexFactory::FreeInterfaces();
    }
    void WriteStarted() {
        TKordavexFactory::SystemLog()->Write(std::string("Simulator started"), 0);
        FStarted = true;
    }
    void WriteStopped() {
        if (!FStarted || FStopped) return;
        FStopped = true;
        const auto& SystemLog = TKordavexFactory::SystemLog();
        SystemLog->Write(std::string("Simulator stopped"), 0);
        SystemLog->Write(std::string(""), 0);
    }
    void Finalize() {
        if (FFinalized) return;
        FFinalized = true;
        TKordavexFactory::Finalize();
    }

private:
    bool FStarted = false;
    bool FStopped = false;
    bool FFinalized = false;
};

// One write, so that the line is not torn by other output (the log writers call it).
void WriteToStderr(const std::string& AText) {
    [[maybe_unused]] const ssize_t N = ::write(2, AText.data(), AText.size());
}

uint64_t FreshSeed() {
    std::random_device Device;
    return (uint64_t(Device()) << 32) | Device();
}

} // namespace

std::string THeadlessRun::LagReport(const TLagSummary& S, int64_t ASimulated, double AWallMs,
                                    const std::string& APriority) {
    char B[512];
    std::snprintf(B, sizeof B,
                  "Heart loop: %lld simulated ms in %.3f ms wall time (difference %.3f ms)\n"
                  "Cycle lag (us): p50 %lld, p99 %lld, p99.9 %lld, max %lld (%lld cycles measured)\n"
                  "Lag classes: ldMean %lld cycles, ldHigh %lld cycles\n"
                  "Loop priority: %s\n",
                  (long long)ASimulated, AWallMs, AWallMs - double(ASimulated), (long long)S.P50,
                  (long long)S.P99, (long long)S.P999, (long long)S.Max, (long long)S.Count,
                  (long long)S.MeanCycles, (long long)S.HighCycles, APriority.c_str());
    return B;
}

int THeadlessRun::Run() {
    // The main thread's dispatcher, driven below; subjects bind to it when they are made.
    auto Dispatcher = std::make_shared<TEventLoopDispatcher>();
    Dispatcher->AdoptCurrentThread();
    SetMainThreadDispatcher(Dispatcher);
    const uint64_t Seed = FOptions.Seed.value_or(FreshSeed());
    KordavexRandom().SetSeed(Seed);

    TRegistryLifetime Lifetime;
    TKordavexFactory::CreateInterfaces();
    // The logs tell once when their lines are lost (a full disk, a folder that cannot be
    // written); the run goes on.
    SetLogLossHandler([](const std::string& AText) { WriteToStderr(AText + "\n"); });

    if (FOptions.LogLevel)
        if (auto J = TKordavexFactory::GetInterface<IJournal>(false)) J->SetLevelToWrite(*FOptions.LogLevel);
    TKordavexFactory::InitializeInterfaceLinks();

    const auto& Journal = TKordavexFactory::Journal();
    const auto& SystemLog = TKordavexFactory::SystemLog();
    Journal->Write(std::string("~Headless.InitializeInterfaceLinks"), 2);
    Lifetime.WriteStarted();
    Journal->WriteSystemInfo();
    SystemLog->WriteSystemInfo();
    // No window reads the display storage in a run without one: it keeps no records.
    if (auto Storage = TKordavexFactory::GetInterface<IECGStorage>(false)) Storage->SetNoDisplay();
    TKordavexFactory::Initialize();
    SetUpBox(FOptions);
    if (FOptions.UpdateFirmware && !RunHeadlessFirmwareUpdate(*FOptions.UpdateFirmware, *Dispatcher)) {
        std::cerr << "The firmware update failed" << std::endl;
        return ecError;
    }

    auto Model = std::dynamic_pointer_cast<THeartModel>(TKordavexFactory::GetInterface<IHeartModel>());
    auto State = std::dynamic_pointer_cast<TSimState>(TKordavexFactory::GetInterface<ISimState>());
    if (!Model || !State) throw EKordavexError("The heart model is not registered");
    if (FOptions.ListCommands) {
        auto Manager = std::dynamic_pointer_cast<TCommandManager>(
            TKordavexFactory::GetInterface<ICommandManager>(false));
        if (!Manager) throw EKordavexError("The command manager is not registered");
        std::cout << CommandListText(*Manager) << std::flush;
        return ecOk;
    }
    // Every command is checked before the run starts.
    THeadlessCommands Commands(FOptions.Commands);
    std::unique_ptr<THeadlessMacro> Macro;
    if (FOptions.Macro) Macro = std::make_unique<THeadlessMacro>(*FOptions.Macro);
    bool MacroOk = true;
    if (!Commands.Empty()) {
        auto Manager = TKordavexFactory::GetInterface<ICommandManager>(false);
        if (!Manager) throw EKordavexError("The command manager is not registered");
        Commands.Resolve(*Manager);
    }

    const TRunSpeed Speed = FOptions.Speed;
    Journal->WriteFormat(0, "Headless start: speed %s, %s, seed %llu", SpeedName(Speed),
                         FOptions.Duration ? (std::to_string(*FOptions.Duration) + " simulated ms").c_str()
                                           : "until stopped",
                         (unsigned long long)Seed);
    Model->SetLoopPriority(Speed == rsMax ? lpNormal : FOptions.NoFifo ? lpNice : lpRealtime);
    Model->SetHaltTime(FOptions.Duration.value_or(-1));
    // The main thread waits for halts (the run's end, each timed command): wake it at once.
    Model->SetOnHalt([Dispatcher] { Dispatcher->Wake(); });

    // The dump taps the container before the loop runs and is let go after it ended.
    std::shared_ptr<TECGDumpWriter> Dump;
    std::shared_ptr<IECGRecordTap> Tap;
    if (FOptions.DumpECG) {
        Tap = std::dynamic_pointer_cast<IECGRecordTap>(TKordavexFactory::GetInterface<IECGContainer>(false));
        if (!Tap) throw EKordavexError("The ECG container is not registered: no ECG to dump");
        Dump = std::make_shared<TECGDumpWriter>(*FOptions.DumpECG);
        // The first write error halts the loop at once (on the loop thread); the run then ends.
        Dump->SetOnFailure([Model = Model.get()] { Model->SetHaltTime(0); });
        Model->Synchronize([&] { Tap->SetRecordObserver(Dump); });
    }
    // The recorder starts before the loop runs and stops after it ended.
    std::shared_ptr<IRecordFile> Recorder;
    if (FOptions.Record) {
        Recorder = TKordavexFactory::GetInterface<IRecordFile>(false);
        if (!Recorder) throw EKordavexError("The ECG recorder is not registered: no ECG to record");
        // A run at full speed is not bound to real time: it waits for the disk rather than
        // losing records.
        Recorder->SetWaitWhenFull(Speed == rsMax);
        Recorder->StartFile(*FOptions.Record);
    }

    // A classroom station: a trainer opens its session before the scenario is set up, so that
    // its state load and commands reach the trainees; a trainee connects.
    std::unique_ptr<THeadlessClassroom> Classroom;
    if (FOptions.Classroom) {
        Classroom = std::make_unique<THeadlessClassroom>(*FOptions.Classroom);
        Classroom->Start(*Dispatcher);
    }

    // A run that cannot go on ends early, and says why.
    std::string EndedBecause;
    auto MustEnd = [&]() -> bool {
        if (StopRequested()) return true;
        // A trainee ends with its trainer's session.
        if (Classroom && Classroom->Ended()) return true;
        if (Dump && Dump->Failed()) return true;
        // Nobody is there to ask for the next single step.
        return State->WaitsForStep();
    };

    // Faster than real time: batch mode (as fast as possible) or the fast state. Called on the
    // loop's side (inside Synchronize).
    auto SetSpeed = [&] {
        if (Speed == rsReal) return;
        State->SetBatchMode(Speed == rsMax);
        State->SetState(ssFast);
    };
    auto StartLoop = [&] {
        Model->StartSimulation();
        if (Speed != rsReal) Model->Synchronize(SetSpeed);
    };

    Journal->Write(std::string("~Headless.StartSimulation"), 2);
    // The start's device type reset comes first, so a loaded state or a command at 0 keeps
    // the type it sets.
    Model->ResetDeviceType();
    Model->Reset();
    if (FOptions.LoadState) LoadStateFileOfRun(*FOptions.LoadState);
    const TKordavexTime StartTime = State->GetSimulationTime();
    const int64_t WallStart = MonotonicMicroseconds();
    if (FOptions.Duration && *FOptions.Duration == 0) {
        // Nothing to run: the loop is never let go (commands due at the start still run).
        Commands.RunDue(0);
    } else if (Macro) {
        StartLoop();
        // The duration bounds a macro's run too: the macro is stopped when the loop halts there.
        bool AtDuration = false;
        MacroOk = Macro->Run([&] {
            if (StopRequested()) return true;
            AtDuration = FOptions.Duration && Model->Halted();
            return AtDuration;
        });
        if (AtDuration)
            Journal->WriteFormat(0, "Macro stopped: the run reached its duration of %lld simulated ms",
                                 (long long)*FOptions.Duration);
    } else if (!Commands.Empty()) {
        Commands.RunSimulation(*Model, *State, *Dispatcher, StartTime,
                               FOptions.Duration ? StartTime + *FOptions.Duration : -1, SetSpeed, MustEnd);
    } else {
        StartLoop();
        while (!Model->Halted() && !MustEnd()) {
            Dispatcher->RunUntil([&] { return Model->Halted() || MustEnd() || (Classroom && Classroom->PollWanted()); },
                                 std::chrono::milliseconds(200));
            // A trainee runs the macro its trainer started.
            if (Classroom) Classroom->Poll();
        }
    }
    const bool Stepping =
        !StopRequested() && State->WaitsForStep() &&
        !(FOptions.Duration && State->GetSimulationTime() - StartTime >= *FOptions.Duration);
    Commands.ReportNotRun();
    if (Classroom) Classroom->Stop(*Dispatcher);
    Journal->Write(std::string("~Headless.StopSimulation"), 2);
    Model->StopSimulation();
    Model->WaitForLoopEnd();
    std::string SaveError;
    if (FOptions.SaveState) {
        try {
            SaveStateFileOfRun(*FOptions.SaveState);
        } catch (const std::exception& E) {
            SaveError = E.what();
        }
    }
    // A halted loop ran its last cycle when it halted; a stopped one just now.
    const int64_t WallEnd = Model->Halted() ? Model->HaltedAt() : MonotonicMicroseconds();
    if (Stepping) {
        EndedBecause = "The run ended at " + std::to_string(State->GetSimulationTime() - StartTime) +
                       " simulated ms: the simulation waits for a single step and nothing can ask for one "
                       "in a headless run";
        Journal->Write(EndedBecause, 0);
    }
    std::string DumpError;
    if (Dump) {
        Tap->SetRecordObserver(nullptr);
        try {
            Dump->Close();
            Journal->WriteFormat(0, "ECG dump: %lld rows written to %s", (long long)Dump->Rows(),
                                 FOptions.DumpECG->c_str());
        } catch (const std::exception& E) {
            DumpError = E.what();
            Journal->Write(std::string("ECG dump failed"), DumpError, 0);
        }
    }
    std::string RecordError;
    if (Recorder) {
        Recorder->Stop();
        const TRecordFileStatistics S = Recorder->GetStatistics();
        RecordError = S.Error;
        if (S.Lost > 0)
            std::cerr << "Warning: the ECG recording \"" << S.FileName << "\" lacks " << S.Lost
                      << " records (the writer could not keep up)" << std::endl;
    }
    // Window deliveries still queued are delivered before the components go.
    Dispatcher->ProcessPending();

    const TKordavexTime Simulated = State->GetSimulationTime() - StartTime;
    const double WallMs = double(WallEnd - WallStart) / 1000.0;
    const std::string Priority = Model->ObtainedLoopPriority();
    State->WriteTimeLagInfo();
    Journal->Write(std::string("Loop priority"), Priority.empty() ? std::string("not started") : Priority, 0);
    Journal->WriteFormat(0, "Headless stop: %lld simulated ms in %.3f ms wall time%s", (long long)Simulated,
                         WallMs, StopRequested() ? ", stopped by a signal" : "");
    Lifetime.WriteStopped();

    std::cout << "Kordavex III headless run: " << Simulated << " simulated ms, speed " << SpeedName(Speed)
              << std::endl;
    if (FOptions.ReportLag)
        std::cout << LagReport(State->GetLagSummary(), Simulated, WallMs,
                               Priority.empty() ? "not started" : Priority)
                  << std::flush;
    Model.reset();
    State.reset();
    Tap.reset();
    Recorder.reset();
    Lifetime.Finalize();
    // Lifetime releases the components; the logs write what is queued before they go.
    for (const std::string* E : {&DumpError, &RecordError, &SaveError, &EndedBecause})
        if (!E->empty()) std::cerr << *E << std::endl;
    if (!DumpError.empty() || !RecordError.empty() || !SaveError.empty() || !EndedBecause.empty())
        return ecError;
    if (!MacroOk) {
        std::cerr << Macro->Error() << std::endl;
        return ecMacroError;
    }
    return ecOk;
}
