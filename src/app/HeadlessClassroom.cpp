/*
 * Runs the classroom modules for a headless trainer or trainee. Start merges the settings file
 * with the command-line option and installs the result as the settings source. It then attaches
 * one observer to the module's events and pumps the dispatcher until the wanted connection event
 * arrives. The observer runs on other threads and hands its results over through atomics and
 * FLock-guarded text, which Poll, Ended, WaitFor and Stop read on the main thread. The expected
 * order is Start, then Poll and Ended between dispatcher rounds, then Stop; the destructor removes
 * the settings source.
 */
#include "HeadlessClassroom.h"

#include "commands/SystemIniFile.h"
#include "core/Factory.h"
#include "core/Subject.h"
#include "interfaces/Macro.h"
#include "interfaces/Messages.h"
#include "network/ClassroomSettings.h"
#include "network/Discovery.h"
#include "network/web/WebAnswer.h"

#include <chrono>
#include <fstream>
#include <iostream>
#include <thread>
#include <unistd.h>

// Starts from the built-in defaults and returns them unchanged when the factory has no ini
// interface. The password and session keys are read only when the interface is the concrete
// TSystemIniFile, the only type shown to expose the raw ini file.
TClassroomSettings ReadClassroomSettingsFile() {
    TClassroomSettings S = ClassroomSettings();
    auto Ini = TKordavexFactory::GetInterface<ISystemIniFile>(false);
    if (!Ini) return S;
    S = ClassroomSettingsFrom(*Ini, S);
    if (auto* File = dynamic_cast<TSystemIniFile*>(Ini.get())) {
        S.DatabasePassword = File->IniFile().ReadString("Network", "DatabasePassword", S.DatabasePassword);
        // The session is read whatever the stored type: a headless run may choose the web itself.
        S.SessionId = File->IniFile().ReadString("Web", "SessionID", "");
    }
    return S;
}

namespace {
// A missing or empty file throws. A first line that is blank gives an empty key, which Start
// rejects later only for a web trainer.
std::string FirstLineOf(const std::string& AFile) {
    std::ifstream F(AFile);
    std::string S;
    if (!F || !std::getline(F, S)) throw EKordavexError("Cannot read the admin key from " + AFile);
    // Strips trailing CR, spaces and tabs, so a key saved with Windows line endings or trailing
    // blanks still matches.
    while (!S.empty() && (S.back() == '\r' || S.back() == ' ' || S.back() == '\t'))
        S.pop_back();
    return S;
}
} // namespace

THeadlessClassroom::THeadlessClassroom(TClassroomOption AOption) : FOption(std::move(AOption)) {}

// Clearing the source here rather than in Stop also covers a Start that threw after installing it.
THeadlessClassroom::~THeadlessClassroom() { SetClassroomSettingsSource(nullptr); }

