// The three settings files on real files: the heart settings (defaults, clamps, legacy keys, lead
// sets, recent-file lists, safe write-back), the classroom settings (defaults and fallbacks, the
// move from the States folder, mode 0600, passphrases never in clear) and the user buttons (the
// first-use import, characters not bytes, actions), and the global options carried into their
// commands and back.
#include "../core/TempFolder.h"

#include "commands/CommandManager.h"
#include "commands/GlobalSettings.h"
#include "commands/HeartIni.h"
#include "commands/Registration.h"
#include "commands/StateFile.h"
#include "commands/SystemIniFile.h"
#include "commands/UserButtonIniFile.h"
#include "core/Folders.h"
#include "core/KordavexError.h"
#include "core/Registration.h"
#include "ecg/Registration.h"
#include "heartmodel/Registration.h"
#include "heartmodel/hardware/Registration.h"
#include "interfaces/DeviceType.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary data folder: SetUp passes it to TFolders as the Datapath
// argument, so IniFolder and StatesFolder lie inside it, and TearDown drops the arguments again so
// no later test inherits this folder.
class SettingsFileTest : public ::testing::Test {
protected:
    TTempFolder Temp;
    void SetUp() override { TFolders::SetArguments(std::vector<std::string>{"Datapath=" + Temp.Path()}); }
    void TearDown() override { TFolders::ResetArguments(); }
    std::string Ini(const std::string& AName) const { return TFolders::IniFolder() + "/" + AName; }
    std::string States(const std::string& AName) const { return TFolders::StatesFolder() + "/" + AName; }
    // Only the nine permission bits are kept, so 0600 compares exactly. A failed stat gives 0,
    // which matches none of the expected modes, so a missing file fails the check.
    static unsigned Mode(const std::string& AFile) {
        struct stat St {};
        return ::stat(AFile.c_str(), &St) == 0 ? St.st_mode & 0777 : 0;
    }
};

// ---------------------------------------------------------------- heart settings

TEST_F(SettingsFileTest, AnEmptyHeartSettingsFileReadsTheDefaults) {
    // empty.ini is never written, so THeartIni reads a file that does not exist and every getter
    // below falls back to its default.
    THeartIni H(Temp / "empty.ini");
    EXPECT_EQ(H.GetFileEntries(), 5);
    EXPECT_EQ(H.GetSpeedIdx(), 1);
    EXPECT_EQ(H.GetZoomIdx(), 1);
    EXPECT_EQ(H.GetECGType(), 0);
    EXPECT_TRUE(H.GetDrawPulses());
    EXPECT_FALSE(H.GetDrawCrossPulses());
    for (TDeviceTypeEnum T : {dtStandard, dtBiventricular, dtQuadripolar, dtSICD, dtTemporary, dtCSP, dtNone})
        EXPECT_EQ(H.GetTraces(std::string(DeviceTypeName(T))), TECGLeads{elNone}) << int(T);
    EXPECT_TRUE(H.GetUseLatestFirmware());
    EXPECT_TRUE(H.GetAffectSurfaceECGTWaves());
    EXPECT_TRUE(H.GetShowReleaseMessage202501());
    EXPECT_TRUE(H.GetOnlyCompatibleDeviceTypes());
    EXPECT_FALSE(H.GetPlaySound());
    EXPECT_EQ(H.GetSoundVolume(), 100);
    EXPECT_FALSE(H.GetPreventSleep());
    EXPECT_FALSE(H.GetUseMAThreshold());
    EXPECT_FALSE(H.GetSICDVisible());
    EXPECT_EQ(H.GetEmiFrequency(), 0);
    EXPECT_EQ(H.GetLevelToWrite(), 0);
    EXPECT_EQ(H.GetAdapterBox(), abcUsb);
    EXPECT_FALSE(H.GetWindowPlacement("Main").Valid);
    // Both tables are indexed by the TECGColorKey ordinal, so they must follow the enumeration's
    // order.
    const TBGRColor Bright[] = {16777215, 16711680, 8421504, 16711680, 255, 10551295, 61680};
    const TBGRColor Dark[] = {0, 65535, 16777215, 16711680, 255, 8421504, 12632256};
    for (int K = 0; K < KECGColorKeyCount; ++K) {
        // An empty file must give the bright table's values, so the bright scheme is the one in
        // effect by default. The dark table is checked only through ColorDefDark.
        EXPECT_EQ(H.GetColor(TECGColorKey(K)), Bright[K]) << THeartIni::ColorKeyName(TECGColorKey(K));
        EXPECT_EQ(THeartIni::ColorDefBright(TECGColorKey(K)), Bright[K]);
        EXPECT_EQ(THeartIni::ColorDefDark(TECGColorKey(K)), Dark[K]);
    }
}

