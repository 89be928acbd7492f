#pragma once
// Scenario files: every stored command value saved to and loaded from one ini file.
#include "Subject.h"
#include "Types.h"

#include <string>

// User-interface thread only.
struct IKordavexStateFile41 : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{12BA4BD5-26CD-438B-846E-A4CFCE15EFF5}");
    // Publishes seBeforeLoad, seAfterLoad, seBeforeSave, seAfterSave.
    virtual TCombinedSubjectPtr GetOnStateFileEvent() const = 0;
    // True when loaded; False with AError set when the file is no valid state file, False with
    // AError empty while another load or save runs. File errors raise EKordavexError.
    virtual bool LoadState(const std::string& AFileName, std::string& AError) = 0;
    // True when written; False while another load or save runs. File errors raise
    // EKordavexError (the old file stays whole).
    virtual bool SaveState(const std::string& AFileName, bool ATrainer) = 0;
};
