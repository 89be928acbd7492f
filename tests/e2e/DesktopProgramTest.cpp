// Whole-program runs of the desktop program under Qt's offscreen platform: the window opens,
// starts the simulation, closes after the given duration and everything shuts down cleanly.
#include "../core/TempFolder.h"
#include "ProgramRun.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

class DesktopProgramTest : public ::testing::Test {
protected:
    TTempFolder Temp;
    TProgram Program{Temp.Path()};
    std::string Data;

    void SetUp() override {
        Data = Temp / "data";
        fs::create_directories(Temp / "home");
        fs::create_directories(Temp / "run");
        Program.Env = {{"HOME", Temp / "home"},
                       {"XDG_RUNTIME_DIR", Temp / "run"},
                       {"XDG_CONFIG_HOME", Temp / "config"},
                       {"KORDAVEX_SYSTEM_INI", Temp / "system.ini"},
                       {"QT_QPA_PLATFORM", "offscreen"}};
        fs::permissions(Temp / "run", fs::perms::owner_all, fs::perm_options::replace);
        ASSERT_EQ(Program.Run({"--create-user-folder", "Datapath=" + Data}).ExitCode, 0);
    }
    std::string Journal() const {
        std::error_code Ec;
        for (auto& E : fs::directory_iterator(Data + "/KordavexIII/Journals", Ec))
            if (E.path().filename().string().starts_with("J")) return TProgram::ReadFile(E.path().string());
        return {};
    }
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

TEST_F(DesktopProgramTest, ASecondDesktopInstanceIsRefusedWithoutABoxNobodyCouldClose) {
    const pid_t First = Program.Start({"--duration", "4000", "Datapath=" + Data});
    ASSERT_TRUE(WaitFor([&] { return Journal().find("Start simulation") != std::string::npos; },
                        std::chrono::seconds(20)));
    auto Second = Program.Run({"--duration", "10", "Datapath=" + Data});
    EXPECT_EQ(Second.ExitCode, 3);
    EXPECT_EQ(Second.Err.find("Kordavex III is already running"), 0u) << Second.Err;
    EXPECT_EQ(Program.Wait(First).ExitCode, 0);
}

} // namespace
