// Whole-program runs of the built kordavex3: start-up checks, headless runs, shutdown.
#include "../core/TempFolder.h"
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh temporary folder and its own TProgram whose environment points into that
// folder, so no run touches the real home or the user's instance lock. Unlike the macro fixture it
// does not create the user data folder, so tests that need one make it themselves.
class ProgramTest : public ::testing::Test {
protected:
    TTempFolder Temp;
    // The work folder is the temporary folder, so each Start writes outN.txt and errN.txt there,
    // with N counting from 1 in every test. Some tests read out1.txt or err1.txt directly while
    // the program is still running.
    TProgram Program{Temp.Path()};
    // Set in SetUp from the temporary folder. Home matches the HOME that OwnMachineEnv sets, Data
    // is the chosen data root, and UserData is the KordavexIII folder the program is expected to
    // use under Data.
    std::string Home, Data, UserData;

    void SetUp() override {
        Home = Temp / "home";
        Data = Temp / "data";
        UserData = Data + "/KordavexIII";
        // Replaces Env as a whole with HOME, XDG_RUNTIME_DIR, XDG_CONFIG_HOME and
        // KORDAVEX_SYSTEM_INI, all under the temporary folder. Later tests add or blank single
        // entries on top of this.
        Program.Env = OwnMachineEnv(Temp.Path());
    }

    // Passed as a bare Datapath= argument, not as an option; several tests place it after other
    // options.
    std::string Datapath() const { return "Datapath=" + Data; }
    // Reads only the first file under Journals whose name starts with J, and returns an empty
    // string when there is none.
    std::string Journal() const { return LogOf(UserData + "/Journals", "J"); }
    // The exact stderr text of a refused data folder: the folder on its own line, then the reason,
    // then the setup hint, each ending in a newline, so EXPECT_EQ compares the whole message.
    static std::string Expected(const std::string& AFolder, const char* AReason) {
        return "Kordavex III cannot be started because the folder\n" + AFolder + "\n" + AReason +
               "\nPlease restart the setup and adjust the User Data Directory!\n";
    }
};

// An installed package has no per-user set-up: at the default data root (the Documents folder)
// the first start makes the user data folder and offers the example macros in it.
TEST_F(ProgramTest, AFreshMachineGetsItsUserDataFolderOnTheFirstStart) {
    // There is no Datapath argument, so the data root must come from the default under HOME.
    auto R = Program.Run({"--headless", "--duration", "10", "--speed", "max"});
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    const std::string Folder = Home + "/Documents/Tolvek/KordavexIII";
    // The journal is looked for under Documents/Tolvek/KordavexIII, which shows the default root
    // was both created and used.
    EXPECT_NE(LogOf(Folder + "/Journals", "J").find("Headless stop"), std::string::npos);
    // The shipped example macro must already be in the new folder's Macros subfolder after the
    // first run.
    EXPECT_TRUE(fs::is_regular_file(Folder + "/Macros/threshold-test.kmc"))
        << "the shipped example macros are offered in the new Macros folder";
}

// A data root chosen on purpose must exist: a typing error or an unmounted share is reported,
// never replaced by a new empty folder.
TEST_F(ProgramTest, AMissingChosenDataRootIsRefused) {
    // SetUp never creates Data, so the chosen root is missing; exit code 4 marks this refusal.
    auto R = Program.Run({"--headless", "--duration", "10", Datapath()});
    EXPECT_EQ(R.ExitCode, 4);
    EXPECT_EQ(R.Err, Expected(UserData, "does not exist."));
    // Both the chosen root and the default Documents folder must still be absent: the refusal
    // neither creates the missing root nor falls back to the default.
    EXPECT_FALSE(fs::exists(Data)) << "nothing is created before the checks pass";
    EXPECT_FALSE(fs::exists(Home + "/Documents"));
}

TEST_F(ProgramTest, CreateUserFolderMakesTheFolderWithTheExampleMacros) {
    // --create-user-folder prints the folder it made and exits without a simulation run.
    auto R = Program.Run({"--create-user-folder", Datapath()});
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_EQ(R.Out, UserData + "\n");
    ASSERT_TRUE(fs::is_directory(UserData));
    std::vector<std::string> Entries;
    // The recursive listing returns folders as well as files, as paths relative to UserData. It is
    // sorted because directory iteration order is unspecified. Exactly two entries means nothing
    // else, such as a journal, was written.
    for (const auto& E : fs::recursive_directory_iterator(UserData))
        Entries.push_back(fs::relative(E.path(), UserData).string());
    std::sort(Entries.begin(), Entries.end());
    EXPECT_EQ(Entries, (std::vector<std::string>{"Macros", "Macros/threshold-test.kmc"}));
}

// The acceptance run: five simulated seconds in real time, a second instance refused meanwhile,
// a clean shutdown and a journal with the run's lines and the loop's lag info.
TEST_F(ProgramTest, HeadlessFiveSecondsWithASecondInstanceRefused) {
    // Here the user data folder must exist beforehand, unlike in the refusal test above.
    fs::create_directories(UserData);
    const auto Started = std::chrono::steady_clock::now();
    // Started in the background so that a second instance can be tried while it runs. The clock
    // starts before the spawn, so the measured time covers the whole run.
    const pid_t First = Program.Start({"--headless", "--duration", "5000", Datapath()});
    // The second start waits until the first has journaled its start, so the two runs surely
    // overlap. The 4 s limit is below the 5 s run.
    ASSERT_TRUE(WaitFor([&] { return Journal().find("Headless start") != std::string::npos; },
                        std::chrono::seconds(4)));
    auto Second = Program.Run({"--headless", "--duration", "10", Datapath()});
    // Exit code 3 with this exact stderr is the already-running refusal. Both runs share this
    // test's work folder and so its instance lock file.
    EXPECT_EQ(Second.ExitCode, 3);
    EXPECT_EQ(Second.Err, "Kordavex III is already running\n");

    auto R = Program.Wait(First);
    const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count();
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_EQ(R.Err, "");
    // No --speed was given, and the summary must name real speed.
    EXPECT_NE(R.Out.find("5000 simulated ms, speed real"), std::string::npos) << R.Out;
    // At real speed, 5000 simulated ms cannot take less than 5.0 wall seconds; a faster run would
    // fail here.
    EXPECT_GE(Seconds, 5.0) << "real time";

    const std::string J = Journal();
    // Each fragment only has to appear somewhere in the journal; the order of the start line and
    // the loop info is checked separately below.
    for (const char* Line : {"Headless start: speed real, 5000 simulated ms, seed ", ">Systeminfo",
                             "<Systeminfo", ">SW loop info", "Mean lag (ms):", "Max lag (ms):",
                             "<SW loop info", "Loop priority:", "Headless stop: 5000 simulated ms in "})
        EXPECT_NE(J.find(Line), std::string::npos) << Line << "\n" << J;
    EXPECT_LT(J.find("Headless start"), J.find(">SW loop info"));
    EXPECT_EQ(J.find("stopped by a signal"), std::string::npos);
    const std::string S = LogOf(UserData + "/SystemLogs", "SystemLog_");
    EXPECT_NE(S.find("Simulator started"), std::string::npos);
    EXPECT_NE(S.find("Simulator stopped"), std::string::npos);
    // The second instance left no trace in the first one's journal.
    EXPECT_EQ(J.find("Headless start: speed real, 10 "), std::string::npos);
}

