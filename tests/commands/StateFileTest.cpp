/*
 * Tests for saving command values into an ini-style state file, resetting the model, and loading
 * the file back. The fixture's helpers sit on the command manager. Run sets or executes a command
 * from "Name=Value" text, Text reads a command back as text, and StoredValues collects the text of
 * every stored command by index. The tests cover the version check, the re-run of rhythm actions,
 * the busy guard during observer callbacks, and refusal of hostile or non-regular files. They also
 * cover journalling of out-of-range values, float parsing, and the rename that keeps the old file
 * whole when a writer dies.
 */
#include "TestCommands.h"

#include "commands/IniFile.h"
#include "commands/StateFile.h"
#include "core/Subject.h"
#include "heartmodel/Registration.h"
#include "heartmodel/hardware/Registration.h"
#include "interfaces/Auto.h"
#include "interfaces/NotificationKinds.h"

#include <algorithm>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Adds the heart model and hardware components on top of CommandsFixture, so catalogue
// descriptions such as "ThresholdAtrium" or "AtrialFibrillation" resolve to commands.
class StateFileTest : public CommandsFixture {
protected:
    std::shared_ptr<IKordavexStateFile41> StateFile;
    fs::path Folder;

    void RegisterMoreComponents() override {
        RegisterHeartModelComponents();
        RegisterHardwareComponents();
    }
    void SetUp() override {
        CommandsFixture::SetUp();
        // The base SetUp has already created and initialized the interfaces, so the state file
        // interface can be fetched here; the ASSERT ends SetUp if it is not registered.
        StateFile = TKordavexFactory::GetInterface<IKordavexStateFile41>();
        ASSERT_TRUE(StateFile);
        // Lives under DataRoot, so the base TearDown removes it with everything else.
        Folder = DataRoot / "states";
        fs::create_directories(Folder);
    }
    void TearDown() override {
        // Drops this pointer before the base TearDown finalizes and frees the factory's
        // interfaces.
        StateFile.reset();
        CommandsFixture::TearDown();
    }
    // Bare "Name" executes the command. "Name=Value" sets it: an enumeration by matching Value
    // against its Names and setting that index as the ordinal, a boolean true only for "1", and
    // anything else through std::stoi. For example, "FarfieldRWave=ffLarge" sets the ordinal at
    // which ffLarge appears in the names.
    void Run(const std::string& ANameValue) {
        auto Eq = ANameValue.find('=');
        auto Cmd = Manager->GetCommandByDescription(ANameValue.substr(0, Eq), ckNormal);
        ASSERT_TRUE(Cmd) << ANameValue;
        // Returning the void call ends Run right after the action runs; no value is parsed.
        if (Eq == std::string::npos) return Cmd->Execute();
        std::string V = ANameValue.substr(Eq + 1);
        if (Cmd->GetType() == kcEnumeration) {
            const TEnumInfo* Info = Cmd->GetEnumeration();
            for (size_t I = 0; I < Info->Names.size(); ++I)
                if (Info->Names[I] == V) return Cmd->SetValue(int32_t(I), false);
            // An unknown enumeration name is a fatal failure, which returns from Run without
            // setting anything.
            FAIL() << V;
        }
        if (Cmd->GetType() == kcBoolean) return Cmd->SetValue(V == "1", false);
        Cmd->SetValue(int32_t(std::stoi(V)), false);
    }
    // Gives "?" for an unknown name. Execute and boolean commands read as "1"/"0", an enumeration
    // as its name, an array as comma-terminated items ({10,20} gives "10,20,"), and other kinds as
    // an integer.
    std::string Text(const std::string& AName) {
        auto Cmd = Manager->GetCommandByDescription(AName, ckNormal);
        if (!Cmd) return "?";
        switch (Cmd->GetType()) {
        case kcExecute:
        case kcBoolean: {
            bool B = false;
            Cmd->GetValue(B);
            return B ? "1" : "0";
        }
        case kcEnumeration: {
            int32_t I = 0;
            Cmd->GetValue(I);
            return Cmd->GetEnumForInt(I);
        }
        case kcArray: {
            TIntArray A;
            Cmd->GetValue(A);
            std::string S;
            for (int X : A)
                S += std::to_string(X) + ",";
            return S;
        }
        default: {
            int32_t I = 0;
            Cmd->GetValue(I);
            return std::to_string(I);
        }
        }
    }
    // Every stored command's value as text.
    std::map<int, std::string> StoredValues() {
        // Keyed by command index, so two snapshots compare directly with == or command by command.
        std::map<int, std::string> M;
        for (const auto& S : StateFileSections())
            for (int Idx : S.Commands)
                M[Idx] = Text(Manager->GetCommandByIdx(Idx, ckNormal)->GetCmdDecription());
        // DeviceType is recorded under index 280 whatever the sections list.
        M[280] = Text("DeviceType");
        return M;
    }
    void Write(const fs::path& AFile, const std::string& AText) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // any load reads it.
        std::ofstream(AFile, std::ios::binary) << AText;
    }
    std::string ReadAll(const fs::path& AFile) {
        // Binary mode keeps the bytes exactly as written, line ends included.
        std::ifstream In(AFile, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(In), {});
    }
};

