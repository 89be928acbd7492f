// Whole-program runs with the demo pacemaker and the demo ICD and nothing connected: the paced
// rhythms in the ECG dump and its pace column, and extern pacing with the virtual box.
#include "../core/TempFolder.h"
#include "ProgramFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The columns of an ECG dump that the demo tests read.
struct TDump {
    // Times (column 0) of the rows whose column 20 is "1".
    std::vector<long> Paces;       // times of the rows with the pace mark
    std::vector<double> Atrial;    // |c2|, the atrial tip
    std::vector<double> Ventricle; // |c4|, the right ventricular tip
    // Time of the first row kept. Onsets and the tests index a channel by T - FirstTime, which
    // takes the rows to be one ms apart.
    long FirstTime = 0;

    explicit TDump(const std::string& ACsv) {
        for (const auto& C : CsvRows(ACsv)) {
            // Rows with fewer than 21 fields are skipped, so column 20 always exists.
            if (C.size() < 21) continue;
            const long T = std::stol(C[0]);
            if (Atrial.empty()) FirstTime = T;
            Atrial.push_back(std::fabs(std::stod(C[3])));
            Ventricle.push_back(std::fabs(std::stod(C[5])));
            if (C[20] == "1") Paces.push_back(T);
        }
    }
    // Times from AFrom on at which a channel rises through half its peak there (at least 200 ms
    // apart).
    std::vector<long> Onsets(const std::vector<double>& AChannel, long AFrom = 0) const {
        // Times before FirstTime are clamped to index 0. Half is half the channel's peak from From
        // to the end, so an earlier larger peak does not raise the threshold.
        const size_t From = size_t(std::max(0L, AFrom - FirstTime));
        if (From >= AChannel.size()) return {};
        const double Half = *std::max_element(AChannel.begin() + long(From), AChannel.end()) / 2;
        std::vector<long> R;
        bool Above = false;
        for (size_t I = From; I < AChannel.size(); ++I) {
            const long T = FirstTime + long(I);
            // An onset is a rise above Half more than 200 ms after the last onset. With a peak of
            // 0.02 (Half 0.01), rises at 1000, 1150 and 1300 give 1000 and 1300. Above is updated
            // even for the skipped rise at 1150, so another rise needs a fall below Half first.
            if (AChannel[I] > Half && !Above && (R.empty() || T - R.back() > 200)) R.push_back(T);
            Above = AChannel[I] > Half;
        }
        return R;
    }
    std::vector<long> PacesFrom(long AFrom) const {
        std::vector<long> R;
        for (long P : Paces)
            if (P >= AFrom) R.push_back(P);
        return R;
    }
};

// The first onset in [AFrom, ATo]; -1 when none.
long OnsetIn(const std::vector<long>& AOnsets, long AFrom, long ATo) {
    // The onsets are in ascending time order, so the first match is the earliest onset in the
    // window.
    auto It = std::find_if(AOnsets.begin(), AOnsets.end(), [&](long T) { return T >= AFrom && T <= ATo; });
    return It == AOnsets.end() ? -1 : *It;
}

class DemoDeviceProgramTest : public TProgramFixture {
protected:
    // A headless run of ADuration ms with the commands; its ECG dump.
    TDump RunDump(const std::string& AName, long ADuration, const std::vector<std::string>& ACommands) {
        const std::string File = Temp / (AName + ".csv");
        // Every run uses seed 7 at max speed; each command is passed as its own "--command C"
        // pair.
        std::vector<std::string> Args = {
            "--headless", "--speed", "max",        "--duration", std::to_string(ADuration),
            "--seed",     "7",       "--dump-ecg", File,         "Datapath=" + Data};
        for (const auto& C : ACommands)
            Args.insert(Args.end(), {"--command", C});
        auto R = Program.Run(Args);
        // An EXPECT, not an ASSERT, so the dump is still read and its checks show what went wrong.
        EXPECT_EQ(R.ExitCode, 0) << R.Err;
        return TDump(TProgram::ReadFile(File));
    }
};

TEST_F(DemoDeviceProgramTest, VVIPacesACompleteAVBlockAt75AndEachPaceIsMarked) {
    const TDump D = RunDump("vvi", 20000, {"@5000:AVBlockIII", "@6000:VVIDemo"});
    // The paces from 0 on equal the paces from 6000 on only if none came before VVIDemo.
    EXPECT_TRUE(D.PacesFrom(0) == D.PacesFrom(6000)) << "no pace before the demo mode";
    const auto Paces = D.PacesFrom(6000);
    ASSERT_GE(Paces.size(), 16u);
    for (size_t I = 1; I < Paces.size(); ++I)
        EXPECT_EQ(Paces[I] - Paces[I - 1], 800) << "75/min";
    // Every mark is followed by a ventricular beat, and the ventricles beat at the paced rate.
    const auto Onsets = D.Onsets(D.Ventricle);
    for (long P : Paces)
        EXPECT_NE(OnsetIn(Onsets, P, P + 100), -1) << "no ventricular beat after the pace at " << P;
    std::vector<long> Late;
    for (long T : Onsets)
        if (T > 7000) Late.push_back(T);
    ASSERT_GE(Late.size(), 10u);
    for (size_t I = 1; I < Late.size(); ++I)
        EXPECT_NEAR(Late[I] - Late[I - 1], 800, 2);
}