TEST_F(ProgramTest, LifecycleStepsAtJournalLevelTwo) {
    fs::create_directories(UserData);
    // At level 2 the program journals its lifecycle steps, each prefixed with a tilde.
    auto R = Program.Run({"--headless", "--duration", "20", "--log-level", "2", Datapath()});
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    const std::string J = Journal();
    const char* Steps[] = {
        "New Log Level: 2", "~InitializeInterfaceLinks", "~Headless.InitializeInterfaceLinks",
        "~Initialize",      "~Headless.StartSimulation", "~Headless.StopSimulation",
        "~Finalize",        "~FinalizeInterfaceLinks"};
    // Each step is searched for from where the previous one was found, so the steps must appear in
    // this order. A missing step leaves Pos unchanged, so the later steps are still checked.
    size_t Pos = 0;
    for (const char* Step : Steps) {
        const size_t Found = J.find(Step, Pos);
        EXPECT_NE(Found, std::string::npos) << Step << " in order\n" << J;
        if (Found != std::string::npos) Pos = Found;
    }
}

TEST_F(ProgramTest, SigtermEndsAnOpenEndedRunCleanly) {
    fs::create_directories(UserData);
    // There is no --duration, so the run has no end of its own and only the signal can stop it.
    const pid_t P = Program.Start({"--headless", "--report-lag", Datapath()});
    ASSERT_TRUE(WaitFor([&] { return Journal().find("Headless start") != std::string::npos; },
                        std::chrono::seconds(10)));
    // The signal is sent only after the start line is in the journal, so it arrives mid-run rather
    // than during start-up.
    kill(P, SIGTERM);
    auto R = Program.Wait(P, std::chrono::seconds(20));
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    // The lag report is printed even though the run was ended by the signal.
    EXPECT_NE(R.Out.find("Cycle lag (us): p50 "), std::string::npos) << R.Out;
    const std::string J = Journal();
    EXPECT_NE(J.find("stopped by a signal"), std::string::npos) << J;
    EXPECT_NE(J.find("<SW loop info"), std::string::npos);
    // The lock went with the process: the next start runs.
    EXPECT_EQ(Program.Run({"--headless", "--duration", "1", Datapath()}).ExitCode, 0);
}

TEST_F(ProgramTest, ReportLagAndSpeeds) {
    fs::create_directories(UserData);
    // 200000 simulated ms at max speed with a fixed seed, to check that no cycle lagged and that
    // the loop ran at normal priority.
    auto Max = Program.Run(
        {"--headless", "--speed", "max", "--duration", "200000", "--report-lag", "--seed", "42", Datapath()});
    ASSERT_EQ(Max.ExitCode, 0) << Max.Err;
    EXPECT_NE(Max.Out.find("Heart loop: 200000 simulated ms in "), std::string::npos) << Max.Out;
    EXPECT_NE(Max.Out.find("Lag classes: ldMean 0 cycles, ldHigh 0 cycles"), std::string::npos) << Max.Out;
    EXPECT_NE(Max.Out.find("Loop priority: normal"), std::string::npos) << Max.Out;
    // The journal's start line repeats the speed, duration and seed given on the command line.
    EXPECT_NE(Journal().find("speed max, 200000 simulated ms, seed 42"), std::string::npos);

    // Options also accept the --name=value form.
    auto Fast = Program.Run({"--headless", "--speed=fast", "--duration=2000", Datapath()});
    ASSERT_EQ(Fast.ExitCode, 0) << Fast.Err;
    EXPECT_NE(Fast.Out.find("2000 simulated ms, speed fast"), std::string::npos) << Fast.Out;

    // No --speed is given, so this run uses the default speed, real as in the acceptance run, and
    // must report the full set of lag percentiles.
    auto Real = Program.Run({"--headless", "--duration", "1500", "--report-lag", Datapath()});
    ASSERT_EQ(Real.ExitCode, 0) << Real.Err;
    for (const char* Line :
         {"Heart loop: 1500 simulated ms in ", "Cycle lag (us): p50 ", ", p99 ", ", p99.9 ", ", max ",
          "(500 cycles measured)", "Lag classes: ldMean ", "Loop priority: "})
        EXPECT_NE(Real.Out.find(Line), std::string::npos) << Line << "\n" << Real.Out;
}

TEST_F(ProgramTest, DumpECGWritesOneRowPerSimulatedMillisecond) {
    fs::create_directories(UserData);
    const std::string File = Temp / "ecg.csv";
    // With a fixed seed and max speed, 3000 simulated ms should give 3000 data rows.
    auto R = Program.Run({"--headless", "--speed", "max", "--duration", "3000", "--seed", "7", "--dump-ecg",
                          File, Datapath()});
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    const std::string Text = TProgram::ReadFile(File);
    std::vector<std::string> Lines;
    // Splits the text at each newline; text after the last newline would be dropped, so the count
    // below also requires every row to end in a newline.
    for (size_t P = 0, E; (E = Text.find('\n', P)) != std::string::npos; P = E + 1)
        Lines.push_back(Text.substr(P, E - P));
    // One header line plus one row per simulated millisecond: 1 + 3000 = 3001.
    ASSERT_EQ(Lines.size(), 3001u);
    // There are 21 columns: the time t, the channels c0 to c18, and pace.
    EXPECT_EQ(Lines[0], "t,c0,c1,c2,c3,c4,c5,c6,c7,c8,c9,c10,c11,c12,c13,c14,c15,c16,c17,c18,pace");
    for (size_t I = 1; I < Lines.size(); ++I) {
        ASSERT_TRUE(Lines[I].starts_with(std::to_string(I) + ",")) << Lines[I];
        ASSERT_EQ(std::count(Lines[I].begin(), Lines[I].end(), ','), 20) << Lines[I];
    }
    EXPECT_NE(Journal().find("ECG dump: 3000 rows written to " + File), std::string::npos);

    // A file that cannot be made: a clear message and an error exit, nothing run.
    auto Bad =
        Program.Run({"--headless", "--duration", "10", "--dump-ecg", Temp / "missing/ecg.csv", Datapath()});
    EXPECT_EQ(Bad.ExitCode, 1);
    EXPECT_NE(Bad.Err.find("Cannot create the ECG dump file \"" + (Temp / "missing/ecg.csv") + "\""),
              std::string::npos)
        << Bad.Err;
}

TEST_F(ProgramTest, QuotedDatapathWithBlanks) {
    const std::string Root = Temp / "with blanks";
    // The path contains a blank and is wrapped in double quotes inside the argument. The test
    // expects the quotes to be stripped, giving Root/KordavexIII.
    const std::string Arg = "Datapath=\"" + Root + "\"";
    auto C = Program.Run({"--create-user-folder", Arg});
    ASSERT_EQ(C.ExitCode, 0) << C.Err;
    EXPECT_EQ(C.Out, Root + "/KordavexIII\n");
    // The same quoted argument then drives a headless run, whose journal must be found in the
    // folder without quotes.
    auto R = Program.Run({"--headless", "--duration", "5", Arg});
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_NE(LogOf(Root + "/KordavexIII/Journals", "J").find("Headless stop: 5 simulated ms"),
              std::string::npos);
}

