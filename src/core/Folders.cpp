/*
 * Resolves the data root from three sources in order of priority: a Datapath program argument,
 * then the system ini file's DataPath/IsDefault pair, then the user's Documents folder plus
 * "/Tolvek/". The data folders are built on that root and created on each request. The argument is
 * stored in a mutex-guarded global, so any thread may read it after SetArguments. The executable's
 * location comes from /proc/self/exe. It is used to find the shared data folder and the help
 * files, and the crash report name is built from the executable's name. Writability is tested by
 * creating and then removing a temporary file.
 */
#include "Folders.h"

#include <SimpleIni.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <pwd.h>
#include <string_view>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::mutex GArgumentLock;
std::string GArgumentDataPath; // guarded by GArgumentLock

bool IsSeparator(char C) {
    return C == '/' || C == '\\';
}

std::string UpperAscii(std::string_view S) {
    std::string R(S);
    for (char& C : R)
        if (C >= 'a' && C <= 'z') C = char(C - 'a' + 'A');
    return R;
}

std::string HomeFolder() {
    // HOME wins when it is set and not empty; otherwise the password entry's home is used, and "/"
    // when that lookup fails.
    if (const char* H = std::getenv("HOME"); H && *H) return H;
    struct passwd Pw {};
    struct passwd* Result = nullptr;
    char Buffer[4096];
    if (getpwuid_r(getuid(), &Pw, Buffer, sizeof Buffer, &Result) == 0 && Result && Result->pw_dir)
        return Result->pw_dir;
    return "/";
}

std::tm LocalTime(std::chrono::system_clock::time_point ATime) {
    std::time_t T = std::chrono::system_clock::to_time_t(ATime);
    std::tm Tm{};
    // localtime_r fills a local struct, so concurrent callers do not share the static result that
    // localtime would use.
    localtime_r(&T, &Tm);
    return Tm;
}

// A text is no usable folder when it is empty or made of separators only ("\" or "/").
bool IsOnlySeparators(const std::string& S) {
    for (char C : S)
        if (!IsSeparator(C)) return false;
    return true;
}

} // namespace

// Errors from create_directories are ignored. The result is judged by is_directory, so an existing
// folder gives true and an existing file of that name gives false.
bool ForceFolders(const std::string& AFolder) {
    if (AFolder.empty()) return false;
    std::error_code Ec;
    fs::create_directories(fs::path(AFolder), Ec);
    return fs::is_directory(fs::path(AFolder), Ec);
}

std::string IncludeTrailingSeparator(const std::string& APath) {
    // An empty path becomes "/".
    if (!APath.empty() && IsSeparator(APath.back())) return APath;
    return APath + "/";
}

// For example, "a//" becomes "a", and both "/" and "//" become "/".
std::string ExcludeTrailingSeparator(const std::string& APath) {
    std::string R = APath;
    // The root folder itself keeps its separator.
    while (R.size() > 1 && IsSeparator(R.back()))
        R.pop_back();
    return R;
}

void TFolders::SetArguments(const std::vector<std::string>& AArguments) {
    std::string Found;
    for (const auto& A : AArguments) {
        auto Eq = A.find('=');
        if (Eq == std::string::npos) continue;
        // The key is compared case-insensitively, so "datapath=" and "DataPath=" both match. Only
        // the first matching argument counts.
        if (UpperAscii(std::string_view(A).substr(0, Eq)) != "DATAPATH") continue;
        std::string Value = A.substr(Eq + 1);
        // Paired quotes are stripped, as in "\"/d\"" giving /d. A single stray quote at either end
        // is removed too, as in "\"/d" giving /d.
        if (Value.size() >= 2 && Value.front() == '"' && Value.back() == '"')
            Value = Value.substr(1, Value.size() - 2);
        else if (!Value.empty() && (Value.front() == '"' || Value.back() == '"'))
            Value.erase(Value.front() == '"' ? 0 : Value.size() - 1, 1);
        Found = IncludeTrailingSeparator(Value);
        break;
    }
    // Short roots are rejected after the separator is added. "Datapath=" gives "/" (length 1) and
    // "Datapath=a" gives "a/" (length 2), and both are cleared; "ab" gives "ab/" (length 3) and is
    // kept.
    if (Found.size() < 3) Found.clear();
    std::lock_guard L(GArgumentLock);
    GArgumentDataPath = Found;
}

