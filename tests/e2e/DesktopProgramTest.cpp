// Whole-program runs of the desktop program under Qt's offscreen platform: the window opens,
// starts the simulation, closes after the given duration and everything shuts down cleanly.
#include "../core/TempFolder.h"
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class DesktopProgramTest : public ::testing::Test {
protected:
    TTempFolder Temp;
    TProgram Program{Temp.Path()};
    std::string Data;

    void SetUp() override {
        Data = Temp / "data";
        Program.Env = OwnMachineEnv(Temp.Path());
        Program.Env["QT_QPA_PLATFORM"] = "offscreen";
        fs::permissions(Temp / "run", fs::perms::owner_all, fs::perm_options::replace);
        ASSERT_EQ(Program.Run({"--create-user-folder", "Datapath=" + Data}).ExitCode, 0);
    }
    std::string Journal() const { return LogOf(Data + "/KordavexIII/Journals", "J"); }
};

TEST_F(DesktopProgramTest, TheWindowStartsTheSimulationAndClosesAfterTheDuration) {
    auto R = Program.Run({"--duration", "1500", "--report-lag", "--log-level", "2", "Datapath=" + Data});
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_NE(R.Out.find("Heart loop: 1500 simulated ms"), std::string::npos) << R.Out;
    const std::string J = Journal();
    // In this order: the window links, the simulation starts once it is shown, then stops.
    const size_t Linked = J.find("~TMainForm.InitializeInterfaceLinks");
    const size_t Start = J.find("Start simulation");
    const size_t Stop = J.find("Stop simulation");
    const size_t Finalized = J.find("~TMainForm.Finalize");
    ASSERT_NE(Linked, std::string::npos) << J;
    ASSERT_NE(Start, std::string::npos) << J;
    ASSERT_NE(Stop, std::string::npos) << J;
    ASSERT_NE(Finalized, std::string::npos) << J;
    EXPECT_LT(Linked, Start);
    EXPECT_LT(Start, Stop);
    EXPECT_LT(Stop, Finalized);
    EXPECT_NE(J.find(">SW loop info"), std::string::npos);
}

// A trainer without hardware: the virtual box's VVI implant paces AV block III and the window's
// Current State shows the pace values (journalled at level 2 as the label is set). The settings
// file is written at the end, with the level of this run not kept.
TEST_F(DesktopProgramTest, TheVirtualImplantsPacesShowInTheCurrentState) {
    const std::string State = Temp / "block.dat";
    ASSERT_EQ(Program
                  .Run({"--headless", "--speed", "max", "--duration", "10", "--command", "AVBlockIII",
                        "--save-state", State, "Datapath=" + Data})
                  .ExitCode,
              0);
    auto R = Program.Run({"--box", "virtual", "--implant", "vvi,rate=80", "--load-state", State, "--duration",
                          "4000", "--log-level", "2", "--seed", "3", "--no-fifo", "Datapath=" + Data});
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    const std::string J = Journal();
    const size_t Pace = J.find("~CurrentState lblRVPace 2.5 V 0.40 ms RVtip-RVring");
    ASSERT_NE(Pace, std::string::npos) << J;
    EXPECT_LT(J.find("Start simulation"), Pace);
    EXPECT_NE(J.find("STATE:"), std::string::npos) << "the state file loaded";
    const std::string Ini = TProgram::ReadFile(Data + "/KordavexIII/Ini/KordavexIII.ini");
    EXPECT_NE(Ini.find("LevelToWrite=0"), std::string::npos) << Ini;
    EXPECT_NE(Ini.find("[Window.Main]"), std::string::npos) << Ini;
}

TEST_F(DesktopProgramTest, ASecondDesktopInstanceIsRefusedWithoutABoxNobodyCouldClose) {
    const pid_t First = Program.Start({"--duration", "4000", "Datapath=" + Data});
    ASSERT_TRUE(WaitFor([&] { return Journal().find("Start simulation") != std::string::npos; },
                        std::chrono::seconds(20)));
    auto Second = Program.Run({"--duration", "10", "Datapath=" + Data});
    EXPECT_EQ(Second.ExitCode, 3);
    EXPECT_EQ(Second.Err.find("Kordavex III is already running"), 0u) << Second.Err;
    EXPECT_EQ(Program.Wait(First).ExitCode, 0);
}