TEST_F(ProgramTest, TooShortDatapathIsIgnored) {
    const std::string Documents = Home + "/Documents/Tolvek/KordavexIII";
    // An empty value, a one-character value, and a quoted empty value under an upper-case key;
    // each must be ignored in favour of the default root.
    for (const char* Arg : {"Datapath=", "Datapath=x", "DATAPATH=\"\""}) {
        SCOPED_TRACE(Arg);
        // Removing the default folder before each case ensures that a journal found there
        // afterwards was written by this case's run.
        fs::remove_all(Home + "/Documents");
        auto R = Program.Run({"--headless", "--duration", "5", "--speed", "max", Arg});
        EXPECT_EQ(R.ExitCode, 0) << R.Err;
        EXPECT_FALSE(LogOf(Documents + "/Journals", "J").empty()) << "the default root was used";
    }
}

TEST_F(ProgramTest, SystemIniChoosesTheDataRoot) {
    const std::string Root = Temp / "from ini";
    // Written where KORDAVEX_SYSTEM_INI points, as set by OwnMachineEnv. IsDefault=0 makes the
    // ini's DataPath the root.
    TTempFolder::WriteFile(Temp / "system.ini", "[KordavexIII]\nDataPath=" + Root + "\nIsDefault=0\n");
    auto C = Program.Run({"--create-user-folder"});
    ASSERT_EQ(C.ExitCode, 0) << C.Err;
    EXPECT_EQ(C.Out, Root + "/KordavexIII\n");
    // Now that the folder exists, a headless run at that root must succeed.
    EXPECT_EQ(Program.Run({"--headless", "--duration", "5"}).ExitCode, 0);
    // IsDefault = 1: the Documents folder again.
    TTempFolder::WriteFile(Temp / "system.ini", "[KordavexIII]\nDataPath=" + Root + "\nIsDefault=1\n");
    // With IsDefault=1 the DataPath is ignored, and the journal must appear under the Documents
    // default.
    auto R = Program.Run({"--headless", "--duration", "5"});
    EXPECT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_FALSE(LogOf(Home + "/Documents/Tolvek/KordavexIII/Journals", "J").empty());
}

TEST_F(ProgramTest, LeftoverProbeFilesDoNotStopTheStart) {
    fs::create_directories(UserData);
    // Files with the given names are placed in the user data folder first; the start must succeed
    // in spite of them.
    for (const char* N : {"$1.TMP", "$1.tmp", "$1", "$kx000001"})
        TTempFolder::WriteFile(UserData + "/" + N, "x");
    auto R = Program.Run({"--headless", "--duration", "5", Datapath()});
    EXPECT_EQ(R.ExitCode, 0) << R.Err;
}

// Root writes through permission bits: this start runs as "nobody".
TEST_F(ProgramTest, AFolderThatCannotBeWrittenStopsTheStart) {
    // Root writes through permission bits, so the run is switched to the user nobody. Without root
    // that switch is impossible, and the test skips.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to change to an unprivileged user";
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is missing";
    fs::create_directories(UserData);
    // Owner-only write (0755) on the temporary folder, the data root and the user data folder, so
    // the user nobody can enter them but not write to them.
    for (const std::string& F : {Temp.Path(), Data, UserData})
        ASSERT_EQ(chmod(F.c_str(), 0755), 0);
    // The runtime folder from OwnMachineEnv is made writable by everyone.
    ASSERT_EQ(chmod((Temp / "run").c_str(), 0777), 0);
    Program.Prefix = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    auto R = Program.Run({"--headless", "--duration", "5", Datapath()});
    // Exit code 127, or an error naming setpriv, means setpriv could not start the program; that
    // case is skipped rather than counted as a failure.
    if (R.ExitCode == 127 || R.Err.find("setpriv") != std::string::npos) GTEST_SKIP() << R.Err;
    // Exit code 5 together with the not-writable message is the expected refusal.
    EXPECT_EQ(R.ExitCode, 5);
    EXPECT_EQ(R.Err, Expected(UserData, "is not writable."));
    // The refused start left no file in the user data folder.
    EXPECT_TRUE(fs::is_empty(UserData));
}

