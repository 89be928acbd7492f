/*
 * Runs the trainee's side of the classroom. The slave thread started by SetActive connects a
 * database or web worker, registers the trainee and polls every 100 ms for commands into
 * FCommandList, with a keep-alive every 20 s. ProcessRemoteCommands pops at most one item per call
 * while a session is active, and Apply checks that item against the command it names before
 * setting it. FLastSessionActive links the two: the thread writes it on every change of session
 * state and clears it on exit, and ProcessRemoteCommands only reads it. Refused items are counted
 * in FRefused and journaled.
 */
#include "SlaveModule.h"

#include "core/HeartModelMessages.h"
#include "core/Subject.h"
#include "interfaces/Commands.h"

#include <cmath>

TSlaveModule::TSlaveModule()
    : FCommandList(std::make_shared<TCommandList>()), FOnRemoteMacro(MakeCombinedSubject()) {}

void TSlaveModule::InitializeInterfaceLinks() {
    FCommandManager = TKordavexFactory::GetInterface<ICommandManager>(false);
}

void TSlaveModule::Finalize() {
    SetActive(false);
    TBaseModule::Finalize();
}

void TSlaveModule::FinalizeInterfaceLinks() { FCommandManager.reset(); }

TGUID TSlaveModule::GetConnectionFormInterface() const {
    return ClassroomSettings().Type == crtWeb ? IID_IConnectWebSlaveForm : IID_IConnectDBSlaveForm;
}

void TSlaveModule::SetEnabled(bool AValue) {
    const TClassroomSettings S = ClassroomSettings();
    // The reverse of the master's rule: a trainee runs in any web classroom, when forced to be a
    // slave, or when no local master is possible. Example: crtLocal with ForceSlave false and a
    // local master possible gives false.
    const bool Enabled = AValue && (S.Type == crtWeb || S.ForceSlave || !FLocalMasterPossible);
    FEnabled = Enabled;
    // Unlike the master, disabling publishes ceNoClassroom even while the thread runs.
    Publish(Enabled ? cePrepared : ceNoClassroom);
}

void TSlaveModule::SetActive(bool AValue) {
    if (AValue) {
        if (!FEnabled || FThread.Running()) return;
        // Joins a thread that has just finished before Start reuses it.
        FThread.WaitFor();
        FThread.Start("Slave Thread", [this] { Execute(); });
    } else {
        Terminate();
        FThread.WaitFor();
    }
}

void TSlaveModule::Execute() {
    std::shared_ptr<ISlaveWorkerModule> W;
    RunGuarded([&] {
        JournalLine("Slave: connecting");
        // The worker type is read from the current settings at each thread start.
        if (ClassroomSettings().Type == crtWeb)
            W = TKordavexFactory::GetInterface<ISlaveWebWorkerModule>(false);
        else
            W = TKordavexFactory::GetInterface<ISlaveDBWorkerModule>(false);
        if (!W) throw EKordavexError("No classroom worker for this classroom type");
        SetWorker(W);
        W->SetCommandList(FCommandList);
        // On a failed connect W is reset before returning, so the cleanup below neither
        // disconnects nor stops the worker; the failure is published here instead.
        if (!W->Connect()) {
            const std::string E = W->GetLastErrorMessage();
            W.reset();
            Publish(ceFailure, E);
            return;
        }
        JournalLine("Slave: connected");
        W->StartWorkerModule();
        // A refused registration throws inside RunGuarded with W still set, so the worker is still
        // disconnected below.
        if (!W->RegisterSelf()) throw EKordavexError(W->GetLastErrorMessage());
        Publish(ceConnected);
        JournalLine("Slave: registered");
        // The first keep-alive is due 20 s after registering.
        int64_t NextStayAliveTime = ClassroomNowMicroseconds() + 20'000'000;
        bool SessionActive = false;
        while (!FThread.Terminated()) {
            // GetNextCommands returns whether the session is active; state is published only on a
            // change, so each transition is reported once.
            const bool Active = W->GetNextCommands();
            if (Active != SessionActive) {
                SessionActive = Active;
                FLastSessionActive = Active;
                Publish(Active ? ceSession : ceConnected);
            }
            if (ClassroomNowMicroseconds() >= NextStayAliveTime) {
                W->StayAlive();
                NextStayAliveTime = ClassroomNowMicroseconds() + 20'000'000;
            }
            FThread.Sleep(100);
        }
        // Unregistering runs only when the loop ends by termination; an exception skips it.
        W->UnregisterSelf();
        JournalLine("Slave: unregistered");
    });
    if (W) {
        RunGuarded([&] {
            W->Disconnect();
            W->StopWorkerModule();
        });
        JournalLine("Slave: disconnected");
    }
    // Cleared after every run, so ProcessRemoteCommands stops popping once the thread has ended.
    FLastSessionActive = false;
}

void TSlaveModule::Refuse(const ICommandListItem& AItem, const std::string& AReason) {
    ++FRefused;
    TKordavexFactory::Journal()->Write("Remote command " + std::to_string(AItem.GetCommand()) + " refused: " + AReason, 0);
}