// A logout (SIGTERM), Ctrl-C and a closed terminal close the window as the user would, from the
// first moment of the start-up on: the journal and the system log are complete.
TEST_F(DesktopProgramTest, StopSignalsCloseTheWindowCleanly) {
    const struct {
        bool AtStartUp;
        int Signal;
    } Cases[] = {{true, SIGTERM}, {false, SIGTERM}, {false, SIGHUP}, {false, SIGINT}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::string(C.AtStartUp ? "start-up " : "running ") + strsignal(C.Signal));
        fs::remove_all(Data + "/KordavexIII/Journals");
        fs::remove_all(Data + "/KordavexIII/SystemLogs");
        const pid_t P = Program.Start({"--duration", "60000", "Datapath=" + Data});
        if (C.AtStartUp) {
            // Whenever the start-up has written its journal, the handlers are already there (the
            // journal is read first, so a quick start-up cannot decide this check by chance).
            ASSERT_TRUE(WaitFor(
                [&] {
                    const bool Written = !Journal().empty();
                    const bool Caught = CatchesSignal(P, C.Signal);
                    EXPECT_TRUE(Caught || !Written) << "the start-up wrote before the handlers were in place";
                    return Caught;
                },
                std::chrono::seconds(10)));
        } else {
            ASSERT_TRUE(WaitFor([&] { return Journal().find("Start simulation") != std::string::npos; },
                                std::chrono::seconds(20)));
        }
        kill(P, C.Signal);
        auto R = Program.Wait(P, std::chrono::seconds(30));
        EXPECT_EQ(R.Signal, 0) << "killed by the signal";
        EXPECT_EQ(R.ExitCode, 0) << R.Err;
        const std::string J = Journal();
        for (const char* Line : {"<Systeminfo", "Stopped by signal:  ", "Stop simulation", "<SW loop info"})
            EXPECT_NE(J.find(Line), std::string::npos) << Line << "\n" << J;
        std::string S;
        std::error_code Ec;
        for (auto& E : fs::recursive_directory_iterator(Data + "/KordavexIII/SystemLogs", Ec))
            if (E.is_regular_file()) S = TProgram::ReadFile(E.path().string());
        EXPECT_NE(S.find("Simulator stopped"), std::string::npos) << S;
    }
}

// The journal's folder cannot be written: the program says so (under the offscreen platform on
// stderr only) and runs on.
TEST_F(DesktopProgramTest, JournalLossIsToldAndTheRunGoesOn) {
    TTempFolder::WriteFile(Data + "/KordavexIII/Journals", "not a folder");
    auto R = Program.Run({"--duration", "500", "Datapath=" + Data});
    EXPECT_EQ(R.ExitCode, 0) << R.Err;
    const std::string Notice = "Cannot write " + Data + "/KordavexIII/Journals/J";
    EXPECT_NE(R.Err.find(Notice), std::string::npos) << R.Err;
    EXPECT_EQ(R.Err.find(Notice), R.Err.rfind(Notice)) << "once";
}

