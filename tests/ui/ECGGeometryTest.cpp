// Paper geometry, lead table and trace list of the ECG chart.
#include "ui/ECGGeometry.h"
#include "UITestSupport.h"
#include "ecg/ECGStorage.h"
#include "ui/ECGTraces.h"
#include "ui/ShiftingECG.h"

#include <gtest/gtest.h>

// Each expected unit is the pixel count from pixels per inch over 2.54 times a zoom factor,
// rounded to nearest, then down to a multiple of five, never under five. For example, 144 dpi at
// zoom 3 gives 56.7, which rounds to 57 and then to 55. At 10 dpi zoom 0 it gives 2, which would
// round down to 0, so the floor of 5 applies.
TEST(ECGGeometry, UnitSizeIsRoundedDownToMultiplesOfFive) {
    struct {
        double Ppi;
        int Zoom;
        int U;
    } Cases[] = {
        {96, 0, 15},              // 96/2.54*0.5 = 18.9 -> 19 -> 15
        {96, 1, 25},              // 25.3 -> 25
        {96, 2, 30},              // 31.7 -> 32 -> 30
        {96, 3, 35},              // 37.8 -> 38 -> 35
        {144, 3, 55}, {10, 0, 5}, // never below one step of the grid
        {96, 7, 35},              // zoom clamped to 3
    };
    for (auto C : Cases)
        EXPECT_EQ(ECGUnitSize(C.Ppi, C.Zoom), C.U) << C.Ppi << " dpi, zoom " << C.Zoom;
}

// A unit stands for 5 mm of paper, so x is milliseconds / 1000 * speed / 5 * U. At 100 mm/s with U
// = 20 this is 20 * 20 = 400. At 12.5 mm/s it is 2.5 * 20 = 50. XToTime inverts it exactly at
// whole units.
TEST(ECGGeometry, OneSecondAt25MillimetresPerSecondIsFiveUnits) {
    for (int U : {15, 25, 35}) {
        TECGGeometry G{U, 25.0};
        EXPECT_EQ(G.TimeToX(1000), 5 * U);
        EXPECT_EQ(G.TimeToX(3000) - G.TimeToX(2000), 5 * U);
        EXPECT_EQ(G.XToTime(5 * U), 1000);
    }
    TECGGeometry Fast{20, 100.0};
    EXPECT_EQ(Fast.TimeToX(1000), 20 * 20);
    TECGGeometry Slow{20, 12.5};
    EXPECT_EQ(Slow.TimeToX(1000), 50);
}

// The row moves up by value / scale * 2 units, since scale is per centimetre and a unit is half a
// centimetre. For example, 0.010 / 0.020 = 0.5 cm, which is one unit of 25 pixels above Y0.
// Negative values go below Y0.
TEST(ECGGeometry, ValueToRowAgainstScale) {
    TECGGeometry G{25, 25.0};
    const int Y0 = 100;
    EXPECT_EQ(G.ValueToY(0.001, 0.002, Y0), Y0 - 25);  // 1 mV on 2 mV/cm: one unit up
    EXPECT_EQ(G.ValueToY(-0.001, 0.002, Y0), Y0 + 25); // and down
    EXPECT_EQ(G.ValueToY(0.002, 0.002, Y0), Y0 - 50);  // 2 mV: two units, the trace's half height
    EXPECT_EQ(G.ValueToY(0.010, 0.020, Y0), Y0 - 25);  // 10 mV on 20 mV/cm
    EXPECT_EQ(G.ValueToY(0.0, 0.002, Y0), Y0);
    // Absurd values stay representable (the painter clips).
    EXPECT_LT(G.ValueToY(1e30, 0.001, Y0), Y0 - 100000);
}

// The chosen scale is the first one strictly above the absolute value, so 0.001 lands on 0.002 and
// -0.003 on 0.005. A value beyond 50 mV/cm falls back to 10 mV/cm.
TEST(ECGGeometry, NormalisationPicksTheFirstScaleAboveTheLargestValue) {
    struct {
        double MaxAbs;
        double Scale;
    } Cases[] = {
        {0.0008, 0.001},                                                 // within +-0.8 mV: 1 mV/cm
        {0.0, 0.001},    {0.001, 0.002},                                 // 1 mV does not exceed 1 mV/cm
        {0.0045, 0.005}, {0.012, 0.020}, {0.049, 0.050}, {0.060, 0.010}, // beyond every scale: stays 10 mV/cm
        {-0.003, 0.005},
    };
    for (auto C : Cases)
        EXPECT_DOUBLE_EQ(ECGNormalizedScale(C.MaxAbs), C.Scale) << C.MaxAbs;
}

