// The stored waveform records against their stated length, range and extreme positions.
#include "ecg/generated/PatternTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// One expected-record row: the entry to check, reached through a pointer to the table's own
// pointer variable, with its sample count, its exact extremes and, optionally, the index of the
// first minimum and first maximum.
struct TRecordCase {
    const char* Name;
    const TECGStoredPatternNew* const* Record;
    int Count;
    double Min;
    double Max;
    // An empty position skips that check, so 'lead II antegrade P' checks only its maximum
    // position and 'spike 2' only its minimum position.
    std::optional<int> MinPos;
    std::optional<int> MaxPos;
};

// Min and Max are compared within 1e-9, so the figures are exact. For 'rectangle', Min and Max are
// both 5, so every one of its 201 samples must equal 5.
const TRecordCase KCases[] = {
    {"antegrade P, atrial tip", &ECGAantegrad, 81, -4.000, 1.022, 10, 37},
    {"retrograde P, atrial tip", &ECGAretrograd, 81, -3.008, 2.000, 20, 7},
    {"flutter wave, atrial tip", &ECGAFlutter, 81, -2.410, 1.015, 20, 7},
    {"paced P, atrial ring", &ECGARingPaced, 81, 0, 2.000, 0, 15},
    {"far field", &ECGFarfieldNorm, 64, -3.987, 1.600, {}, {}},
    {"far field, tachycardia", &ECGFarfieldTachy, 82, -2.871, 1.275, {}, {}},
    {"far field, paced", &ECGFarfieldPaced, 118, -2.960, 1.441, {}, {}},
    {"conducted QRS, RV/LV", &ECGRVNorm, 64, -10.027, 2.593, 18, 9},
    {"ectopic QRS, RV/LV", &ECGVTachyES, 91, -6.964, 2.609, 27, 63},
    {"paced QRS, RV/LV", &ECGVPaced, 73, -7.413, 0, 18, 0},
    {"fast paced QRS, RV/LV", &ECGVFastPaced, 145, -7.494, 2.471, 18, 107},
    {"crosstalk", &ECGVCrossTalk, 102, -13.319, 0, 25, 0},
    {"RV ring paced", &ECGRVRingPaced, 81, 0, 2.000, {}, {}},
    {"RV ring conducted", &ECGRVRingNorm, 81, -2.000, 0, {}, {}},
    {"RV ring P", &ECGPRVRing, 63, 0, 0.600, 0, 31},
    {"narrow test complex", &ECGVNarrow, 17, 0, 10, {}, {}},
    {"narrow paced test complex", &ECGVNarrowPaced, 17, -10, 0, {}, {}},
    {"wide paced test complex", &ECGVWidePaced, 41, -10, 0, {}, {}},
    {"wide test complex", &ECGVWide, 41, 0, 10, {}, {}},
    {"P on shock channel RV", &ECGDefRVPantegrad, 121, 0, 0.025, {}, {}},
    {"P on shock channel SVC", &ECGDefSVCPantegrad, 121, 0, 0.025, {}, {}},
    {"current of injury, conducted", &ECGRVNormCoi, 300, 0, 5.550, 0, 74},
    {"current of injury, paced", &ECGRVPacedCoi, 300, 0, 5.563, {}, {}},
    {"current of injury, ectopic", &ECGRVTachyESCoi, 300, 0, 5.615, {}, {}},
    {"atrial current of injury", &ECGAantegradCOI, 200, 0, 1.569, 0, 58},
    {"conduction-system current of injury", &ECGConductionSystemCOI, 200, 0, 5.731, 0, 47},
    {"intracardiac QRS", &ECGIntraCardiacQRS, 120, -9.997, 2.586, {}, {}},
    {"intracardiac P", &ECGPantegradDef, 81, -10, 3, {}, {}},
    {"CSP tip", &ECGCSPTipdef, 81, -9, 10, {}, {}},
    {"CSP ring", &ECGCSPRingdef, 80, -8.123, 10.010, {}, {}},
    {"intracardiac paced QRS, tip", &ECGIntraCardiacQRSTipPaced, 73, -9.997, 0, {}, {}},
    {"intracardiac paced QRS, ring", &ECGIntraCardiacQRSRingPaced, 120, 0, 10, {}, {}},
    {"CSP intermediate I", &ECGICSPIntermediateDef, 120, -0.224, 10, {}, {}},
    {"CSP intermediate II", &ECGIICSPIntermediateDef, 120, -4.201, 10.020, {}, {}},
    {"CSP intermediate III", &ECGIIICSPIntermediateDef, 120, -10, 4.359, {}, {}},
    {"lead I conducted QRS", &ECGIQRS, 82, -0.159, 0.577, 71, 36},
    {"lead I conducted QRS, S-ICD", &ECGIQRSSICD, 91, -0.216, 0.287, {}, {}},
    {"lead II conducted QRS", &ECGIIQRS, 82, -0.239, 0.956, 72, 36},
    {"lead III conducted QRS", &ECGIIIQRS, 82, -0.080, 0.378, {}, {}},
    {"lead II antegrade P", &ECGIIPantegrad, 81, 0, 0.141, {}, 35},
    {"lead I LV paced QRS", &ECGIQRSlvPaced, 163, -1.089, 0, {}, {}},
    {"lead I LV paced QRS, switched", &ECGIQRSlvPacedSwitched, 136, -0.747, 0.168, {}, {}},
    {"rectangle", &ECGRectangle, 201, 5, 5, {}, {}},
    {"spike 1", &ECGSpike1, 3, 20, 60, {}, 1},
    {"spike 2", &ECGSpike2, 3, -60, -20, 1, {}},
};

