// Whole-program runs of the virtual box's implant in lockstep: the ICD against fibrillation,
// tachycardia and fast supraventricular rhythms; DDD upper-rate behaviour, mode switch and
// tracking; CRT pacing and LV capture; the same markers and dumps from the same seed. The
// implant's markers come from the journal, the rhythm at the end from the saved state.
#include "../ecg/EdfReadBack.h"
#include "ProgramFixture.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <sstream>

namespace {

struct TMarker {
    long Time;
    std::string Code;
    double Value;
};

struct TRun {
    std::vector<TMarker> Markers;
    std::vector<std::pair<long, std::string>> Paces; // delivered: time, cathode
    std::vector<std::string> Outcomes;               // ATP and shock outcome lines
    std::string State, Dump;

    std::vector<long> Times(const std::string& ACode, long AFrom = 0) const {
        std::vector<long> R;
        for (const auto& M : Markers)
            if (M.Code == ACode && M.Time >= AFrom) R.push_back(M.Time);
        return R;
    }
    size_t Count(const std::string& ACode) const { return Times(ACode).size(); }
    bool Has(const std::string& AText) const {
        return std::any_of(Outcomes.begin(), Outcomes.end(),
                           [&](const std::string& L) { return L.find(AText) != std::string::npos; });
    }
    bool Rhythm(const std::string& AKey) const { return State.find("\n" + AKey + "=1") != std::string::npos; }
};

class ImplantProgramTest : public TProgramFixture {
protected:
    // A headless run at full speed with the virtual box's implant; ACommands as "--command" values.
    TRun Run(const std::string& AImplant, long ADuration, const std::vector<std::string>& ACommands,
             bool ADump = false) {
        std::filesystem::remove_all(Data + "/KordavexIII/Journals");
        const std::string StateFile = Temp / "state.ini", DumpFile = Temp / "dump.csv";
        std::vector<std::string> Args = {"--headless",
                                         "--speed",
                                         "max",
                                         "--box",
                                         "virtual",
                                         "--implant",
                                         AImplant,
                                         "--seed",
                                         "7",
                                         "--duration",
                                         std::to_string(ADuration),
                                         "--log-level",
                                         "3",
                                         "--save-state",
                                         StateFile,
                                         "Datapath=" + Data};
        if (ADump) Args.insert(Args.end(), {"--dump-ecg", DumpFile});
        for (const auto& C : ACommands)
            Args.insert(Args.end(), {"--command", C});
        auto R = Program.Run(Args);
        EXPECT_EQ(R.ExitCode, 0) << R.Err;
        TRun Out;
        static const std::regex Marker(R"(Implant (\d+) (\S+)(?: ([-0-9.]+))?)");
        static const std::regex Pace(R"(Pace +(\d+) +(\S+) +\S+ .* delivered)");
        std::istringstream In(LogOf(Data + "/KordavexIII/Journals", "J"));
        for (std::string L; std::getline(In, L);) {
            std::smatch M;
            if (std::regex_search(L, M, Marker))
                Out.Markers.push_back({std::stol(M[1]), M[2], M[3].matched ? std::stod(M[3]) : 0.0});
            else if (std::regex_search(L, M, Pace))
                Out.Paces.emplace_back(std::stol(M[1]), M[2]);
            else if (L.find("due to ATP") != std::string::npos || L.find("Shock - ") != std::string::npos)
                Out.Outcomes.push_back(L.substr(9));
        }
        Out.State = TProgram::ReadFile(StateFile);
        if (ADump) Out.Dump = TProgram::ReadFile(DumpFile);
        return Out;
    }