// --macro on the desktop: the file opens in the macro window and runs once the simulation
// started; its commands are journalled as MACRO. The macro never ends on its own: closing the
// window at the end of the duration stops it, and the program shuts down cleanly.
TEST_F(DesktopProgramTest, TheMacroWindowRunsAMacroAndTheCloseStopsIt) {
    const std::string File = Temp / "endless.kmc";
    { std::ofstream(File) << "begin\n  AVBlockIII;\n  while True do Wait(10);\nend.\n"; }
    auto R = Program.Run({"--duration", "1500", "--log-level", "2", "--macro", File, "Datapath=" + Data});
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    const std::string J = Journal();
    const size_t Start = J.find("Start simulation");
    const size_t Command = J.find("AVBlockIII;");
    const size_t Stop = J.find("Stop simulation");
    const size_t Finalized = J.find("~TMacroForm.Finalize");
    ASSERT_NE(Start, std::string::npos) << J;
    ASSERT_NE(Command, std::string::npos) << J;
    ASSERT_NE(Stop, std::string::npos) << J;
    ASSERT_NE(Finalized, std::string::npos) << J;
    EXPECT_NE(J.rfind("MACRO:", Command), std::string::npos) << J;
    EXPECT_LT(Start, Command);
    EXPECT_LT(Command, Stop);
    // A file that is not there is told, and the program runs on.
    R = Program.Run({"--duration", "500", "--macro", Temp / "missing.kmc", "Datapath=" + Data});
    EXPECT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_NE(R.Err.find("missing.kmc"), std::string::npos) << R.Err;
}

// The status bar names the rhythm and the block and the hardware state as the box changes: the
// box still opening (NOHW), open (ON), its implant's DHF connected (DHF), the demo pacemaker
// pacing instead of the implant (OFF), and no box at all (NOHW throughout). Each panel journals
// its text as it changes.
TEST_F(DesktopProgramTest, TheStatusBarFollowsTheBoxAndTheModel) {
    const std::string State = Temp / "demo.dat";
    ASSERT_EQ(Program
                  .Run({"--headless", "--speed", "max", "--duration", "10", "--command", "AVBlockIII", "--command",
                        "VVIDemo", "--save-state", State, "Datapath=" + Data})
                  .ExitCode,
              0);
    auto Panel = [](const std::string& AJournal, int APanel, const std::string& AText, size_t AFrom = 0) {
        // The whole text: "ON" is not the start of "ONE".
        const std::string Line = "~StatusPanel " + std::to_string(APanel) + " " + AText;
        for (size_t P = AJournal.find(Line, AFrom); P != std::string::npos; P = AJournal.find(Line, P + 1)) {
            const size_t End = P + Line.size();
            if (End == AJournal.size() || AJournal[End] == '\r' || AJournal[End] == '\n') return P;
        }
        return std::string::npos;
    };
    {
        auto R = Program.Run({"--box", "virtual", "--implant", "vvi", "--duration", "3000", "--log-level", "2",
                              "--no-fifo", "--seed", "2", "Datapath=" + Data});
        ASSERT_EQ(R.ExitCode, 0) << R.Err;
        const std::string J = Journal();
        const size_t Start = J.find("Start simulation");
        ASSERT_NE(Start, std::string::npos);
        const size_t NoHW = Panel(J, 10, "NOHW");
        const size_t On = Panel(J, 10, "ON", Start);
        const size_t DHF = Panel(J, 10, "DHF", Start);
        ASSERT_NE(DHF, std::string::npos) << J;
        EXPECT_LT(NoHW, On);
        EXPECT_LT(On, DHF);
        EXPECT_NE(Panel(J, 0, "Sinus Rhythm"), std::string::npos) << J;
        EXPECT_NE(Panel(J, 11, "NONE"), std::string::npos) << J;
    }
    fs::remove_all(Data + "/KordavexIII/Journals");
    {
        auto R = Program.Run({"--box", "virtual", "--implant", "vvi", "--load-state", State, "--duration", "3000",
                              "--log-level", "2", "--no-fifo", "Datapath=" + Data});
        ASSERT_EQ(R.ExitCode, 0) << R.Err;
        const std::string J = Journal();
        const size_t Loaded = J.find("STATE:");
        ASSERT_NE(Loaded, std::string::npos) << J;
        EXPECT_NE(Panel(J, 10, "OFF", Loaded), std::string::npos) << "the demo pacemaker paces\n" << J;
        EXPECT_NE(J.find("~StatusPanel 1 ", Loaded), std::string::npos) << "the block's panel\n" << J;
    }
    fs::remove_all(Data + "/KordavexIII/Journals");
    {
        auto R = Program.Run({"--box", "none", "--duration", "1500", "--log-level", "2", "Datapath=" + Data});
        ASSERT_EQ(R.ExitCode, 0) << R.Err;
        const std::string J = Journal();
        EXPECT_NE(Panel(J, 10, "NOHW"), std::string::npos) << J;
        for (const char* Other : {"OFF", "ON", "DHF"})
            EXPECT_EQ(Panel(J, 10, Other), std::string::npos) << Other << "\n" << J;
    }
}