TEST_F(ProgramTest, UsageErrors) {
    // Each case holds its arguments and a fragment expected in stderr. Every case must exit with
    // code 2 and print the usage.
    const struct {
        std::vector<std::string> Args;
        const char* Message;
    } Cases[] = {
        {{"--headless", "--bogus"}, "Unknown argument: \"--bogus\""},
        {{"--headless", "--duration"}, "--duration needs a value (MS)"},
        {{"--headless", "--duration", "-5"}, "Invalid value for --duration: \"-5\""},
        {{"--headless", "--speed", "warp"}, "Invalid value for --speed: \"warp\""},
        {{}, "start it with --headless"}, // no display here (or no window in this build)
    };
    // An empty value removes the variable from the child's environment, so the run without
    // arguments sees no display at all.
    for (const char* Var : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        Program.Env[Var] = "";
    for (auto& C : Cases) {
        SCOPED_TRACE(C.Message);
        auto R = Program.Run(C.Args);
        EXPECT_EQ(R.ExitCode, 2);
        EXPECT_NE(R.Err.find(C.Message), std::string::npos) << R.Err;
        EXPECT_NE(R.Err.find("Usage: kordavex3"), std::string::npos);
    }
    // --help is not a usage error: it exits with 0 and prints the usage on stdout, including
    // --report-lag.
    auto H = Program.Run({"--help"});
    EXPECT_EQ(H.ExitCode, 0);
    EXPECT_NE(H.Out.find("--report-lag"), std::string::npos);
}

TEST_F(ProgramTest, CommandsOnTheCommandLine) {
    fs::create_directories(UserData);
    // Commands are given out of order and in both option forms. Entries without @ take effect at
    // once; @N takes effect at simulated ms N.
    auto R = Program.Run({"--headless", "--speed", "max", "--duration", "3000", Datapath(), "--command",
                          "@2000:SpeedUpSimulation", "--command", "SlowDownSimulation",
                          "--command=@1000:Reset", "--command", "@5000:SingleStep"});
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_NE(R.Out.find("3000 simulated ms"), std::string::npos) << R.Out;
    // @5000 lies beyond the 3000 ms run, so it is reported on stderr and is the only line there.
    EXPECT_EQ(R.Err, "Command not run (the run ended first): @5000:SingleStep\n");
    const std::string J = Journal();
    size_t Pos = 0;
    // The journal follows simulated-time order: the untimed SlowDownSimulation first, Reset at
    // 1000, SpeedUpSimulation at 2000, then the command that never ran and the stop line. The
    // blanks match the journal's padded column.
    for (const char* Line : {"CMD:                SlowDownSimulation;", "CMD:                Reset;",
                             "CMD:                SpeedUpSimulation;", "Command not run:    @5000:SingleStep",
                             "Headless stop: 3000 simulated ms"}) {
        const size_t Found = J.find(Line, Pos);
        EXPECT_NE(Found, std::string::npos) << Line << " in order\n" << J;
        if (Found != std::string::npos) Pos = Found;
    }

    // Checked before the run starts: exit code 2 and the reason on stderr.
    const struct {
        // The command exactly as passed to --command.
        const char* Spec;
        // A fragment that the refusal's stderr must contain.
        const char* Message;
    } Bad[] = {{"Resett", "Unknown command: \"Resett\""},
               {"SingleStep=now", "Invalid value for command SingleStep: \"now\" (true or false)"},
               {"@soon:Reset", "Invalid value for --command: \"@soon:Reset\""}};
    // Every bad spec is refused with exit code 2 before any run starts.
    for (const auto& B : Bad) {
        auto E = Program.Run({"--headless", "--duration", "100", Datapath(), "--command", B.Spec});
        EXPECT_EQ(E.ExitCode, 2) << B.Spec;
        EXPECT_NE(E.Err.find(B.Message), std::string::npos) << E.Err;
    }
    // Pos points at the earlier run's stop line, so any Headless start found after it would come
    // from a refused run.
    EXPECT_EQ(Journal().find("Headless start", Pos), std::string::npos) << "no refused run started";
}

TEST_F(ProgramTest, HeadlessMacroPrintsMessagesReadsInputAndReportsErrors) {
    fs::create_directories(UserData);
    // The macro exercises simulation time, Wait, Input from stdin, Format, and setting then
    // reading back a rate and a threshold.
    TTempFolder::WriteFile(Temp / "good.kmc",
                           "var Answer: String; Start: Int64; Rate: Integer;\n"
                           "begin\n"
                           "  Message('macro started');\n"
                           "  Start := SimulationTime;\n"
                           "  Wait(300);\n"
                           "  if SimulationTime > Start then Message('time runs');\n"
                           "  Answer := Input('Your name? ');\n"
                           "  Message('Hello ' + Answer);\n"
                           "  Set_SinusRate(95);\n"
                           "  Rate := get_sinusrate;\n"
                           "  Message(Format('rate %d', [Rate]));\n"
                           "  Set_ThresholdAtrium(thr0225V);\n"
                           "  if Get_ThresholdAtrium = thr0225V then Message('threshold set')\n"
                           "end.\n");
    TTempFolder::WriteFile(Temp / "answers.txt", "Ada\n");
    // The answer file becomes the child's standard input, so Input reads Ada from it.
    Program.Stdin = Temp / "answers.txt";
    auto R = Program.Run({"--headless", Datapath(), "--macro", Temp / "good.kmc"});
    EXPECT_EQ(R.ExitCode, 0) << R.Err;
    // Input prints its prompt without a newline, so the next message follows on the same line:
    // "Your name? Hello Ada". All the messages must appear as one block in this order.
    EXPECT_NE(R.Out.find("macro started\ntime runs\nYour name? Hello Ada\nrate 95\nthreshold set\n"),
              std::string::npos)
        << R.Out;
    // Macro activity is journaled with a MACRO: prefix.
    EXPECT_NE(Journal().find("MACRO:"), std::string::npos);

    // An empty Stdin means /dev/null for the runs that follow.
    Program.Stdin.clear();
    // The missing semicolon after the first Message call is a syntax error.
    TTempFolder::WriteFile(Temp / "syntax.kmc", "begin\n  Message('a')\n  Message('b')\nend.\n");
    R = Program.Run({"--headless", Datapath(), "--macro", Temp / "syntax.kmc"});
    EXPECT_EQ(R.ExitCode, 3);
    EXPECT_EQ(R.Err, "3:3 ';' expected\n");
    // The syntax error is found before anything runs, so the first message never appears.
    EXPECT_EQ(R.Out.find("a\n"), std::string::npos) << "nothing ran";

    // The variable i is never assigned, and the test expects the division to fail as a division by
    // zero.
    TTempFolder::WriteFile(Temp / "runtime.kmc",
                           "var i: Integer;\nbegin\n  Message('before');\n  i := 10 div i\nend.\n");
    R = Program.Run({"--headless", Datapath(), "--macro", Temp / "runtime.kmc"});
    EXPECT_EQ(R.ExitCode, 3);
    EXPECT_EQ(R.Err, "4:11 Division by zero\n");
    EXPECT_NE(R.Out.find("before\n"), std::string::npos);

    // A macro file that cannot be read gives exit code 2, not the macro-error code 3.
    R = Program.Run({"--headless", Datapath(), "--macro", Temp / "missing.kmc"});
    EXPECT_EQ(R.ExitCode, 2);
    EXPECT_NE(R.Err.find("Cannot read the macro file \"" + (Temp / "missing.kmc") + "\": No such file"),
              std::string::npos)
        << R.Err;
}

TEST_F(ProgramTest, MacroSeesSenseEventsOfTheRunningModelAndTheirResetByTheModel) {
    fs::create_directories(UserData);
    // The macro polls every 5 simulated ms until the right ventricular sense event is active or
    // 20000 ms have passed. It then checks the event's fields and that the model's Reset clears
    // the event.
    TTempFolder::WriteFile(
        Temp / "sense.kmc",
        "begin\n"
        "  while not RightVentricularSenseEvent.Active and (SimulationTime < 20000) do Wait(5);\n"
        "  if RightVentricularSenseEvent.BeatToBeat > 0 then Message('sensed');\n"
        "  if RightVentricularSenseEvent.EventTime <= SimulationTime then Message('in time');\n"
        "  Reset;\n"
        "  if not RightVentricularSenseEvent.Active then Message('cleared by the reset')\n"
        "end.\n");
    // There is no --duration, so the run ends when the macro ends.
    auto R = Program.Run({"--headless", Datapath(), "--macro", Temp / "sense.kmc"});
    EXPECT_EQ(R.ExitCode, 0) << R.Err;
    // Everything before the run summary must be exactly these three messages; a missing line, such
    // as a sense that never came, fails the comparison.
    EXPECT_EQ(R.Out.substr(0, R.Out.find("Kordavex III headless run")),
              "sensed\nin time\ncleared by the reset\n");
}

TEST_F(ProgramTest, SigtermStopsAWaitingMacro) {
    fs::create_directories(UserData);
    // The 60000 ms wait keeps the macro busy while the signal arrives; printing "never" would show
    // it ran on past the signal.
    TTempFolder::WriteFile(Temp / "long.kmc", "begin Message('waiting'); Wait(60000); Message('never') end.");
    pid_t Pid = Program.Start({"--headless", Datapath(), "--macro", Temp / "long.kmc"});
    ASSERT_TRUE(WaitFor([&] { return Journal().find("Headless start") != std::string::npos; },
                        std::chrono::seconds(30)));
    // A short pause after the start line, before the signal is sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(Pid, SIGTERM);
    auto R = Program.Wait(Pid, std::chrono::seconds(30));
    // Ending through SIGTERM still gives exit code 0.
    EXPECT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_NE(R.Out.find("waiting\n"), std::string::npos);
    EXPECT_EQ(R.Out.find("never"), std::string::npos);
}

// A macro blocked in a read of its standard input (Input, nobody answering) still ends on
// SIGTERM: the blocking read is interrupted instead of restarted.
TEST_F(ProgramTest, SigtermEndsAMacroBlockedOnInput) {
    fs::create_directories(UserData);
    // Input waits on the FIFO, which nobody ever writes to.
    TTempFolder::WriteFile(Temp / "ask.kmc", "begin Message('asking'); Input('Name? '); Wait(60000) end.");
    const std::string Fifo = Temp / "stdin.fifo";
    ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
    // Held open for writing (and never written) so that the program's open does not wait.
    const int Writer = ::open(Fifo.c_str(), O_RDWR);
    ASSERT_GE(Writer, 0);
    Program.Stdin = Fifo;
    pid_t Pid = Program.Start({"--headless", Datapath(), "--macro", Temp / "ask.kmc"});
    // out1.txt is the stdout file of this test's first Start; once the prompt appears there, the
    // macro is inside Input.
    ASSERT_TRUE(
        WaitFor([&] { return TProgram::ReadFile(Temp / "out1.txt").find("Name? ") != std::string::npos; },
                std::chrono::seconds(30)));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(Pid, SIGTERM);
    auto R = Program.Wait(Pid, std::chrono::seconds(20));
    ::close(Writer);
    // Signal is printed too, since a killed process leaves ExitCode at -1.
    EXPECT_EQ(R.ExitCode, 0) << "signal " << R.Signal << " " << R.Err;
    EXPECT_NE(Journal().find("stopped by a signal"), std::string::npos);
}

// --duration bounds a run with a macro too: a macro that never ends is stopped there.
TEST_F(ProgramTest, DurationStopsAMacroThatNeverEnds) {
    fs::create_directories(UserData);
    // The loop never ends by itself; only --duration can stop it.
    TTempFolder::WriteFile(Temp / "forever.kmc", "begin Message('going'); while True do Wait(50) end.");
    // Bounded to 60 s, so if the duration fails to stop the macro, the process is killed and the
    // checks below fail.
    auto R = Program.Wait(Program.Start({"--headless", "--speed", "max", "--duration", "3000", Datapath(),
                                         "--macro", Temp / "forever.kmc"}),
                          std::chrono::seconds(60));
    EXPECT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_NE(R.Out.find("going\n"), std::string::npos);
    EXPECT_NE(R.Out.find("headless run: 3000 simulated ms"), std::string::npos) << R.Out;
    // The journal names the duration that stopped the macro.
    EXPECT_NE(Journal().find("Macro stopped: the run reached its duration of 3000 simulated ms"),
              std::string::npos);
}

// A FIFO, a device, a huge or a NUL-laden file where a state file or a macro is expected: a
// clear error at once (each run bounded by the wait; a blocking open would hang until killed).
TEST_F(ProgramTest, FilesThatAreNoRegularFilesAreRefusedAtOnce) {
    fs::create_directories(UserData);
    const std::string Fifo = Temp / "x.fifo";
    ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
    // The NUL is appended as a single char to a std::string; inside a string literal it would cut
    // the text off there.
    TTempFolder::WriteFile(Temp / "nul.dat", std::string("[Common]\nVersion=4\n") + '\0' + "[Rates]\n");
    // Each case adds its option to the common arguments and expects an exit code and a stderr
    // fragment.
    struct TCase {
        std::vector<std::string> Args;
        int ExitCode;
        std::string Err;
    } Cases[] = {
        {{"--load-state", Fifo}, 1, "Cannot read file \"" + Fifo + "\": not a regular file"},
        {{"--load-state", "/dev/zero"}, 1, "Cannot read file \"/dev/zero\": not a regular file"},
        {{"--load-state", Temp / "nul.dat"}, 1, "it contains a NUL byte"},
        {{"--save-state", Fifo}, 1, "\"" + Fifo + "\": not a regular file"},
        {{"--macro", Fifo}, 2, "Cannot read the macro file \"" + Fifo + "\": not a regular file"},
        {{"--macro", "/dev/zero"}, 2, "Cannot read the macro file \"/dev/zero\": not a regular file"},
    };
    for (auto& C : Cases) {
        // Every case runs at max speed for 10 simulated ms; only the file arguments differ.
        std::vector<std::string> Args{"--headless", "--speed", "max", "--duration", "10", Datapath()};
        Args.insert(Args.end(), C.Args.begin(), C.Args.end());
        // The 30 s limit turns a hang on the FIFO into a kill, which then fails the exit code
        // check.
        auto R = Program.Wait(Program.Start(Args), std::chrono::seconds(30));
        EXPECT_EQ(R.ExitCode, C.ExitCode) << C.Args[0] << " " << C.Args[1] << " " << R.Err;
        EXPECT_NE(R.Err.find(C.Err), std::string::npos) << R.Err;
    }
    // After the --save-state case the FIFO must still be a FIFO: the save refused it instead of
    // replacing it with a regular file.
    EXPECT_TRUE(fs::is_fifo(Fifo)) << "a save never replaces what is no file";
}

// What a run that ended cleanly leaves: the journal's closing lines and both system log lines.
void ExpectCompleteRecord(const std::string& AJournal, const std::string& ASystemLog) {
    // These are lines that only a run which closed properly writes; the start line is not among
    // them.
    for (const char* Line : {"<Systeminfo", ">SW loop info", "<SW loop info", "Headless stop: "})
        EXPECT_NE(AJournal.find(Line), std::string::npos) << Line << "\n" << AJournal;
    EXPECT_NE(ASystemLog.find("Simulator started"), std::string::npos) << ASystemLog;
    EXPECT_NE(ASystemLog.find("Simulator stopped"), std::string::npos) << ASystemLog;
}

// SIGTERM, SIGINT and SIGHUP end the run cleanly in every phase: the handlers are there from
// the first moment (before the start-up wrote anything), mid-run, and while it shuts down.
TEST_F(ProgramTest, StopSignalsEndTheRunCleanlyInEveryPhase) {
    fs::create_directories(UserData);
    // The phase in which the signal arrives.
    enum TPhase { phStartUp, phRunning, phShutdown };
    const struct {
        TPhase Phase;
        int Signal;
    } Cases[] = {{phStartUp, SIGTERM}, {phRunning, SIGHUP}, {phRunning, SIGINT}, {phShutdown, SIGTERM}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::to_string(int(C.Phase)) + " " + strsignal(C.Signal));
        // Each case starts without journals or system logs, so Journal and LogOf see only this
        // case's files.
        fs::remove_all(UserData + "/Journals");
        fs::remove_all(UserData + "/SystemLogs");
        const pid_t P =
            Program.Start({"--headless", "--duration", C.Phase == phShutdown ? "300" : "60000", Datapath()});
        if (C.Phase == phStartUp) {
            // As soon as the handlers are in place. Whenever the start-up has written its
            // journal, the handlers must already be there (the journal is read first, so a
            // quick start-up cannot make this check pass or fail by chance).
            ASSERT_TRUE(WaitFor(
                [&] {
                    // The journal is read before the signal mask, so a handler installed between
                    // the two reads cannot hide a journal that was written too early.
                    const bool Written = !Journal().empty();
                    const bool Caught = CatchesSignal(P, C.Signal);
                    // Checked on every poll; a single poll that finds a journal but no handler
                    // fails the test.
                    EXPECT_TRUE(Caught || !Written) << "the start-up wrote before the handlers were in place";
                    // Returning Caught ends the wait as soon as the handler is installed.
                    return Caught;
                },
                std::chrono::seconds(10)));
            kill(P, C.Signal);
        } else if (C.Phase == phRunning) {
            ASSERT_TRUE(WaitFor([&] { return Journal().find("Headless start") != std::string::npos; },
                                std::chrono::seconds(10)));
            kill(P, C.Signal);
        } else {
            // Over and over until the program is gone: some arrive while it shuts down.
            ASSERT_TRUE(WaitFor([&] { return Journal().find("Headless start") != std::string::npos; },
                                std::chrono::seconds(10)));
            // The signal is sent every 20 ms until kill fails or waitpid no longer reports the
            // child as running, for at most 5 s.
            WaitFor([&] { return kill(P, C.Signal) != 0 || waitpid(P, nullptr, WNOHANG) != 0; },
                    std::chrono::seconds(5));
        }
        auto R = Program.Wait(P, std::chrono::seconds(30));
        // Death by the signal would leave Signal non-zero and ExitCode at -1.
        EXPECT_EQ(R.Signal, 0) << "killed by the signal";
        EXPECT_EQ(R.ExitCode, 0) << R.Err;
        ExpectCompleteRecord(Journal(), LogOf(UserData + "/SystemLogs", "SystemLog_"));
        // In the shutdown case the run may end by its duration before any signal is handled, so
        // the signal line is not required.
        if (C.Phase != phShutdown) {
            EXPECT_NE(Journal().find("stopped by a signal"), std::string::npos);
        }
    }
}

