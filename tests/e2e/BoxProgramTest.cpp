// Whole-program runs with the adapter box: the virtual box and its implant in lockstep, the
// paced rhythm in the journal and the ECG dump, the options' errors, a missing USB box.
#include "../core/TempFolder.h"
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

class BoxProgramTest : public ::testing::Test {
protected:
    TTempFolder Temp;
    TProgram Program{Temp.Path()};
    std::string Data, UserData;

    void SetUp() override {
        Data = Temp / "data";
        UserData = Data + "/KordavexIII";
        fs::create_directories(UserData);
        fs::create_directories(Temp / "home");
        fs::create_directories(Temp / "run");
        Program.Env = {{"HOME", Temp / "home"},
                       {"XDG_RUNTIME_DIR", Temp / "run"},
                       {"XDG_CONFIG_HOME", Temp / "config"},
                       {"KORDAVEX_SYSTEM_INI", Temp / "system.ini"}};
    }
    std::string Journal() const {
        std::error_code Ec;
        for (auto& E : fs::recursive_directory_iterator(UserData + "/Journals", Ec))
            if (E.is_regular_file() && E.path().filename().string().starts_with("J"))
                return TProgram::ReadFile(E.path().string());
        return {};
    }
    std::string SystemLog() const {
        std::string R;
        std::error_code Ec;
        for (auto& E : fs::recursive_directory_iterator(UserData + "/SystemLogs", Ec))
            if (E.is_regular_file()) R += TProgram::ReadFile(E.path().string());
        return R;
    }
    // Simulated times of the "Pace ... delivered" lines.
    static std::vector<long> DeliveredPaces(const std::string& AJournal) {
        std::vector<long> R;
        std::istringstream In(AJournal);
        for (std::string L; std::getline(In, L);) {
            const auto P = L.find("Pace ");
            if (P == std::string::npos || L.find(" delivered") == std::string::npos) continue;
            R.push_back(std::stol(L.substr(P + 5)));
        }
        return R;
    }
    // Simulated times at which the RV tip channel (c4) rises through half its peak.
    static std::vector<long> VentricularOnsets(const std::string& ACsv) {
        std::vector<std::pair<long, double>> V;
        double Peak = 0;
        for (const auto& C : CsvRows(ACsv)) {
            const double X = std::fabs(std::stod(C[5]));
            Peak = std::max(Peak, X);
            V.emplace_back(std::stol(C[0]), X);
        }
        std::vector<long> R;
        bool Above = false;
        for (auto [T, X] : V) {
            if (!Above && X > Peak / 2) R.push_back(T);
            Above = X > Peak / 2;
        }
        return R;
    }
};

TEST_F(BoxProgramTest, VirtualBoxInLockstepPacesTheBlockedHeartAt70AndRepeats) {
    const std::vector<std::string> Args = {
        "--headless", "--speed", "max",    "--box", "virtual",   "--implant",        "vvi,rate=70",
        "--duration", "20000",   "--seed", "7",     "--command", "@3000:AVBlockIII", "Datapath=" + Data};
    auto A = Args, B = Args;
    A.insert(A.end(), {"--dump-ecg", Temp / "a.csv"});
    B.insert(B.end(), {"--dump-ecg", Temp / "b.csv"});
    auto R1 = Program.Run(A);
    ASSERT_EQ(R1.ExitCode, 0) << R1.Err;
    const std::string J = Journal();
    EXPECT_NE(J.find("Adapter box: virtual (lockstep), implant vvi"), std::string::npos);
    EXPECT_NE(J.find("THardwareAdapter.ReceiveDHFStatus = AB connected"), std::string::npos);
    // The firmware banks and the adapter's serial reach the system log.
    const std::string S = SystemLog();
    for (const char* Line :
         {"FW version Bank 0: 0.210", "FW version Bank 1: 0.200", "AB serial no.: KV3STD123"})
        EXPECT_NE(S.find(Line), std::string::npos) << Line << "\n" << S;
    const auto Paces = DeliveredPaces(J);
    ASSERT_GE(Paces.size(), 20u) << J;
    // 70 per minute: 857 ms apart once the block leaves the ventricles to the implant.
    for (size_t I = 1; I < Paces.size(); ++I)
        if (Paces[I - 1] > 4000) {
            EXPECT_NEAR(Paces[I] - Paces[I - 1], 857, 2);
        }
    // The ventricles follow every pulse after the block.
    const auto Onsets = VentricularOnsets(TProgram::ReadFile(Temp / "a.csv"));
    for (long P : Paces) {
        if (P < 4000) continue;
        const bool Followed =
            std::any_of(Onsets.begin(), Onsets.end(), [&](long T) { return T >= P && T <= P + 150; });
        EXPECT_TRUE(Followed) << "no ventricular response to the pulse at " << P;
    }
    // The same run again: the same paced rhythm, sample for sample.
    fs::remove_all(UserData + "/Journals");
    auto R2 = Program.Run(B);
    ASSERT_EQ(R2.ExitCode, 0) << R2.Err;
    EXPECT_EQ(DeliveredPaces(Journal()), Paces);
    EXPECT_EQ(TProgram::ReadFile(Temp / "a.csv"), TProgram::ReadFile(Temp / "b.csv"));
}