// The edge cases of the file format as one table: stored text in, property out, and what a
// setter stores.
TEST_F(SettingsFileTest, StoredValuesAreReadByTheRulesOfEachKey) {
    // Each case writes Stored as the whole file, opens a fresh THeartIni on it and compares the
    // getter's result, as text, with Expected. What names the case in failure output.
    struct TCase {
        const char* Stored; // file content
        const char* What;
        // Read turns every getter into text, so bools, numbers, colours and lead lists share one
        // Expected column. Bools print as "0" or "1".
        std::function<std::string(THeartIni&)> Read;
        const char* Expected;
    } Cases[] = {
        {"[Options]\nOnlyAllowedDeviceTypes=0\n", "legacy key",
         [](THeartIni& H) { return std::to_string(H.GetOnlyCompatibleDeviceTypes()); }, "0"},
        {"[Options]\nOnlyAllowedDeviceTypes=0\nOnlyCompatibleDeviceTypes=1\n", "new key wins",
         [](THeartIni& H) { return std::to_string(H.GetOnlyCompatibleDeviceTypes()); }, "1"},
        {"[ECG]\nSpeedIdx=7\n", "speed above", [](THeartIni& H) { return std::to_string(H.GetSpeedIdx()); },
         "3"},
        {"[ECG]\nZoomIdx=-4\n", "zoom below", [](THeartIni& H) { return std::to_string(H.GetZoomIdx()); },
         "0"},
        {"[ECG]\nType=5\n", "chart type", [](THeartIni& H) { return std::to_string(H.GetECGType()); }, "1"},
        {"[ECG]\nSpeedIdx=fast\n", "speed junk", [](THeartIni& H) { return std::to_string(H.GetSpeedIdx()); },
         "1"},
        {"[ecg]\ntraces-dual chamber=1, 2, x, 6, 23, 30\n", "trace list",
         [](THeartIni& H) { return THeartIni::TracesToText(H.GetTraces("Dual Chamber")); }, "1,2,6,23"},
        {"[ECG]\nTraces-=4,5\n", "type without a name",
         [](THeartIni& H) { return THeartIni::TracesToText(H.GetTraces("")); }, "4,5"},
        {"[ECG]\nDrawPulses=0\n", "pulses off",
         [](THeartIni& H) { return std::to_string(H.GetDrawPulses()); }, "0"},
        {"[ECG]\nDrawPulses=7\n", "any non-zero is true",
         [](THeartIni& H) { return std::to_string(H.GetDrawPulses()); }, "1"},
        {"[ECG]\nDrawPulses=yes\n", "junk is the default",
         [](THeartIni& H) { return std::to_string(H.GetDrawPulses()); }, "1"},
        {"[Options]\nFileEntries=40\n", "hand-made entries",
         [](THeartIni& H) { return std::to_string(H.GetFileEntries()); }, "10"},
        {"[Options]\nLevelToWrite=3\n", "level",
         [](THeartIni& H) { return std::to_string(H.GetLevelToWrite()); }, "3"},
        {"[Colors]\nBackGround=0\n", "black background",
         [](THeartIni& H) { return std::to_string(H.GetColor(eckBackGround)); }, "0"},
        {"[Colors]\nSolidLines=-1\n", "colour keeps 24 bits",
         [](THeartIni& H) { return std::to_string(H.GetColor(eckSolidLines)); }, "16777215"},
        {"[AdapterBox]\nBox=Virtual\n", "virtual box",
         [](THeartIni& H) { return std::to_string(int(H.GetAdapterBox())); }, "1"},
        {"[AdapterBox]\nBox=floppy\n", "unknown box",
         [](THeartIni& H) { return std::to_string(int(H.GetAdapterBox())); }, "0"},
        {"[Window.Main]\nLeft=5\nTop=6\nWidth=0\nHeight=300\n", "zero width",
         [](THeartIni& H) { return std::to_string(H.GetWindowPlacement("Main").Valid); }, "0"},
    };
    // Traced examples: "speed above" stores 7 and reads 3, the top of the clamp. "zoom below"
    // stores -4 and reads 0. "speed junk" reads the default 1. The trace list drops "x" and 30 and
    // keeps 1,2,6,23. The lowercase "[ecg]" and "traces-dual chamber" show that sections and keys
    // match whatever their case.
    for (const auto& C : Cases) {
        // The same file is overwritten for every case, so no key from an earlier case survives
        // into the next.
        TTempFolder::WriteFile(Temp / "h.ini", C.Stored);
        THeartIni H(Temp / "h.ini");
        EXPECT_EQ(C.Read(H), C.Expected) << C.What;
    }

    // Each write case calls one setter and then reads the raw text stored under Section and Key.
    // "<missing>" marks a key that was never written.
    struct TWriteCase {
        const char* What;
        std::function<void(THeartIni&)> Write;
        const char* Section;
        const char* Key;
        const char* Stored;
    } Writes[] = {
        {"speed below", [](THeartIni& H) { H.SetSpeedIdx(-2); }, "ECG", "SpeedIdx", "0"},
        {"zoom above", [](THeartIni& H) { H.SetZoomIdx(9); }, "ECG", "ZoomIdx", "3"},
        {"only the new key", [](THeartIni& H) { H.SetOnlyCompatibleDeviceTypes(true); }, "Options",
         "OnlyCompatibleDeviceTypes", "1"},
        {"set",
         [](THeartIni& H) {
             // Leads are stored as their numbers joined by commas without spaces, here "1,2,6,23".
             H.SetTraces("SICD", TECGLeads{elI, elII, elLV, elCS});
         },
         "ECG", "Traces-SICD", "1,2,6,23"},
        {"bool as digit", [](THeartIni& H) { H.SetPreventSleep(true); }, "Options", "PreventSleep", "1"},
        {"level", [](THeartIni& H) { H.SetLevelToWrite(int64_t(5)); }, "Options", "LevelToWrite", "5"},
        {"colour decimal", [](THeartIni& H) { H.SetColor(eckChartFrozen, 0x00FFFF); }, "Colors",
         "ChartFrozen", "65535"},
        {"box", [](THeartIni& H) { H.SetAdapterBox(abcNone); }, "AdapterBox", "Box", "none"},
    };
    for (const auto& W : Writes) {
        // The legacy key is present in every case so that the second check can show that no setter
        // rewrites or removes it, SetOnlyCompatibleDeviceTypes included.
        TTempFolder::WriteFile(Temp / "w.ini", "[Options]\nOnlyAllowedDeviceTypes=0\n");
        THeartIni H(Temp / "w.ini");
        W.Write(H);
        // The stored text shows the setter's rule: SetZoomIdx(9) is clamped to "3", and
        // SetAdapterBox(abcNone) is stored as the word "none", not as a number.
        EXPECT_EQ(H.ReadString(W.Section, W.Key, "<missing>"), W.Stored) << W.What;
        EXPECT_EQ(H.ReadString("Options", "OnlyAllowedDeviceTypes", ""), "0") << "the older key stays alone";
    }
}

