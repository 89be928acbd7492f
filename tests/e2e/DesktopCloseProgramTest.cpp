// A desktop closed within milliseconds of its start ends: the sound files it began to load are
// read before the program leaves (the sound library's cache hangs at exit while its thread still
// reads one). Its own suite with its own time limit, so a hang fails it rather than the stage.
#include "../core/TempFolder.h"
#include "ProgramRun.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

TEST(DesktopCloseProgramTest, ADesktopClosedRightAfterItsStartNeverHangs) {
    TTempFolder Temp;
    TProgram Program{Temp.Path()};
    Program.Env = OwnMachineEnv(Temp.Path());
    Program.Env["QT_QPA_PLATFORM"] = "offscreen";
    fs::permissions(Temp / "run", fs::perms::owner_all, fs::perm_options::replace);
    const std::string Data = Temp / "data";
    ASSERT_EQ(Program.Run({"--create-user-folder", "Datapath=" + Data}).ExitCode, 0);
    // With sounds on, as a trainer has them; the shipped sounds are found next to the program.
    fs::create_directories(Data + "/KordavexIII/Ini");
    TTempFolder::WriteFile(Data + "/KordavexIII/Ini/KordavexIII.ini",
                           "[Options]\r\nPlaySound=1\r\nShowReleaseMessage202501=0\r\n");
    for (int Run = 1; Run <= 20; ++Run) {
        SCOPED_TRACE("run " + std::to_string(Run));
        const pid_t P = Program.Start({"--duration", "1", "--no-fifo", "Datapath=" + Data});
        const TRunResult R = Program.Wait(P, std::chrono::seconds(20));
        ASSERT_EQ(R.Signal, 0) << "hung at exit and was killed\n" << R.Err;
        ASSERT_EQ(R.ExitCode, 0) << R.Err;
    }
}

} // namespace