// Simulated times at which the dump's pace column switches on.
std::vector<long> PaceMarks(const std::string& ACsv) {
    std::vector<long> R;
    std::istringstream In(ACsv);
    std::string L;
    std::getline(In, L);
    bool Before = false;
    while (std::getline(In, L)) {
        const bool On = L.size() > 1 && L[L.size() - 1] == '1' && L[L.size() - 2] == ',';
        if (On && !Before) R.push_back(std::stol(L.substr(0, L.find(','))));
        Before = On;
    }
    return R;
}

TEST_F(BoxProgramTest, RaisingTheRVThresholdAboveTheImplantsOutputLosesCaptureUntilItIsSetBack) {
    // Complete AV block at 3 s; the implant paces at 70/min with 2.5 V. The RV threshold is
    // 1.0 V, then 3.0 V (above the output) from 8 s, then 1.0 V again from 16 s.
    auto R = Program.Run({"--headless",
                          "--speed",
                          "max",
                          "--box",
                          "virtual",
                          "--implant",
                          "vvi,rate=70,amp=2.5",
                          "--duration",
                          "24000",
                          "--seed",
                          "7",
                          "--command",
                          "@3000:AVBlockIII",
                          "--command",
                          "ThresholdRightVentricle=thr0100V",
                          "--command",
                          "@8000:ThresholdRightVentricle=thr0300V",
                          "--command",
                          "@16000:ThresholdRightVentricle=thr0100V",
                          "--dump-ecg",
                          Temp / "c.csv",
                          "Datapath=" + Data});
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    const std::string Csv = TProgram::ReadFile(Temp / "c.csv");
    const auto Onsets = VentricularOnsets(Csv);
    const auto Marks = PaceMarks(Csv);
    auto FollowedBy = [&](long P) {
        return std::any_of(Onsets.begin(), Onsets.end(), [&](long T) { return T >= P && T <= P + 150; });
    };
    auto Count = [](const std::vector<long>& V, long AFrom, long ATo) {
        return std::count_if(V.begin(), V.end(), [&](long T) { return T >= AFrom && T < ATo; });
    };
    // Pace artefacts all through, at the implant's rate while it is not inhibited.
    EXPECT_GE(Count(Marks, 4000, 8000), 4);
    EXPECT_GE(Count(Marks, 9000, 16000), 4);
    EXPECT_GE(Count(Marks, 17000, 24000), 6);
    // Captured: every artefact followed by a QRS.
    for (long P : Marks)
        if ((P >= 4000 && P < 8000) || (P >= 17000 && P < 23800)) {
            EXPECT_TRUE(FollowedBy(P)) << "no QRS after the pulse at " << P;
        }
    // Lost: artefacts without QRS, and the ventricles beat on their own (the escape rhythm).
    for (long P : Marks)
        if (P >= 8000 && P < 16000) {
            EXPECT_FALSE(FollowedBy(P)) << "a QRS after the pulse at " << P;
        }
    long Escapes = 0;
    for (long T : Onsets)
        if (T >= 9000 && T < 16000 &&
            std::none_of(Marks.begin(), Marks.end(), [&](long P) { return T >= P && T <= P + 150; }))
            ++Escapes;
    EXPECT_GE(Escapes, 2) << "no escape rhythm while capture is lost";
    const std::string J = Journal();
    EXPECT_NE(J.find("ThresholdRightVentricle"), std::string::npos);
}

TEST_F(BoxProgramTest, BadBoxAndImplantValuesAreUsageErrors) {
    for (std::vector<std::string> Args :
         std::vector<std::vector<std::string>>{{"--box", "serial"},
                                               {"--implant", "aai2"},
                                               {"--implant", "vvi,rate=abc"},
                                               {"--implant", "vvi,rate=500"},
                                               {"--implant", "ddd,amp=-1"},
                                               {"--implant", "icd,colour=red"}}) {
        Args.insert(Args.begin(), "--headless");
        auto R = Program.Run(Args);
        EXPECT_EQ(R.ExitCode, 2) << Args[1] << " " << Args[2];
        EXPECT_NE(R.Err.find("Invalid value for --"), std::string::npos) << R.Err;
    }
}

