/*
 * Shared behaviour of the classroom modules: a thread, a worker object that a derived module
 * installs with SetWorker, and connection events published to subscribers. The worker pointer sits
 * behind a mutex because the thread and outside callers such as GetAllErrors read it concurrently.
 */
#include "BaseModule.h"

#include "core/HeartModelMessages.h"
#include "core/Subject.h"

TBaseModule::TBaseModule()
    : FLocalMasterPossible(FirebirdServerInstalled()), FOnConnectionChanged(MakeCombinedSubject()) {}

void TBaseModule::Finalize() {
    // Signals the thread and stops the worker before blocking until the thread has ended.
    Terminate();
    FThread.WaitFor();
}

void TBaseModule::Terminate() {
    FThread.Terminate();
    if (auto W = Worker()) W->StopWorkerModule();
}

void TBaseModule::JournalLine(const std::string& AText, int ALevel) const {
    TKordavexFactory::Journal()->Write(AText, ALevel);
}

void TBaseModule::Publish(TConnectEvent AEvent, const std::string& AError) {
    FOnConnectionChanged->Notify(nkRemoteConnection,
                                 std::make_shared<TRemoteConnectionMessage>(AEvent, IsMaster(), AError));
}

void TBaseModule::SetWorker(const std::shared_ptr<IBaseWorkerModule>& AWorker) {
    std::lock_guard Lock(FWorkerLock);
    FBaseWorkerModule = AWorker;
}

std::shared_ptr<IBaseWorkerModule> TBaseModule::Worker() const {
    std::lock_guard Lock(FWorkerLock);
    return FBaseWorkerModule;
}

std::string TBaseModule::GetAllErrors() {
    // The worker's text is kept, so the last known errors are still returned once no worker is
    // set.
    if (auto W = Worker()) FTempAllErrors = W->GetAllErrors();
    return FTempAllErrors.empty() ? "No Errors" : FTempAllErrors;
}

void TBaseModule::ClearErrors() {
    FTempAllErrors.clear();
    if (auto W = Worker()) W->ClearErrors();
}

void TBaseModule::LogDelays() {
    if (auto W = Worker()) W->LogDelays();
}

void TBaseModule::RunGuarded(const std::function<void()>& ABody) {
    try {
        ABody();
    } catch (const std::exception& E) {
        TKordavexFactory::ErrorLog()->Write(*this, E);
        Publish(ceFailure, E.what());
    }
}
