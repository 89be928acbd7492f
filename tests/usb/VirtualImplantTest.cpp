// The virtual implant stepped directly on synthetic electrograms: the timing rules the
// whole-program runs do not reach (hysteresis, DDI, VDD, AAI, triggered CRT pacing, ramp ATP,
// aborted charges, the six escalating shocks).
#include "usb/VirtualImplant.h"
#include "usb/ImplantOptions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

struct TOut {
    TKordavexTime Time;
    uint8_t Code;
    int Cathode = -1;  // paces
    double Energy = 0; // shocks
};

class ImplantSteps : public ::testing::Test {
protected:
    TVirtualImplant Implant;
    std::vector<TOut> Out;
    std::vector<TImplantMarker> Markers;
    // Beat times (ms) of the atrium and the RV: a 5 ms deflection of 4 mV, respectively 10 mV.
    std::set<TKordavexTime> Atrium, Ventricle;

    void Start(const std::string& ASettings) {
        Implant.SetSettings(ParseImplantSettings(ASettings));
        Implant.SetMarkerSink([this](const TImplantMarker& M) { Markers.push_back(M); });
        Implant.Restart(0);
    }
    void Beats(std::set<TKordavexTime>& ASet, TKordavexTime AFrom, TKordavexTime ATo, int AInterval) {
        for (TKordavexTime T = AFrom; T < ATo; T += AInterval)
            ASet.insert(T);
    }
    static bool In(const std::set<TKordavexTime>& ASet, TKordavexTime T) {
        auto It = ASet.upper_bound(T);
        return It != ASet.begin() && T - *std::prev(It) < 5;
    }
    void Run(TKordavexTime AFrom, TKordavexTime ATo) {
        float C[KX_WAVE_CHANNELS]{};
        for (TKordavexTime T = AFrom; T <= ATo; ++T) {
            C[beATip] = In(Atrium, T) ? 0.004f : 0.0f;
            C[beRVTip] = In(Ventricle, T) ? 0.010f : 0.0f;
            Implant.Step(T, C, [&](const CMD_STH32& P) {
                TOut O{T, P.Header.CMD};
                if (P.Header.CMD == KXCMD_STH_PACE) {
                    CMD_GCSTH_PACE_PARAM32 Pace;
                    std::memcpy(&Pace, P.Data, sizeof Pace);
                    for (int E = 0; E < KX_VECTOR_ELECTRODES; ++E)
                        if ((Pace.Vector >> (2 * E) & 3) == 1) O.Cathode = E;
                } else {
                    CMD_GCSTH_SHOCK_PARAM32 S;
                    std::memcpy(&S, P.Data, sizeof S);
                    O.Energy = double(S.Energy1) + double(S.Energy2);
                }
                Out.push_back(O);
            });
        }
    }
    std::vector<TKordavexTime> Paces(int ACathode, TKordavexTime AFrom = 0) const {
        std::vector<TKordavexTime> R;
        for (const auto& O : Out)
            if (O.Code == KXCMD_STH_PACE && O.Cathode == ACathode && O.Time >= AFrom) R.push_back(O.Time);
        return R;
    }
    std::vector<TImplantMarker> Of(TImplantMarkerKind AKind) const {
        std::vector<TImplantMarker> R;
        for (const auto& M : Markers)
            if (M.Kind == AKind) R.push_back(M);
        return R;
    }
};

TEST_F(ImplantSteps, HysteresisLengthensTheEscapeOnlyAfterASensedBeat) {
    Start("vvi,rate=60,hyst=50");
    Beats(Ventricle, 100, 4000, 900); // 100 ... 3700
    Run(1, 8000);
    const auto VP = Paces(beRVTip);
    ASSERT_GE(VP.size(), 3u);
    EXPECT_EQ(VP[0], 3700 + 1200) << "the hysteresis interval (50/min) after the last sensed beat";
    EXPECT_EQ(VP[1] - VP[0], 1000) << "then the lower rate";
}