// An error exit closes the system log's record of the run as well.
TEST_F(ProgramTest, AnErrorExitStillWritesSimulatorStopped) {
    fs::create_directories(UserData);
    // The dump file cannot be created, which ends the run with exit code 1.
    auto R =
        Program.Run({"--headless", "--duration", "10", "--dump-ecg", Temp / "missing/ecg.csv", Datapath()});
    EXPECT_EQ(R.ExitCode, 1);
    // The system log must carry both lines even though the run ended in an error.
    const std::string S = LogOf(UserData + "/SystemLogs", "SystemLog_");
    EXPECT_NE(S.find("Simulator started"), std::string::npos) << S;
    EXPECT_NE(S.find("Simulator stopped"), std::string::npos) << S;
}

// One instance per user whatever the session's environment, and never two on one data folder.
TEST_F(ProgramTest, OneInstancePerUserAndOnePerDataFolder) {
    const std::string OtherData = Temp / "other";
    fs::create_directories(UserData);
    // A second data root with its own user data folder, used by the first case.
    fs::create_directories(OtherData + "/KordavexIII");
    const struct {
        const char* Name;
        // Environment changes for the second start only; an empty value removes the variable.
        std::map<std::string, std::string> SecondEnv;
        // The Datapath argument of the second start.
        std::string SecondData;
    } Cases[] = {
        // The same user in another session (no runtime folder), another data folder: the
        // user's lock refuses it.
        {"user lock", {{"XDG_RUNTIME_DIR", ""}}, "Datapath=" + OtherData},
        // Where the user's lock is not the same (another seat's lock file), the data folder's
        // lock still keeps a second instance out of the journal.
        {"data folder lock",
         {{"XDG_RUNTIME_DIR", ""}, {"KORDAVEX_INSTANCE_LOCK", Temp / "seat2.lock"}},
         Datapath()},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Saved so the second start's changes can be undone before the next case's first start.
        const auto FirstEnv = Program.Env;
        // The journal holds the previous case's start too: wait for this one's.
        const size_t From = Journal().size();
        const pid_t First = Program.Start({"--headless", "--duration", "60000", Datapath()});
        ASSERT_TRUE(WaitFor([&] { return Journal().find("Headless start", From) != std::string::npos; },
                            std::chrono::seconds(10)));
        for (const auto& [K, V] : C.SecondEnv)
            Program.Env[K] = V;
        // Each second start must be refused with exit code 3 and the already-running message.
        auto Second = Program.Run({"--headless", "--duration", "10", C.SecondData});
        // Restored right after the second start, so the next case begins with the first instance's
        // environment.
        Program.Env = FirstEnv;
        EXPECT_EQ(Second.ExitCode, 3) << Second.Err;
        EXPECT_EQ(Second.Err, "Kordavex III is already running\n");
        // The first instance would run 60000 ms, so SIGTERM ends it, and it must exit cleanly.
        kill(First, SIGTERM);
        EXPECT_EQ(Program.Wait(First).ExitCode, 0);
        // No start line naming 10 ms means the refused second start never reached the journal.
        EXPECT_EQ(Journal().find("Headless start: speed real, 10 "), std::string::npos);
    }
}

