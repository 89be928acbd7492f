// Threshold components on the engine, set through their commands: the defibrillation
// thresholds' limits, variation and reset.
#include "interfaces/Threshold.h"
#include "CaptureFixture.h"
#include "core/Random.h"

#include <algorithm>

namespace {

class ThresholdTest : public TCaptureFixture {};

// Each row names a threshold command with its minimum, initial value and maximum. The test checks
// the initial value and the command's range, then writes values straight to the component to show
// that the component clamps them itself.
TEST_F(ThresholdTest, DefibrillationThresholdsStayWithinTheirChambersLimits) {
    struct {
        const char* Command;
        int Min, Init, Max;
    } const Rows[] = {{"ThresholdICDValueAtrium", 3, 8, 40}, {"ThresholdICDValueVentricle", 5, 15, 90}};
    for (const auto& R : Rows) {
        SCOPED_TRACE(R.Command);
        EXPECT_EQ(IntValue(R.Command), R.Init);
        EXPECT_EQ(IntRange(R.Command), std::make_pair(R.Min, R.Max));
        // Each pair is the value written and the value the command must then read back. For the
        // ventricle row, 91 reads 90, -1000 reads 5 and 6 stays 6.
        for (auto [Set, Expected] : {std::pair{R.Min + 1, R.Min + 1},
                                     {R.Max + 1, R.Max},
                                     {R.Max, R.Max},
                                     {R.Min - 1, R.Min},
                                     {-1000, R.Min},
                                     {1 << 30, R.Max}}) {
            // Both components return to their initial values before every write, so one case
            // cannot carry over into the next. The row whose maximum is 90 is the one routed to
            // the ventricular component.
            TKordavexFactory::GetInterface<IThresholdICDVentricular>()->SetValue(15);
            TKordavexFactory::GetInterface<IThresholdICDAtrial>()->SetValue(8);
            // The component itself limits (a macro or a state file reaches it past the command's range).
            if (R.Max == 90)
                TKordavexFactory::GetInterface<IThresholdICDVentricular>()->SetValue(Set);
            else
                TKordavexFactory::GetInterface<IThresholdICDAtrial>()->SetValue(Set);
            EXPECT_EQ(IntValue(R.Command), Expected) << Set;
        }
    }
}

// With variation off, a draw returns the set value exactly. With variation on, 2000 draws around
// 20 must stay in [15, 25) and must also come within 0.2 of both ends.
TEST_F(ThresholdTest, VariationSpreadsTheThresholdByAQuarterEitherWay) {
    auto V = TKordavexFactory::GetInterface<IThresholdICDVentricular>();
    SetInt("ThresholdICDValueVentricle", 20);
    EXPECT_EQ(V->GetRandomValue(), 20.0);
    SetBool("ThresholdICDVariationVentricle", true);
    EXPECT_TRUE(BoolValue("ThresholdICDVariationVentricle"));
    // A fixed seed makes the 2000 draws, and so the near-edge checks, repeatable.
    KordavexRandom().SetSeed(7);
    double Lo = 1e9, Hi = -1e9;
    for (int I = 0; I < 2000; ++I) {
        const double X = V->GetRandomValue();
        Lo = std::min(Lo, X);
        Hi = std::max(Hi, X);
    }
    EXPECT_GE(Lo, 15.0);
    EXPECT_LT(Hi, 25.0);
    // It really varies over the whole range.
    EXPECT_LT(Lo, 15.2);
    EXPECT_GT(Hi, 24.8);
    // The atrial threshold has its own switch.
    EXPECT_EQ(TKordavexFactory::GetInterface<IThresholdICDAtrial>()->GetRandomValue(), 8.0);
}

// A single switch must reach the atrial component, and ScenarioReset must restore the initial
// values 15 and 8 and turn both switches off again.
TEST_F(ThresholdTest, DefinedByPulseWidthSetsBothChambersAndResetClearsEverything) {
    SetBool("ThresholdICDDefinedByPulseWidth", true);
    EXPECT_TRUE(TKordavexFactory::GetInterface<IThresholdICDAtrial>()->GetDefinedByPulseWidth());
    EXPECT_TRUE(BoolValue("ThresholdICDDefinedByPulseWidth"));
    SetInt("ThresholdICDValueVentricle", 40);
    SetInt("ThresholdICDValueAtrium", 30);
    SetBool("ThresholdICDVariationAtrium", true);
    ScenarioReset();
    EXPECT_EQ(IntValue("ThresholdICDValueVentricle"), 15);
    EXPECT_EQ(IntValue("ThresholdICDValueAtrium"), 8);
    EXPECT_FALSE(BoolValue("ThresholdICDVariationAtrium"));
    EXPECT_FALSE(BoolValue("ThresholdICDDefinedByPulseWidth"));
    EXPECT_FALSE(TKordavexFactory::GetInterface<IThresholdICDAtrial>()->GetDefinedByPulseWidth());
}

} // namespace
