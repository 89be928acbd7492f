// The firmware update through the whole program: kx-fwpack makes the update file, the headless
// program answers the update's question and flashes the virtual box.
#include "ProgramFixture.h"

#include <cstdint>
#include <cstring>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class FirmwareProgramTest : public TProgramFixture {
protected:
    std::string UserData() const { return Data + "/KordavexIII"; }
    std::string Firmware200() const { return UserData() + "/Firmware200"; }
    // An image of the larger generation with AVersion at its version place, packed by kx-fwpack.
    std::string MakeUpdateFile(int32_t AVersion) {
        std::vector<char> Image(589824);
        for (size_t I = 0; I < Image.size(); ++I)
            Image[I] = char(I * 31 + 5);
        std::memcpy(Image.data() + 0x100, &AVersion, 4);
        const std::string ImageFile = Temp / "image.bin";
        std::ofstream(ImageFile, std::ios::binary).write(Image.data(), std::streamsize(Image.size()));
        fs::create_directories(Firmware200());
        const std::string File = Firmware200() + "/FWUpdTest.kv3";
        const std::string Command = std::string(KX_FWPACK) + " pack '" + ImageFile + "' '" + File + "'";
        EXPECT_EQ(std::system(Command.c_str()), 0) << Command;
        return File;
    }
    std::string Logs(const char* AFolder) const {
        std::string R;
        std::error_code Ec;
        for (auto& E : fs::recursive_directory_iterator(UserData() + "/" + AFolder, Ec))
            if (E.is_regular_file()) R += TProgram::ReadFile(E.path().string());
        return R;
    }
};

} // namespace

TEST_F(FirmwareProgramTest, UpdateYesFlashesTheBoxWhichThenRunsTheNewVersion) {
    const std::string File = MakeUpdateFile(0x0305);
    auto R = Program.Run({"--headless", "--box", "virtual", "--update-firmware", "yes", "--speed", "max",
                          "--duration", "10000", "--log-level", "1", "Datapath=" + Data});
    ASSERT_EQ(R.ExitCode, 0) << R.Err << R.Out;
    EXPECT_NE(R.Out.find("Firmware update: Firmware successfully transmitted"), std::string::npos) << R.Out;
    const std::string J = Logs("Journals");
    EXPECT_NE(J.find("FW-Update: Transmitting firmware"), std::string::npos);
    // The simulation's start restarts the box in its newest firmware: the flashed bank.
    EXPECT_NE(J.find("FW version Bank 1: 0.305"), std::string::npos) << J;
    EXPECT_NE(J.find("Active Bank: 1"), std::string::npos);
    EXPECT_NE(Logs("SystemLogs").find("FW version Bank 1: 0.305"), std::string::npos);
    EXPECT_FALSE(fs::exists(File));
    EXPECT_TRUE(fs::exists(Firmware200() + "/Backup/FWUpdTest.kv3"));
}

TEST_F(FirmwareProgramTest, AFailedUpdateEndsWithAnErrorAndKeepsTheFile) {
    const std::string File = MakeUpdateFile(0x0305);
    auto R = Program.Run({"--headless", "--box", "virtual,rev=0", "--update-firmware", "yes", "--speed", "max",
                          "--duration", "1000", "Datapath=" + Data});
    EXPECT_NE(R.ExitCode, 0);
    EXPECT_NE(R.Out.find("Firmware update: Cannot determine hardware revision"), std::string::npos) << R.Out;
    EXPECT_TRUE(fs::exists(File));
    // "no" leaves the file for the next start and runs the simulation.
    auto No = Program.Run({"--headless", "--box", "virtual", "--update-firmware", "no", "--speed", "max", "--duration",
                           "500", "Datapath=" + Data});
    EXPECT_EQ(No.ExitCode, 0) << No.Err;
    EXPECT_TRUE(fs::exists(File));
}
