// Whole-program runs of the command catalogue: state-file round trips (a scenario built by
// commands, saved, and loaded by a later run gives back every value and the same ECG from the
// same seed) and the adapter box commands.
#include "ProgramFixture.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

class CatalogueProgramTest : public TProgramFixture {
protected:
    // A headless run at full speed with the seed 7; the arguments follow.
    TRunResult Run(int ADuration, std::vector<std::string> AArgs) {
        std::vector<std::string> Args = {
            "--headless", "--speed",         "max", "--duration", std::to_string(ADuration), "--seed",
            "7",          "Datapath=" + Data};
        Args.insert(Args.end(), AArgs.begin(), AArgs.end());
        return Program.Run(Args);
    }
    static std::vector<std::string> AsCommands(const std::vector<std::string>& ACommands) {
        std::vector<std::string> Args;
        for (const auto& C : ACommands) {
            Args.push_back("--command");
            Args.push_back(C);
        }
        return Args;
    }
    static std::vector<std::string> Plus(std::vector<std::string> A, const std::vector<std::string>& B) {
        A.insert(A.end(), B.begin(), B.end());
        return A;
    }
};

struct TScenario {
    const char* Name;
    std::vector<std::string> Commands;
    std::vector<std::string> Lines; // in the saved file
};

// Between them: device type, rhythm, blocks, rates, intervals, LV delays with a bundle branch
// block, thresholds, amplitudes, chances, exercise and ECG settings.
const TScenario Scenarios[] = {
    {"flutter with a Wenckebach block",
     {"DeviceType=dtBiventricular", "AtrialFlutter", "AVBlock=avbIIW", "LBBB=true", "RVLVInterval=40",
      "LeftVentricleTipDelay=30", "PRInterval=200", "AVNodeRate=45", "ThresholdAtrium=thr0150V",
      "AmplitudeAtrium=am0090mV", "AmplitudeRightVentricle=am0100mV", "ATPChances=50,20,10,15,5",
      "InductionChances=10,20,30,40", "RWaveVariability=12"},
     {"DeviceType=dtBiventricular", "ThresholdAtrium=thr0150V", "AtrialFlutter=1", "SinusRhythm=0",
      "AVBlock=avbIIW", "LBBB=1", "PRInterval=200", "AVNodeRate=45", "AmplitudeAtrium=am0090mV",
      "AmplitudeRightVentricle=am0100mV", "RWaveVariability=12"}},
    {"exercise with a bundle branch block",
     {"DeviceType=dtQuadripolar", "ThresholdRightVentricle=thr0250V", "RightVentricularPulseWidth=0.5",
      "AVBlock=avbI", "RBBB=true", "LeftVentricleRing3Delay=20", "RetrogradeConduction=true",
      "RPInterval=300", "ExSinusRateMax=150", "ExPRIntervalMin=120", "WorkLoad=40", "Exercise=true",
      "TWaveAmplitudeType=twLarge", "FarfieldRWave=ffLarge"},
     {"DeviceType=dtQuadripolar", "ThresholdRightVentricle=thr0250V", "RightVentricularPulseWidth=0.5",
      "SinusRhythm=1", "AVBlock=avbI", "RBBB=1", "RetrogradeConduction=1", "RPInterval=300",
      "ExSinusRateMax=150", "ExPRIntervalMin=120", "WorkLoad=40", "Exercise=1", "TWaveAmplitudeType=twLarge",
      "FarfieldRWave=ffLarge"}},
};

