/*
 * Runs the trainer's side of the classroom. An observer attached in Initialize turns each command
 * and each macro start or stop into a command item and queues it in FCommandList. The master
 * thread started by SetActive hands that list to a worker, opens a session and, every 10 ms, sends
 * the queued items; it refreshes the trainee list every 5 s and otherwise the session every 20 s.
 * Items are queued only while FForwarding is set, which lasts from SetActive until Execute ends. A
 * separate overview thread fetches web sessions when no session thread runs, and FLock guards the
 * flag that requests it.
 */
#include "MasterModule.h"

#include "core/HeartModelMessages.h"
#include "core/Subject.h"
#include "interfaces/Commands.h"
#include "interfaces/Macro.h"
#include "interfaces/Messages.h"

// The command list and all three subjects exist from construction, so GetPendingCommands and the
// subject getters can be used before Initialize.
TMasterModule::TMasterModule()
    : FCommandList(std::make_shared<TCommandList>()), FOnSessionsList(MakeCombinedSubject()),
      FOnSlavesList(MakeCombinedSubject()), FOnUpdateSession(MakeCombinedSubject()) {}

// Each link may come back empty; Initialize, Finalize and SetActive cast or test it before use.
void TMasterModule::InitializeInterfaceLinks() {
    FCommandManager = TKordavexFactory::GetInterface<ICommandManager>(false);
    FMacro = TKordavexFactory::GetInterface<IMacro>(false);
    FSlaveModule = TKordavexFactory::GetInterface<ISlaveModule>(false);
}

void TMasterModule::Initialize() {
    // The observer holds no reference to the module: the registry owns it.
    FObserver = MakeObserver([this](const TGUID& AGuid, const TMessagePtr& AData) { Update(AGuid, AData); });
    // The links are held as IInterface, so each is cast to reach its subject; a link that is
    // missing or of another type is skipped.
    if (auto M = std::dynamic_pointer_cast<ICommandManager>(FCommandManager)) M->GetOnCommand()->Attach(FObserver);
    if (auto M = std::dynamic_pointer_cast<IMacro>(FMacro)) M->GetOnMacro()->Attach(FObserver);
}

// Stops and joins the master thread, then joins the overview thread and closes the discovery
// server, and only then detaches the observer and finalizes the base.
void TMasterModule::Finalize() {
    SetActive(false);
    FOverviewThread.WaitFor();
    FIdUDPServer1.Close();
    if (auto M = std::dynamic_pointer_cast<ICommandManager>(FCommandManager)) M->GetOnCommand()->Detach(FObserver);
    if (auto M = std::dynamic_pointer_cast<IMacro>(FMacro)) M->GetOnMacro()->Detach(FObserver);
    TBaseModule::Finalize();
}

// Drops the links taken in InitializeInterfaceLinks and the observer made in Initialize; Finalize
// must already have detached it, since the subjects hold this same pointer.
void TMasterModule::FinalizeInterfaceLinks() {
    FCommandManager.reset();
    FMacro.reset();
    FSlaveModule.reset();
    FObserver.reset();
}

void TMasterModule::SetEnabled(bool AValue) {
    const TClassroomSettings S = ClassroomSettings();
    FClassroomType = S.Type;
    // A web classroom always allows a master, but a local one allows it only where a local master
    // is possible and the settings don't force a slave. Example: crtLocal with ForceSlave set
    // gives false even when AValue is true.
    const bool Enabled = AValue && (S.Type == crtWeb || (FLocalMasterPossible && !S.ForceSlave));
    FEnabled = Enabled;
    if (Enabled) {
        // The discovery server opens only for a local classroom and only once; a second enable
        // while it is active leaves it alone.
        if (S.Type == crtLocal && !FIdUDPServer1.Active()) {
            JournalLine("~Master: Broadcast Port " + std::to_string(S.BroadcastPort), 2);
            try {
                FIdUDPServer1.Open(S.BroadcastPort, S.FirebirdPort);
            } catch (const std::exception& E) {
                // Trainees can still connect to a configured address.
                TKordavexFactory::ErrorLog()->Write(*this, E);
                JournalLine(E.what());
            }
        }
        // cePrepared is published whether or not opening the port succeeded.
        Publish(cePrepared);
    } else {
        FIdUDPServer1.Close();
        // While the master thread runs, the state it published stands; ceNoClassroom is reported
        // only when no session thread runs.
        if (!FThread.Running()) Publish(ceNoClassroom);
    }
}

