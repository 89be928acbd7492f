#pragma once
// Carries four global options between the heart settings file and their commands: read into the
// commands when the components start, stored back when they stop. Without a settings file (a
// headless run) it does nothing.
#include "core/Factory.h"
#include "interfaces/Commands.h"
#include "interfaces/Settings.h"

class TGlobalSettings final : public TKordavexObject, public virtual IGlobalSettings {
public:
    void InitializeInterfaceLinks() override;
    void Initialize() override;
    void Finalize() override;
    void FinalizeInterfaceLinks() override;

private:
    std::shared_ptr<ICommandManager> FCommandManager;
};