// Scans forward for the first sample exactly equal to V and returns -1 if none matches. Exact
// comparison is sound here because V is the record's stored Min or Max, which the test first
// checks against an actual sample.
int FirstIndexOf(const TECGStoredPatternNew& R, double V) {
    for (int I = 0; I < R.Count; ++I)
        if (R.Values[static_cast<size_t>(I)] == V) return I;
    return -1;
}

class StoredRecord : public ::testing::TestWithParam<TRecordCase> {};

TEST_P(StoredRecord, MeetsItsLengthRangeAndExtremePositions) {
    const TRecordCase& C = GetParam();
    // Record holds the address of a pointer, so two dereferences are needed to reach the record.
    const TECGStoredPatternNew& R = **C.Record;
    // ASSERT ends this case on a count mismatch, because the scans below build their end iterator
    // from Count.
    ASSERT_EQ(R.Count, C.Count);
    EXPECT_NEAR(R.Min, C.Min, 1e-9);
    EXPECT_NEAR(R.Max, C.Max, 1e-9);
    auto First = R.Values.begin(), Last = R.Values.begin() + R.Count;
    // Exact equality means the stored Min and Max must be real sample values, not rounded bounds.
    EXPECT_EQ(*std::min_element(First, Last), R.Min);
    EXPECT_EQ(*std::max_element(First, Last), R.Max);
    // Positions are first occurrences, so a repeated extreme reports its earliest index.
    if (C.MinPos) {
        EXPECT_EQ(FirstIndexOf(R, R.Min), *C.MinPos);
    }
    if (C.MaxPos) {
        EXPECT_EQ(FirstIndexOf(R, R.Max), *C.MaxPos);
    }
}

// Makes the gtest parameter name by turning each non-alphanumeric character into '_'; for example,
// 'spike 1' becomes 'spike_1'. The cast to unsigned char keeps isalnum defined for negative chars.
std::string CaseName(const ::testing::TestParamInfo<TRecordCase>& AInfo) {
    std::string S;
    for (char Ch : std::string(AInfo.param.Name))
        S += std::isalnum(static_cast<unsigned char>(Ch)) ? Ch : '_';
    return S;
}

INSTANTIATE_TEST_SUITE_P(Library, StoredRecord, ::testing::ValuesIn(KCases), CaseName);

// Covers every registered entry, not just KCases. Each entry needs a count in 1..KECGValuesCount,
// extremes matching its used samples, zeros in every slot past Count, and finite used samples.
TEST(StoredRecords, EveryRecordIsConsistentAndUnusedSamplesAreZero) {
    for (const auto& E : KStoredPatterns) {
        SCOPED_TRACE(E.Name);
        const auto& R = *E.Pattern;
        // A bad count ends the whole loop, since the iterators below would then be built from it.
        ASSERT_GE(R.Count, 1);
        ASSERT_LE(R.Count, KECGValuesCount);
        auto First = R.Values.begin(), Last = R.Values.begin() + R.Count;
        EXPECT_EQ(*std::min_element(First, Last), R.Min);
        EXPECT_EQ(*std::max_element(First, Last), R.Max);
        EXPECT_TRUE(std::all_of(Last, R.Values.end(), [](double V) { return V == 0; }));
        EXPECT_TRUE(std::all_of(First, Last, [](double V) { return std::isfinite(V); }));
    }
}

TEST(StoredRecords, SurfaceLeadIIIIsLeadIIMinusLeadI) {
    // Einthoven: the conducted QRS and P of lead III follow from leads I and II.
    const TECGStoredPatternNew* Sets[][3] = {{ECGIQRS, ECGIIQRS, ECGIIIQRS},
                                             {ECGIPantegrad, ECGIIPantegrad, ECGIIIPantegrad},
                                             {ECGIQRSrvES, ECGIIQRSrvES, ECGIIIQRSrvES}};
    for (auto& S : Sets) {
        ASSERT_EQ(S[0]->Count, S[2]->Count);
        for (int I = 0; I < S[0]->Count; ++I)
            EXPECT_NEAR(S[2]->Values[I], S[1]->Values[I] - S[0]->Values[I], 0.015) << I; // 15 uV: invisible
    }
}

// Exactly six long entries are expected. Each needs at least 2359 samples, no more than
// KECGValuesLongCount, consistent stored extremes, and values within ±0.4.
TEST(StoredRecords, LongFibrillationRecordingsHaveTheirLengthAndRange) {
    ASSERT_EQ(KStoredPatternLongCount, 6);
    for (const auto& E : KStoredPatternsLong) {
        SCOPED_TRACE(E.Name);
        const auto& R = *E.Pattern;
        EXPECT_GE(R.Count, 2359);
        EXPECT_LE(R.Count, KECGValuesLongCount);
        auto First = R.Values.begin(), Last = R.Values.begin() + R.Count;
        EXPECT_EQ(*std::min_element(First, Last), R.Min);
        EXPECT_EQ(*std::max_element(First, Last), R.Max);
        EXPECT_GE(R.Min, -0.4);
        EXPECT_LE(R.Max, 0.4);
        // Played back to back: each begins and ends next to the zero line.
        EXPECT_LT(std::abs(R.Values[0]), 0.05);
        EXPECT_LT(std::abs(R.Values[static_cast<size_t>(R.Count - 1)]), 0.05);
    }
}

} // namespace