// Headless commands: a value command needs its value, a value must lie in the command's range,
// and a state that waits for a user ends the run with the reason.
TEST_F(ProgramTest, CommandValuesAreCheckedAgainstTheirRangeBeforeTheRun) {
    fs::create_directories(UserData);
    const struct {
        const char* Spec;
        // A fragment expected in stderr; the last three cases check only the range part.
        const char* Message;
    } Bad[] = {
        {"LBBB", "Command LBBB needs a value (LBBB=VALUE; VALUE: true or false)"},
        {"SinusRate=-5", "Invalid value for command SinusRate: \"-5\" (an integer from 2 to 245)"},
        {"SinusRate=0", "Invalid value for command SinusRate: \"0\" (an integer from 2 to 245)"},
        {"SinusRate=99999", "Invalid value for command SinusRate: \"99999\" (an integer from 2 to 245)"},
        {"SinusRate=-2147483648", "(an integer from 2 to 245)"},
        {"DistanceToVTCircuit=2147483647", "(an integer from 10 to 150)"},
        {"PostShockAsystole=2147483647", "(an integer from 0 to 180)"},
    };
    // Values below the range, at zero, above it, and at the int limits are each refused with exit
    // code 2 before any run.
    for (const auto& B : Bad) {
        auto E = Program.Run({"--headless", "--duration", "100", Datapath(), "--command", B.Spec});
        EXPECT_EQ(E.ExitCode, 2) << B.Spec;
        EXPECT_NE(E.Err.find(B.Message), std::string::npos) << E.Err;
    }
    EXPECT_EQ(Journal().find("Headless start"), std::string::npos) << "no refused run started";

    auto Ok = Program.Run({"--headless", "--speed", "max", "--duration", "100", Datapath(), "--command",
                           "SinusRate=245", "--command", "LBBB=true"});
    EXPECT_EQ(Ok.ExitCode, 0) << Ok.Err;
    // The accepted value appears in the journal as the matching set call.
    EXPECT_NE(Journal().find("Set_SinusRate(245);"), std::string::npos) << Journal();
}

TEST_F(ProgramTest, ARunWaitingForASingleStepEndsAndSaysWhy) {
    fs::create_directories(UserData);
    // Start returns the pid. SingleStepSimulation and SingleStep at 1000 leave the simulation
    // waiting for a single step, which ends the headless run.
    auto R = Program.Start({"--headless", "--duration", "5000", Datapath(), "--command",
                            "@1000:SingleStepSimulation", "--command", "@1000:SingleStep", "--command",
                            "@3000:Reset"});
    // Bounded to 30 s: a run that kept waiting would be killed and leave Signal non-zero.
    auto Result = Program.Wait(R, std::chrono::seconds(30));
    EXPECT_EQ(Result.Signal, 0) << "the run never ended";
    EXPECT_EQ(Result.ExitCode, 1);
    // The reason must appear with the same text both on stderr and in the journal.
    const std::string Why = "The run ended at 1009 simulated ms: the simulation waits for a single step";
    EXPECT_NE(Result.Err.find(Why), std::string::npos) << Result.Err;
    // The Reset at 3000 falls after the end of the run.
    EXPECT_NE(Result.Err.find("Command not run (the run ended first): @3000:Reset"), std::string::npos);
    const std::string J = Journal();
    EXPECT_NE(J.find(Why), std::string::npos) << J;
    EXPECT_NE(J.find("Headless stop: 1009 simulated ms"), std::string::npos) << J;
}