TEST_F(StateFileTest, ScenarioSurvivesSaveResetAndLoad) {
    // Thirteen settings across rates, interface, EMI, blocks and rhythm options; the snapshot
    // taken after them is the reference for the round trip.
    for (const char* C : {"DeviceType=dtQuadripolar", "AVBlockIII", "SinusRate=80", "PRInterval=180",
                          "LeftVentricleTipDelay=30", "ThresholdAtrium=thr0150V", "AmplitudeAtrium=am0090mV",
                          "EMIRightVentricle=emi50HzSmall", "WorkLoad=40", "ExSinusRateMax=150", "RBBB=1",
                          "RWaveVariability=12", "FarfieldRWave=ffLarge"})
        Run(C);
    const auto Before = StoredValues();
    // Index 645 holds ThresholdAtrium's enumeration value; it reads back by name.
    EXPECT_EQ(Before.at(645), "thr0150V");
    EXPECT_EQ(Before.at(280), "dtQuadripolar");
    // The silenced left atrium runs below 2/min: stored as a whole rate, it keeps its interval.
    auto LeftAtrium = TKordavexFactory::GetInterface<IAutoList>()->GetAutoLeftAtrium();
    // The exact interval is compared again after the load, so any rounding in the stored rate
    // would show up there.
    const double LAInterval = LeftAtrium->GetInterval();
    EXPECT_GT(LAInterval, 30000.0);
    const fs::path File = Folder / "scenario.dat";
    ASSERT_TRUE(StateFile->SaveState(File.string(), true));
    EXPECT_NE(ReadAll(File).find("ThresholdAtrium=thr0150V"), std::string::npos);

    // Command 100 acts as the model reset; the threshold change after it ensures the snapshot
    // differs even where the reset alone would not change it.
    Manager->ExecuteCommand(100, ckNormal);
    Run("ThresholdAtrium=thr0050V");
    EXPECT_NE(StoredValues(), Before) << "the reset changed the scenario";
    // Pre-filled so the test proves a successful load clears the error text.
    std::string Error = "x";
    ASSERT_TRUE(StateFile->LoadState(File.string(), Error));
    EXPECT_EQ(Error, "");
    const auto After = StoredValues();
    // Every stored value must come back except execute-type rhythm actions, which the next test
    // checks separately.
    for (const auto& [Idx, Value] : Before) {
        auto Cmd = Manager->GetCommandByIdx(Idx, ckNormal);
        // Rhythm actions: OnlyTheStoredRhythmFamiliesAreReRunAfterTheReset.
        if (Cmd->GetType() == kcExecute) continue;
        EXPECT_EQ(After.at(Idx), Value) << Cmd->GetCmdDecription();
    }
    EXPECT_EQ(LeftAtrium->GetInterval(), LAInterval);
    // The file is an ordinary ini; enumerations such as AVBlock are stored by name, and AVBlockIII
    // appears as "avbIII".
    TMemIniFile Ini(File);
    EXPECT_EQ(Ini.ReadString("Common", "Trainer", ""), "1");
    EXPECT_EQ(Ini.ReadString("Blocks", "AVBlock", ""), "avbIII");
}