TEST_F(ImplantSteps, DualChamberModesPaceAndTrackAsProgrammed) {
    // Atrial beats at 700 ms over complete AV block (no ventricular beats).
    const struct {
        const char* Settings;
        bool TracksAtrium;       // each VP at AS + sav
        int PacesAtrium;         // AP markers: 0 none, 1 some, -1 either (when no P wave fell outside PVARP)
        int VentricularInterval; // VP to VP when not tracking, ms
    } Cases[] = {{"ddd,sav=100", true, 0, 0},
                 {"vdd,sav=100", true, 0, 0},
                 {"ddi", false, -1, 1000},
                 {"crt,sav=100", true, 0, 0}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Settings);
        Out.clear();
        Markers.clear();
        Atrium.clear();
        Beats(Atrium, 300, 10000, 700);
        Start(C.Settings);
        Run(1, 10000);
        const auto AS = Of(mkAS);
        ASSERT_GT(AS.size(), 8u);
        if (C.PacesAtrium >= 0) {
            EXPECT_EQ(!Of(mkAP).empty(), C.PacesAtrium == 1);
        }
        const int Cathode = std::string(C.Settings).starts_with("crt") ? beLVTip1 : beRVTip;
        const auto VP = Paces(Cathode, 2000);
        ASSERT_GT(VP.size(), 5u);
        if (C.TracksAtrium) {
            for (const auto& A : AS)
                if (A.Time > 2000 && A.Time < 9000) {
                    EXPECT_TRUE(std::find(VP.begin(), VP.end(), A.Time + 100) != VP.end()) << A.Time;
                }
        } else {
            for (size_t I = 1; I < VP.size(); ++I)
                EXPECT_EQ(VP[I] - VP[I - 1], C.VentricularInterval);
        }
    }
    // Silence: DDD paces the atrium, then the ventricle after the paced AV delay; VDD only the
    // ventricle; AAI only the atrium.
    for (const char* S : {"ddd,av=180", "vdd", "aai"}) {
        SCOPED_TRACE(S);
        Out.clear();
        Atrium.clear();
        Start(S);
        Run(1, 5000);
        const auto AP = Paces(beATip), VP = Paces(beRVTip);
        if (std::string(S) == "vdd") {
            EXPECT_TRUE(AP.empty());
            EXPECT_EQ(VP.size(), 5u);
        } else if (std::string(S) == "aai") {
            EXPECT_TRUE(VP.empty());
            EXPECT_EQ(AP.size(), 5u);
        } else {
            ASSERT_EQ(AP.size(), VP.size());
            for (size_t I = 0; I < AP.size(); ++I)
                EXPECT_EQ(VP[I] - AP[I], 180);
        }
    }
}

TEST_F(ImplantSteps, CRTTriggersAnLVPaceOnASensedRVBeatAndPacesTheVectorProgrammed) {
    Start("crt,rate=40,lv-vector=ring3-rvc");
    Beats(Ventricle, 300, 4000, 800);
    Run(1, 4000);
    const auto LV = Paces(beLVRing3);
    ASSERT_EQ(LV.size(), 5u);
    for (size_t I = 0; I < LV.size(); ++I)
        EXPECT_EQ(LV[I], 300 + 800 * TKordavexTime(I)) << "in the millisecond of the sensed beat";
    EXPECT_EQ(Of(mkTR).size(), 5u);
    EXPECT_TRUE(Paces(beRVTip).empty());
    // LV only: the RV lead never paces.
    Out.clear();
    Ventricle.clear();
    Start("crt,lv-only=1");
    Run(1, 5000);
    EXPECT_TRUE(Paces(beRVTip).empty());
    EXPECT_EQ(Paces(beLVTip1).size(), 5u);
    EXPECT_EQ(Of(mkLV).size(), 5u);
}

TEST_F(ImplantSteps, RampATPShortensEachPulse) {
    Start("icd,atp=ramp,atp-pulses=6,atp-cl=80,atp-dec=10,vt-nid=8");
    Beats(Ventricle, 200, 20000, 360); // 167/min, in the VT zone
    Run(1, 5000);
    const auto TP = Of(mkTP);
    ASSERT_EQ(TP.size(), 6u);
    EXPECT_EQ(TP[1].Time - TP[0].Time, 288 - 10); // 80 % of 360, then 10 ms less per pulse
    EXPECT_EQ(TP[5].Time - TP[4].Time, 288 - 50);
    EXPECT_EQ(Of(mkVT).size(), 1u);
}

TEST_F(ImplantSteps, AChargeIsAbortedWhenTheEpisodeEndsWhileCharging) {
    Start("icd,energy=40");
    // VF detected at about 3350; the slow beats from 3600 end the episode (8 intervals) before
    // the 7 s charge for 40 J is over.
    Beats(Ventricle, 100, 3500, 250);
    Beats(Ventricle, 3600, 20000, 800);
    Run(1, 20000);
    ASSERT_EQ(Of(mkCHG).size(), 1u);
    EXPECT_EQ(Of(mkABT).size(), 1u);
    EXPECT_TRUE(Of(mkSHK).empty());
    EXPECT_EQ(Of(mkEnd).size(), 1u);
    for (const auto& O : Out)
        EXPECT_NE(O.Code, KXCMD_STH_SHOCK);
}

TEST_F(ImplantSteps, SixShocksAtRisingEnergiesThenNoMoreInTheEpisode) {
    Start("icd,energy=20,energy-max=40");
    Beats(Ventricle, 100, 120000, 250); // fibrillation the shocks do not end
    Run(1, 120000);
    std::vector<double> Energies;
    for (const auto& O : Out)
        if (O.Code == KXCMD_STH_SHOCK) Energies.push_back(O.Energy);
    ASSERT_EQ(Energies.size(), 6u);
    const double Expected[] = {20, 30, 40, 40, 40, 40};
    for (size_t I = 0; I < 6; ++I)
        EXPECT_NEAR(Energies[I], Expected[I], 1e-3);
    EXPECT_EQ(Of(mkSHK).size(), 6u);
    EXPECT_TRUE(Of(mkEnd).empty());
    // Each shock follows its charge by the charge time of its energy (and a beat at most).
    const auto CHG = Of(mkCHG), SHK = Of(mkSHK);
    for (size_t I = 0; I < 6; ++I) {
        const TKordavexTime D = SHK[I].Time - CHG[I].Time;
        EXPECT_GE(D, TImplantTachy::ChargeTime(Expected[I]));
        EXPECT_LE(D, TImplantTachy::ChargeTime(Expected[I]) + 250);
    }
}

} // namespace