void TFolders::SetArguments(int argc, const char* const* argv) {
    std::vector<std::string> Args;
    // The loop starts at 1 to skip the program name, and it skips null entries.
    for (int I = 1; I < argc; ++I)
        if (argv[I]) Args.emplace_back(argv[I]);
    SetArguments(Args);
}

void TFolders::ResetArguments() {
    std::lock_guard L(GArgumentLock);
    GArgumentDataPath.clear();
}

std::string TFolders::ArgumentDataPath() {
    std::lock_guard L(GArgumentLock);
    return GArgumentDataPath;
}

std::string TFolders::SystemIniValue(const char* AKey) {
    const char* Env = std::getenv(SystemIniEnvironment);
    std::string File = Env && *Env ? Env : DefaultSystemIni;
    CSimpleIniA Ini;
    // LoadFile returns a negative value when the file is missing or unreadable, and then the
    // result is empty.
    if (Ini.LoadFile(File.c_str()) < 0) return {};
    const char* Value = Ini.GetValue(SystemIniSection, AKey, nullptr);
    return Value ? Value : "";
}

std::string TFolders::SystemIniDataPath(bool& AIsDefault, bool& AFound) {
    AFound = false;
    AIsDefault = false;
    const char* Env = std::getenv(SystemIniEnvironment);
    std::string File = Env && *Env ? Env : DefaultSystemIni;
    CSimpleIniA Ini;
    if (Ini.LoadFile(File.c_str()) < 0) return {};
    const char* Path = Ini.GetValue(SystemIniSection, "DataPath", nullptr);
    const char* IsDefault = Ini.GetValue(SystemIniSection, "IsDefault", nullptr);
    // Both keys must be present; when either one is missing, AFound stays false.
    if (!Path || !IsDefault) return {};
    // IsDefault must be an integer; anything else counts as a missing value.
    char* End = nullptr;
    errno = 0;
    long V = std::strtol(IsDefault, &End, 10);
    // strtol accepts leading blanks and a sign, so " 1" and "01" count as 1. A trailing blank, as
    // in "1 ", or a word such as "yes" is rejected.
    if (End == IsDefault || *End != '\0' || errno == ERANGE) return {};
    AFound = true;
    // Any integer other than 1, such as 0 or 2, counts as a non-default root.
    AIsDefault = V == 1;
    return Path;
}

std::string TFolders::DocumentsFolder() {
    const std::string Home = ExcludeTrailingSeparator(HomeFolder());
    std::string ConfigHome;
    if (const char* C = std::getenv("XDG_CONFIG_HOME"); C && *C)
        ConfigHome = C;
    else
        ConfigHome = Home + "/.config";
    std::ifstream In(ConfigHome + "/user-dirs.dirs");
    std::string Line;
    while (std::getline(In, Line)) {
        std::string_view L(Line);
        // Leading blanks are skipped, so indented lines still match. Comment lines starting with
        // "#" never match the key.
        while (!L.empty() && (L.front() == ' ' || L.front() == '\t'))
            L.remove_prefix(1);
        constexpr std::string_view Key = "XDG_DOCUMENTS_DIR=";
        if (!L.starts_with(Key)) continue;
        L.remove_prefix(Key.size());
        while (!L.empty() && (L.back() == '\r' || L.back() == ' ' || L.back() == '\t'))
            L.remove_suffix(1);
        if (L.size() >= 2 && L.front() == '"' && L.back() == '"') L = L.substr(1, L.size() - 2);
        std::string Value(L);
        // For example, "\"$HOME/Docs\"" becomes Home + "/Docs" once the quotes are stripped and
        // the prefix is replaced.
        if (Value.starts_with("$HOME"))
            Value = Home + Value.substr(5);
        else if (Value.empty() || Value.front() != '/')
            continue; // only absolute or $HOME-relative paths are valid there
        return ExcludeTrailingSeparator(Value);
    }
    // This is used when the file is missing or has no valid XDG_DOCUMENTS_DIR line.
    return Home + "/Documents";
}