// One "1" per active family in [Rhythms]: the load re-runs those after the reset and no other,
// and the displayed rhythm reads back.
TEST_F(StateFileTest, OnlyTheStoredRhythmFamiliesAreReRunAfterTheReset) {
    // DualTachycardia is set as a value, while the other two run as actions; all three end up
    // stored as "1" under [Rhythms].
    Run("DualTachycardia=1");
    Run("AtrialFibrillation");
    Run("LeftVentricleTachy");
    ASSERT_EQ(Text("AtrialFibrillation"), "1");
    ASSERT_EQ(Text("LeftVentricleTachy"), "1");
    const fs::path File = Folder / "families.dat";
    ASSERT_TRUE(StateFile->SaveState(File.string(), false));
    TMemIniFile Ini(File);
    std::vector<std::string> Stored;
    for (const auto& Name : Ini.ReadSection("Rhythms"))
        if (Ini.ReadString("Rhythms", Name, "") == "1") Stored.push_back(Name);
    EXPECT_EQ(Stored,
              (std::vector<std::string>{"DualTachycardia", "AtrialFibrillation", "LeftVentricleTachy"}));

    // After the reset only sinus rhythm is active. Clearing Published afterwards leaves only what
    // the load itself publishes.
    Manager->ExecuteCommand(100, ckNormal);
    ASSERT_EQ(Text("SinusRhythm"), "1");
    {
        // Published is shared with the fixture's observer, which appends under the same lock.
        std::lock_guard G(PublishedLock);
        Published.clear();
    }
    std::string Error;
    ASSERT_TRUE(StateFile->LoadState(File.string(), Error));
    for (const char* Name : {"AtrialFibrillation", "LeftVentricleTachy", "DualTachycardia"})
        EXPECT_EQ(Text(Name), "1") << Name;
    for (const char* Name : {"SinusRhythm", "AtrialFlutter", "RightVentricleTachy", "SinusBrady"})
        EXPECT_EQ(Text(Name), "0") << Name;
    // The rhythm actions run by the load: the reset, then the two stored families.
    std::vector<std::string> Runs;
    // Texts with '(' are dropped, which leaves the bare action lines. DualTachycardia reads back
    // as 1 yet is absent from these actions.
    for (const auto& T : PublishedTexts())
        if (T.find('(') == std::string::npos) Runs.push_back(T);
    EXPECT_EQ(Runs, (std::vector<std::string>{"Reset;", "AtrialFibrillation;", "LeftVentricleTachy;"}));
}

TEST_F(StateFileTest, VersionCommonOnlyKeptKeysEnumerationNumbersAndERAFERVT) {
    // A set rate of 90 shows whether a refused load reset the model.
    Run("SinusRate=90");
    // Version 3: refused, nothing reset.
    const fs::path Old = Folder / "old.dat";
    Write(Old, "[Common]\nVersion=3\n[Rates]\nSinusRate=50\n");
    std::string Error;
    EXPECT_FALSE(StateFile->LoadState(Old.string(), Error));
    EXPECT_EQ(Error, "No valid State File");
    EXPECT_EQ(Text("SinusRate"), "90");

    // Only [Common]: the model is reset and nothing else loaded; ERAF and ERVT end off.
    Run("ERAF=1");
    Run("ERVT=1");
    const fs::path Common = Folder / "common.dat";
    Write(Common, "[Common]\nVersion=4\n");
    // A Common-only file still counts as a valid load; the rate leaving 90 shows the reset ran.
    ASSERT_TRUE(StateFile->LoadState(Common.string(), Error));
    EXPECT_NE(Text("SinusRate"), "90");
    EXPECT_EQ(Text("ERAF"), "0");
    EXPECT_EQ(Text("ERVT"), "0");

    // A number for an enumeration loads as its ordinal; unparsable values keep the value.
    const fs::path Numbers = Folder / "numbers.dat";
    // ThresholdAtrium=3 is taken as ordinal 3, which reads back as thr0100V. "eighty" does not
    // parse, so SinusRate keeps the value the previous load's reset gave it.
    Write(Numbers, "[Common]\nVersion=4\n[InterfacePM]\nThresholdAtrium=3\n[Rates]\nSinusRate=eighty\n");
    const std::string ResetRate = Text("SinusRate");
    ASSERT_TRUE(StateFile->LoadState(Numbers.string(), Error));
    EXPECT_EQ(Text("ThresholdAtrium"), "thr0100V");
    EXPECT_EQ(Text("SinusRate"), ResetRate);
    // Loading by name gives ordinal 23 for thrNoCapture, read raw from index 645.
    Write(Numbers, "[Common]\nVersion=4\n[InterfacePM]\nThresholdAtrium=thrNoCapture\n");
    ASSERT_TRUE(StateFile->LoadState(Numbers.string(), Error));
    int32_t Ordinal = 0;
    Manager->GetCommandByIdx(645, ckNormal)->GetValue(Ordinal);
    EXPECT_EQ(Ordinal, 23);

    // Saving over a file keeps the keys the program does not write.
    Write(Numbers, "[Common]\nVersion=4\nNote=keep me\n[Mine]\nA=1\n[Rates]\nSinusRate=1\n");
    ASSERT_TRUE(StateFile->SaveState(Numbers.string(), false));
    TMemIniFile Saved(Numbers);
    EXPECT_EQ(Saved.ReadString("Common", "Note", ""), "keep me");
    EXPECT_EQ(Saved.ReadString("Mine", "A", ""), "1");
    EXPECT_EQ(Saved.ReadString("Rates", "SinusRate", ""), ResetRate);
}