TEST_F(BoxProgramTest, UsbBoxMissingRunsOnAndSaysWhy) {
    auto R = Program.Run(
        {"--headless", "--speed", "max", "--box", "usb", "--duration", "3000", "Datapath=" + Data});
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    const std::string J = Journal();
    EXPECT_NE(J.find("Adapter box: no box connected; running without it"), std::string::npos) << J;
    EXPECT_NE(J.find("Headless stop: 3000 simulated ms"), std::string::npos);
}

static int CountOf(const std::string& AText, const std::string& APart) {
    int N = 0;
    for (size_t P = AText.find(APart); P != std::string::npos; P = AText.find(APart, P + 1))
        ++N;
    return N;
}

// A device maker's connection-loss test from the command line: the box is pulled and put back,
// loses four acknowledgements and sends four malformed packets; the run goes on through all of it
// and the implant paces the model again after the replug.
TEST_F(BoxProgramTest, VirtualBoxFaultsFromTheCommandLine) {
    auto R = Program.Run({"--headless", "--speed", "max", "--box",
                          "virtual,unplug=3000,replug=4000,dropacks=17000,malformed=18500", "--implant",
                          "vvi,rate=70", "--duration", "20000", "--log-level", "1", "Datapath=" + Data});
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    const std::string J = Journal();
    EXPECT_NE(J.find("Adapter box: unplug at 3000 ms"), std::string::npos) << J;
    EXPECT_NE(J.find("Adapter box: replug at 4000 ms"), std::string::npos);
    EXPECT_EQ(CountOf(J, "TKordavexDevice.OpenDevice - Device opened"), 2) << J;
    EXPECT_EQ(CountOf(J, "no acknowledgement for 1000 ms, 4 packets counted as lost"), 1) << J;
    EXPECT_EQ(CountOf(J, "Box packet refused"), 4) << J;
    EXPECT_NE(J.find("Headless stop: 20000 simulated ms"), std::string::npos);
    // Paces before the unplug, none while the box is away, and again once it is back (after the
    // DHF's connection and its first 500 ms), also after the lost acknowledgements.
    const auto P = DeliveredPaces(J);
    EXPECT_TRUE(std::any_of(P.begin(), P.end(), [](long T) { return T < 3000; }));
    EXPECT_FALSE(std::any_of(P.begin(), P.end(), [](long T) { return T > 3000 && T < 4000; }));
    EXPECT_TRUE(std::any_of(P.begin(), P.end(), [](long T) { return T > 5000 && T < 17000; }));
    EXPECT_TRUE(std::any_of(P.begin(), P.end(), [](long T) { return T > 18500; }));
}

// The same faults from a macro, in real time; an unknown fault is a macro error with its name.
TEST_F(BoxProgramTest, VirtualBoxFaultsFromAMacro) {
    const std::string Macro = Temp / "faults.kmc";
    {
        std::ofstream F(Macro);
        F << "begin\n"
             "  Wait(2000);\n"
             "  VirtualBoxFault('unplug');\n"
             "  Wait(300);\n"
             "  VirtualBoxFault('replug');\n"
             "  Wait(2500);\n"
             "  VirtualBoxFault('malformed:unknown');\n"
             "  VirtualBoxFault('DropAcks', 2);\n"
             "  Wait(300);\n"
             "  Message('faults done');\n"
             "  VirtualBoxFault('explode');\n"
             "end.\n";
    }
    auto R = Program.Run({"--headless", "--speed", "real", "--box", "virtual", "--implant", "vvi", "--macro",
                          Macro, "--log-level", "1", "Datapath=" + Data});
    const std::string J = Journal();
    EXPECT_NE(R.Out.find("faults done"), std::string::npos) << R.Out << R.Err;
    EXPECT_NE((R.Out + R.Err + J).find("Unknown virtual box fault: explode"), std::string::npos)
        << R.Out << R.Err;
    // Closed by the unplug and opened again by the replug before the malformed packet came.
    const size_t Refused = J.find("Box packet refused: Command 153 unknown");
    ASSERT_NE(Refused, std::string::npos) << J;
    const size_t LastClose = J.rfind("TKordavexDevice.CloseDevice", Refused);
    ASSERT_NE(LastClose, std::string::npos) << J;
    EXPECT_LT(J.find("TKordavexDevice.OpenDevice - Device opened", LastClose), Refused) << J;
    EXPECT_EQ(CountOf(J, "Box packet refused"), 1) << J;
}

} // namespace