TEST_F(SettingsFileTest, RecentFilesAreMostRecentFirstWithoutDuplicatesAndForgetVanishedFiles) {
    for (const char* N : {"A.dat", "B.dat", "C.dat"})
        TTempFolder::WriteFile(Temp / N, "x");
    const std::string A = Temp / "A.dat", B = Temp / "B.dat", C = Temp / "C.dat";
    THeartIni H(Temp / "recent.ini");
    // SetRecentFiles always puts the new path first, whatever index it is given. So A, B, A leaves
    // the order A, B with the duplicate removed, and the blank path adds nothing.
    H.SetRecentFiles(3, A); // the index is ignored
    H.SetRecentFiles(0, B);
    H.SetRecentFiles(0, A);
    H.SetRecentFiles(0, "   "); // nothing
    // After a set, all five positions (the default FileEntries) exist as keys, the empty ones too.
    EXPECT_EQ(H.ReadSection("RecentFiles").size(), 5u) << "every position written";
    EXPECT_EQ(H.GetRecentFiles(0), A);
    EXPECT_EQ(H.GetRecentFiles(1), B);
    for (int I = 2; I < 5; ++I)
        EXPECT_EQ(H.GetRecentFiles(I), "") << I;
    // Reading positions 2 to 4 found them empty and deleted their keys, so only File0 and File1
    // remain.
    EXPECT_EQ(H.ReadSection("RecentFiles").size(), 2u) << "empty entries are deleted when read";
    // Indices outside 0..FileEntries-1 read as empty instead of failing.
    EXPECT_EQ(H.GetRecentFiles(-1), "");
    EXPECT_EQ(H.GetRecentFiles(5), "");
    // The same path after trimming and ignoring case replaces the older entry.
    std::string Upper = A;
    for (char& Ch : Upper)
        Ch = char(std::toupper(static_cast<unsigned char>(Ch)));
    // Trimmed and compared ignoring case, this name equals A, so it replaces A at the front. It is
    // stored as given, leading space and case kept, and B stays second.
    H.SetRecentFiles(0, " " + Upper);
    EXPECT_EQ(H.ReadString("RecentFiles", "File0", ""), " " + Upper);
    EXPECT_EQ(H.ReadString("RecentFiles", "File1", ""), B);
    // The checks after A is removed show the order C, A, the stored upper-case name, B. So this
    // call does not replace the entry that was stored with its leading space.
    H.SetRecentFiles(0, A);

    // A file that vanished reads empty and its key goes.
    H.SetRecentFiles(0, C);
    fs::remove(A);
    // GetRecentFiles checks the disk: the removed A reads empty and its key is deleted.
    EXPECT_EQ(H.GetRecentFiles(1), "");
    EXPECT_FALSE(H.ValueExists("RecentFiles", "File1"));
    EXPECT_EQ(H.GetRecentFiles(2), "") << "the vanished upper-case name";
    // Emptied slots are not compacted, so B keeps position 3.
    EXPECT_EQ(H.GetRecentFiles(3), B) << "empty slots keep their places";

    // The macro list is its own.
    H.SetMacroFiles(0, C);
    EXPECT_EQ(H.GetMacroFiles(0), C);
    EXPECT_EQ(H.GetRecentFiles(0), C);

    // Fewer entries delete the keys beyond; more than ten are stored as ten.
    H.SetFileEntries(12);
    EXPECT_EQ(H.ReadInteger("Options", "FileEntries", 0), 10);
    for (int I = 0; I < 12; ++I) {
        const std::string F = Temp / ("F" + std::to_string(I));
        TTempFolder::WriteFile(F, "x");
        H.SetRecentFiles(0, F);
    }
    EXPECT_EQ(H.ReadSection("RecentFiles").size(), 10u);
    EXPECT_EQ(H.GetRecentFiles(0), Temp / "F11");
    EXPECT_EQ(H.GetRecentFiles(9), Temp / "F2");
    // Shrinking to three deletes File3 to File9 at once. Positions 0 to 2 keep F11, F10 and F9,
    // and position 3 reads empty.
    H.SetFileEntries(3);
    EXPECT_EQ(H.ReadInteger("Options", "FileEntries", 0), 3);
    for (int I = 3; I <= 9; ++I)
        EXPECT_FALSE(H.ValueExists("RecentFiles", "File" + std::to_string(I))) << I;
    EXPECT_EQ(H.GetRecentFiles(2), Temp / "F9");
    EXPECT_EQ(H.GetRecentFiles(3), "");
}