    // QRS width (ms) on lead II after the ventricular paces from AFrom: the span in which the lead
    // leaves its value before the pace by more than a fifth of its largest excursion.
    static std::vector<int> PacedQRSWidths(const TRun& ARun, long AFrom) {
        std::map<long, double> LeadII;
        for (const auto& C : CsvRows(ARun.Dump))
            LeadII[std::stol(C[0])] = std::stod(C[12]); // c11: lead II
        std::vector<int> R;
        long Last = -1000;
        for (const auto& [T, Cathode] : ARun.Paces) {
            if (T < AFrom || T - Last < 200 || Cathode == "ATip") continue;
            Last = T;
            const double Base = LeadII[T - 3];
            std::vector<double> D;
            for (long K = 0; K < 220; ++K)
                D.push_back(std::fabs(LeadII[T + K] - Base));
            const double Max = *std::max_element(D.begin(), D.end());
            int First = -1, End = -1;
            for (int K = 0; K < int(D.size()); ++K)
                if (D[size_t(K)] > 0.2 * Max) {
                    if (First < 0) First = K;
                    End = K;
                }
            R.push_back(End - First);
        }
        return R;
    }
};

// The box sends the model's signal from the end of its calibration (10 s after it connected):
// the implant sees the heart from then on.
constexpr long KSignalFrom = 10500;

TEST_F(ImplantProgramTest, DefaultICDTreatsVentricularArrhythmiasAndSparesFastSupraventricularRhythms) {
    const struct {
        const char* Name;
        std::vector<std::string> Commands;
        bool VF, VT, ATP, Shock;
        const char* Outcome; // a journal line of the model, or empty
    } Cases[] = {
        {"coarse VF", {"@4000:VentricularFibrillationCoarse"}, true, false, false, true, ""},
        {"fine VF", {"@4000:VentricularFibrillationFine"}, true, false, false, true, ""},
        {"VT 165, ATP terminates",
         {"ATPChances=100,0,0,0,0", "@11000:LeftVentricleTachy", "@11000:LeftVentricleRate=165"},
         false,
         true,
         true,
         false,
         "Termination due to ATP"},
        {"VT 165, ATP degenerates",
         {"ATPChances=0,0,0,100,0", "@11000:LeftVentricleTachy", "@11000:LeftVentricleRate=165"},
         true,
         true,
         true,
         true,
         "Ventricular fibrillation due to ATP"},
        {"sinus tachycardia 120", {"@4000:SinusTachy"}, false, false, false, false, ""},
        {"AF conducted below the VT zone",
         {"@4000:AtrialFibrillation", "@4000:BlockRate=120"},
         false,
         false,
         false,
         false,
         ""},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const TRun R = Run("icd", 45000, C.Commands);
        EXPECT_EQ(R.Count("VF") > 0, C.VF);
        EXPECT_EQ(R.Count("VT") > 0, C.VT);
        EXPECT_EQ(R.Count("ATP") > 0, C.ATP);
        EXPECT_EQ(R.Count("SHK") > 0, C.Shock);
        EXPECT_EQ(R.Count("CHG") > 0, C.Shock);
        if (C.Outcome[0]) {
            EXPECT_TRUE(R.Has(C.Outcome)) << ::testing::PrintToString(R.Outcomes);
        }
        if (C.Shock) {
            // One 30 J shock after the charge time ends the arrhythmia against the default DFT.
            ASSERT_EQ(R.Count("SHK"), 1u);
            const long Charge = R.Times("CHG")[0], Shock = R.Times("SHK")[0];
            EXPECT_GE(Shock - Charge, 1000 + 150 * 30);
            EXPECT_LE(Shock - Charge, 1000 + 150 * 30 + 1000)
                << "reconfirmed and synchronised within a second";
            EXPECT_TRUE(R.Has("EG 30.000 J  delivered"));
            EXPECT_LT(R.Times("VF")[0], Charge + 1);
            EXPECT_TRUE(R.Rhythm("SinusRhythm")) << R.State;
            EXPECT_EQ(R.Count("END"), 1u) << "slow intervals end the episode";
        }
        if (C.ATP) {
            // A burst of eight pulses at 84 % of the 364 ms cycle.
            const auto TP = R.Times("TP");
            ASSERT_GE(TP.size(), 8u);
            for (size_t I = 1; I < 8; ++I)
                EXPECT_NEAR(TP[I] - TP[I - 1], 306, 3);
            EXPECT_EQ(R.Times("ATP")[0], R.Times("VT")[0]);
        }
        if (!C.VF && !C.VT) {
            for (const char* Code : {"TP", "CHG", "SHK", "FS"})
                EXPECT_EQ(R.Count(Code), 0u) << Code;
            EXPECT_GT(R.Times("VS", KSignalFrom).size(), 30u) << "every beat is sensed";
        }
    }
}

TEST_F(ImplantProgramTest, DoneWhenCoarseFibrillationIsShockedBackToSinusWithin20Seconds) {
    const TRun R = Run("icd", 40000, {"@4000:VentricularFibrillationCoarse"}, true);
    ASSERT_EQ(R.Count("SHK"), 1u);
    // Sinus rhythm on the dump: after the shock the sensed beats come regularly at the sinus
    // rate, the first within 20 s of the start of fibrillation.
    const auto Beats = R.Times("VS", R.Times("SHK")[0] + 1);
    ASSERT_GE(Beats.size(), 10u);
    EXPECT_LT(Beats[1], 4000 + 20000);
    for (size_t I = 2; I < Beats.size(); ++I)
        EXPECT_NEAR(Beats[I] - Beats[I - 1], 882, 5);
    std::istringstream In(R.Dump);
    std::string L;
    long Rows = 0;
    while (std::getline(In, L))
        ++Rows;
    EXPECT_EQ(Rows, 40001) << "header and one row per millisecond";
}

TEST_F(ImplantProgramTest, DDDUpperRateModeSwitchAndTracking) {
    // Sinus 150/min over complete AV block with an upper rate of 130/min: no ventricular pace
    // faster than 130/min, some atrial beats are not followed (Wenckebach).
    {
        const TRun R =
            Run("ddd,upper=130", 25000, {"@100:AVBlockIII", "@100:SinusTachy", "@200:SinusRate=150"});
        const auto VP = R.Times("VP", KSignalFrom + 1000);
        const auto AS = R.Times("AS", KSignalFrom + 1000);
        ASSERT_GT(VP.size(), 15u);
        for (size_t I = 1; I < VP.size(); ++I)
            EXPECT_GE(VP[I] - VP[I - 1], 60000 / 130) << "at " << VP[I];
        EXPECT_GT(R.Count("AR"), 5u) << "atrial beats in PVARP";
        EXPECT_LT(VP.size(), AS.size() + R.Times("AR", KSignalFrom + 1000).size());
    }
    // AF over complete AV block: the mode switch stops tracking, the ventricles are paced at
    // the lower rate.
    {
        const TRun R = Run("ddd", 30000, {"@100:AVBlockIII", "@12000:AtrialFibrillation"});
        const auto MS = R.Times("MS");
        ASSERT_EQ(MS.size(), 1u);
        EXPECT_EQ(R.Count("MS-END"), 0u);
        const auto VP = R.Times("VP", MS[0] + 1000);
        ASSERT_GT(VP.size(), 8u);
        for (size_t I = 1; I < VP.size(); ++I)
            EXPECT_EQ(VP[I] - VP[I - 1], 1000);
        // Before the switch, tracking never passed the upper rate either.
        const auto Before = R.Times("VP", 11000);
        for (size_t I = 1; I < Before.size() && Before[I] < MS[0]; ++I)
            EXPECT_GE(Before[I] - Before[I - 1], 60000 / 130);
    }
    // Complete AV block: every sensed P wave is tracked at the sensed AV delay.
    {
        const TRun R = Run("ddd,sav=140", 20000, {"@100:AVBlockIII"});
        const auto AS = R.Times("AS", KSignalFrom + 500);
        const auto VP = R.Times("VP", KSignalFrom + 500);
        ASSERT_GE(AS.size(), 8u);
        for (long A : AS)
            EXPECT_TRUE(std::find(VP.begin(), VP.end(), A + 140) != VP.end()) << "no VP 140 ms after " << A;
    }
}

TEST_F(ImplantProgramTest, CRTPacesBothVentriclesAtTheVVDelayNarrowsTheQRSAndLosesLVCaptureAboveTheOutput) {
    const std::vector<std::string> LBBB = {"@100:DeviceTypeBiventricular", "@200:LBBB=true"};
    const TRun CRT = Run("crt,vv=30", 20000, LBBB, true);
    // LV tip first, RV tip 30 ms later, for every biventricular mark.
    const auto BV = CRT.Times("BV", KSignalFrom + 2000);
    ASSERT_GE(BV.size(), 5u);
    for (long T : BV) {
        const auto Has = [&](long ATime, const char* ACathode) {
            return std::find(CRT.Paces.begin(), CRT.Paces.end(),
                             std::make_pair(ATime, std::string(ACathode))) != CRT.Paces.end();
        };
        EXPECT_TRUE(Has(T, "LVTip1")) << T;
        EXPECT_TRUE(Has(T + 30, "RVTip")) << T;
    }
    const TRun RV = Run("ddd", 20000, LBBB, true);
    const TRun Simultaneous = Run("crt,vv=0", 20000, LBBB, true);
    // The LV vector's threshold (5 V) above the 2.5 V output: only the RV pulse captures.
    auto WithLoss = LBBB;
    WithLoss.push_back("@200:ThresholdLeftVentricleTip1Ring2=20");
    const TRun Loss = Run("crt,vv=0", 20000, WithLoss, true);
    // ... while another vector of the same lead still captures.
    const TRun OtherVector = Run("crt,vv=0,lv-vector=ring3-ring2", 20000, WithLoss, true);
    const auto Median = [](std::vector<int> W) {
        EXPECT_GE(W.size(), 5u);
        if (W.empty()) return 0;
        std::sort(W.begin(), W.end());
        return W[W.size() / 2];
    };
    const int WidthRV = Median(PacedQRSWidths(RV, KSignalFrom + 2000));
    const int WidthBV = Median(PacedQRSWidths(Simultaneous, KSignalFrom + 2000));
    const int WidthLoss = Median(PacedQRSWidths(Loss, KSignalFrom + 2000));
    const int WidthOther = Median(PacedQRSWidths(OtherVector, KSignalFrom + 2000));
    EXPECT_LT(WidthBV + 20, WidthRV) << "biventricular pacing narrows the paced QRS";
    EXPECT_NEAR(WidthLoss, WidthRV, 5) << "without LV capture the QRS is that of RV pacing";
    EXPECT_NEAR(WidthOther, WidthBV, 5);
    EXPECT_EQ(Loss.Count("BV"), Simultaneous.Count("BV")) << "the implant paces on, unaware";
}

TEST_F(ImplantProgramTest, RecordingExportedToEdfCarriesTheMarkersAsAnnotations) {
    const std::string Rec = Temp / "icd.rec", Edf = Temp / "icd.edf";
    auto R = Program.Run({"--headless", "--speed", "max", "--box", "virtual", "--implant", "icd", "--seed",
                          "7", "--duration", "30000", "--record", Rec, "--command",
                          "@4000:VentricularFibrillationCoarse", "Datapath=" + Data});
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    // The journal (at its default level) has the episode's markers only.
    const std::string J = LogOf(Data + "/KordavexIII/Journals", "J");
    EXPECT_NE(J.find(" SHK 30 J"), std::string::npos);
    EXPECT_EQ(J.find(" FS "), std::string::npos) << "beat markers need a raised journal level";
    auto Info = Program.Run({"--rec-info", Rec});
    EXPECT_NE(Info.Out.find("(from the header)"), std::string::npos) << Info.Out << Info.Err;
    EXPECT_EQ(Info.Err.find("Warning"), std::string::npos) << Info.Err;
    auto E = Program.Run({"--export", Rec, "--to", Edf});
    ASSERT_EQ(E.ExitCode, 0) << E.Err;
    const TEdfReadBack Back(Edf);
    ASSERT_TRUE(Back.Error.empty()) << Back.Error;
    std::map<std::string, std::vector<long long>> Onsets;
    for (const auto& [Ms, Text] : Back.Annotations)
        if (Text.starts_with("Implant ")) Onsets[Text.substr(8, Text.find(' ', 8) - 8)].push_back(Ms);
    for (const char* Code : {"VS", "FS", "VF", "CHG", "CE", "SHK"})
        EXPECT_FALSE(Onsets[Code].empty()) << Code;
    // Onsets in the file are milliseconds from its first record (simulated 1 ms).
    ASSERT_EQ(Onsets["SHK"].size(), 1u);
    ASSERT_EQ(Onsets["CHG"].size(), 1u);
    EXPECT_GE(Onsets["SHK"][0] - Onsets["CHG"][0], 1000 + 150 * 30);
    EXPECT_NE(J.find("Implant " + std::to_string(Onsets["SHK"][0] + 1) + " SHK 30 J"), std::string::npos);
}

TEST_F(ImplantProgramTest, SameSeedAndOptionsGiveTheSameMarkersAndDumps) {
    const std::vector<std::string> Commands = {"@4000:VentricularFibrillationFine",
                                               "@30000:AtrialFibrillation"};
    const TRun A = Run("crt-d,vv=20", 40000, Commands, true);
    const TRun B = Run("crt-d,vv=20", 40000, Commands, true);
    ASSERT_GT(A.Markers.size(), 50u);
    EXPECT_EQ(A.Count("SHK"), 1u);
    ASSERT_EQ(A.Markers.size(), B.Markers.size());
    for (size_t I = 0; I < A.Markers.size(); ++I) {
        EXPECT_EQ(A.Markers[I].Time, B.Markers[I].Time);
        EXPECT_EQ(A.Markers[I].Code, B.Markers[I].Code);
    }
    EXPECT_EQ(A.Paces, B.Paces);
    EXPECT_TRUE(A.Dump == B.Dump) << "the dumps differ";
}

} // namespace
