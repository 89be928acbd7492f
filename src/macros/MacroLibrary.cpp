/*
 * Builds the system, command and tools modules on one library script. Every notification, pause,
 * terminate, run-hook and lifecycle call is forwarded to each module in that creation order.
 */
#include "MacroLibrary.h"

TLibrary::TLibrary(std::string AUserFilesFolder) {
    // FList owns the modules; the raw pointers back the typed accessors and live as long as FList
    // does.
    auto System = std::make_unique<TKordavexMacrosSystemLib>(FScript, std::move(AUserFilesFolder));
    auto Commands = std::make_unique<TKordavexLib>(FScript);
    auto Tools = std::make_unique<TKordavexMacrosToolsLib>(FScript);
    FSystemLib = System.get();
    FCommandLib = Commands.get();
    FToolsLib = Tools.get();
    FList.push_back(std::move(System));
    FList.push_back(std::move(Commands));
    FList.push_back(std::move(Tools));
}

TLibrary::~TLibrary() = default;

void TLibrary::SetOnNotify(const TOnNotify& AOnNotify) {
    for (auto& M : FList)
        M->SetOnNotify(AOnNotify);
}

void TLibrary::SetPause(bool AValue) {
    for (auto& M : FList)
        M->SetPause(AValue);
}

void TLibrary::SetTerminated(bool AValue) {
    for (auto& M : FList)
        M->SetTerminated(AValue);
}

void TLibrary::BeforeExecution() {
    for (auto& M : FList)
        M->BeforeExecution();
}

void TLibrary::AfterExecution() {
    for (auto& M : FList)
        M->AfterExecution();
}

void TLibrary::InitializeInterfaceLinks() {
    for (auto& M : FList)
        M->InitializeInterfaceLinks();
}

void TLibrary::Initialize() {
    for (auto& M : FList)
        M->Initialize();
}

void TLibrary::Finalize() {
    for (auto& M : FList)
        M->Finalize();
}

void TLibrary::FinalizeInterfaceLinks() {
    for (auto& M : FList)
        M->FinalizeInterfaceLinks();
}