void TMasterModule::SetActive(bool AValue) {
    if (AValue) {
        if (!FEnabled || FThread.Running()) return;
        // Before forwarding is turned on, the slave module is deactivated and both of this
        // module's threads are joined.
        if (FSlaveModule) FSlaveModule->SetActive(false);
        FOverviewThread.WaitFor();
        FThread.WaitFor();
        // FForwarding is set before the thread starts, so commands given while it connects are
        // queued rather than ignored; Execute clears it when it ends.
        FForwarding = true;
        FThread.Start("Master Thread", [this] { Execute(); });
    } else {
        // Stopping joins the master thread, so when called from another thread, Execute has
        // finished once this returns.
        Terminate();
        FThread.WaitFor();
    }
}

void TMasterModule::RequireSessionOverview() {
    JournalLine("Master: RequireSessionOverview", 2);
    {
        // The flag is set and the threads are checked under FLock; PublishSessionOverview clears
        // the flag under the same lock.
        std::lock_guard Lock(FLock);
        FSessionOverviewRequired = true;
        // A running session's thread answers it in its next round.
        if (FThread.Running() || FOverviewThread.Running()) return;
    }
    // Only the web service keeps several sessions.
    if (ClassroomSettings().Type != crtWeb) return;
    // Joins an overview thread that has just finished before Start reuses it.
    FOverviewThread.WaitFor();
    FOverviewThread.Start("Sessions", [this] {
        RunGuarded([&] {
            // A web worker is fetched just for this overview and disconnected afterwards; if none
            // is registered, nothing is published.
            auto W = TKordavexFactory::GetInterface<IMasterWebWorkerModule>(false);
            if (!W) return;
            PublishSessionOverview(*W);
            W->Disconnect();
        });
    });
}

void TMasterModule::PublishSessionOverview(IMasterWorkerModule& AWorker) {
    {
        std::lock_guard Lock(FLock);
        // The flag is cleared before fetching, so a request made during the fetch sets it again
        // and is served next round rather than lost.
        FSessionOverviewRequired = false;
    }
    auto List = std::make_shared<TSessionsList>();
    // A failure reaches only the journal; subscribers get no list.
    if (!AWorker.GetSessionOverview(*List)) {
        JournalLine("Master: no session overview: " + AWorker.GetLastErrorMessage());
        return;
    }
    // The list travels as a shared pointer to const, so every subscriber sees the same list and
    // none can change it.
    FOnSessionsList->Notify(
        nkRemoteSessionsList,
        std::make_shared<TDataMessage<std::shared_ptr<const TSessionsList>>>(std::move(List)));
}

bool TMasterModule::SessionOverviewRequired() {
    std::lock_guard Lock(FLock);
    return FSessionOverviewRequired;
}

void TMasterModule::Push(const TCommandListItemPtr& AItem) {
    // A full queue drops the item and only journals it.
    if (!FCommandList->Push(AItem))
        JournalLine("Master: command queue full, command " + std::to_string(AItem->GetCommand()) + " not sent");
    else
        JournalClassroomTiming("queued", *AItem);
}

void TMasterModule::Update(const TGUID& AGuid, const TMessagePtr& AData) {
    // With forwarding off, notifications are ignored, not queued.
    if (!FForwarding || !AData) return;
    if (AGuid == nkCommand) {
        auto Base = std::dynamic_pointer_cast<const IBaseCommandMessage>(AData);
        // Commands a macro runs are not sent one by one: the trainees run the macro itself.
        if (!Base || Base->CommandKind() == ckMacro) return;
        const int Idx = Base->CommandIdx();
        // The first matching message interface decides the item type; a command message of none of
        // these kinds is dropped. Example: an IIntCommandMessage with index 120 and value 3
        // becomes TIntegerItem(120, 3).
        if (auto M = std::dynamic_pointer_cast<const IBoolCommandMessage>(AData))
            Push(std::make_shared<TBoolItem>(Idx, M->BoolValue()));
        else if (auto M = std::dynamic_pointer_cast<const IIntCommandMessage>(AData))
            Push(std::make_shared<TIntegerItem>(Idx, M->IntValue()));
        else if (auto M = std::dynamic_pointer_cast<const IFloatCommandMessage>(AData))
            Push(std::make_shared<TFloatItem>(Idx, M->FloatValue()));
        else if (auto M = std::dynamic_pointer_cast<const IIntArrayCommandMessage>(AData))
            Push(std::make_shared<TArrayItem>(Idx, M->IntArrayValue()));
        else if (std::dynamic_pointer_cast<const IExecuteCommandMessage>(AData))
            Push(std::make_shared<TExecuteItem>(Idx));
    } else if (AGuid == nkMacroState) {
        auto M = std::dynamic_pointer_cast<const IMacroStateMessage>(AData);
        if (!M) return;
        if (M->GetMacroState() == msStarted) {
            // Every trainee stops what it runs before it starts the trainer's macro.
            Push(std::make_shared<TMacroItem>(KRemoteMacroStop, ""));
            Push(std::make_shared<TMacroItem>(KRemoteMacroStart, M->GetMacro()));
        } else if (M->GetMacroState() == msTerminated) {
            Push(std::make_shared<TMacroItem>(KRemoteMacroStop, ""));
        }
    }
}