TEST_F(StateFileTest, LoadOrSaveDuringAnotherReportsBusy) {
    const fs::path File = Folder / "busy.dat";
    // Creates a valid file first, so the outer load succeeds and fires seBeforeLoad.
    ASSERT_TRUE(StateFile->SaveState(File.string(), false));
    std::vector<std::string> Inner;
    auto Observer = MakeObserver([&](const TGUID& AKind, const TMessagePtr& AData) {
        auto M = std::dynamic_pointer_cast<const IStateFileMessage>(AData);
        if (AKind != nkStateFile || !M) return;
        // Inside the outer load both nested calls are refused. The expected text has no error
        // suffix, so the refused load also empties Error from "x".
        if (M->StateFileEvent() == seBeforeLoad) {
            std::string Error = "x";
            bool Loaded = StateFile->LoadState(File.string(), Error);
            bool Saved = StateFile->SaveState((Folder / "inner.dat").string(), false);
            Inner.push_back(std::string(Loaded ? "loaded" : "load refused") +
                            (Error.empty() ? "" : " " + Error) + (Saved ? ", saved" : ", save refused"));
        }
    });
    StateFile->GetOnStateFileEvent()->Attach(Observer);
    std::string Error;
    EXPECT_TRUE(StateFile->LoadState(File.string(), Error));
    StateFile->GetOnStateFileEvent()->Detach(Observer);
    EXPECT_EQ(Inner, (std::vector<std::string>{"load refused, save refused"}));
    // The refused save must not create the file at all.
    EXPECT_FALSE(fs::exists(Folder / "inner.dat"));
    // The guard is cleared again: the next save works.
    EXPECT_TRUE(StateFile->SaveState((Folder / "after.dat").string(), false));
}

