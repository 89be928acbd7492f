#pragma once
// Scenario files: TKordavexStateFile41 saves the stored commands section by section and loads
// them back with kind ckState (journalled "STATE" and published like any command).
#include "core/Factory.h"
#include "interfaces/Commands.h"
#include "interfaces/Journal.h"
#include "interfaces/StateFile.h"

#include <span>
#include <string_view>
#include <vector>

struct TStateFileSection {
    std::string_view Name;
    std::vector<int> Commands; // in load and save order
};
// The nine sections in load and save order. Later commands may depend on earlier ones (rates
// after the rhythm, lead values after the device type).
const std::vector<TStateFileSection>& StateFileSections();
// The section a command is stored in: "Common" for "Trainer", "Settings" for "DeviceType",
// empty when it is not stored.
std::string_view StateFileSectionOf(int ACmdIdx);

inline constexpr const char* StateFileVersion = "4";

class TKordavexStateFile41 final : public TKordavexObject, public virtual IKordavexStateFile41 {
public:
    TKordavexStateFile41();
    void InitializeInterfaceLinks() override;
    void FinalizeInterfaceLinks() override;

    TCombinedSubjectPtr GetOnStateFileEvent() const override { return FSubject; }
    bool LoadState(const std::string& AFileName, std::string& AError) override;
    bool SaveState(const std::string& AFileName, bool ATrainer) override;

private:
    std::shared_ptr<IJournal> FISJournal;
    std::shared_ptr<ICommandManager> FCommandManager;
    bool FInProcedure = false;
    TCombinedSubjectPtr FSubject;

    void Publish(TStateFileEvent AEvent);
};