// A 1920x1080 screen at scale factor 2 leaves 960x540: the first window fits it (its stored
// placement at the end says where it was), as it fits the plain screen.
TEST_F(DesktopProgramTest, TheFirstWindowFitsTheScreenAtALargeScaleFactor) {
    const std::string Screen = Temp / "screen.json";
    TTempFolder::WriteFile(Screen, R"({"screens": [{"name": "kx", "x": 0, "y": 0, "width": 1920, "height": 1080,
        "logicalDpi": 96, "dpr": 1}]})");
    Program.Env["QT_QPA_PLATFORM"] = "offscreen:configfile=" + Screen;
    const struct {
        const char* Scale;
        int Width, Height;
    } Cases[] = {{"2", 960, 540}, {"1", 1920, 1080}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::string("scale factor ") + C.Scale);
        fs::remove(Data + "/KordavexIII/Ini/KordavexIII.ini");
        Program.Env["QT_SCALE_FACTOR"] = C.Scale;
        auto R = Program.Run({"--duration", "1000", "--no-fifo", "Datapath=" + Data});
        ASSERT_EQ(R.ExitCode, 0) << R.Err;
        const std::string Ini = TProgram::ReadFile(Data + "/KordavexIII/Ini/KordavexIII.ini");
        const size_t Section = Ini.find("[Window.Main]");
        ASSERT_NE(Section, std::string::npos) << Ini;
        auto Value = [&](const std::string& AKey) {
            const size_t P = Ini.find("\n" + AKey + "=", Section);
            return P == std::string::npos ? -1 : std::atoi(Ini.c_str() + P + AKey.size() + 2);
        };
        EXPECT_GE(Value("Left"), 0) << Ini;
        EXPECT_GE(Value("Top"), 0) << Ini;
        // The placement is the inside of the window; the platform's frame lies around it.
        EXPECT_LE(Value("Width"), C.Width) << Ini;
        EXPECT_LE(Value("Height"), C.Height) << Ini;
        EXPECT_GE(Value("Width"), C.Width / 2) << "the screen's free area, not a small window\n" << Ini;
    }
    Program.Env.erase("QT_SCALE_FACTOR");
}

