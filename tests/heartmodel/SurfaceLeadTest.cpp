// The surface leads of the running model: the rhythm variants they show, that they never step
// when rhythms switch or premature beats come, and the settings that reach the network.
#include "SurfaceFixture.h"
#include "ecg/generated/PatternTables.h"

#include <string>
#include <vector>

namespace {

using SurfaceLeadTest = TSurfaceFixture;

// The steepest slope (mV per ms) of the stored records the limb leads play.
double SteepestSurfaceSlope() {
    auto Slope = [](const double* V, int N) {
        double M = 0;
        for (int I = 1; I < N; ++I)
            M = std::max(M, std::abs(V[I] - V[I - 1]));
        return M;
    };
    double M = 0;
    for (const auto& E : KStoredPatterns) {
        const std::string Name = E.Name;
        // The surface records are named after their lead (ECGI.., ECGII.., ECGIII..).
        const bool Surface = Name.starts_with("ECGI") && !Name.starts_with("ECGIntra") &&
                             !Name.starts_with("ECGICSP") && !Name.starts_with("ECGIICSP") &&
                             !Name.starts_with("ECGIIICSP");
        if (Surface) M = std::max(M, Slope(E.Pattern->Values.data(), E.Pattern->Count));
    }
    for (const auto& E : KStoredPatternsLong)
        M = std::max(M, Slope(E.Pattern->Values.data(), E.Pattern->Count));
    return M;
}

TEST_F(SurfaceLeadTest, FineAndCoarseVariantsLookDifferentAndFineFibrillationReachesItsRange) {
    struct TCase {
        const char* Coarse;
        const char* Fine;
    } const Cases[] = {{"TorsadeDePointesCoarse", "TorsadeDePointesFine"},
                       {"VentricularFibrillationCoarse", "VentricularFibrillationFine"}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Fine);
        std::vector<double> Leads[2];
        for (int K = 0; K < 2; ++K) {
            Restart();
            RunUntil(2000);
            Run(K == 0 ? C.Coarse : C.Fine);
            RunUntil(8000);
            Leads[K] = Trace(CLeadII, 2000, 8000);
        }
        double Differ = 0;
        for (size_t I = 0; I < Leads[0].size(); ++I)
            Differ = std::max(Differ, std::abs(Leads[0][I] - Leads[1][I]));
        EXPECT_GT(Differ, 0.05) << "the fine variant is drawn with its own shape";
    }
    // Fine fibrillation plays records of ±0.4 mV with amplitudes 0.75..1.
    Restart();
    RunUntil(2000);
    Run("VentricularFibrillationFine");
    RunUntil(8000);
    EXPECT_GT(Peak(CLeadII, 2500, 8000), 0.28);
    EXPECT_LE(Peak(CLeadII, 2500, 8000), 0.4 + 1e-6);
}

// No lead ever jumps: switching rhythms and premature beats start and end their waves no
// steeper than the waves themselves rise (with a quarter more for waves that overlap).
TEST_F(SurfaceLeadTest, RhythmSwitchesAndPrematureBeatsLeaveNoSteps) {
    const double Bound = 1.25 * SteepestSurfaceSlope();
    ASSERT_GT(Bound, 0.0);
    struct TCase {
        std::vector<const char*> Commands; // at 5000 ms, 7000 ms, ...
    } const Cases[] = {
        {{"ImmediateRightPVC"}},
        {{"ImmediateLeftPVC"}},
        {{"ImmediatePAC"}},
        {{"VentricularFlutter"}},
        {{"TorsadeDePointesCoarse"}},
        {{"TorsadeDePointesFine"}},
        {{"PolymorphousVentricularTachy"}},
        {{"VentricularFibrillationCoarse"}},
        {{"VentricularFibrillationFine"}},
        {{"RightVentricleTachy"}},
        {{"LeftVentricleTachyFast"}},
        {{"AtrialFlutter"}},
        {{"AtrialFibrillation"}},
        {{"VentricularFlutter", "TorsadeDePointesCoarse"}},
        {{"TorsadeDePointesCoarse", "VentricularFibrillationCoarse"}},
        {{"VentricularFibrillationCoarse", "SinusRhythm"}},
        {{"TorsadeDePointesFine", "SinusRhythm"}},
        {{"RightVentricleTachy", "SinusRhythm"}},
        {{"AtrialFibrillation", "SinusRhythm"}},
    };
    for (const auto& C : Cases) {
        std::string Name;
        for (const char* X : C.Commands)
            Name += std::string(Name.empty() ? "" : " then ") + X;
        SCOPED_TRACE(Name);
        Restart();
        TKordavexTime At = 5000;
        for (const char* X : C.Commands) {
            RunUntil(At);
            Run(X);
            At += 2000;
        }
        RunUntil(At + 6000);
        const auto S = LargestStep(1000, At + 6000);
        EXPECT_LT(S.Size, Bound) << "channel " << S.Channel << " at " << S.Time << " ms";
    }
}

TEST_F(SurfaceLeadTest, TheBundleBranchBlockQRSWidthLimitsTheLVDelays) {
    Cmd("LBBB")->SetValue(true, true);
    RunUntil(3000);
    const auto Lag = [this](TKordavexTime AFrom, TKordavexTime ATo) {
        // The LV lead site's lag behind the RV lead site, beat by beat.
        int Largest = 0;
        for (TKordavexTime RV : Beats(23, AFrom, ATo)) {
            const TKordavexTime LV = FirstExcitation(26, RV);
            if (LV >= 0 && LV - RV < 400) Largest = std::max<int>(Largest, int(LV - RV));
        }
        return Largest;
    };
    const int Before = Lag(1000, 3000);
    EXPECT_GT(Before, 65);
    Cmd("BBBQRSWidth")->SetValue(int32_t(80), true);
    RunUntil(8000);
    EXPECT_LE(Lag(4000, 7500), 65);
}

// Mend: a sinus rate below the bradycardia threshold keeps the asked rate.
TEST_F(SurfaceLeadTest, ASinusRateBelow49GivesSinusBradycardiaAtThatRate) {
    RunUntil(2000);
    Cmd("SinusRate")->SetValue(int32_t(45), true);
    EXPECT_EQ(Rhythm->GetRhythms(), THeartRhythms{hrSinusBrady});
    EXPECT_EQ(IntValue("SinusRate"), 45);
    RunUntil(14000);
    EXPECT_NEAR(Rate(CAtrium, 5000, 14000), 45, 1.0);
    EXPECT_NEAR(Rate(CVentricle, 5000, 14000), 45, 1.0);
    // The hysteresis holds: 50/min stays bradycardia, 51/min is sinus rhythm again.
    Cmd("SinusRate")->SetValue(int32_t(50), true);
    EXPECT_EQ(Rhythm->GetRhythms(), THeartRhythms{hrSinusBrady});
    Cmd("SinusRate")->SetValue(int32_t(51), true);
    EXPECT_EQ(Rhythm->GetRhythms(), THeartRhythms{hrSinus});
}

} // namespace