// The sound volume is a percentage: what the file holds outside 0..100 (edited by hand) is
// clamped, and so is what is set; a word is no number and reads as the default.
TEST_F(SettingsFileTest, TheSoundVolumeStaysAPercentage) {
    const struct {
        const char* Stored;
        int Read;
    } Reads[] = {{"40", 40}, {"0", 0}, {"100", 100}, {"150", 100}, {"-5", 0}, {"loud", 100}};
    for (const auto& C : Reads) {
        // The lines end in CR LF, so the reader must also accept Windows line endings.
        TTempFolder::WriteFile(Temp / "volume.ini", std::string("[Options]\r\nSoundVolume=") + C.Stored + "\r\n");
        THeartIni H(Temp / "volume.ini");
        EXPECT_EQ(H.GetSoundVolume(), C.Read) << C.Stored;
    }
    const struct {
        int Set;
        int Stored;
    } Writes[] = {{35, 35}, {250, 100}, {-1, 0}};
    for (const auto& C : Writes) {
        // Each write opens the file left by the last read case and overwrites the key. The -99
        // default in the check would expose a key that was never written.
        THeartIni H(Temp / "volume.ini");
        H.SetSoundVolume(C.Set);
        EXPECT_EQ(H.ReadInteger("Options", "SoundVolume", -99), C.Stored) << C.Set;
    }
}

TEST_F(SettingsFileTest, TheHeartSettingsAreWrittenBackOnceAndAFailedWriteKeepsTheOldFile) {
    // Built without a path, THeartIni uses KFileName in the Ini folder, as the FileName check
    // confirms.
    const std::string File = Ini(THeartIni::KFileName);
    {
        THeartIni H;
        EXPECT_EQ(H.FileName(), File);
        H.SetPlaySound(true);
    } // written back at the end
    EXPECT_NE(TTempFolder::ReadFile(File).find("PlaySound=1"), std::string::npos);

    // Old keeps the content on disk before the failing write, so the end of the test can show that
    // the failure left it untouched.
    const std::string Old = TTempFolder::ReadFile(File);
    {
        THeartIni H;
        H.SetPlaySound(false);
        // The folder refuses new files: read-only for a user, and for root (who ignores that)
        // the temporary name is taken by a folder.
        fs::permissions(TFolders::IniFolder(), fs::perms::owner_read | fs::perms::owner_exec,
                        fs::perm_options::replace);
        // The name has to be the temporary file that WriteBack uses: the settings file name plus
        // ".tmp" and the process id. A different name would not stop root's write.
        fs::path Blocker = File + ".tmp" + std::to_string(::getpid());
        std::error_code Ec;
        fs::create_directory(Blocker, Ec);
        std::string Error;
        // The first attempt fails and puts a readable message into Error.
        EXPECT_FALSE(H.WriteBack(Error));
        EXPECT_NE(Error.find("The settings could not be saved"), std::string::npos) << Error;
        // The second call returns true while the folder is still blocked, so the failed attempt
        // was the one write-back. The destructor at the end of the scope must not write either.
        EXPECT_TRUE(H.WriteBack(Error)) << "written once only";
        // The folder is writable again before H is destroyed, so a write by the destructor would
        // now succeed, and the final comparison would catch it.
        fs::permissions(TFolders::IniFolder(), fs::perms::owner_all, fs::perm_options::replace);
        fs::remove(Blocker, Ec);
    }
    // Equality with Old proves that neither the failed WriteBack nor the destructor replaced the
    // file.
    EXPECT_EQ(TTempFolder::ReadFile(File), Old);
}

// ---------------------------------------------------------------- classroom settings

TEST_F(SettingsFileTest, ClassroomSettingsReadTheirDefaultsAndFallbacks) {
    // ClassRoomType, URLIdx and BroadcastPort are all out of range, to exercise each fallback. The
    // SessionID is stored even though the type is not web.
    TTempFolder::WriteFile(Ini(TSystemIniFile::KFileName),
                           "[Common]\nClassRoomType=7\n[Web]\nURLIdx=5\nSessionID=S1\n"
                           "[Network]\nClientName=Desk 3\nBroadcastPort=-5\n");
    TSystemIniFile S;
    // The unknown type 7 reads as crtLocal and URLIdx 5 reads as 1. GetURL(-1) follows the current
    // index, here the alternative URL, while GetURL(0) asks for a fixed index.
    EXPECT_EQ(S.GetType(), crtLocal);
    EXPECT_EQ(S.GetURLIndex(), 1);
    EXPECT_EQ(S.GetURL(-1), TSystemIniFile::KAlternativeURL);
    EXPECT_EQ(S.GetURL(0), TSystemIniFile::KStandardURL);
    // The stored session ID is reported only while the type is crtWeb, as the check after
    // SetType(crtWeb) shows.
    EXPECT_EQ(S.GetSessionID(), "") << "only for the web classroom";
    EXPECT_EQ(S.GetSlaveName(), "Desk 3");
    // The negative stored port falls back to 32768. The Firebird port, never stored, has its
    // default of 3050.
    EXPECT_EQ(S.GetBroadcastPort(), 32768u) << "a negative port is no port";
    EXPECT_EQ(S.GetFirebirdPort(), 3050u);
    EXPECT_FALSE(S.GetClassroomEnabled());
    EXPECT_FALSE(S.GetForceSlave());
    EXPECT_EQ(S.GetAdminKey(), "");

    S.SetType(crtWeb);
    // SetType stores the type's number: crtWeb as "2" and, below, crtLocal as "1".
    EXPECT_EQ(S.IniFile().ReadString("Common", "ClassRoomType", ""), "2");
    EXPECT_EQ(S.GetSessionID(), "S1");
    // The description is the server's name, followed by " / " and the session ID when true is
    // passed.
    EXPECT_EQ(S.GetServerDescription(true), "Alternative Server / S1");
    EXPECT_EQ(S.GetServerDescription(false), "Alternative Server");
    // -3 lies below the range and lands on index 0, the standard server, which GetURL(-1) then
    // follows.
    S.SetURLIndex(-3);
    EXPECT_EQ(S.GetURL(-1), TSystemIniFile::KStandardURL);
    EXPECT_EQ(S.GetServerDescription(true), "Standard Server / S1");
    S.SetType(crtLocal);
    EXPECT_EQ(S.IniFile().ReadString("Common", "ClassRoomType", ""), "1");
    EXPECT_FALSE(S.GetServerDescription(true).empty());
    // The name is read through a chain of keys: TraineeName, then SlaveName, then ClientName.
    // SetSlaveName writes the first of these and leaves the older keys as they are.
    S.SetSlaveName("Trainee 1");
    EXPECT_EQ(S.GetSlaveName(), "Trainee 1");
    EXPECT_EQ(S.IniFile().ReadString("Network", "ClientName", ""), "Desk 3") << "older keys stay";
    S.SetIsMaster(true);
    // SetIsMaster stores the flag under "Trainer" as a digit.
    EXPECT_EQ(S.IniFile().ReadString("Network", "Trainer", ""), "1");
    S.SetBroadcastPort(40000);
    EXPECT_EQ(S.GetBroadcastPort(), 40000u);

    // Second step of the chain: "SlaveName" before "ClientName".
    TMemIniFile& F = S.IniFile();
    // Deleting the key that SetSlaveName wrote drops the lookup to SlaveName, which outranks
    // ClientName.
    F.DeleteKey("Network", "TraineeName");
    F.WriteString("Network", "SlaveName", "Old name");
    EXPECT_EQ(S.GetSlaveName(), "Old name");
}