std::string TFolders::DataRoot(bool ARegistryPath) {
    std::string Arg = ArgumentDataPath();
    // The argument overrides the ini file.
    if (!Arg.empty()) return Arg;
    bool IsDefault = false, Found = false;
    std::string Candidate = SystemIniDataPath(IsDefault, Found);
    // The ini path is taken when IsDefault is not 1, or when ARegistryPath asks for it regardless.
    // An empty or separators-only DataPath falls through to the Documents root.
    if (Found && (!IsDefault || ARegistryPath) && !IsOnlySeparators(Candidate))
        return IncludeTrailingSeparator(Candidate);
    // DocumentsFolder has no trailing separator, hence the leading "/".
    return DocumentsFolder() + "/Tolvek/";
}

bool TFolders::IsDefaultDataRoot() {
    if (!ArgumentDataPath().empty()) return false;
    bool IsDefault = false, Found = false;
    std::string Candidate = SystemIniDataPath(IsDefault, Found);
    // This mirrors DataRoot with ARegistryPath false: the root counts as default unless the ini
    // file supplies a usable non-default path.
    return !(Found && !IsDefault && !IsOnlySeparators(Candidate));
}

std::string TFolders::UserDataFolder() {
    // DataRoot always ends with a separator, so this yields ".../KordavexIII" without doubling it.
    return DataRoot() + UserDataName;
}

std::string TFolders::SubFolder(const char* AName) {
    std::string F = UserDataFolder() + "/" + AName;
    // The result of ForceFolders is ignored, so the path comes back even when it could not be
    // created.
    ForceFolders(F);
    return F;
}

std::string TFolders::JournalsFolder() {
    return SubFolder("Journals");
}
std::string TFolders::IniFolder() {
    return SubFolder("Ini");
}
std::string TFolders::MacrosFolder() {
    return SubFolder("Macros");
}
std::string TFolders::UserFilesFolder() {
    return SubFolder("UserFiles");
}
std::string TFolders::PicturesFolder() {
    return SubFolder("Pictures");
}
std::string TFolders::RecordsFolder() {
    return SubFolder("Records");
}
std::string TFolders::PatternsFolder() {
    return SubFolder("Patterns");
}
std::string TFolders::SoundsFolder() {
    return SubFolder("Sounds");
}
std::string TFolders::FirmwareFolder() {
    return SubFolder("Firmware");
}
std::string TFolders::Firmware200Folder() {
    return SubFolder("Firmware200");
}

std::string TFolders::StatesFolder(bool ARegistryPath) {
    // The path is built here rather than through SubFolder, so that ARegistryPath reaches
    // DataRoot.
    std::string F = DataRoot(ARegistryPath) + UserDataName + "/States";
    ForceFolders(F);
    return F;
}

std::string TFolders::SystemLogsFolder() {
    std::tm Tm = LocalTime(std::chrono::system_clock::now());
    // tm_year counts from 1900 and tm_mon from 0, so both are shifted to calendar values.
    return SystemLogsFolder(Tm.tm_year + 1900, Tm.tm_mon + 1);
}

std::string TFolders::SystemLogsFolder(int AYear, int AMonth) {
    char Buffer[64];
    // "%.4d" and "%.2d" pad with zeros, so month 3 becomes "03".
    std::snprintf(Buffer, sizeof Buffer, "%s%s/%.4d/%.2d", UserDataName, "/SystemLogs", AYear, AMonth);
    std::string F = DataRoot() + Buffer;
    ForceFolders(F);
    return F;
}

std::string TFolders::ExeFolder() {
    std::error_code Ec;
    fs::path P = fs::read_symlink("/proc/self/exe", Ec);
    // When the link cannot be read, the current working directory is used instead.
    if (Ec) return ExcludeTrailingSeparator(fs::current_path(Ec).string());
    return ExcludeTrailingSeparator(P.parent_path().string());
}