TEST_F(StateFileTest, HostileFilesGiveAClearErrorAndNeverCrash) {
    Run("SinusRate=90");
    // Each case names whether the load should succeed; failures must leave a non-empty error,
    // whether returned or thrown.
    struct TCase {
        const char* Name;
        std::string Content;
        bool Loads;
    } Cases[] = {
        {"empty", "", false},
        {"truncated", "[Common]\nVers", false},
        {"binary", std::string("\x00\xff\xfe[Common\x01]\nVersion=4\n\x80\x81", 24), false},
        {"huge values",
         "[Common]\nVersion=4\n[Rates]\nSinusRate=99999999999999999999\nAVNodeRate=-2147483648\n"
         "[Chances]\nATPChances0=2147483647\n[InterfacePM]\nAtrialPulseWidth=1e308\n"
         "ThresholdAtrium=999\n",
         true},
        {"unknown sections", "[Common]\nVersion=4\n[Nonsense]\nSinusRate=10\n[]\n=\n", true},
        {"duplicated keys", "[Common]\nVersion=4\n[Rates]\nSinusRate=70\nSinusRate=75\n", true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const fs::path File = Folder / (std::string(C.Name) + ".dat");
        Write(File, C.Content);
        std::string Error;
        bool Loaded = false;
        // A thrown EKordavexError is turned into the error text, so throwing and returning false
        // both count as a refusal.
        try {
            Loaded = StateFile->LoadState(File.string(), Error);
        } catch (const EKordavexError& E) {
            Error = E.what();
        }
        EXPECT_EQ(Loaded, C.Loads);
        if (!C.Loads) {
            EXPECT_FALSE(Error.empty());
        }
    }
    // The duplicated key: one of its values, within the sinus range.
    const int Rate = std::stoi(Text("SinusRate"));
    // The last file loaded was the duplicated-keys case, so SinusRate holds one of its two values.
    EXPECT_TRUE(Rate == 70 || Rate == 75) << Rate;

    // A folder in place of the file, and an unreadable file: errors raised, the guard cleared.
    std::string Error;
    // A directory path throws on load and on save instead of returning false.
    EXPECT_THROW(StateFile->LoadState(Folder.string(), Error), EKordavexError);
    EXPECT_THROW(StateFile->SaveState(Folder.string(), false), EKordavexError);
    // Root ignores file permissions, so the unreadable-file case runs only for other users.
    if (::geteuid() != 0) {
        const fs::path Locked = Folder / "locked.dat";
        Write(Locked, "[Common]\nVersion=4\n");
        fs::permissions(Locked, fs::perms::none);
        EXPECT_THROW(StateFile->LoadState(Locked.string(), Error), EKordavexError);
    }
    const fs::path Good = Folder / "good.dat";
    // A save succeeding after the thrown errors shows the busy guard was released on the exception
    // paths too.
    EXPECT_TRUE(StateFile->SaveState(Good.string(), false));
}

// The busy flag is clear when seAfterSave goes out: an observer may save or load on it.
TEST_F(StateFileTest, AnObserverOfAfterSaveMaySaveAndLoad) {
    const fs::path File = Folder / "first.dat";
    std::vector<std::string> Seen;
    bool Once = false;
    auto Observer = MakeObserver([&](const TGUID& AKind, const TMessagePtr& AData) {
        auto M = std::dynamic_pointer_cast<const IStateFileMessage>(AData);
        // std::exchange lets only the first seAfterSave act. The nested save fires seAfterSave
        // again, and without this the observer would recurse.
        if (AKind != nkStateFile || !M || M->StateFileEvent() != seAfterSave || std::exchange(Once, true)) return;
        std::string Error;
        Seen.push_back(StateFile->SaveState((Folder / "copy.dat").string(), false) ? "saved"
                                                                                   : "save refused");
        Seen.push_back(StateFile->LoadState(File.string(), Error) ? "loaded" : "load refused " + Error);
    });
    StateFile->GetOnStateFileEvent()->Attach(Observer);
    EXPECT_TRUE(StateFile->SaveState(File.string(), false));
    StateFile->GetOnStateFileEvent()->Detach(Observer);
    EXPECT_EQ(Seen, (std::vector<std::string>{"saved", "loaded"}));
    EXPECT_TRUE(fs::exists(Folder / "copy.dat"));
}

// Files no state file can be: each refused with a clear error before anything is loaded, and
// a FIFO or a device never blocks or fills the memory.
TEST_F(StateFileTest, NonRegularHugeAndNulFilesAreRefused) {
    Run("SinusRate=90");
    // A FIFO opened for reading would block until a writer appears; the load must refuse it by
    // type before opening.
    ASSERT_EQ(::mkfifo((Folder / "fifo.dat").c_str(), 0600), 0);
    Write(Folder / "nul.dat",
          std::string("[Common]\nVersion=4\n[Rates]\nSinusRate=70") + '\0' + "\nAVNodeRate=40\n");
    {
        std::ofstream Big(Folder / "big.dat", std::ios::binary);
        Big << "[Common]\nVersion=4\n";
    }
    // resize_file extends the file with zero bytes to one byte past the limit without writing
    // them.
    fs::resize_file(Folder / "big.dat", TMemIniFile::MaxFileSize + 1);
    struct TCase {
        std::string File, Error;
    } Cases[] = {
        {(Folder / "fifo.dat").string(), "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {(Folder / "nul.dat").string(), "it contains a NUL byte"},
        {(Folder / "big.dat").string(), "larger than 16 MB"},
    };
    for (const auto& C : Cases) {
        std::string Error;
        try {
            StateFile->LoadState(C.File, Error);
            // Reached only if the load returned instead of throwing.
            ADD_FAILURE() << C.File << " loaded";
        } catch (const EKordavexError& E) {
            // The message names the file in quotes followed by the reason, such as "Cannot read
            // file \"/dev/zero\": not a regular file".
            EXPECT_EQ(std::string(E.what()), "Cannot read file \"" + C.File + "\": " + C.Error);
        }
        // Saving over any of these paths is refused as well.
        EXPECT_THROW(StateFile->SaveState(C.File, false), EKordavexError) << C.File;
    }
    EXPECT_EQ(Text("SinusRate"), "90") << "nothing was loaded, no reset done";
    // The refused save left the oversized file at its size, and the FIFO is still a FIFO.
    EXPECT_EQ(fs::file_size(Folder / "big.dat"), TMemIniFile::MaxFileSize + 1);
    EXPECT_TRUE(fs::is_fifo(Folder / "fifo.dat"));
}

// Values outside a command's range are applied as the command limits them, and the journal
// names the key, the file's value and the value applied. A value that is no 32-bit number
// (the smallest 64-bit one included) keeps the current value.
TEST_F(StateFileTest, OutOfRangeValuesAreJournalledWithTheValueApplied) {
    const fs::path File = Folder / "range.dat";
    // AVNodeRate holds the smallest 64-bit value, which is no 32-bit number, so it keeps the
    // current value and must not be journalled.
    Write(File, "[Common]\nVersion=4\n[Rates]\nSinusRate=999\nAVNodeRate=-9223372036854775808\n");
    std::string Error;
    ASSERT_TRUE(StateFile->LoadState(File.string(), Error)) << Error;
    const std::string Applied = Text("SinusRate");
    EXPECT_NE(Applied, "999");
    // LogLines flushes the journal first, so the line written during the load is on disk.
    auto Lines = LogLines(TKordavexFactory::GetInterface<IJournal>(), "J");
    const std::string Expected =
        JournalLine("State file value out of range", "[Rates] SinusRate=999, applied " + Applied);
    EXPECT_NE(std::find(Lines.begin(), Lines.end(), Expected), Lines.end()) << Expected;
    for (const auto& L : Lines)
        EXPECT_EQ(L.find("AVNodeRate="), std::string::npos) << L;
}

TEST_F(StateFileTest, FloatsAreWrittenWithAPointAndReadWithAPointOrAComma) {
    // A TMemIniFile is used directly here; the value is compared in memory, with no state file
    // involved.
    TMemIniFile Ini(Folder / "f.dat");
    Ini.WriteFloat("S", "A", 0.35);
    EXPECT_EQ(Ini.ReadString("S", "A", ""), "0.35");
    Ini.WriteString("S", "B", "1,5");
    Ini.WriteString("S", "C", "1,5,6");
    EXPECT_EQ(Ini.ReadFloat("S", "B", 0), 1.5);
    // "1,5,6" is no number with a comma as its point, so the default 9 is returned.
    EXPECT_EQ(Ini.ReadFloat("S", "C", 9), 9) << "not a number";
}

// The writer dies between the synced temporary file and the rename: the old file is whole.
TEST(StateFileWriteTest, KillBeforeTheRenameLeavesTheOldFileIntact) {
    // Plain test without the fixture. The folder name carries the pid, so parallel test processes
    // do not share it.
    const fs::path Folder = fs::temp_directory_path() / ("kx-state-kill-" + std::to_string(::getpid()));
    fs::remove_all(Folder);
    fs::create_directories(Folder);
    const fs::path File = Folder / "scenario.dat";
    std::ofstream(File) << "[Common]\nVersion=4\n[Rates]\nSinusRate=77\n";
    // The writer runs in a forked child, so the SIGKILL ends only the child.
    pid_t Child = ::fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        // The hook is set only in the child's copy of the process, so the parent's later
        // UpdateFile renames normally.
        TMemIniFile::SetBeforeRenameHook([](const fs::path&) { ::kill(::getpid(), SIGKILL); });
        TMemIniFile Ini(File);
        Ini.WriteInteger("Rates", "SinusRate", 120);
        Ini.UpdateFile();
        ::_exit(0);
    }
    int Status = 0;
    ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
    // The child must have died from the signal, proving the write stopped before the rename.
    EXPECT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == SIGKILL);
    TMemIniFile Ini(File);
    // The old value 77 is read back, so the killed write left the file as it was.
    EXPECT_EQ(Ini.ReadInteger("Rates", "SinusRate", 0), 77);
    // A later save still succeeds and replaces it.
    Ini.WriteInteger("Rates", "SinusRate", 120);
    Ini.UpdateFile();
    EXPECT_EQ(TMemIniFile(File).ReadInteger("Rates", "SinusRate", 0), 120);
    fs::remove_all(Folder);
}

} // namespace
