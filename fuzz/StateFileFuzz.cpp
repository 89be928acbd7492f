// libFuzzer target for state files: the whole loader over the real command catalogue and heart
// model (version check, reset, device type, every section's commands of every value kind,
// ERAF/ERVT off), then a save over the same file and a second load of what was saved.
// Besides never crashing: the only error a load may raise is EKordavexError, a successful load
// leaves ERAF and ERVT off, and whatever the file held, the saved file is a valid state file.
#include "commands/IniFile.h"
#include "commands/Registration.h"
#include "core/Factory.h"
#include "core/Folders.h"
#include "core/KordavexError.h"
#include "core/Registration.h"
#include "heartmodel/Registration.h"
#include "interfaces/Commands.h"
#include "interfaces/Journal.h"
#include "interfaces/StateFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct TLoader {
    fs::path Folder = fs::temp_directory_path() / ("kx-fuzz-state-" + std::to_string(::getpid()));
    std::string File = (Folder / "input.dat").string();
    std::shared_ptr<IKordavexStateFile41> StateFile;
    std::shared_ptr<ICommandManager> Manager;

    TLoader() {
        fs::create_directories(Folder);
        // Saves go to a scratch file: syncing each to the disk would leave a few runs a second.
        TMemIniFile::SetSyncWrites(false);
        TFolders::SetArguments(std::vector<std::string>{"Datapath=" + Folder.string()});
        RegisterCoreComponents();
        RegisterHeartModelComponents();
        RegisterCommandsComponents();
        TKordavexFactory::CreateInterfaces();
        TKordavexFactory::InitializeInterfaceLinks();
        TKordavexFactory::Initialize();
        // Only the lines every run writes (level 0) reach the journal.
        if (auto J = TKordavexFactory::GetInterface<IJournal>(false)) J->SetLevelToWrite(0);
        StateFile = TKordavexFactory::GetInterface<IKordavexStateFile41>();
        Manager = TKordavexFactory::GetInterface<ICommandManager>();
        if (!StateFile || !Manager) std::abort();
    }
    bool Switch(int AIdx) {
        bool On = true;
        Manager->GetCommandByIdx(AIdx, ckNormal)->GetValue(On);
        return On;
    }
    bool Load() {
        std::string Error;
        try {
            const bool Loaded = StateFile->LoadState(File, Error);
            if (Loaded && (Switch(269) || Switch(272))) std::abort(); // ERAF, ERVT
            if (!Loaded && Error.empty()) std::abort();                // not busy: a reason is due
            return Loaded;
        } catch (const EKordavexError&) {
            return false;
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    static TLoader Loader;
    std::ofstream(Loader.File, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(AData), std::streamsize(ASize));
    Loader.Load();
    // Saving keeps the file's own keys and writes the program's: the result loads. A file the
    // loader refuses to read (a NUL byte, too large) is refused for the save as well and stays
    // as it was.
    try {
        if (!Loader.StateFile->SaveState(Loader.File, false)) std::abort();
    } catch (const EKordavexError&) {
        std::ifstream In(Loader.File, std::ios::binary);
        const std::string Kept((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
        if (Kept != std::string(reinterpret_cast<const char*>(AData), ASize)) std::abort();
        return 0;
    }
    if (TMemIniFile(Loader.File).ReadString("Common", "Version", "") != "4") std::abort();
    if (!Loader.Load()) std::abort();
    return 0;
}