void TSlaveModule::ProcessRemoteCommands() {
    // While no session is active, received items stay queued.
    if (!FLastSessionActive.load(std::memory_order_relaxed)) return;
    // The cast holds because the constructor makes FCommandList a TCommandList.
    auto* List = static_cast<TCommandList*>(FCommandList.get());
    if (!List->MayHoldItems()) return;
    const TCommandListItemPtr Item = List->Pop();
    if (Item && Apply(*Item)) JournalClassroomTiming("applied", *Item);
}

bool TSlaveModule::Apply(const ICommandListItem& AItem) {
    // Macro items skip the index checks: only the start and stop codes pass, and they are
    // forwarded on FOnRemoteMacro with the macro text.
    if (AItem.GetCommandType() == nwMacro) {
        const auto& M = static_cast<const TMacroItem&>(AItem);
        if (AItem.GetCommand() != KRemoteMacroStart && AItem.GetCommand() != KRemoteMacroStop) {
            Refuse(AItem, "not a macro code");
            return false;
        }
        FOnRemoteMacro->Notify(nkRemoteMacro, std::make_shared<TRemoteMacroMessage>(AItem.GetCommand(), M.Macro));
        return true;
    }
    const int Idx = AItem.GetCommand();
    // Other items must name an index from 100 to MaxCommandIdx. Example: index 99 is refused as no
    // command index.
    if (Idx < 100 || Idx > MaxCommandIdx) {
        Refuse(AItem, "no command index");
        return false;
    }
    // Only commands of kind ckRemote are looked up; without a command manager every item is
    // refused as unknown.
    const TKordavexCommandPtr Cmd = FCommandManager ? FCommandManager->GetCommandByIdx(Idx, ckRemote, false) : nullptr;
    if (!Cmd) {
        Refuse(AItem, "unknown command");
        return false;
    }
    const TKordavexCommandTypes Kind = Cmd->GetType();
    // An enumeration accepts any value when it has no info or is integer-typed, otherwise only an
    // index into its names; other kinds check Min to Max, and Min not below Max means no range.
    // Example: three names accept 0 to 2; Min 0 and Max 0 accept any value.
    auto IntInRange = [&](int32_t V) {
        if (Kind == kcEnumeration) {
            const TEnumInfo* Info = Cmd->GetEnumeration();
            return !Info || Info->IsIntegerType() || (V >= 0 && size_t(V) < Info->Names.size());
        }
        int32_t Min = 0, Max = 0;
        Cmd->GetMin(Min);
        Cmd->GetMax(Max);
        return !(Min < Max) || (V >= Min && V <= Max);
    };
    // Each item type must match the command kind; a mismatch breaks out of the switch to the
    // shared refusal at the end.
    switch (AItem.GetCommandType()) {
    case nwExecute:
        if (Kind != kcExecute) break;
        Cmd->Execute();
        return true;
    case nwInteger: {
        const int32_t V = static_cast<const TIntegerItem&>(AItem).Value;
        if (Kind != kcInteger && Kind != kcEnumeration) break;
        if (!IntInRange(V)) {
            Refuse(AItem, "value " + std::to_string(V) + " out of range");
            return false;
        }
        Cmd->SetValue(V, false);
        return true;
    }
    case nwFloat: {
        const double V = static_cast<const TFloatItem&>(AItem).Value;
        if (Kind != kcFloat) break;
        double Min = 0, Max = 0;
        Cmd->GetMin(Min);
        Cmd->GetMax(Max);
        // Float ranges get 1e-9 of slack at both ends, and NaN or infinity is always refused.
        // Example: Min 0 and Max 10 accept 10.0000000005 but refuse 10.00001.
        if (!std::isfinite(V) || (Min < Max && (V < Min - 1e-9 || V > Max + 1e-9))) {
            Refuse(AItem, "value out of range");
            return false;
        }
        Cmd->SetValue(V, false);
        return true;
    }
    case nwBool:
        if (Kind != kcBoolean) break;
        Cmd->SetValue(static_cast<const TBoolItem&>(AItem).Value, false);
        return true;
    case nwArray: {
        if (Kind != kcArray) break;
        const TIntArray V = static_cast<const TArrayItem&>(AItem).ArrayValue();
        TIntArray Min, Max;
        Cmd->GetMin(Min);
        Cmd->GetMax(Max);
        // Only positions present in the value and in both bounds are checked, and a position whose
        // Min is not below its Max has no range.
        for (size_t I = 0; I < V.size() && I < Min.size() && I < Max.size(); ++I)
            if (Min[I] < Max[I] && (V[I] < Min[I] || V[I] > Max[I])) {
                Refuse(AItem, "array value out of range");
                return false;
            }
        Cmd->SetValue(V, false);
        return true;
    }
    default:
        break;
    }
    // kcControl commands land here too: run on the heart loop they would wait for the loop.
    Refuse(AItem, std::string("a ") + std::string(EnumName(AItem.GetCommandType())) + " item does not fit a " +
                      std::string(EnumName(Kind)) + " command");
    return false;
}
