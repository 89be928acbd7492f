#pragma once
// The program's folder layout. All data folders hang below one data root; the program's own
// folder holds the help documents. Any thread may call these; the folder accessors create
// their folder (with parents) on every call and return it without a trailing separator.
#include <chrono>
#include <string>
#include <vector>

class TFolders {
public:
    // Name of the environment variable that points to another system ini file (tests, installs
    // outside /etc).
    static constexpr const char* SystemIniEnvironment = "KORDAVEX_SYSTEM_INI";
    static constexpr const char* DefaultSystemIni = "/etc/Tolvek/KordavexIII.conf";
    static constexpr const char* SystemIniSection = "KordavexIII";
    static constexpr const char* UserDataName = "KordavexIII";

    // The program's arguments (without the program name); read once by the main routine before
    // anything asks for a folder. Only a "Datapath=<folder>" argument matters here.
    static void SetArguments(const std::vector<std::string>& AArguments);
    static void SetArguments(int argc, const char* const* argv);
    // Back to "no arguments given" (tests).
    static void ResetArguments();
    // The data root chosen by the Datapath argument, empty when none (or a too short one) was given.
    static std::string ArgumentDataPath();

    // A value of the system ini file's section; empty when the file or the value is missing.
    static std::string SystemIniValue(const char* AKey);

    // Data root with a trailing separator. ARegistryPath asks for the system ini's DataPath even
    // when IsDefault is 1 (only the States folder's caller does).
    static std::string DataRoot(bool ARegistryPath = false);
    // Data root + "KordavexIII". Not created here: the main routine checks that it exists.
    static std::string UserDataFolder();
    // True when neither a Datapath argument nor the system ini chose the data root: the root is
    // the user's Documents folder, and the program may make its user data folder on first start
    // (an installed package has no per-user set-up step).
    static bool IsDefaultDataRoot();

    static std::string JournalsFolder();
    static std::string IniFolder();
    static std::string StatesFolder(bool ARegistryPath = false);
    static std::string MacrosFolder();
    static std::string UserFilesFolder();
    static std::string PicturesFolder();
    static std::string RecordsFolder();
    static std::string PatternsFolder();
    static std::string SoundsFolder();
    static std::string FirmwareFolder();
    static std::string Firmware200Folder();
    // Data root + "KordavexIII/SystemLogs/yyyy/mm" of the current (or the given) month.
    static std::string SystemLogsFolder();
    static std::string SystemLogsFolder(int AYear, int AMonth);

    // Read-only data shipped with the program (example macros, documentation, sounds, pictures):
    // "share/kordavex3" beside the installed program's "bin", or in the build tree's top folder
    // when the program runs from its build folder. KORDAVEX_SHARE_DIR names another folder. Empty
    // when none exists; nothing is created.
    static constexpr const char* SharedDataEnvironment = "KORDAVEX_SHARE_DIR";
    static std::string SharedDataFolder();

    // The executable's folder (no trailing separator) and file name.
    static std::string ExeFolder();
    static std::string ExeName();
    // The name without its extension; the extension starts at the last "." unless that is the
    // first character.
    static std::string WithoutExtension(const std::string& AFileName);

    // Help documents: in the shared data folder's "help" folder when the program has one, else in
    // the executable's folder; nothing is created. The trainer's guide is HTML (rendered by the
    // build from docs/guide): help, macro help, temporary-pacemaker troubleshooting (a section of
    // the troubleshooting page, HelpTemporaryPacemakerSection) and release information. The two
    // PDF documents keep their names; no PDF is made, so their menu entries stay disabled.
    static std::string HelpTemporaryPacemakerTroubleshooting();
    static constexpr const char* HelpTemporaryPacemakerSection = "temporary-pacemaker";
    static std::string HelpDesktop();
    static std::string HelpInterface();
    static std::string HelpDesktopMacro();
    static std::string HelpInterfaceMacro();
    static std::string HelpReleaseInfo();

    // Journals + "/BugReport_" + exe name without extension + yyyymmdd + ".TXT". With
    // ACreateFolder false the Journals folder is not created (a check of the user data folder
    // may still follow).
    static std::string CrashReportFile(bool ACreateFolder = true);
    static std::string CrashReportFile(std::chrono::system_clock::time_point ADate, bool ACreateFolder);

    // True when a file can be created in AFolder. Uses a fresh, exclusively created name that
    // is removed again, so leftovers of earlier runs cannot make a writable folder look
    // read-only.
    static bool IsFolderWritable(const std::string& AFolder);

private:
    static std::string SubFolder(const char* AName);
    static std::string SystemIniDataPath(bool& AIsDefault, bool& AFound);
    static std::string DocumentsFolder();
    static std::string HelpFolder();
};

// Creates AFolder with all missing parents; false when it does not exist afterwards.
bool ForceFolders(const std::string& AFolder);
// Appends "/" unless the text already ends with a separator.
std::string IncludeTrailingSeparator(const std::string& APath);
std::string ExcludeTrailingSeparator(const std::string& APath);