TEST_F(SettingsFileTest, TheClassroomFileMovesFromTheStatesFolderAndIsTheUsersAlone) {
    // The old file sits in the States folder, readable by others and holding the admin key in
    // clear.
    TTempFolder::WriteFile(States(TSystemIniFile::KFileName), "[Web]\nAdminKey=secret\n");
    ::chmod(States(TSystemIniFile::KFileName).c_str(), 0644);
    {
        // Constructing the object moves the file. The States copy is gone, and the new copy exists
        // at mode 0600.
        TSystemIniFile S;
        EXPECT_FALSE(fs::exists(States(TSystemIniFile::KFileName)));
        ASSERT_TRUE(fs::exists(Ini(TSystemIniFile::KFileName)));
        EXPECT_EQ(Mode(Ini(TSystemIniFile::KFileName)), 0600u);
        EXPECT_TRUE(S.GetClassroomEnabled()) << "a moved file enables the classroom";
        EXPECT_EQ(S.GetAdminKey(), "secret");
        S.SetAdminKey("other");
        // BeforeDestruction writes the changed key. The rewritten file still has mode 0600.
        S.BeforeDestruction();
    }
    EXPECT_EQ(Mode(Ini(TSystemIniFile::KFileName)), 0600u);
    {
        // The admin key is written enciphered (a key written in clear by hand still reads).
        const std::string Text = TTempFolder::ReadFile(Ini(TSystemIniFile::KFileName));
        EXPECT_NE(Text.find("AdminKey="), std::string::npos);
        // The new key's clear text appears nowhere in the file, although its AdminKey entry
        // exists.
        EXPECT_EQ(Text.find("other"), std::string::npos) << Text;
    }

    // A file at both places: the new one is kept, the old one stays where it is.
    TTempFolder::WriteFile(States(TSystemIniFile::KFileName), "[Common]\nEnabled=0\n");
    {
        // With files in both folders, the one in the Ini folder is used: the enciphered "other"
        // reads back. The States file is left where it is, not moved over it.
        TSystemIniFile S;
        EXPECT_TRUE(fs::exists(States(TSystemIniFile::KFileName)));
        EXPECT_EQ(S.GetAdminKey(), "other");
    }

    // A fresh file is made 0600 too, and an older readable one loses the others' bits.
    fs::remove(Ini(TSystemIniFile::KFileName));
    fs::remove(States(TSystemIniFile::KFileName));
    {
        // With neither file, a new one is created by Save, also at 0600.
        TSystemIniFile S;
        S.SetServerIp("127.0.0.1");
        S.Save();
    }
    EXPECT_EQ(Mode(Ini(TSystemIniFile::KFileName)), 0600u);
    ::chmod(Ini(TSystemIniFile::KFileName).c_str(), 0644);
    // Constructing again tightens a 0644 file back to 0600 and reads the value saved before.
    TSystemIniFile Again;
    EXPECT_EQ(Mode(Ini(TSystemIniFile::KFileName)), 0600u);
    EXPECT_EQ(Again.GetServerIP(), "127.0.0.1");
}