void THeadlessClassroom::Start(IMainThreadDispatcher& ADispatcher) {
    // Precedence is defaults, then the settings file, then each option that was given.
    TClassroomSettings S = ReadClassroomSettingsFile();
    S.Enabled = true;
    // FOption.Web is optional: unset keeps the stored type, true forces web and false forces
    // local.
    if (FOption.Web) S.Type = *FOption.Web ? crtWeb : crtLocal;
    const bool Web = S.Type == crtWeb;
    if (!FOption.Url.empty()) S.URL = FOption.Url;
    if (!FOption.Session.empty()) S.SessionId = FOption.Session;
    if (!FOption.CaFile.empty()) S.CAFile = FOption.CaFile;
    if (!FOption.AdminFile.empty()) S.AdminKey = FirstLineOf(FOption.AdminFile);
    // The checks come after the overrides, so either the file or an option may supply the session
    // and the key.
    if (Web && S.SessionId.empty())
        throw EKordavexError("Classroom: no web session (session=ID or the settings file)");
    if (Web && FOption.Trainer && S.AdminKey.empty())
        throw EKordavexError("Classroom: no admin key (admin-file=PATH or the settings file)");
    // A headless trainee is a trainee even on the PC that hosts the database.
    S.ForceSlave = !FOption.Trainer;
    // A zero port counts as not given and keeps the stored value.
    if (FOption.Port) S.FirebirdPort = FOption.Port;
    if (FOption.Broadcast) S.BroadcastPort = FOption.Broadcast;
    if (!FOption.Server.empty()) S.ServerIP = FOption.Server;
    if (!FOption.Name.empty()) S.SlaveName = FOption.Name;
    if (S.SlaveName.empty()) S.SlaveName = "Trainee";
    // Several headless trainees may run on one PC (test benches): each registers its own row.
    if (!FOption.Trainer && !FOption.Name.empty()) {
        // The buffer is zeroed and one byte is held back, so the name stays terminated even if
        // gethostname truncates it. For example, host lab1 with name=bed2 gives lab1/bed2.
        char Host[256] = {};
        ::gethostname(Host, sizeof Host - 1);
        S.PCName = std::string(Host) + "/" + FOption.Name;
    }
    const auto& Journal = TKordavexFactory::Journal();
    // Broadcast discovery runs only for a local trainee given no server; the found address and
    // port replace the stored ones.
    if (!Web && !FOption.Trainer && FOption.Server.empty()) {
        TDiscoveryOptions O;
        O.BroadcastPort = S.BroadcastPort;
        O.PreferredServer = S.ServerIP;
        const TDiscoveryResult R = FindServer(O);
        if (!R.Found) throw EKordavexError("Server has not been found");
        S.ServerIP = R.ServerIP;
        S.FirebirdPort = R.Port;
        Journal->Write("Connecting to DB with " + S.ServerIP + ":" + std::to_string(S.FirebirdPort), 2);
    }
    // The lambda holds its own copy of S, so the settings it returns are fixed for the run.
    SetClassroomSettingsSource([S] { return S; });

    // Attached threaded, this runs off the main thread; it touches only atomics and fields guarded
    // by FLock.
    FObserver = MakeObserver([this](const TGUID& AKind, const TMessagePtr& AData) {
        if (AKind == nkRemoteConnection) {
            auto M = std::dynamic_pointer_cast<const IRemoteConnectionMessage>(AData);
            if (!M) return;
            {
                std::lock_guard Lock(FLock);
                if (M->ConnectEvent() == ceFailure) FLastError = M->ErrorMessage();
            }
            // Lets Ended tell a trainee whose session closed from one whose trainer has not opened
            // a session yet.
            if (M->ConnectEvent() == ceSession) FHadSession = true;
            FLastEvent = M->ConnectEvent();
        } else if (AKind == nkRemoteMacro) {
            auto M = std::dynamic_pointer_cast<const IRemoteMacroMessage>(AData);
            if (!M) return;
            auto Macro = TKordavexFactory::GetInterface<IMacro>(false);
            // Whatever runs stops first; 107 then runs the trainer's macro once the running
            // one has returned.
            if (Macro && Macro->IsRunning()) Macro->Stop();
            std::lock_guard Lock(FLock);
            // A start replaces any macro not yet picked up by Poll; any other command cancels it.
            if (M->Command() == KRemoteMacroStart) {
                FMacroText = M->Macro();
                FPendingMacro = true;
            } else {
                FPendingMacro = false;
            }
        }
    });
    if (FOption.Trainer) {
        FMaster = TKordavexFactory::GetInterface<IMasterModule>(false);
        if (!FMaster) throw EKordavexError("The classroom is not registered");
        FMaster->GetOnConnectionChanged()->AttachThreaded(FObserver);
        FMaster->SetEnabled(true);
        // SetEnabled can leave the module disabled, so the result is checked rather than assumed.
        if (!FMaster->GetEnabled())
            throw EKordavexError("This PC cannot be the trainer: no Firebird server is installed here");
        FMaster->SetActive(true);
        WaitFor(ADispatcher, ceSession, 20000);
        std::cout << "Classroom: trainer session open" << std::endl;
    } else {
        FSlave = TKordavexFactory::GetInterface<ISlaveModule>(false);
        if (!FSlave) throw EKordavexError("The classroom is not registered");
        FSlave->GetOnConnectionChanged()->AttachThreaded(FObserver);
        FSlave->GetOnRemoteMacro()->AttachThreaded(FObserver);
        FSlave->SetEnabled(true);
        FSlave->SetActive(true);
        // A trainee waits for ceConnected, which WaitFor also takes as met by ceSession.
        WaitFor(ADispatcher, ceConnected, 20000);
        if (Web)
            std::cout << "Classroom: trainee connected to " << kx::classroom::WithoutUserInfo(S.URL)
                      << std::endl;
        else
            std::cout << "Classroom: trainee connected to " << S.ServerIP << ":" << S.FirebirdPort
                      << std::endl;
    }
}