TEST_F(CatalogueProgramTest, ASavedScenarioLoadsBackEveryValueAndTheSameECG) {
    for (const auto& S : Scenarios) {
        SCOPED_TRACE(S.Name);
        const std::string Saved = Temp / "saved.dat", Again = Temp / "again.dat";
        const std::string Original = Temp / "original.csv", Loaded = Temp / "loaded.csv";
        // The scenario as it stands before the first cycle.
        auto Save = Run(0, Plus(AsCommands(S.Commands), {"--save-state", Saved}));
        ASSERT_EQ(Save.ExitCode, 0) << Save.Err;
        const std::string Text = TProgram::ReadFile(Saved);
        for (const auto& Line : S.Lines)
            EXPECT_NE(Text.find("\n" + Line + "\n"), std::string::npos) << Line;

        // Loaded by another run and saved again at once: every command reads back its value.
        auto Reload = Run(0, {"--load-state", Saved, "--save-state", Again});
        ASSERT_EQ(Reload.ExitCode, 0) << Reload.Err;
        EXPECT_EQ(TProgram::ReadFile(Again), Text);

        // Six simulated seconds of the scenario built by commands, and of the loaded file.
        auto ByCommands = Run(6000, Plus(AsCommands(S.Commands), {"--dump-ecg", Original}));
        ASSERT_EQ(ByCommands.ExitCode, 0) << ByCommands.Err;
        auto ByFile = Run(6000, {"--load-state", Saved, "--dump-ecg", Loaded});
        ASSERT_EQ(ByFile.ExitCode, 0) << ByFile.Err;
        const std::string A = TProgram::ReadFile(Original), B = TProgram::ReadFile(Loaded);
        ASSERT_GT(A.size(), 100000u) << "six seconds of records";
        EXPECT_TRUE(A == B) << "the loaded run's ECG differs from the scenario's";
    }
}

// A file with nothing but its version resets the model: the run is the one without a file
// (loading must not stir the model by itself: no value written back differently, no draw).
TEST_F(CatalogueProgramTest, AFileWithOnlyItsVersionLeavesTheRunAsWithoutOne) {
    const std::string File = Temp / "common.dat", Plain = Temp / "plain.csv", Loaded = Temp / "loaded.csv";
    std::ofstream(File) << "[Common]\nVersion=4\n";
    auto Without = Run(4000, {"--dump-ecg", Plain});
    ASSERT_EQ(Without.ExitCode, 0) << Without.Err;
    auto With = Run(4000, {"--load-state", File, "--dump-ecg", Loaded});
    ASSERT_EQ(With.ExitCode, 0) << With.Err;
    EXPECT_TRUE(TProgram::ReadFile(Plain) == TProgram::ReadFile(Loaded));
}

} // namespace

namespace {

// The adapter box commands act on the open box only: the temperature request and a console
// line (as 8-bit text) reach the virtual box, whose answers land in the journal; without a box
// both commands are journalled and do nothing.
TEST_F(CatalogueProgramTest, TemperatureAndFirmwareCommandsReachOnlyAnOpenBox) {
    const std::vector<std::string> Commands = {
        "--log-level",       "2",         "--command",
        "@2000:Temperature", "--command", "@2000:SendFirmwareCommand=ping \xC3\xA9\xE2\x82\xAC"};
    auto WithBox = Run(3000, Plus({"--box", "virtual"}, Commands));
    ASSERT_EQ(WithBox.ExitCode, 0) << WithBox.Err;
    std::string J = LogOf(Data + "/KordavexIII/Journals", "J");
    EXPECT_NE(J.find("Temperature;"), std::string::npos);
    EXPECT_NE(J.find("Temp 308.15"), std::string::npos) << J;
    EXPECT_NE(J.find("ok ping \xE9?\r\n"), std::string::npos) << J;

    fs::remove_all(Data + "/KordavexIII/Journals");
    auto NoBox = Run(3000, Plus({"--box", "none"}, Commands));
    ASSERT_EQ(NoBox.ExitCode, 0) << NoBox.Err;
    J = LogOf(Data + "/KordavexIII/Journals", "J");
    EXPECT_NE(J.find("Temperature;"), std::string::npos) << J;
    EXPECT_EQ(J.find("Temp "), std::string::npos) << J;
    EXPECT_EQ(J.find("ok ping"), std::string::npos) << J;
}

} // namespace