TEST_F(SettingsFileTest, NetworkPassphrasesAreNeverStoredInClear) {
    // Alpha has an empty passphrase, and beta holds text that is not in the cipher's form.
    TTempFolder::WriteFile(Ini(TSystemIniFile::KFileName), "[Networks]\nbeta=ABCD\nAlpha=\n");
    TSystemIniFile S;
    // Without the program's cipher a passphrase is neither stored nor shown.
    TSystemIniFile::SetStringCipher({});
    EXPECT_THROW(S.AddToKnownNetworks("Gamma", "pass word"), EKordavexError);
    EXPECT_FALSE(S.IniFile().ValueExists("Networks", "Gamma"));
    // Entries are listed as name=passphrase and sorted ignoring case, so Alpha comes before beta
    // although beta is first in the file. An unreadable passphrase shows as a single space, an
    // empty one as nothing.
    EXPECT_EQ(S.KnownNetworks(), (std::vector<std::string>{"Alpha=", "beta= "}));
    // A value that cannot be deciphered throws, while an empty value returns "" without needing
    // the cipher.
    EXPECT_THROW(S.GetPassphrase("beta"), EKordavexError);
    EXPECT_EQ(S.GetPassphrase("Alpha"), "");

    // With one (a stand-in that reverses the text and refuses anything not made by it).
    TSystemIniFile::SetStringCipher(
        {[](const std::string& T, const std::string&) { return "X" + std::string(T.rbegin(), T.rend()); },
         [](const std::string& T, const std::string&) {
             // Throwing on text without the leading X is how these tests make stored values
             // unreadable to this cipher.
             if (T.empty() || T[0] != 'X') throw EKordavexError("cannot decipher");
             // Reverses the text and drops the X: "Xdrow ssap" becomes "pass word".
             return std::string(T.rbegin(), T.rend() - 1);
         }});
    S.AddToKnownNetworks("Gamma", "pass word");
    // The value stored is exactly what the encipher function returned.
    EXPECT_EQ(S.IniFile().ReadString("Networks", "Gamma", ""), "Xdrow ssap");
    EXPECT_EQ(S.GetPassphrase("Gamma"), "pass word");
    EXPECT_EQ(S.KnownNetworks(), (std::vector<std::string>{"Alpha=", "beta= ", "Gamma=pass word"}));
    // Deleting beta leaves Alpha and Gamma, and DeleteAllNetworks empties the list.
    S.DeleteNetwork("beta");
    EXPECT_EQ(S.KnownNetworks().size(), 2u);
    S.DeleteAllNetworks();
    EXPECT_TRUE(S.KnownNetworks().empty());
    // The cipher is static, so the default is put back to keep it from reaching later tests.
    TSystemIniFile::SetStringCipher(TSystemIniFile::DefaultStringCipher());
}

// The program's own cipher is installed by default: the file holds the cipher's uppercase
// hexadecimal form (salt and vector first, so two networks with one passphrase differ), and another
// object reading the written file gets the passphrase back.
TEST_F(SettingsFileTest, NetworkPassphrasesUseTheProgramsCipherByDefault) {
    {
        TSystemIniFile S;
        S.AddToKnownNetworks("Ward 3", "pass word");
        S.AddToKnownNetworks("Ward 4", "pass word");
        const std::string Stored = S.IniFile().ReadString("Networks", "Ward 3", "");
        // Hex takes two characters per byte: 24 leading bytes plus one per character of the
        // nine-character passphrase, so 2 × (24 + 9) = 66 characters.
        EXPECT_EQ(Stored.size(), 2 * (24 + std::string("pass word").size()));
        EXPECT_EQ(Stored.find_first_not_of("0123456789ABCDEF"), std::string::npos) << Stored;
        // The two networks share a passphrase but store different text.
        EXPECT_NE(Stored, S.IniFile().ReadString("Networks", "Ward 4", ""));
        EXPECT_EQ(S.GetPassphrase("Ward 3"), "pass word");
        // BeforeDestruction writes the file, which must not contain the passphrase in clear.
        S.BeforeDestruction();
    }
    EXPECT_EQ(TTempFolder::ReadFile(Ini(TSystemIniFile::KFileName)).find("pass word"), std::string::npos);
    // A new object deciphers what the earlier one wrote.
    TSystemIniFile Again;
    EXPECT_EQ(Again.GetPassphrase("Ward 4"), "pass word");
    EXPECT_EQ(Again.KnownNetworks(), (std::vector<std::string>{"Ward 3=pass word", "Ward 4=pass word"}));
}

// ---------------------------------------------------------------- user buttons

