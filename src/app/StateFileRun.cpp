/*
 * Loads or saves a headless run's state file through the registered state file component, and
 * turns each failure into an EKordavexError. A load and its failure are also written to the
 * journal.
 */
#include "StateFileRun.h"

#include "core/Factory.h"
#include "interfaces/StateFile.h"

#include <filesystem>
#include <iostream>

void LoadStateFileOfRun(const std::string& AFileName) {
    auto StateFile = TKordavexFactory::GetInterface<IKordavexStateFile41>(false);
    if (!StateFile) throw EKordavexError("The state file component is not registered");
    std::error_code Ec;
    // A missing file is reported before the component is asked, so the component's own error text
    // only appears for files that exist.
    if (!std::filesystem::exists(AFileName, Ec)) throw EKordavexError("Can't find file: " + AFileName);
    TKordavexFactory::Journal()->Write(std::string("Load State File: ") + AFileName, 0);
    std::string Error;
    if (!StateFile->LoadState(AFileName, Error)) {
        TKordavexFactory::Journal()->Write(std::string("Error (LoadStateFile): ") + Error, 0);
        // An empty error text from LoadState is reported as a load or save already under way.
        // Otherwise the text is joined with the file name.
        throw EKordavexError(Error.empty() ? "A state file is being loaded or saved"
                                           : Error + ": " + AFileName);
    }
}

void SaveStateFileOfRun(const std::string& AFileName) {
    auto StateFile = TKordavexFactory::GetInterface<IKordavexStateFile41>(false);
    if (!StateFile) throw EKordavexError("The state file component is not registered");
    if (!StateFile->SaveState(AFileName, false))
        throw EKordavexError("Not saved: a state file is being loaded or saved");
    std::cout << "State saved to " << AFileName << std::endl;
}