TEST_F(DemoDeviceProgramTest, VVIIsInhibitedByAFasterSinusRhythm) {
    const TDump D =
        RunDump("inhibited", 12000, {"SinusRate=90", "DemoIPGStimulationRate=60", "@1000:VVIDemo"});
    EXPECT_TRUE(D.Paces.empty());
    const auto Onsets = D.Onsets(D.Ventricle);
    ASSERT_GE(Onsets.size(), 14u);
    for (size_t I = 1; I < Onsets.size(); ++I)
        EXPECT_NEAR(Onsets[I] - Onsets[I - 1], 667, 2) << "the sinus rhythm goes on";
}

TEST_F(DemoDeviceProgramTest, AAIPacesASinusBradycardiaAndTheBeatsAreConducted) {
    const TDump D = RunDump("aai", 12000, {"SinusRate=40", "@1000:AAIDemo"});
    const auto Paces = D.PacesFrom(1000);
    ASSERT_GE(Paces.size(), 12u);
    for (size_t I = 1; I < Paces.size(); ++I)
        EXPECT_EQ(Paces[I] - Paces[I - 1], 800);
    const auto A = D.Onsets(D.Atrial), V = D.Onsets(D.Ventricle);
    for (long P : Paces) {
        // Paces in the last 500 ms of the 12000 ms run are not checked, because the windows after
        // them may run past the end of the dump.
        if (P > 11500) continue;
        EXPECT_NE(OnsetIn(A, P, P + 50), -1) << "atrial capture at " << P;
        EXPECT_NE(OnsetIn(V, P + 100, P + 350), -1) << "conducted beat after " << P;
    }
}

TEST_F(DemoDeviceProgramTest, DDDPacesTheBlockedVentriclesAtTheProgrammedAVDelayAfterEachP) {
    // The same sinus rhythm with two AV delays: the paces move by the difference.
    std::vector<double> MeanDelay;
    // Two runs that differ only in the AV delay; each pace is timed from the atrial onset found in
    // the 250 ms before it.
    for (int AV : {100, 180}) {
        const TDump D =
            RunDump("ddd" + std::to_string(AV), 10000,
                    {"AVBlockIII", "SinusRate=90", "@1000:DDDDemo", "DemoIPGAVDelay=" + std::to_string(AV)});
        const auto Paces = D.PacesFrom(2000);
        ASSERT_GE(Paces.size(), 10u) << AV;
        const auto A = D.Onsets(D.Atrial), V = D.Onsets(D.Ventricle);
        double Sum = 0;
        for (long P : Paces) {
            const long P0 = OnsetIn(A, P - 250, P);
            ASSERT_NE(P0, -1) << "a P wave before the pace at " << P;
            Sum += double(P - P0);
            // Paces within 200 ms of the 10000 ms end are not checked for capture, since the 100
            // ms window may run past the dump.
            if (P < 9800) {
                EXPECT_NE(OnsetIn(V, P, P + 100), -1) << "captured at " << P;
            }
        }
        for (size_t I = 1; I < Paces.size(); ++I)
            EXPECT_NEAR(Paces[I] - Paces[I - 1], 667, 2) << "P-synchronous";
        MeanDelay.push_back(Sum / double(Paces.size()));
    }
    // The mean delays must differ by 180 - 100 = 80 ms within 2 ms, and the 100 ms run must be
    // within 10 ms of 100.
    EXPECT_NEAR(MeanDelay[1] - MeanDelay[0], 80.0, 2.0);
    EXPECT_NEAR(MeanDelay[0], 100.0, 10.0);
}

TEST_F(DemoDeviceProgramTest, TheVentricularBurstDrivesTheVentriclesFor5100ms) {
    const TDump D = RunDump("burst", 12000, {"@2000:Induction50HzVentricularDemo"});
    const auto Paces = D.PacesFrom(0);
    ASSERT_FALSE(Paces.empty());
    EXPECT_GT(Paces.front(), 2000);
    // The last pace lies in (7080, 7101] ms; with paces every 20 ms (50 Hz), this window matches
    // the 254 paces checked below.
    EXPECT_LE(Paces.back(), 2000 + 5101);
    EXPECT_GT(Paces.back(), 2000 + 5100 - 20);
    // Every 20 ms from the first cycles after the choice until 5100 ms after it.
    EXPECT_EQ(Paces.size(), 254u);
    for (size_t I = 1; I < Paces.size(); ++I)
        ASSERT_EQ(Paces[I] - Paces[I - 1], 20);
}