// A tag with no lead gives an empty name.
TEST(ECGTraces, LeadTable) {
    EXPECT_EQ(ECGLeadName(elI), "I");
    EXPECT_EQ(ECGLeadName(elShk), "Shk");
    EXPECT_EQ(ECGLeadName(elCS), "CS");
    EXPECT_EQ(ECGLeadName(TECGLead(15)), "");
    TTraceRV RV(nullptr);
    EXPECT_EQ(RV.GetChannel(), hcRVTip);
    EXPECT_DOUBLE_EQ(RV.GetScale(), 0.020);
    EXPECT_EQ(RV.GetResolutionCaption(), "20 mV/cm");
    EXPECT_TRUE(RV.ShowsPaceEvent(2));
    EXPECT_TRUE(RV.ShowsPaceEvent(4));
    EXPECT_FALSE(RV.ShowsPaceEvent(1));
    TTraceAI I(nullptr);
    EXPECT_EQ(I.GetChannel(), hcLeadI);
    for (int E : {1, 2, 3, 4, 10})
        EXPECT_TRUE(I.ShowsPaceEvent(E));
    // Scales outside 1..50 mV/cm are ignored.
    EXPECT_FALSE(I.SetScale(0.0005));
    EXPECT_FALSE(I.SetScale(0.1));
    EXPECT_TRUE(I.SetScale(0.05));
    EXPECT_DOUBLE_EQ(I.GetScale(), 0.05);
    // Lead 0 has no channel and shows nothing.
    TCombinedTrace None(nullptr);
    TECGNewValues R;
    R.WaveData.fill(1.0f);
    EXPECT_EQ(None.GetChannel(), -1);
    EXPECT_EQ(None.GetValue(R), 0.0);
    TCombinedTrace Sum(nullptr, hcLeadI, hcLeadII, 1, -1);
    R.WaveData[hcLeadI] = 0.002f;
    R.WaveData[hcLeadII] = 0.003f;
    EXPECT_NEAR(Sum.GetValue(R), -0.002 + 0.003, 1e-9);
}

// Origin types are indexed by event minus one. The lowest set event among 1, 2, 3, 4 and 10 wins,
// so adding 4 and then 2 lowers the result. Any other event, such as 6, yields 0.
TEST(ECGTraces, PaceEventIsTheFirstOfOneTwoThreeFourTen) {
    TPace P;
    EXPECT_EQ(TTrace::PaceEventOf(P), 0);
    P.PaceOriginTypes[9] = psHardware; // event 10
    EXPECT_EQ(TTrace::PaceEventOf(P), 10);
    P.PaceOriginTypes[3] = psSoftware; // event 4
    EXPECT_EQ(TTrace::PaceEventOf(P), 4);
    P.PaceOriginTypes[1] = psHardware; // event 2
    EXPECT_EQ(TTrace::PaceEventOf(P), 2);
    TPace Other;
    Other.PaceOriginTypes[5] = psHardware; // event 6 is not a marker event
    EXPECT_EQ(TTrace::PaceEventOf(Other), 0);
}

TEST(ECGTraces, LeadsNotAllowedForTheDeviceTypeAreDropped) {
    TTraceList L(nullptr);
    L.SetTraces({elI, elLV, elPri, elRV});
    EXPECT_EQ(L.GetTraces(), (TECGLeads{elI, elRV})); // standard: no LV, no Pri
    ASSERT_EQ(L.Count(), 2);
    EXPECT_EQ(L[0].GetLead(), elI); // in lead order
    EXPECT_EQ(L[1].GetLead(), elRV);

    L.SetDeviceType(dtBiventricular);
    L.SetTraces({elLV, elA, elII});
    EXPECT_EQ(L.GetTraces(), (TECGLeads{elII, elA, elLV}));
    L.SetDeviceType(dtSICD); // keeps only II
    EXPECT_EQ(L.GetTraces(), (TECGLeads{elII}));
    L.SetDeviceType(dtTemporary);
    L.SetTraces({elShk});
    EXPECT_EQ(L.GetTraces(), (TECGLeads{elI})); // nothing allowed: lead I alone
    L.SetTraces({});
    EXPECT_EQ(L.GetTraces(), (TECGLeads{elI}));
    L.SetDeviceType(dtCSP);
    L.SetTraces({elCS, elRV});
    EXPECT_EQ(L.GetTraces(), (TECGLeads{elCS}));
    L.SetDeviceType(dtMicra);
    EXPECT_EQ(L.GetTraces(), (TECGLeads{elI})); // emptied: lead I
    EXPECT_EQ(ECGAllowedLeads(dtNone), (TECGLeads{elI, elII, elIII}));
}