TEST_F(SettingsFileTest, TheFirstUseImportsTheOlderButtonFilesCountingCharacters) {
    const struct {
        const char* Name;
        bool Empty;
    } Files[] = {
        {"Button2_Sinus rhythm.dat", false},   {"Buttonx_A.dat", false},    {"Button5_B.dat", false},
        {"button1-AV Block.DAT", false},       {"Button3_Empty.dat", true}, {"Button4_Erst.dat", false},
        {"BUTTON4_Übung – Vorhof.dat", false}, {"Other.dat", false},
    };
    // An empty file gets no content at all. All the others get a bare section, enough to count as
    // not empty.
    for (const auto& F : Files)
        TTempFolder::WriteFile(States(F.Name), F.Empty ? "" : "[Common]\n");
    TUserButtonIniFile U;
    // FirstAccess is true because no user button file exists yet. Initialize then imports those
    // files in States whose names parse.
    ASSERT_TRUE(U.FirstAccess());
    U.Initialize();
    EXPECT_TRUE(U.GetActive(2));
    EXPECT_EQ(U.GetLabel(2), "Sinus rhythm");
    // An imported button acts on a state file and points at its full path in the States folder.
    EXPECT_EQ(U.GetActionType(2), ubaState);
    EXPECT_EQ(U.GetFileName(2), States("Button2_Sinus rhythm.dat"));
    // "button1-AV Block.DAT" is imported despite its case and its "-", because the character after
    // the number is skipped whatever it is.
    EXPECT_TRUE(U.GetActive(1));
    EXPECT_EQ(U.GetLabel(1), "AV Block");
    // Button 3's only file is empty, so the button stays inactive with the default label.
    EXPECT_FALSE(U.GetActive(3)) << "an empty file is skipped";
    EXPECT_EQ(U.GetLabel(3), "User 3");
    // Sorted by name ignoring case: the later file wins; its label keeps its characters whole.
    EXPECT_EQ(U.GetLabel(4), "Übung – Vorhof");
    EXPECT_EQ(U.GetFileName(4), States("BUTTON4_Übung – Vorhof.dat"));

    // Characters, not bytes: "Ü" is two bytes but one character.
    int N = 0;
    std::string Label;
    // The name is "Button", one digit, one skipped character and then the label. "Ä" is two bytes
    // in UTF-8 but one character.
    EXPECT_TRUE(TUserButtonIniFile::ParseButtonFileName("Button3_Ä", N, Label));
    EXPECT_EQ(N, 3);
    EXPECT_EQ(Label, "Ä");
    // The eighth character, "Ä", is skipped whole; counting bytes would split it.
    EXPECT_TRUE(TUserButtonIniFile::ParseButtonFileName("Button3Ä Ö", N, Label)) << "8th character skipped";
    EXPECT_EQ(Label, " Ö");
    // Any other prefix, a name too short for a number, or button number 0 is refused.
    EXPECT_FALSE(TUserButtonIniFile::ParseButtonFileName("Büttón1_X", N, Label));
    EXPECT_FALSE(TUserButtonIniFile::ParseButtonFileName("Button", N, Label));
    EXPECT_FALSE(TUserButtonIniFile::ParseButtonFileName("Button0_X", N, Label));

    // Not imported again once the file exists.
    U.BeforeDestruction();
    TUserButtonIniFile Second;
    EXPECT_FALSE(Second.FirstAccess());
    EXPECT_EQ(Second.GetLabel(2), "Sinus rhythm");
}

TEST_F(SettingsFileTest, ButtonRulesForNumbersLabelsActionsAndVanishedFiles) {
    TTempFolder::WriteFile(States("Start.dat"), "x");
    TTempFolder::WriteFile(TFolders::MacrosFolder() + "/Run.kmc", "x");
    // The stored label is only blanks, and ActionType=9 lies beyond the enumeration, to check the
    // fallbacks.
    TTempFolder::WriteFile(Ini(TUserButtonIniFile::KFileName), "[UserButton1]\nLabel=   \nActionType=9\n");
    TUserButtonIniFile U;
    EXPECT_FALSE(U.FirstAccess());
    EXPECT_EQ(U.GetLabel(1), "User 1");
    EXPECT_EQ(U.GetActionType(1), ubaState) << "out of range";
    // Numbers 0 and 5 are outside the buttons: getters give false or empty, and SetLabel creates
    // no section. GetDefaultLabel has no such check, giving "User 7".
    for (int N : {0, 5}) {
        EXPECT_FALSE(U.GetActive(N));
        EXPECT_EQ(U.GetLabel(N), "");
        EXPECT_EQ(U.GetFileName(N), "");
        U.SetLabel(N, "x");
        EXPECT_FALSE(U.IniFile().SectionExists("UserButton" + std::to_string(N)));
    }
    EXPECT_EQ(U.GetDefaultLabel(7), "User 7");

    // A bare name resolves in the States folder, or the Macros folder for a macro.
    U.SetFileName(1, "Start.dat");
    // An inactive button ignores SetFileName.
    EXPECT_FALSE(U.IniFile().ValueExists("UserButton1", "FileName")) << "written only while active";
    U.SetActive(1, true);
    // A bare name is joined to the States folder.
    U.SetFileName(1, "Start.dat");
    EXPECT_EQ(U.GetFileName(1), States("Start.dat"));
    // Changing the action clears the file, since a state file is no macro.
    U.SetActionType(1, ubaMacro);
    EXPECT_EQ(U.GetFileName(1), "") << "a changed action clears the file";
    // For a macro, the bare name is joined to the Macros folder instead.
    U.SetFileName(1, "Run.kmc");
    EXPECT_EQ(U.GetFileName(1), TFolders::MacrosFolder() + "/Run.kmc");
    U.SetActionType(1, ubaCommand);
    // A command button always stores an empty FileName.
    U.SetFileName(1, "Run.kmc");
    EXPECT_EQ(U.IniFile().ReadString("UserButton1", "FileName", "?"), "") << "no file for a command button";

    // A vanished file makes the button inactive with the default label.
    U.SetActive(2, true);
    U.SetLabel(2, "Start");
    U.SetFileName(2, States("Start.dat"));
    EXPECT_EQ(U.GetLabel(2), "Start");
    // CheckAllButtonFiles leaves the button alone while its file exists. After the removal it
    // deactivates the button and resets its label.
    U.CheckAllButtonFiles();
    EXPECT_TRUE(U.GetActive(2));
    fs::remove(States("Start.dat"));
    U.CheckAllButtonFiles();
    EXPECT_FALSE(U.GetActive(2));
    EXPECT_EQ(U.GetLabel(2), "User 2");
    std::string Error;
    // An inactive button has no action, so DoAction returns true with no error.
    EXPECT_TRUE(U.DoAction(2, Error)) << "nothing to do";
    EXPECT_EQ(Error, "");
}