// The network panel in a network of the test's own: the loopback alone is no network; an adapter
// that comes up while the window runs is seen at one of the next time-delay reports.
TEST_F(DesktopProgramTest, TheStatusBarTellsWhetherTheNetworkIsThere) {
    if (std::system("unshare -rn true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no network namespace here";
    const std::string Adapter = "ip link add kxn type veth peer name kxn2 && ip addr add 10.72.1.1/24 dev kxn && "
                                "ip link set kxn up && ip link set kxn2 up";
    const struct {
        const char* Name;
        std::string Setup;
        bool Later;
    } Cases[] = {
        {"loopback only", "ip link set lo up", false},
        {"adapter after a second", "ip link set lo up; (sleep 1; " + Adapter + ") &", true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        fs::remove_all(Data + "/KordavexIII/Journals");
        Program.Prefix = {"unshare", "-rn", "sh", "-c", C.Setup + "\nexec \"$@\"", "kx"};
        auto R = Program.Run({"--duration", "6000", "--log-level", "2", "--no-fifo", "Datapath=" + Data});
        Program.Prefix.clear();
        ASSERT_EQ(R.ExitCode, 0) << R.Err;
        const std::string J = Journal();
        const size_t NoNet = J.find("~StatusPanel 13 NO NET");
        const size_t Net = J.find("~StatusPanel 13 NET");
        ASSERT_NE(NoNet, std::string::npos) << J;
        if (C.Later) {
            ASSERT_NE(Net, std::string::npos) << J;
            EXPECT_LT(J.find("Start simulation"), Net);
        } else {
            EXPECT_EQ(Net, std::string::npos) << J;
        }
    }
}

// The command line's scenario on the desktop: commands at their simulated times, or a macro, and
// the state saved when the window closes; what cannot work on a desktop is refused with the
// reason.
TEST_F(DesktopProgramTest, CommandsAndAMacroRunOnTheDesktopAndTheStateIsSaved) {
    const std::string Macro = Temp / "lesson.kmc";
    TTempFolder::WriteFile(Macro, "begin\n  Set_SinusRate(80);\n  Wait(300);\n  AVBlockIII;\nend.\n");
    const struct {
        const char* Name;
        std::vector<std::string> Args;
        std::vector<std::string> Lines;
    } Cases[] = {
        {"commands",
         {"--command", "@300:AVBlockIII", "--command", "@600:SinusRate=90", "--command", "LBBB=true"},
         {"AVBlock=avbIII", "SinusRate=90", "LBBB=1"}},
        {"macro", {"--macro", Macro}, {"AVBlock=avbIII", "SinusRate=80"}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        fs::remove_all(Data + "/KordavexIII/Journals");
        const std::string State = Temp / (std::string(C.Name) + ".dat");
        std::vector<std::string> Args{"--duration",   "2000", "--no-fifo",
                                      "--save-state", State,  "Datapath=" + Data};
        Args.insert(Args.begin(), C.Args.begin(), C.Args.end());
        auto R = Program.Run(Args);
        ASSERT_EQ(R.ExitCode, 0) << R.Err;
        EXPECT_NE(R.Out.find("State saved to " + State), std::string::npos) << R.Out;
        const std::string Saved = TProgram::ReadFile(State);
        for (const std::string& L : C.Lines)
            EXPECT_NE(Saved.find(L), std::string::npos) << L;
        // Run after the window started the simulation, as the user's (or the macro's) commands.
        const std::string J = Journal();
        const size_t Start = J.find("Start simulation");
        const size_t Block =
            J.find(std::string(C.Name) == "macro" ? "MACRO:" : "CMD:                AVBlockIII");
        ASSERT_NE(Block, std::string::npos) << J;
        EXPECT_LT(Start, Block);
        // Each command at its time: the order of the times.
        if (std::string(C.Name) == "commands") {
            EXPECT_LT(J.find("LBBB"), J.find("AVBlockIII"));
            EXPECT_LT(J.find("AVBlockIII"), J.find("Set_SinusRate(90)"));
        }
    }
}

TEST_F(DesktopProgramTest, WhatCannotRunOnTheDesktopIsRefusedWithTheReason) {
    const std::string BadMacro = Temp / "bad.kmc";
    TTempFolder::WriteFile(BadMacro, "begin\n  Set_SinusRate(;\nend.\n");
    const struct {
        std::vector<std::string> Args;
        int ExitCode;
        const char* Error;
    } Cases[] = {
        {{"--command", "NoSuchCommand"}, 2, "NoSuchCommand"},
        {{"--command", "SinusRate=fast"}, 2, "SinusRate"},
        {{"--macro", BadMacro, "--command", "AVBlockIII"}, 2, "--macro and --command cannot be combined"},
        {{"--classroom", "trainer"}, 2, "--classroom needs --headless"},
        {{"--dump-ecg", Temp / "e.csv"}, 2, "--dump-ecg needs --headless"},
        {{"--speed", "max"}, 2, "--speed needs --headless"},
    };
    for (const auto& C : Cases) {
        std::vector<std::string> Args = C.Args;
        Args.push_back("Datapath=" + Data);
        SCOPED_TRACE(Args.front() + " " + Args[1]);
        auto R = Program.Run(Args);
        EXPECT_EQ(R.ExitCode, C.ExitCode) << R.Err;
        EXPECT_NE(R.Err.find(C.Error), std::string::npos) << R.Err;
    }
}

} // namespace