// Scales are remembered per lead across SetTraces calls. A lead shown for the first time, such as
// II, starts at its initial 2 mV/cm. The trace colour applies to new traces as well.
TEST(ECGTraces, SetTracesKeepsTheScalesOfLeadsShownBefore) {
    TTraceList L(nullptr);
    L.SetTraces({elI, elA});
    L[1].SetScale(0.050);
    L.SetTraceColor(FColorRGB(1, 2, 3));
    L.SetTraces({elI, elII, elA});
    ASSERT_EQ(L.Count(), 3);
    EXPECT_DOUBLE_EQ(L[2].GetScale(), 0.050); // A kept its scale
    EXPECT_DOUBLE_EQ(L[1].GetScale(), 0.002); // II starts at its initial scale
    EXPECT_EQ(L[1].GetColor(), FColorRGB(1, 2, 3));
}

// Zoom indexes run from 0 to 3 and speed indexes from 0 to 3 (12.5 to 100 mm/s). Setters clamp,
// Inc and Dec stop at the ends, and RollOver wraps to 0.
TEST(ECGChartSettings, ZoomAndSpeedStopAtTheirEndsAndRollOver) {
    TestApp();
    auto Storage = std::make_shared<TECGStorage>();
    TShiftingECG Chart(Storage);
    Chart.SetZoomIdx(4);
    EXPECT_EQ(Chart.GetZoomIdx(), 3);
    Chart.IncZoom();
    EXPECT_EQ(Chart.GetZoomIdx(), 3);
    Chart.RollOverZoom();
    EXPECT_EQ(Chart.GetZoomIdx(), 0);
    Chart.DecZoom();
    EXPECT_EQ(Chart.GetZoomIdx(), 0);
    Chart.SetSpeedIdx(-2);
    EXPECT_EQ(Chart.GetSpeedIdx(), 0);
    EXPECT_DOUBLE_EQ(Chart.GetSpeed(), 12.5);
    Chart.IncSpeed();
    Chart.IncSpeed();
    Chart.IncSpeed();
    Chart.IncSpeed();
    EXPECT_EQ(Chart.GetSpeedIdx(), 3);
    EXPECT_EQ(Chart.GetScaleString(), "100.0 mm/s");
    Chart.RollOverSpeed();
    EXPECT_EQ(Chart.GetSpeedIdx(), 0);
    Chart.SetPixelsPerInch(96);
    // 35 is the 96 dpi unit at zoom 3 from the first test, even though the zoom index is now 0.
    EXPECT_EQ(Chart.GetMinHeight(), 4 * 35);
}

// The lead string joins names with ", ". A trace index past the list gives elNone.
TEST(ECGChartSettings, LeadStringsAndDeviceType) {
    TestApp();
    auto Storage = std::make_shared<TECGStorage>();
    TShiftingECG Chart(Storage);
    Chart.SetTraces({elI, elII, elRV});
    EXPECT_EQ(Chart.GetLeadString(), "I, II, RV");
    EXPECT_EQ(Chart.GetResolutionCaption(2), "20 mV/cm");
    EXPECT_EQ(Chart.GetECGLeadForTrace(1), elII);
    EXPECT_EQ(Chart.GetECGLeadForTrace(5), elNone);
    bool Init = false;
    // Init is set on each call: true here because RV is dropped for this device type, and false
    // when the given set already fits.
    Chart.SetDeviceType(dtSICD, {elI, elPri, elSec, elRV}, Init);
    EXPECT_TRUE(Init);
    EXPECT_EQ(Chart.GetTraces(), (TECGLeads{elI, elPri, elSec}));
    Chart.SetDeviceType(dtSICD, {elI, elPri, elSec}, Init);
    EXPECT_FALSE(Init);
}
