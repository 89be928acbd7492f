/*
 * Tests how the data root is chosen and how folder accessors build and create paths below it. The
 * root comes from a Datapath command-line argument if one is given. Otherwise it comes from a
 * system ini file named by an environment variable, subject to its IsDefault value. Failing both,
 * it is the user's XDG Documents folder plus a fixed subfolder. Accessors append the user data
 * folder and a subfolder name, and create that folder on each call. The fixture redirects HOME
 * into a temporary folder, clears XDG_CONFIG_HOME, sets the ini path and resets the stored
 * arguments; TEnvironmentGuard restores these process-wide variables afterwards.
 */
#include "core/Folders.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <grp.h>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Keeps the process environment of one test apart from the next.
class TEnvironmentGuard {
public:
    // Each variable's value is saved, or the fact that it was unset, so the destructor can restore
    // either state. An unset variable is unset again rather than set to empty.
    explicit TEnvironmentGuard(std::initializer_list<const char*> ANames) {
        for (const char* N : ANames) {
            const char* V = std::getenv(N);
            FSaved.emplace_back(N, V ? std::optional<std::string>(V) : std::nullopt);
        }
    }
    ~TEnvironmentGuard() {
        for (auto& [N, V] : FSaved) {
            if (V)
                setenv(N.c_str(), V->c_str(), 1);
            else
                unsetenv(N.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

class FoldersTest : public ::testing::Test {
protected:
    TTempFolder Temp;
    // Temp is declared first, so Home and SystemIni can use it. Members are destroyed in reverse
    // order, so the environment is restored before the temporary folder is removed.
    TEnvironmentGuard Env{"HOME", "XDG_CONFIG_HOME", TFolders::SystemIniEnvironment};
    std::string Home = Temp / "home";
    std::string SystemIni = Temp / "KordavexIII.conf";
    // This is the expected fallback root: the Documents folder of the redirected HOME plus the
    // subfolder, ending in a separator as DataRoot returns it.
    std::string Documents = Home + "/Documents/Tolvek/";

    void SetUp() override {
        fs::create_directories(Home);
        setenv("HOME", Home.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        setenv(TFolders::SystemIniEnvironment, SystemIni.c_str(), 1);
        // Stored arguments persist across calls to TFolders, so each test starts with none.
        TFolders::ResetArguments();
    }
    void TearDown() override { TFolders::ResetArguments(); }

    void WriteSystemIni(const std::string& ABody) {
        TTempFolder::WriteFile(SystemIni, "[KordavexIII]\n" + ABody);
    }
};

struct TArgumentCase {
    std::vector<std::string> Args;
    std::string Expected; // empty: the Documents fallback
};

TEST_F(FoldersTest, DatapathArgument) {
    // The key matches regardless of case. The value is split at the first '=', so "/srv/a=b" keeps
    // its '='. Surrounding quotes are stripped, the first matching argument wins, and a separator
    // is appended. An empty value, "x" and empty quotes all fall back, while "ab" is kept as a
    // relative root. A bare key, a blank inside the key or a prefix before it does not match.
    const TArgumentCase Cases[] = {
        {{"Datapath=\"/srv/my data folder\""}, "/srv/my data folder/"},
        {{"--headless", "DATAPATH=/srv/kx"}, "/srv/kx/"},
        {{"datapath=/srv/kx/"}, "/srv/kx/"},
        {{"DataPath=/srv/a=b"}, "/srv/a=b/"},
        {{"Datapath=/first", "Datapath=/second"}, "/first/"},
        {{"Datapath=ab"}, "ab/"},
        {{"Datapath="}, ""},
        {{"Datapath=x"}, ""},
        {{"Datapath=\"\""}, ""},
        {{"Datapath"}, ""},
        {{"Data path=/srv/kx"}, ""},
        {{"XDatapath=/srv/kx"}, ""},
        {{}, ""},
    };
    for (const auto& C : Cases) {
        std::string Shown;
        for (auto& A : C.Args)
            Shown += "[" + A + "] ";
        TFolders::SetArguments(C.Args);
        // An empty Expected stands for the Documents fallback, both for the root and for the user
        // data folder.
        std::string Expected = C.Expected.empty() ? Documents : C.Expected;
        EXPECT_EQ(TFolders::DataRoot(), Expected) << Shown;
        EXPECT_EQ(TFolders::UserDataFolder(), Expected + "KordavexIII") << Shown;
    }
}

TEST_F(FoldersTest, ArgcArgvSkipsTheProgramName) {
    const char* Argv[] = {"Datapath=/not/this", "Datapath=/srv/kx", nullptr};
    // With argc 2 the first entry counts as the program name and is skipped. Only the second
    // Datapath is seen, although the first would otherwise win.
    TFolders::SetArguments(2, Argv);
    EXPECT_EQ(TFolders::DataRoot(), "/srv/kx/");
}

TEST_F(FoldersTest, QuotedFolderWithBlanksHoldsTheUserDataFolders) {
    std::string Root = Temp / "my data folder";
    // The quotes around a path with blanks are removed, and JournalsFolder creates the whole chain
    // below the root.
    TFolders::SetArguments({"Datapath=\"" + Root + "\""});
    EXPECT_EQ(TFolders::JournalsFolder(), Root + "/KordavexIII/Journals");
    EXPECT_TRUE(fs::is_directory(Root + "/KordavexIII/Journals"));
}

struct TIniCase {
    std::string Body;
    bool RegistryPath;
    std::string Expected; // empty: the Documents fallback
};

TEST_F(FoldersTest, SystemIniFile) {
    // Keys are case-insensitive. Without the registry path, the ini root is used only when
    // IsDefault is a number other than 1 (0 and 2 here). IsDefault=1 keeps it for the registry
    // path alone. A missing or non-numeric IsDefault, or a value that is empty, "\" or "/", falls
    // back to Documents. A missing trailing separator is added.
    const TIniCase Cases[] = {
        {"DataPath=/srv/kx\nIsDefault=0\n", false, "/srv/kx/"},
        {"DataPath=/srv/kx/\nIsDefault=0\n", true, "/srv/kx/"},
        {"DataPath=/srv/kx\nIsDefault=1\n", false, ""},
        {"DataPath=/srv/kx\nIsDefault=1\n", true, "/srv/kx/"},
        {"datapath=/srv/kx\nisdefault=2\n", false, "/srv/kx/"},
        {"DataPath=\\\nIsDefault=0\n", false, ""},
        {"DataPath=\\\nIsDefault=1\n", true, ""},
        {"DataPath=\nIsDefault=0\n", false, ""},
        {"DataPath=/\nIsDefault=0\n", false, ""},
        {"DataPath=/srv/kx\n", false, ""},
        {"IsDefault=0\n", false, ""},
        {"DataPath=/srv/kx\nIsDefault=no\n", false, ""},
    };
    for (const auto& C : Cases) {
        WriteSystemIni(C.Body);
        std::string Expected = C.Expected.empty() ? Documents : C.Expected;
        EXPECT_EQ(TFolders::DataRoot(C.RegistryPath), Expected) << C.Body << " registry " << C.RegistryPath;
    }
}

TEST_F(FoldersTest, MissingSystemIniAndOtherSectionFallBackToDocuments) {
    EXPECT_EQ(TFolders::DataRoot(), Documents);
    // Only the program's own section counts. The same keys under another section are ignored, even
    // on the registry path.
    TTempFolder::WriteFile(SystemIni, "[Other]\nDataPath=/srv/kx\nIsDefault=0\n");
    EXPECT_EQ(TFolders::DataRoot(true), Documents);
}

TEST_F(FoldersTest, ArgumentWinsOverSystemIni) {
    WriteSystemIni("DataPath=/srv/ini\nIsDefault=0\n");
    // The argument wins on both paths, whatever the ini file says.
    TFolders::SetArguments({"Datapath=/srv/arg"});
    EXPECT_EQ(TFolders::DataRoot(), "/srv/arg/");
    EXPECT_EQ(TFolders::DataRoot(true), "/srv/arg/");
}

TEST_F(FoldersTest, IsDefaultLeavesOnlyStatesOnTheRegistryPath) {
    std::string IniRoot = Temp / "machine";
    // With IsDefault=1 only StatesFolder(true) uses the ini root. StatesFolder(false) and
    // JournalsFolder go to Documents, and no Journals folder appears under the ini root.
    WriteSystemIni("DataPath=" + IniRoot + "\nIsDefault=1\n");
    EXPECT_EQ(TFolders::StatesFolder(true), IniRoot + "/KordavexIII/States");
    EXPECT_EQ(TFolders::StatesFolder(false), Documents + "KordavexIII/States");
    EXPECT_EQ(TFolders::JournalsFolder(), Documents + "KordavexIII/Journals");
    EXPECT_TRUE(fs::is_directory(IniRoot + "/KordavexIII/States"));
    EXPECT_FALSE(fs::exists(IniRoot + "/KordavexIII/Journals"));
}

TEST_F(FoldersTest, DocumentsFolderFromUserDirs) {
    // In user-dirs.dirs, $HOME expands to HOME. When XDG_CONFIG_HOME is set, its file is read
    // instead of ~/.config, and a trailing separator in the value is not doubled. With a relative
    // value the result is HOME/Documents, not the folder named in ~/.config.
    fs::create_directories(Home + "/.config");
    TTempFolder::WriteFile(Home + "/.config/user-dirs.dirs",
                           "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                           "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    EXPECT_EQ(TFolders::DataRoot(), Home + "/Dokumente/Tolvek/");

    std::string Config = Temp / "config";
    fs::create_directories(Config);
    TTempFolder::WriteFile(Config + "/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/data/docs/\"\n");
    setenv("XDG_CONFIG_HOME", Config.c_str(), 1);
    EXPECT_EQ(TFolders::DataRoot(), "/data/docs/Tolvek/");

    // A relative value is not valid there.
    TTempFolder::WriteFile(Config + "/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"docs\"\n");
    EXPECT_EQ(TFolders::DataRoot(), Documents);
}

TEST_F(FoldersTest, AccessorsCreateTheirFolderAndReturnItWithoutSeparator) {
    std::string Root = Temp / "root";
    TFolders::SetArguments({"Datapath=" + Root});
    const std::string User = Root + "/KordavexIII";
    const std::pair<std::function<std::string()>, std::string> Cases[] = {
        {&TFolders::JournalsFolder, User + "/Journals"},
        {&TFolders::IniFolder, User + "/Ini"},
        {[] { return TFolders::StatesFolder(); }, User + "/States"},
        {&TFolders::MacrosFolder, User + "/Macros"},
        {&TFolders::UserFilesFolder, User + "/UserFiles"},
        {&TFolders::PicturesFolder, User + "/Pictures"},
        {&TFolders::RecordsFolder, User + "/Records"},
        {&TFolders::PatternsFolder, User + "/Patterns"},
        {&TFolders::SoundsFolder, User + "/Sounds"},
        {&TFolders::FirmwareFolder, User + "/Firmware"},
        {&TFolders::Firmware200Folder, User + "/Firmware200"},
        {[] { return TFolders::SystemLogsFolder(2025, 6); }, User + "/SystemLogs/2025/06"},
    };
    // UserDataFolder only builds the path; each subfolder accessor creates its own folder along
    // with any missing parents.
    EXPECT_FALSE(fs::exists(User)) << "the user data folder accessor creates nothing";
    EXPECT_EQ(TFolders::UserDataFolder(), User);
    EXPECT_FALSE(fs::exists(User));
    // SystemLogsFolder(2025, 6) shows the year written with four digits and the month with two,
    // zero-padded, as in "/2025/06".
    for (const auto& [Accessor, Expected] : Cases) {
        EXPECT_EQ(Accessor(), Expected);
        EXPECT_TRUE(fs::is_directory(Expected)) << Expected;
        // Created again when removed meanwhile.
        fs::remove(Expected);
        EXPECT_EQ(Accessor(), Expected);
        EXPECT_TRUE(fs::is_directory(Expected)) << Expected;
    }
}

TEST_F(FoldersTest, SystemLogsOfTheCurrentMonth) {
    TFolders::SetArguments({"Datapath=" + Temp.Path()});
    std::time_t T = std::time(nullptr);
    std::tm Tm{};
    localtime_r(&T, &Tm);
    char Expected[32];
    // tm_year counts from 1900 and tm_mon from 0, so June 2025 gives "/2025/06".
    std::snprintf(Expected, sizeof Expected, "/%.4d/%.2d", Tm.tm_year + 1900, Tm.tm_mon + 1);
    EXPECT_EQ(TFolders::SystemLogsFolder(), Temp.Path() + "/KordavexIII/SystemLogs" + Expected);
}

TEST_F(FoldersTest, FailingFolderCreationStillAnswers) {
    // A plain file where a folder should be: creation fails even for root.
    TTempFolder::WriteFile(Temp / "blocker", "x");
    TFolders::SetArguments({"Datapath=" + (Temp / "blocker")});
    // The accessor still returns the full path although creation failed, and it leaves no partial
    // folders behind.
    EXPECT_EQ(TFolders::JournalsFolder(), Temp / "blocker/KordavexIII/Journals");
    EXPECT_FALSE(fs::exists(Temp / "blocker/KordavexIII"));
}

TEST(FolderNames, WithoutExtension) {
    // Only the last extension is removed. A leading dot belongs to the name, and a trailing dot is
    // dropped.
    const std::pair<std::string, std::string> Cases[] = {
        {"kordavex3", "kordavex3"}, {"KordavexIII.exe", "KordavexIII"},
        {"a.b.exe", "a.b"},         {".hidden", ".hidden"},
        {"name.", "name"},          {"", ""},
    };
    for (const auto& [Name, Expected] : Cases)
        EXPECT_EQ(TFolders::WithoutExtension(Name), Expected) << Name;
}

TEST_F(FoldersTest, CrashReportFile) {
    TFolders::SetArguments({"Datapath=" + Temp.Path()});
    std::tm Tm{};
    Tm.tm_year = 2025 - 1900;
    Tm.tm_mon = 5;
    Tm.tm_mday = 13;
    Tm.tm_hour = 12;
    // With tm_isdst −1, mktime decides daylight saving itself. tm_mon 5 is June, so the date part
    // is 20250613, placed directly after the executable name without a separator.
    Tm.tm_isdst = -1;
    auto Date = std::chrono::system_clock::from_time_t(std::mktime(&Tm));
    const std::string Journals = Temp.Path() + "/KordavexIII/Journals";
    const std::string Expected =
        Journals + "/BugReport_" + TFolders::WithoutExtension(TFolders::ExeName()) + "20250613.TXT";
    // With false only the name is computed; with true the Journals folder is also created.
    EXPECT_EQ(TFolders::CrashReportFile(Date, false), Expected);
    EXPECT_FALSE(fs::exists(Journals));
    EXPECT_EQ(TFolders::CrashReportFile(Date, true), Expected);
    EXPECT_TRUE(fs::is_directory(Journals));
}

// Help documents lie in the shared data folder's "help" folder when the program has one (an
// installed tree or the build tree), else beside the executable.
TEST(FolderNames, HelpDocumentsLieInTheSharedDataOrBesideTheExecutable) {
    // /proc/self/exe links to the running test binary, so ExeFolder and ExeName together must
    // rebuild that path.
    const std::string Exe = fs::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(TFolders::ExeFolder() + "/" + TFolders::ExeName(), Exe);
    TTempFolder Temp;
    struct TCase {
        std::string Share;    // KORDAVEX_SHARE_DIR
        std::string Expected; // help folder
    } Cases[] = {
        {Temp.Path(), Temp.Path() + "/help"},
        {Temp.Path() + "/missing", TFolders::ExeFolder()},
    };
    // An existing shared data folder yields its help subfolder even though that subfolder is
    // absent here. A missing shared folder falls back to the executable's folder.
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Share);
        setenv(TFolders::SharedDataEnvironment, C.Share.c_str(), 1);
        EXPECT_EQ(TFolders::HelpDesktop(), C.Expected + "/index.html");
        EXPECT_EQ(TFolders::HelpTemporaryPacemakerTroubleshooting(), C.Expected + "/troubleshooting.html");
        EXPECT_EQ(TFolders::HelpInterface(), C.Expected + "/KordavexIII.Interface.pdf");
        EXPECT_EQ(TFolders::HelpDesktopMacro(), C.Expected + "/macros.html");
        EXPECT_EQ(TFolders::HelpInterfaceMacro(), C.Expected + "/KordavexIII.Interface.Macro.pdf");
        EXPECT_EQ(TFolders::HelpReleaseInfo(), C.Expected + "/release.html");
    }
    // The variable is unset here because no environment guard covers this test.
    unsetenv(TFolders::SharedDataEnvironment);
}

// Without the environment variable the shared data is found relative to the executable: the
// build tree's share/kordavex3 with the example macros.
TEST(FolderNames, SharedDataIsFoundRelativeToTheExecutable) {
    unsetenv(TFolders::SharedDataEnvironment);
    const std::string Shared = TFolders::SharedDataFolder();
    ASSERT_FALSE(Shared.empty());
    EXPECT_TRUE(Shared.ends_with("/share/kordavex3")) << Shared;
    // The example macro file shows that the folder found is the real shared data, not just a path
    // with the right ending.
    EXPECT_TRUE(fs::is_regular_file(Shared + "/examples/threshold-test.kmc")) << Shared;
}

TEST(FolderWritability, LeftoverTemporaryFilesDoNotMatter) {
    TTempFolder Temp;
    // Names a fixed-name test would have left behind.
    for (const char* N : {"$1.TMP", "$1.tmp", "$1"})
        TTempFolder::WriteFile(Temp / N, "left over");
    // The probe writes and removes a file of its own, so leftover files with fixed names do not
    // make it fail. A trailing separator is accepted, and a missing folder answers false.
    EXPECT_TRUE(TFolders::IsFolderWritable(Temp.Path()));
    EXPECT_TRUE(TFolders::IsFolderWritable(Temp.Path() + "/"));
    size_t Count = 0;
    for ([[maybe_unused]] auto& E : fs::directory_iterator(Temp.Path()))
        ++Count;
    // Only the three leftovers remain, so the probe file is gone.
    EXPECT_EQ(Count, 3u) << "the probe file is removed again";
    EXPECT_FALSE(TFolders::IsFolderWritable(Temp / "missing"));
}

// Root writes through permission bits: the unwritable case runs in a child process that gives
// up root for "nobody". Exit code 0: as expected, 1: wrong answer, 2: could not drop privileges.
TEST(FolderWritability, FolderWithoutWritePermission) {
    TTempFolder Temp;
    const std::string ReadOnly = Temp / "readonly", Open = Temp / "open";
    fs::create_directories(ReadOnly);
    fs::create_directories(Open);
    // Temp is made traversable so that the unprivileged child can reach both subfolders. Mode 0555
    // denies writing, and 0777 allows it for anyone.
    ASSERT_EQ(chmod(Temp.Path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(ReadOnly.c_str(), 0555), 0);
    ASSERT_EQ(chmod(Open.c_str(), 0777), 0);
    // A non-root user is already bound by the permission bits, so the check can run in this
    // process.
    if (geteuid() != 0) {
        EXPECT_FALSE(TFolders::IsFolderWritable(ReadOnly));
        EXPECT_TRUE(TFolders::IsFolderWritable(Open));
        return;
    }
    pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        const gid_t NoGroup = 65534;
        const uid_t Nobody = 65534;
        // Supplementary groups and the group are changed before the user, because after setuid the
        // process can no longer change them.
        if (setgroups(0, nullptr) != 0 || setgid(NoGroup) != 0 || setuid(Nobody) != 0) _exit(2);
        // The child reports only through _exit codes, which skip the framework's exit handlers in
        // the copied process.
        if (TFolders::IsFolderWritable(ReadOnly)) _exit(1);
        if (!TFolders::IsFolderWritable(Open)) _exit(1);
        _exit(0);
    }
    int Status = 0;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFEXITED(Status));
    if (WEXITSTATUS(Status) == 2) GTEST_SKIP() << "cannot change to an unprivileged user here";
    EXPECT_EQ(WEXITSTATUS(Status), 0);
}

} // namespace
