// Whole-program runs of the documented example macros against the virtual adapter box and its
// implant: the macro reads the implant's pace records and acts on the model in a closed loop.
#include "ProgramFixture.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

class MacroProgramTest : public TProgramFixture {
protected:
    static std::vector<std::string> Lines(const std::string& AText, const std::string& APrefix) {
        std::vector<std::string> R;
        std::istringstream In(AText);
        for (std::string L; std::getline(In, L);)
            if (L.starts_with(APrefix)) R.push_back(L);
        return R;
    }
};

// The threshold test of the documentation, in real time as documented: the pace records carry
// the implant's pulses (2.5 V, 0.4 ms by default), every pulse captures at the initial 1.0 V
// threshold, and once the macro raised it to the step above the pulses none captures.
TEST_F(MacroProgramTest, ThresholdTestRaisesTheThresholdAboveThePulsesAndCaptureIsLost) {
    auto R = Program.Run({"--headless", "--speed", "real", "--box", "virtual", "--implant", "ddd", "--macro",
                          std::string(KX_DOCS_EXAMPLES) + "/threshold-test.kmc", "Datapath=" + Data});
    ASSERT_EQ(R.ExitCode, 0) << R.Err << R.Out;
    EXPECT_NE(R.Out.find("Right ventricular pulse: 2.50 V, 0.40 ms\n"), std::string::npos) << R.Out;
    const auto Before = Lines(R.Out, "Before: pulse at ");
    ASSERT_EQ(Before.size(), 5u) << R.Out;
    for (const auto& L : Before)
        EXPECT_TRUE(L.ends_with(": capture")) << L;
    EXPECT_NE(R.Out.find("Before: 5 of 5 pulses captured at threshold 1.00 V\n"), std::string::npos) << R.Out;
    EXPECT_NE(R.Out.find("Threshold raised to 2.75 V at 0.40 ms\n"), std::string::npos) << R.Out;
    const auto After = Lines(R.Out, "After: pulse at ");
    ASSERT_EQ(After.size(), 5u) << R.Out;
    for (const auto& L : After)
        EXPECT_TRUE(L.ends_with(": no capture")) << L;
    EXPECT_NE(R.Out.find("Result: the next 5 pulses lost capture\n"), std::string::npos) << R.Out;
}

} // namespace
