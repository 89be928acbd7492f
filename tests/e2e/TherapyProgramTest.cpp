// Whole-program runs of the therapy response: the virtual box's ICD shocks a fibrillation that a
// command started, the demo pacemaker's 50 Hz burst runs into the drive train, and the chances
// set by command make the outcomes certain. The state file saved at the end tells the rhythm.
#include "../core/TempFolder.h"
#include "ProgramFixture.h"

#include <gtest/gtest.h>

#include <sstream>

namespace fs = std::filesystem;

namespace {

class TherapyProgramTest : public TProgramFixture {
protected:
    struct TOutcome {
        std::vector<std::string> Lines; // journal lines that matter, without their clock time
        std::string State;              // the state file saved at the end
    };
    // A headless run at full speed; AExtra are further arguments. The journal's lines that name
    // a shock, an induction or an ATP outcome (not the commands) are returned.
    TOutcome RunProgram(long ADuration, const std::vector<std::string>& AExtra) {
        fs::remove_all(Data + "/KordavexIII/Journals");
        const std::string StateFile = Temp / "state.ini";
        std::vector<std::string> Args = {
            "--headless",  "--speed", "max",          "--duration", std::to_string(ADuration), "--seed", "7",
            "--log-level", "1",       "--save-state", StateFile,    "Datapath=" + Data};
        Args.insert(Args.end(), AExtra.begin(), AExtra.end());
        auto R = Program.Run(Args);
        EXPECT_EQ(R.ExitCode, 0) << R.Err;
        TOutcome O;
        std::istringstream In(LogOf(Data + "/KordavexIII/Journals", "J"));
        for (std::string L; std::getline(In, L);) {
            if (!L.empty() && L.back() == '\r') L.pop_back();
            if (L.size() < 9) continue;
            const std::string Text = L.substr(9); // after "hh:mm:ss "
            if (Text.starts_with("CMD:")) continue;
            for (const char* Key : {"Shock - ", "Induction", "ATP"})
                if (Text.find(Key) != std::string::npos) O.Lines.push_back(Text);
        }
        O.State = TProgram::ReadFile(StateFile);
        return O;
    }
    static bool Flag(const std::string& AState, const std::string& AKey) {
        return AState.find("\n" + AKey + "=1") != std::string::npos;
    }
    static size_t Count(const std::vector<std::string>& ALines, const std::string& AText) {
        size_t N = 0;
        for (const auto& L : ALines)
            N += L.find(AText) != std::string::npos;
        return N;
    }
    // The virtual box's ICD at AEnergy, counting sensed rates above 120/min; fibrillation
    // starts once its sensing has settled; the chances are set to certain no-response outcomes.
    TOutcome RunIcd(const std::string& AEnergy, const std::vector<std::string>& AExtra = {}) {
        std::vector<std::string> Args = {
            "--box",     "virtual",
            "--implant", "icd,energy=" + AEnergy + ",energy-max=" + AEnergy + ",zone=120",
            "--command", "InductionChances=0,0,0,100",
            "--command", "ATPChances=0,0,0,0,100",
            "--command", "@12000:VentricularFibrillationCoarse"};
        Args.insert(Args.end(), AExtra.begin(), AExtra.end());
        return RunProgram(32000, Args); // two charges of 30 J fit after the start at 12 s
    }
};

TEST_F(TherapyProgramTest, ImplantShockAboveTheThresholdEndsFibrillationAndRepeatsWithTheSeed) {
    const TOutcome A = RunIcd("30");
    EXPECT_EQ(Count(A.Lines, "Shock - RV to CAN"), 1u) << ::testing::PrintToString(A.Lines);
    EXPECT_EQ(Count(A.Lines, "EG 30.000 J  delivered"), 1u);
    EXPECT_EQ(Count(A.Lines, "Induction"), 0u);
    EXPECT_FALSE(Flag(A.State, "VentricularFibrillationCoarse"));
    EXPECT_TRUE(Flag(A.State, "SinusRhythm")) << "a supraventricular rhythm returns";
    // The same seed: the same shocks and the same end state.
    const TOutcome B = RunIcd("30");
    EXPECT_EQ(B.Lines, A.Lines);
    EXPECT_EQ(B.State, A.State);
}

TEST_F(TherapyProgramTest, ImplantShockBelowTheThresholdLeavesFibrillation) {
    // 10 J against the default 15 J, and 30 J against a threshold of 40 J set by command.
    const TOutcome Low = RunIcd("10");
    EXPECT_GE(Count(Low.Lines, "EG 10.000 J  delivered"), 2u) << "the implant tries again";
    EXPECT_TRUE(Flag(Low.State, "VentricularFibrillationCoarse"));
    EXPECT_FALSE(Flag(Low.State, "SinusRhythm"));
    const TOutcome High = RunIcd("30", {"--command", "ThresholdICDValueVentricle=40"});
    EXPECT_GE(Count(High.Lines, "EG 30.000 J  delivered"), 2u);
    EXPECT_TRUE(Flag(High.State, "VentricularFibrillationCoarse"));
    EXPECT_NE(High.State.find("ThresholdICDValueVentricle=40"), std::string::npos) << High.State;
}

// The demo pacemaker's 50 Hz ventricular burst: 20 ms stimuli for 5.1 s. In sinus rhythm the
// 150th stimulus interval induces; during fibrillation the 75th ends it first.
TEST_F(TherapyProgramTest, FastVentricularBurstInducesThroughTheChances) {
    const std::string Cause = "Drive Train on ventricular electrode";
    const TOutcome Poly = RunProgram(
        9000, {"--command", "InductionChances=0,100,0,0", "--command", "@2000:Induction50HzVentricularDemo"});
    EXPECT_EQ(Poly.Lines, std::vector<std::string>{"Polymorphic Tachycardia due to Induction: " + Cause});
    EXPECT_TRUE(Flag(Poly.State, "PolymorphousVentricularTachy"));

    const TOutcome Ended = RunProgram(9000, {"--command", "InductionChances=0,0,0,100", "--command",
                                             "@1500:VentricularFibrillationCoarse", "--command",
                                             "@2000:Induction50HzVentricularDemo"});
    EXPECT_EQ(Ended.Lines, std::vector<std::string>{"Induction: No Response - " + Cause});
    EXPECT_FALSE(Flag(Ended.State, "VentricularFibrillationCoarse")) << "75 fast intervals ended it";
}

TEST_F(TherapyProgramTest, ChanceCommandsKeepOnlySumsOf100) {
    const TOutcome O = RunProgram(
        1000, {"--command", "InductionChances=10,20,30,40", "--command", "@500:InductionChances=50,40,20,0",
               "--command", "ATPChances=40,30,0,0,30", "--command", "@500:ATPChances=50,50,10,0,0"});
    for (const char* Key : {"InductionChances0=10", "InductionChances1=20", "InductionChances2=30",
                            "InductionChances3=40", "ATPChances0=40", "ATPChances1=30", "ATPChances4=30"})
        EXPECT_NE(O.State.find(Key), std::string::npos) << Key << "\n" << O.State;
}

} // namespace