TEST_F(DemoDeviceProgramTest, ExternOnlyWithTheBoxOpenAndDemoModesTakeOver) {
    TTempFolder::WriteFile(Temp / "mode.kmc", "begin\n"
                                              "  Wait(2000);\n"
                                              "  Message(Format('mode %d', [get_DemoIPG]));\n"
                                              "  VVIDemo;\n"
                                              "  Wait(100);\n"
                                              "  Message(Format('mode %d', [get_DemoIPG]));\n"
                                              "  DemoIPGOff;\n"
                                              "  Wait(100);\n"
                                              "  Message(Format('mode %d', [get_DemoIPG]))\n"
                                              "end.\n");
    const std::vector<std::string> Common = {
        "--headless", "--speed", "max", "--seed", "7", "--macro", Temp / "mode.kmc", "Datapath=" + Data};
    auto WithBox = Common;
    // Both runs use the same macro, which prints get_DemoIPG before VVIDemo, after it and after
    // DemoIPGOff. Only this run adds the virtual box and a VVI implant at 70/min.
    WithBox.insert(WithBox.end(), {"--box", "virtual", "--implant", "vvi,rate=70"});
    auto R = Program.Run(WithBox);
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_NE(R.Out.find("mode 0\nmode 4\nmode 0\n"), std::string::npos) << R.Out;

    R = Program.Run(Common);
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_NE(R.Out.find("mode 1\nmode 4\nmode 1\n"), std::string::npos) << "no box: off, not extern\n"
                                                                         << R.Out;
}

TEST_F(DemoDeviceProgramTest, TheDemoICDEndsVentricularFibrillationAtTheChargeTimeAndSinusReturns) {
    // 30 J chosen at 3 s: the charge takes 8228 ms, the shock comes on the next cycle and its
    // artefact 5 ms later.
    const TDump D = RunDump("vf", 20000, {"@2000:VentricularFibrillationCoarse", "@3000:DefiDemo"});
    // VF at 2000 ms and 30 J chosen at 3000 ms: the 8228 ms charge plus the next cycle gives 3000
    // + 8229.
    const long Shock = 3000 + 8229;
    auto FirstAbove = [&](const std::vector<double>& AChannel, long AFrom, double AVolts) {
        // Scans from AFrom for the first sample at or above AVolts; -1L keeps the lambda's return
        // type long on both paths.
        for (size_t I = size_t(AFrom - D.FirstTime); I < AChannel.size(); ++I)
            if (AChannel[I] >= AVolts) return D.FirstTime + long(I);
        return -1L;
    };
    EXPECT_EQ(FirstAbove(D.Ventricle, 2000, 0.015), Shock + 5) << "the shock artefact";
    // Fibrillation until the shock: activity in every quarter second, no diastole.
    for (long T = 3000; T + 250 < Shock; T += 250) {
        const auto First = D.Ventricle.begin() + (T - D.FirstTime);
        EXPECT_GT(*std::max_element(First, First + 250), 0.001) << T;
    }
    // After the artefact: sinus beats, each after its P wave.
    const auto After = D.Onsets(D.Ventricle, Shock + 1500), A = D.Onsets(D.Atrial, Shock + 1000);
    ASSERT_GE(After.size(), 6u) << "beats after the shock";
    for (size_t I = 1; I < After.size(); ++I)
        EXPECT_NEAR(After[I] - After[I - 1], 882, 2) << "sinus rhythm at 68/min";
    for (long T : After)
        EXPECT_NE(OnsetIn(A, T - 300, T - 100), -1) << "a P wave before the beat at " << T;
    EXPECT_TRUE(D.Paces.empty());
}

TEST_F(DemoDeviceProgramTest, TheVentricularBurstInducesWhatTheInductionChancesSay) {
    struct TCase {
        const char* Chances;
        const char* Journal;
        long Interval; // the ventricular cycle after the burst (ms)
    } const Cases[] = {
        {"InductionChances=100,0,0,0", "Tachycardia due to Induction: Drive Train on ventricular electrode",
         353},
        {"InductionChances=0,0,0,100", "Induction: No Response - Drive Train on ventricular electrode", 882},
    };
    for (const auto& C : Cases) {
        // The journals are cleared for each case, so LogOf reads only this run's journal; the same
        // dump file is overwritten.
        fs::remove_all(Data + "/KordavexIII/Journals");
        const std::string File = Temp / "induction.csv";
        auto R = Program.Run({"--headless", "--speed", "max", "--duration", "15000", "--seed", "7",
                              "--log-level", "1", "--dump-ecg", File, "Datapath=" + Data, "--command",
                              C.Chances, "--command", "@2000:Induction50HzVentricularDemo"});
        ASSERT_EQ(R.ExitCode, 0) << R.Err;
        EXPECT_NE(LogOf(Data + "/KordavexIII/Journals", "J").find(C.Journal), std::string::npos) << C.Chances;
        const TDump D(TProgram::ReadFile(File));
        // From 9000 ms the ventricular cycle must be 353 ms when the first chance is 100, and 882
        // ms when only the last one is.
        const auto After = D.Onsets(D.Ventricle, 9000);
        ASSERT_GE(After.size(), 5u) << C.Chances;
        for (size_t I = 1; I < After.size(); ++I)
            EXPECT_NEAR(After[I] - After[I - 1], C.Interval, 3) << C.Chances;
    }
}

} // namespace