// Each 10 ms round processes the dispatcher, then checks the last event. A failure throws at once
// with the stored error, or a generic text if none. The timeout text uses whole seconds, so 20000
// ms reads "20 s".
void THeadlessClassroom::WaitFor(IMainThreadDispatcher& ADispatcher, TConnectEvent AWanted, int ATimeoutMs) {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeoutMs);
    while (std::chrono::steady_clock::now() < Deadline) {
        ADispatcher.ProcessPending();
        const TConnectEvent E = FLastEvent;
        if (E == ceFailure) {
            std::lock_guard Lock(FLock);
            throw EKordavexError("Classroom: " + (FLastError.empty() ? std::string("connection failed") : FLastError));
        }
        if (E == AWanted || (AWanted == ceConnected && E == ceSession)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw EKordavexError("Classroom: no connection within " + std::to_string(ATimeoutMs / 1000) + " s");
}

// The flag and text are taken under the lock and the macro runs outside it, so the observer is not
// blocked while a macro runs. Moving the text out means each request runs once.
void THeadlessClassroom::Poll() {
    std::string Text;
    {
        std::lock_guard Lock(FLock);
        if (!FPendingMacro) return;
        FPendingMacro = false;
        Text = std::move(FMacroText);
    }
    auto Macro = TKordavexFactory::GetInterface<IMacro>(false);
    // The flag is already cleared, so without a macro interface the request is dropped.
    if (!Macro) return;
    TKordavexFactory::Journal()->Write(std::string("Classroom: running the trainer's macro"), 0);
    Macro->Run(Text);
}

// Only a trainee that has seen a session can end. It also needs no queued or running macro, an
// inactive session and no pending commands; a trainer always gets false.
bool THeadlessClassroom::Ended() const {
    if (!FSlave || !FHadSession) return false;
    if (FPendingMacro) return false;
    if (auto Macro = TKordavexFactory::GetInterface<IMacro>(false); Macro && Macro->IsRunning()) return false;
    return !FSlave->GetSessionActive() && FSlave->GetPendingCommands() == 0;
}

void THeadlessClassroom::Stop(IMainThreadDispatcher& ADispatcher) {
    if (FMaster) {
        // Everything queued reaches the store before the session closes.
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Waits at most 20 s for the trainer's queue to drain, stopping early if the module goes
        // inactive.
        while (FMaster->GetActive() && FMaster->GetPendingCommands() > 0 && std::chrono::steady_clock::now() < Deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Trainees fetch every 100 ms: a short run's session stays open for a few of their
        // rounds, so every trainee sees it.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        FMaster->SetActive(false);
        FMaster->GetOnConnectionChanged()->DetachThreaded(FObserver);
        std::cout << "Classroom: trainer session closed" << std::endl;
    }
    if (FSlave) {
        FSlave->SetActive(false);
        FSlave->GetOnConnectionChanged()->DetachThreaded(FObserver);
        FSlave->GetOnRemoteMacro()->DetachThreaded(FObserver);
    }
    // A last dispatcher round lets main-thread work queued by the deactivation run before the
    // final error is reported.
    ADispatcher.ProcessPending();
    std::lock_guard Lock(FLock);
    // An error is printed only if the last event was a failure.
    if (FLastEvent == ceFailure && !FLastError.empty()) std::cerr << "Classroom: " << FLastError << std::endl;
}
