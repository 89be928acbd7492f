// libFuzzer target for the three settings files: a hostile "KordavexIII.ini", "CLASSROOM.SSF" and
// "UserButton.ini" (the same bytes for all three) are opened and every getter is read, the
// recent-file lists are written and read, and the files are written back and opened again.
// Besides never crashing: getters stay within their ranges, and what was written reads back.
#include "commands/HeartIni.h"
#include "commands/IniFile.h"
#include "commands/SystemIniFile.h"
#include "commands/UserButtonIniFile.h"
#include "core/Folders.h"
#include "core/KordavexError.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;

void Check(bool ACondition) {
    if (!ACondition) std::abort();
}

struct TFolder {
    fs::path Root = fs::temp_directory_path() / ("kx-fuzz-settings-" + std::to_string(::getpid()));
    TFolder() {
        fs::create_directories(Root);
        // Scratch files: syncing every write to the disk would leave a dozen runs a second.
        TMemIniFile::SetSyncWrites(false);
        TFolders::SetArguments(std::vector<std::string>{"Datapath=" + Root.string()});
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    static TFolder Folder;
    const std::string Text(reinterpret_cast<const char*>(AData), ASize);
    const std::string Ini = TFolders::IniFolder();
    for (const char* Name :
         {THeartIni::KFileName, TSystemIniFile::KFileName, TUserButtonIniFile::KFileName}) {
        std::ofstream Out(fs::path(Ini) / Name, std::ios::binary | std::ios::trunc);
        Out << Text;
    }
    try {
        THeartIni H;
        Check(H.GetFileEntries() >= 0 && H.GetFileEntries() <= 10);
        Check(H.GetSpeedIdx() >= 0 && H.GetSpeedIdx() <= 3);
        Check(H.GetZoomIdx() >= 0 && H.GetZoomIdx() <= 3);
        Check(H.GetECGType() >= 0 && H.GetECGType() <= 1);
        for (const char* T : {"Dual Chamber", "SICD", ""})
            Check((H.GetTraces(T).Bits & ~KValidECGLeadBits) == 0);
        for (int K = 0; K < KECGColorKeyCount; ++K)
            Check(H.GetColor(TECGColorKey(K)) <= 0xFFFFFF);
        for (int I = -1; I < 12; ++I) {
            (void)H.GetRecentFiles(I);
            (void)H.GetMacroFiles(I);
        }
        (void)H.GetWindowPlacement("Main");
        (void)H.GetAdapterBox();
        const std::string Self = (fs::path(Ini) / THeartIni::KFileName).string();
        H.SetRecentFiles(0, Self);
        Check(H.GetFileEntries() == 0 || H.GetRecentFiles(0) == Self);
        std::string Error;
        Check(H.WriteBack(Error));
        THeartIni Again;
        Check(Again.GetFileEntries() == 0 || Again.GetRecentFiles(0) == Self);
    } catch (const EKordavexError&) {
        // A file that cannot be read is reported by the caller.
    }
    try {
        TSystemIniFile S;
        (void)S.KnownNetworks();
        (void)S.GetSlaveName();
        (void)S.GetServerDescription(true);
        Check(S.GetURLIndex() == 0 || S.GetURLIndex() == 1);
        (void)S.GetURL(-1);
        S.SetServerIp("127.0.0.1");
        S.Save();
    } catch (const EKordavexError&) {
    }
    try {
        TUserButtonIniFile U;
        for (int N = 0; N <= 5; ++N) {
            (void)U.GetLabel(N);
            (void)U.GetFileName(N);
            Check(U.GetActionType(N) >= ubaState && U.GetActionType(N) <= ubaCommand);
        }
        U.CheckAllButtonFiles();
        U.Save();
    } catch (const EKordavexError&) {
    }
    return 0;
}