// The journal's folder cannot be written (a file stands in its place; root writes through
// permission bits): the run goes on, says so once, and when the folder can be written again the
// journal starts afresh with its header and the number of lines lost.
TEST_F(ProgramTest, JournalLossIsToldOnceCountedAndTheJournalStartsAfresh) {
    fs::create_directories(UserData);
    const std::string Journals = UserData + "/Journals";
    // A regular file named Journals stands where the journal folder belongs, so journal writes
    // fail.
    TTempFolder::WriteFile(Journals, "not a folder");
    const pid_t P = Program.Start({"--headless", "--duration", "3000", Datapath()});
    // The first Start of this test writes its stderr to err1.txt, which is read while the program
    // is still running.
    const std::string ErrFile = Temp / "err1.txt";
    ASSERT_TRUE(
        WaitFor([&] { return TProgram::ReadFile(ErrFile).find("Cannot write ") != std::string::npos; },
                std::chrono::seconds(10)))
        << TProgram::ReadFile(ErrFile);
    // Removing the file lets the journal folder be made again, so writing can resume mid-run.
    fs::remove(Journals);
    auto R = Program.Wait(P);
    EXPECT_EQ(R.ExitCode, 0) << R.Err;
    // Once for the journal (the error log had nothing to write).
    const std::string Notice = "Cannot write " + Journals + "/J";
    // find and rfind give the same position only when the notice occurs at most once.
    EXPECT_EQ(R.Err.find(Notice), R.Err.rfind(Notice)) << R.Err;
    EXPECT_NE(R.Err.find("its lines are lost until writing works again"), std::string::npos) << R.Err;
    const std::string J = Journal();
    // The resumed journal begins with its header line.
    ASSERT_TRUE(J.starts_with("Journaldatei vom ")) << J;
    const size_t Lost = J.find(" lines could not be written and are lost");
    ASSERT_NE(Lost, std::string::npos) << J;
    // Finds where the number before the lost-lines text begins. For "... 12 lines could not be
    // written", rfind from just before Lost finds the blank before 12, and the number is the two
    // characters up to Lost.
    const size_t Number = J.rfind(' ', Lost - 1) + 1;
    // How many depends on how far the writer got before the folder came back.
    EXPECT_GE(std::stoi(J.substr(Number, Lost - Number)), 1);
    EXPECT_NE(J.find("Headless stop: 3000 simulated ms"), std::string::npos) << J;
}

// A dump that cannot be written stops the run at its first write error.
TEST_F(ProgramTest, AFailingECGDumpStopsTheRunAtOnce) {
    fs::create_directories(UserData);
    const auto Started = std::chrono::steady_clock::now();
    auto P = Program.Start(
        {"--headless", "--speed", "max", "--duration", "100000000", "--dump-ecg", "/dev/full", Datapath()});
    auto R = Program.Wait(P, std::chrono::seconds(60));
    // Wait kills the process only at its timeout, so a non-zero Signal means the run did not end
    // by itself.
    EXPECT_EQ(R.Signal, 0) << "the whole run went on";
    EXPECT_EQ(R.ExitCode, 1);
    EXPECT_NE(R.Err.find("Writing the ECG dump file \"/dev/full\" failed"), std::string::npos) << R.Err;
    const std::string J = Journal();
    EXPECT_NE(J.find("ECG dump failed:"), std::string::npos) << J;
    // The closing loop-info line shows the run still shut down in order after the failure.
    EXPECT_NE(J.find("<SW loop info"), std::string::npos) << J;
    // The whole run must have ended before the 60 s limit.
    EXPECT_LT(std::chrono::steady_clock::now() - Started, std::chrono::seconds(60));
}

// One channel of an ECG dump in mV, indexed by simulated millisecond - 1.
std::vector<double> DumpChannel(const std::string& AText, int AChannel) {
    std::vector<double> R;
    std::istringstream In(AText);
    std::string Line;
    std::getline(In, Line); // header
    while (std::getline(In, Line)) {
        size_t P = 0;
        // Skips AChannel + 1 commas, the first of which follows the time column; for channel 4,
        // reading starts after the fifth comma, at column c4.
        for (int C = 0; C <= AChannel; ++C)
            P = Line.find(',', P) + 1;
        // For the last column, find returns npos and substr stops at the end of the line. Each
        // value is multiplied by 1000 to give mV.
        R.push_back(std::stod(Line.substr(P, Line.find(',', P) - P)) * 1000.0);
    }
    return R;
}

// Amplitude (mV) of the AHertz sine in [AFrom, AFrom + ACount) of a 1 kHz channel.
double SineAmplitude(const std::vector<double>& AValues, size_t AFrom, size_t ACount, double AHertz) {
    // Sums each sample times a unit phasor turning at AHertz, one sample per millisecond: the DFT
    // term for that single frequency.
    std::complex<double> S;
    for (size_t I = 0; I < ACount; ++I)
        S += AValues[AFrom + I] * std::polar(1.0, -2.0 * std::numbers::pi * AHertz * double(I) / 1000.0);
    // For a sine of amplitude A over whole cycles, |S| is A·N/2, so 2|S|/N gives back A: 1000
    // samples of a 5 mV, 50 Hz sine give |S| = 2500 and so 5.0. In 1000 ms both 50 and 60 Hz
    // complete whole cycles, so neither shows at the other's frequency.
    return 2.0 * std::abs(S) / double(ACount);
}

TEST_F(ProgramTest, AmplitudeCommandsScaleTheDumpedElectrogram) {
    fs::create_directories(UserData);
    // Runs a 4000 ms dump with seed 7 and the given right ventricular amplitude, and returns the
    // largest absolute value of channel 4 in mV.
    auto PeakRV = [&](const std::string& AValue) {
        const std::string File = Temp / ("rv-" + AValue + ".csv");
        auto R =
            Program.Run({"--headless", "--speed", "max", "--duration", "4000", "--seed", "7", "--dump-ecg",
                         File, Datapath(), "--command", "AmplitudeRightVentricle=" + AValue});
        EXPECT_EQ(R.ExitCode, 0) << R.Err;
        const auto V = DumpChannel(TProgram::ReadFile(File), 4);
        double M = 0;
        for (double X : V)
            M = std::max(M, std::abs(X));
        return M;
    };
    // Both runs use the same seed, so only the amplitude command differs between them.
    const double Six = PeakRV("am0600mV"), Twelve = PeakRV("am1200mV");
    EXPECT_NEAR(Six, 6.0, 0.05) << "the R wave's peak is the chosen amplitude";
    // Doubling the chosen amplitude must double the peak, to within 1 %.
    EXPECT_NEAR(Twelve / Six, 2.0, 0.01);
}