std::string TFolders::ExeName() {
    std::error_code Ec;
    fs::path P = fs::read_symlink("/proc/self/exe", Ec);
    // When the link cannot be read, the name comes from the GNU program_invocation_short_name
    // global.
    if (Ec) return program_invocation_short_name;
    return P.filename().string();
}

std::string TFolders::WithoutExtension(const std::string& AFileName) {
    auto Dot = AFileName.rfind('.');
    // ".bashrc" stays whole because its only dot is the first character; "a.b.c" becomes "a.b".
    if (Dot == std::string::npos || Dot == 0) return AFileName;
    return AFileName.substr(0, Dot);
}

std::string TFolders::SharedDataFolder() {
    std::error_code Ec;
    if (const char* Env = std::getenv(SharedDataEnvironment); Env && *Env)
        return fs::is_directory(Env, Ec) ? ExcludeTrailingSeparator(Env) : std::string();
    // Installed: PREFIX/bin/kordavex3 and PREFIX/share/kordavex3. Build tree: build/src/app/kordavex3
    // and build/share/kordavex3 (made by the build). Tools and tests one folder deeper find it too.
    fs::path Exe(ExeFolder());
    // The parent, grandparent and great-grandparent of the executable's folder are tried in that
    // order, and the first existing one wins. weakly_canonical removes the ".." parts from the
    // result.
    for (const char* Up : {"..", "../..", "../../.."}) {
        fs::path Candidate = Exe / Up / "share" / "kordavex3";
        if (fs::is_directory(Candidate, Ec)) return fs::weakly_canonical(Candidate, Ec).string();
    }
    return {};
}

std::string TFolders::HelpFolder() {
    std::string Shared = SharedDataFolder();
    // Without a shared data folder, the help files are looked for beside the executable.
    return Shared.empty() ? ExeFolder() : Shared + "/help";
}

std::string TFolders::HelpTemporaryPacemakerTroubleshooting() {
    return HelpFolder() + "/troubleshooting.html";
}
std::string TFolders::HelpDesktop() {
    return HelpFolder() + "/index.html";
}
std::string TFolders::HelpInterface() {
    return HelpFolder() + "/KordavexIII.Interface.pdf";
}
std::string TFolders::HelpDesktopMacro() {
    return HelpFolder() + "/macros.html";
}
std::string TFolders::HelpInterfaceMacro() {
    return HelpFolder() + "/KordavexIII.Interface.Macro.pdf";
}
std::string TFolders::HelpReleaseInfo() {
    return HelpFolder() + "/release.html";
}

std::string TFolders::CrashReportFile(bool ACreateFolder) {
    return CrashReportFile(std::chrono::system_clock::now(), ACreateFolder);
}

std::string TFolders::CrashReportFile(std::chrono::system_clock::time_point ADate, bool ACreateFolder) {
    // With ACreateFolder false, the Journals path is only built, not created.
    std::string Folder = ACreateFolder ? JournalsFolder() : UserDataFolder() + "/Journals";
    std::tm Tm = LocalTime(ADate);
    char Date[48];
    std::snprintf(Date, sizeof Date, "%.4d%.2d%.2d", Tm.tm_year + 1900, Tm.tm_mon + 1, Tm.tm_mday);
    // For an executable named "kordavex3", WithoutExtension leaves the name unchanged, giving
    // "BugReport_kordavex3" + yyyymmdd + ".TXT".
    return Folder + "/BugReport_" + WithoutExtension(ExeName()) + Date + ".TXT";
}

bool TFolders::IsFolderWritable(const std::string& AFolder) {
    // mkstemp creates a new name with O_CREAT|O_EXCL and retries on collisions.
    std::string Template = IncludeTrailingSeparator(AFolder) + "$kxXXXXXX";
    // mkstemp replaces the X characters in place, so Template then holds the real file name for
    // unlink. It fails when the folder is missing or not writable.
    int Fd = mkstemp(Template.data());
    if (Fd < 0) return false;
    ::close(Fd);
    ::unlink(Template.c_str());
    return true;
}
