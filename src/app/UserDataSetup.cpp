/*
 * Creates the user data folder and seeds its Macros subfolder with the example .kmc macros from
 * the shared data folder.
 */
#include "UserDataSetup.h"

#include "core/Folders.h"

#include <filesystem>

namespace fs = std::filesystem;

bool CreateUserDataFolder(const std::string& AFolder) {
    if (!ForceFolders(AFolder)) return false;
    const std::string Shared = TFolders::SharedDataFolder();
    if (Shared.empty()) return true;
    std::error_code Ec;
    const fs::path Examples = fs::path(Shared) / "examples";
    if (!fs::is_directory(Examples, Ec)) return true;
    const fs::path Macros = fs::path(AFolder) / "Macros";
    // Copy errors are ignored and files already present are kept. Only a failure to create AFolder
    // itself returns false, and Macros is made only when an example file exists.
    for (const auto& Entry : fs::directory_iterator(Examples, Ec)) {
        if (!Entry.is_regular_file(Ec) || Entry.path().extension() != ".kmc") continue;
        if (!ForceFolders(Macros.string())) return true;
        fs::copy_file(Entry.path(), Macros / Entry.path().filename(), fs::copy_options::skip_existing, Ec);
    }
    return true;
}