TEST_F(ProgramTest, InterferenceInTheDumpAtTheChosenMainsFrequencyUntilSwitchedOff) {
    fs::create_directories(UserData);
    // A small electrogram, so that its own 50 and 60 Hz content stays far below the hum; the
    // hum starts at 1 s and is switched off at 3 s.
    auto Run = [&](const std::string& AFrequency) {
        const std::string File = Temp / ("emi-" + AFrequency + ".csv");
        auto R =
            Program.Run({"--headless", "--speed", "max", "--duration", "5000", "--seed", "7", "--dump-ecg",
                         File, Datapath(), "--command", "AmplitudeRightVentricle=am0100mV", "--command",
                         "EMIFrequency=" + AFrequency, "--command", "@1000:EMIRightVentricle=emi50HzLarge",
                         "--command", "@3000:EMIRightVentricle=emiOFF"});
        EXPECT_EQ(R.ExitCode, 0) << R.Err;
        return DumpChannel(TProgram::ReadFile(File), 4);
    };
    // Both runs switch the hum on at 1000 ms and off at 3000 ms; only the mains frequency command
    // differs.
    const auto Fifty = Run("ef50Hz"), Sixty = Run("ef60Hz");
    // One value per simulated millisecond of the 5000 ms run.
    ASSERT_EQ(Fifty.size(), 5000u);
    ASSERT_EQ(Sixty.size(), 5000u);
    // The window from 1500 to 2499 ms lies inside the hum; the test expects 5 mV at the chosen
    // frequency and almost nothing at the other.
    EXPECT_NEAR(SineAmplitude(Fifty, 1500, 1000, 50), 5.0, 0.1);
    EXPECT_LT(SineAmplitude(Fifty, 1500, 1000, 60), 0.1);
    EXPECT_NEAR(SineAmplitude(Sixty, 1500, 1000, 60), 5.0, 0.1);
    EXPECT_LT(SineAmplitude(Sixty, 1500, 1000, 50), 0.1);
    // Before and after: no interference.
    for (const auto* V : {&Fifty, &Sixty})
        for (size_t From : {size_t(0), size_t(3500)}) {
            // The windows 0 to 999 ms and 3500 to 4499 ms lie before the hum starts and after it
            // is switched off.
            EXPECT_LT(SineAmplitude(*V, From, 1000, 50), 0.05) << From;
            EXPECT_LT(SineAmplitude(*V, From, 1000, 60), 0.05) << From;
        }
}

} // namespace

namespace {
// Millisecond times where |column| first rises above half its maximum (at least 200 ms apart).
std::vector<int> BeatTimes(const std::string& ACsv, int AColumn) {
    // The absolute value of the chosen column for each data row.
    std::vector<double> V;
    std::istringstream In(ACsv);
    std::string Line;
    // Skips the header line.
    std::getline(In, Line);
    while (std::getline(In, Line)) {
        std::istringstream Cells(Line);
        std::string Cell;
        // Reads cells up to the AColumn-th one; the loop body is empty, and Cell ends up holding
        // that column's text.
        for (int C = 0; C <= AColumn && std::getline(Cells, Cell, ','); ++C) {
        }
        V.push_back(std::fabs(std::stod(Cell)));
    }
    // The beat threshold is half the largest absolute value over the whole run.
    const double Threshold = *std::max_element(V.begin(), V.end()) / 2;
    std::vector<int> T;
    bool Above = false;
    for (size_t I = 0; I < V.size(); ++I) {
        // A beat is the first sample of a rise above the threshold, counted only if more than 200
        // ms have passed since the previous beat. Above follows every sample, so a rise rejected
        // by the gap counts only once the signal falls below and rises above the threshold again.
        if (V[I] > Threshold && !Above && (T.empty() || int(I) - T.back() > 200)) T.push_back(int(I));
        Above = V[I] > Threshold;
    }
    return T;
}
} // namespace

TEST_F(ProgramTest, StateFileSavedByOneRunDrivesTheNext) {
    fs::create_directories(UserData);
    const std::string State = Temp / "s.dat", Dump = Temp / "d.csv";
    // AVBlockIII and SinusRate=80 set the state that this 100 ms run saves to s.dat.
    auto Save = Program.Run({"--headless", "--speed", "max", "--duration", "100", "--command", "AVBlockIII",
                             "--command", "SinusRate=80", "--save-state", State, Datapath()});
    ASSERT_EQ(Save.ExitCode, 0) << Save.Err;
    const std::string Text = TProgram::ReadFile(State);
    // The saved text must contain the header with Version=4, along with the chosen block and rate.
    for (const char* Line : {"[Common]\nVersion=4\nTrainer=0", "DeviceType=dtStandard", "AVBlock=avbIII",
                             "SinusRate=80", "ATPChances4="})
        EXPECT_NE(Text.find(Line), std::string::npos) << Line;

    // A separate run that only loads the state; its seed-7 dump shows whether the state took
    // effect.
    auto Load = Program.Run({"--headless", "--speed", "max", "--duration", "10000", "--seed", "7", "--load-state",
                             State, "--dump-ecg", Dump, Datapath()});
    ASSERT_EQ(Load.ExitCode, 0) << Load.Err;
    EXPECT_NE(Journal().find("STATE:"), std::string::npos);
    // Atrial tip (channel 2): 80/min. RV tip (channel 4): a slower escape, not following it.
    const std::string Csv = TProgram::ReadFile(Dump);
    // Columns 3 and 5 of the CSV hold channels c2 and c4, because column 0 is the time.
    const auto Atrial = BeatTimes(Csv, 3), Ventricular = BeatTimes(Csv, 5);
    ASSERT_GE(Atrial.size(), 8u);
    ASSERT_GE(Ventricular.size(), 2u);
    // 80 beats per minute means 60000 / 80 = 750 ms between atrial beats, with 5 ms allowed either
    // way.
    for (size_t I = 1; I < Atrial.size(); ++I)
        EXPECT_NEAR(Atrial[I] - Atrial[I - 1], 750, 5);
    // More than 1500 ms between ventricular beats is below 40 per minute, so the ventricle is not
    // following the atrium.
    for (size_t I = 1; I < Ventricular.size(); ++I)
        EXPECT_GT(Ventricular[I] - Ventricular[I - 1], 1500) << "an escape rhythm below 40/min";

    // Errors: a missing file, an invalid one; the run does not start.
    auto Missing = Program.Run({"--headless", "--duration", "10", "--load-state", Temp / "none.dat", Datapath()});
    // Any non-zero exit code is accepted for both errors.
    EXPECT_NE(Missing.ExitCode, 0);
    EXPECT_NE(Missing.Err.find("Can't find file: " + (Temp / "none.dat")), std::string::npos) << Missing.Err;
    // A state file whose Common section gives version 3 must be refused as invalid.
    std::ofstream(Temp / "v3.dat") << "[Common]\nVersion=3\n";
    auto Invalid = Program.Run({"--headless", "--duration", "10", "--load-state", Temp / "v3.dat", Datapath()});
    EXPECT_NE(Invalid.ExitCode, 0);
    EXPECT_NE(Invalid.Err.find("No valid State File"), std::string::npos) << Invalid.Err;
}

TEST_F(ProgramTest, ListCommandsPrintsTheWholeCatalogue) {
    fs::create_directories(UserData);
    auto R = Program.Run({"--list-commands", Datapath()});
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    // 274 newlines: one header line plus 273 command lines, each ending in a newline.
    EXPECT_EQ(std::count(R.Out.begin(), R.Out.end(), '\n'), 274) << "a header and 273 commands";
    // The lines are tab-separated: index, name, alias, kind and range, with "-" for an absent
    // alias or range. Each line is anchored by the newline before it.
    for (const char* Line : {"Index\tName\tAlias\tKind\tRange\n", "\n200\tSinusRate\t-\tI\t",
                             "\n250\tATPChances\tChances\tA\t5 x 0..100\n", "\n706\tImmdiatePJC\tPrematureAVNodeNow\tE(n)\t-\n",
                             "\n408\tAVBlock\t-\tN\tavbOff,avbI,avbIIM2,", "\n835\tWriteJournal\t-\tE(s)\t-\n"})
        EXPECT_NE(R.Out.find(Line), std::string::npos) << Line;
}