void TMasterModule::Execute() {
    std::shared_ptr<IMasterWorkerModule> W;
    bool Failure = false;
    RunGuarded([&] {
        JournalLine("Master: connecting");
        // The worker is chosen by FClassroomType as SetEnabled last read it, not by the current
        // settings.
        if (FClassroomType == crtWeb)
            W = TKordavexFactory::GetInterface<IMasterWebWorkerModule>(false);
        else
            W = TKordavexFactory::GetInterface<IMasterDBWorkerModule>(false);
        // A missing worker throws inside RunGuarded, so W stays empty, the cleanup below is
        // skipped and, with Failure false, no ceFailure is published.
        if (!W) throw EKordavexError("No classroom worker for this classroom type");
        SetWorker(W);
        W->SetCommandList(FCommandList);
        // A failed connect or session open sets Failure and returns, skipping CloseSession but
        // still disconnecting below.
        if (!W->Connect()) {
            Failure = true;
            return;
        }
        Publish(ceConnected);
        JournalLine("Master: connected");
        W->StartWorkerModule();
        // The command table is cleared before the session is opened.
        W->DeleteCommandTable();
        JournalLine("Master: commands deleted");
        if (!W->OpenSession()) {
            Failure = true;
            return;
        }
        Publish(ceSession);
        JournalLine("Master: session opened");
        int64_t NextSlaveListTime = 0;
        int64_t NextStayAliveTime = 0;
        // Each round sends pending commands first; the trainee list and the session refresh are
        // joined by else, so a round does at most one of them. Example: both times start at 0, so
        // the first round fetches trainees and schedules the next list 5 s on, the second round
        // refreshes the session, and refreshes follow every 20 s.
        while (!FThread.Terminated()) {
            if (!W->SetNextCommands()) {
                Failure = true;
                break;
            }
            const int64_t Now = ClassroomNowMicroseconds();
            if (Now >= NextSlaveListTime) {
                TSlavesList List;
                if (!W->GetListOfSlaves(List)) {
                    Failure = true;
                    break;
                }
                FOnSlavesList->Notify(nkRemoteSlavesList, std::make_shared<TRemoteSlavesListMessage>(std::move(List)));
                NextSlaveListTime = Now + 5'000'000;
            } else if (Now >= NextStayAliveTime) {
                // Only the first five characters of the remaining time are published.
                std::string Remaining;
                if (!W->UpdateSession(Remaining)) {
                    Failure = true;
                    break;
                }
                FOnUpdateSession->Notify(nkRemoteUpdateSession,
                                         std::make_shared<TDataMessage<std::string>>(Remaining.substr(0, 5)));
                NextStayAliveTime = Now + 20'000'000;
            }
            // In a web session this thread answers overview requests itself, with its connected
            // worker, between commands.
            if (FClassroomType == crtWeb && SessionOverviewRequired()) PublishSessionOverview(*W);
            // Sleep wakes early once the thread is terminated.
            FThread.Sleep(10);
        }
        if (!Failure) {
            // What the trainer gave last still reaches the trainees.
            W->SetNextCommands();
            W->CloseSession();
            JournalLine("Master: session closed");
        }
    });
    // Cleanup runs in its own guard, so an exception there still leaves FForwarding cleared below.
    if (W) {
        RunGuarded([&] {
            W->Disconnect();
            W->StopWorkerModule();
        });
        JournalLine("Master: disconnected");
        // A failure is reported only after disconnecting, with the worker's last error.
        if (Failure) Publish(ceFailure, W->GetLastErrorMessage());
    }
    // From here Update ignores commands; items already queued stay in FCommandList for the next
    // session.
    FForwarding = false;
}