// ---------------------------------------------------------------- with the registry

class SettingsRegistryTest : public SettingsFileTest {
protected:
    // Heart is the settings object the registered components reach through HeartIniSlot. TearDown
    // stops the factory before it clears the slot and frees Heart, so no component is left
    // pointing at freed settings.
    std::unique_ptr<THeartIni> Heart;
    // The factory is cleared and every component group registered. No interface exists until
    // Start.
    void SetUp() override {
        SettingsFileTest::SetUp();
        TKordavexFactory::Clear();
        RegisterCoreComponents();
        RegisterHeartModelComponents();
        RegisterHardwareComponents();
        RegisterECGComponents();
        RegisterCommandsComponents();
        RegisterSettingsComponents();
    }
    // The slot is filled before CreateInterfaces so the components read this file. Links are then
    // made before Initialize runs.
    void Start() {
        Heart = std::make_unique<THeartIni>();
        HeartIniSlot() = Heart.get();
        TKordavexFactory::CreateInterfaces();
        TKordavexFactory::InitializeInterfaceLinks();
        TKordavexFactory::Initialize();
    }
    // Finalize runs before FreeInterfaces. In the first test, it is where the command values are
    // written back into Heart.
    void Stop() {
        TKordavexFactory::Finalize();
        TKordavexFactory::FreeInterfaces();
    }
    void TearDown() override {
        Stop();
        TKordavexFactory::Clear();
        HeartIniSlot() = nullptr;
        Heart.reset();
        SettingsFileTest::TearDown();
    }
    // Looks a command up by description in the ckNormal kind and reads its value into a
    // value-initialised T.
    template <class T> T Value(const char* AName) {
        T V{};
        TKordavexFactory::GetInterface<ICommandManager>()
            ->GetCommandByDescription(AName, ckNormal)
            ->GetValue(V);
        return V;
    }
};

TEST_F(SettingsRegistryTest, TheGlobalOptionsGoIntoTheirCommandsAndBack) {
    // Only the legacy key for the device-type option is in the file, and the command still picks
    // it up.
    TTempFolder::WriteFile(Ini(THeartIni::KFileName),
                           "[Options]\nEmiFrequency=1\nOnlyAllowedDeviceTypes=0\nUseMAThreshold=1\n"
                           "AffectSurfaceECGTWaves=0\n");
    Start();
    EXPECT_EQ(Value<int32_t>("EMIFrequency"), 1);
    EXPECT_FALSE(Value<bool>("OnlyCompatibleDeviceTypes"));
    EXPECT_TRUE(Value<bool>("UsemAforTemporaryThresholds"));
    EXPECT_FALSE(Value<bool>("AffectSurfaceECGTWaves"));

    // Manager is reset before Stop, so the test holds no reference to the command manager while
    // the interfaces are freed.
    auto Manager = TKordavexFactory::GetInterface<ICommandManager>();
    Manager->GetCommandByDescription("EMIFrequency", ckNormal)->SetValue(int32_t(0), false);
    Manager->GetCommandByDescription("AffectSurfaceECGTWaves", ckNormal)->SetValue(true, false);
    Manager.reset();
    // Stopping writes the commands back into Heart: the changed values (EMI 0, T waves true) and
    // the untouched ones as they were loaded.
    Stop();
    EXPECT_EQ(Heart->GetEmiFrequency(), 0);
    EXPECT_TRUE(Heart->GetAffectSurfaceECGTWaves());
    EXPECT_FALSE(Heart->GetOnlyCompatibleDeviceTypes());
    EXPECT_TRUE(Heart->GetUseMAThreshold());
}

// The mend: a state button whose file does not load says why.
TEST_F(SettingsRegistryTest, AStateButtonTellsWhyItsFileDidNotLoad) {
    // Broken.dat holds a section that is no state. Good.dat is created empty so that SaveState can
    // overwrite it with the current state.
    TTempFolder::WriteFile(States("Broken.dat"), "[Nothing]\nA=1\n");
    TTempFolder::WriteFile(States("Good.dat"), "");
    Start();
    auto State = TKordavexFactory::GetInterface<IKordavexStateFile41>();
    ASSERT_TRUE(State->SaveState(States("Good.dat"), false));
    auto U = TKordavexFactory::GetInterface<IUserButtonIniFile>();
    U->SetActive(1, true);
    U->SetFileName(1, "Broken.dat");
    U->SetActive(2, true);
    U->SetFileName(2, "Good.dat");
    U->SetActive(3, true);
    U->SetActionType(3, ubaMacro);
    TTempFolder::WriteFile(TFolders::MacrosFolder() + "/M.kmc", "begin end.");
    U->SetFileName(3, "M.kmc");
    std::string Error;
    // The broken file makes DoAction fail with a non-empty reason in Error.
    EXPECT_FALSE(U->DoAction(1, Error));
    EXPECT_NE(Error, "");
    EXPECT_TRUE(U->DoAction(2, Error)) << Error;
    // A macro button fails with a message while no macro runner is set.
    EXPECT_FALSE(U->DoAction(3, Error)) << "no macro window yet";
    EXPECT_NE(Error, "");
    std::string Ran;
    // The runner gets the resolved full path, and its result becomes DoAction's result.
    U->SetMacroRunner([&](const std::string& F, std::string&) {
        Ran = F;
        return true;
    });
    EXPECT_TRUE(U->DoAction(3, Error));
    EXPECT_EQ(Ran, TFolders::MacrosFolder() + "/M.kmc");
}

} // namespace
