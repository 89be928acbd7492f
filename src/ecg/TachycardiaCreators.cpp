/*
 * Implements the tachyarrhythmia shapes. Torsades and atrial flutter and fibrillation are analytic
 * waves on a per-cycle sine. Flutter, polymorphic VT and fibrillation use stored records, picked
 * per lead from the tables here. Lead numbers are clamped to 0..2 before any table is indexed.
 * Environment random draws set per-cycle amplitudes and record choices, and fibrillation chains
 * long records, drawing the next one when the current one runs out.
 */
#include "TachycardiaCreators.h"

#include "generated/PatternTables.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace {
constexpr double Pi = std::numbers::pi;

const TECGStoredPatternNew* const* const KFlutterRecords[3] = {
    &ECGIVentricularFlutter, &ECGIIVentricularFlutter, &ECGIIIVentricularFlutter};
// Four variants per lead, one drawn at random per cycle.
const TECGStoredPatternNew* const* const KPolyVTRecords[3][4] = {
    {&ECGIPolyMorphousVT1, &ECGIPolyMorphousVT2, &ECGIPolyMorphousVT3, &ECGIPolyMorphousVT4},
    {&ECGIIPolyMorphousVT1, &ECGIIPolyMorphousVT2, &ECGIIPolyMorphousVT3, &ECGIIPolyMorphousVT4},
    {&ECGIIIPolyMorphousVT1, &ECGIIIPolyMorphousVT2, &ECGIIIPolyMorphousVT3, &ECGIIIPolyMorphousVT4}};
// Row 0 holds the coarse records and row 1 the fine ones; columns are leads.
const TECGStoredPatternLong* const* const KVFRecords[2][3] = {
    {&ECGVentricularFibrillationCoarse1, &ECGVentricularFibrillationCoarse2,
     &ECGVentricularFibrillationCoarse3},
    {&ECGVentricularFibrillationFine1, &ECGVentricularFibrillationFine2, &ECGVentricularFibrillationFine3}};

// sin(AX), repeated for the same argument: the three leads of a rhythm ask for the same phase
// in the same millisecond.
double SameSine(double AX) {
    // The cache key is the argument's bit pattern, starting as NaN so the first real argument
    // computes; each thread keeps its own cache.
    thread_local std::uint64_t LastX = std::bit_cast<std::uint64_t>(std::numeric_limits<double>::quiet_NaN());
    thread_local double LastSine = std::numeric_limits<double>::quiet_NaN();
    const auto X = std::bit_cast<std::uint64_t>(AX);
    if (X != LastX) {
        LastSine = std::sin(AX);
        LastX = X;
    }
    return LastSine;
}

int LeadIndex(int ALead) {
    return ALead < 0 ? 0 : (ALead > 2 ? 2 : ALead);
}
} // namespace

double TTorsadeDePointes::Envelope(TKordavexTime ATime) const {
    static constexpr double Amplitude[3] = {0.6, 0.8, 0.44};
    static constexpr int Shift[3] = {0, 2, 4};
    double B = FBeat2Beat;
    int L = LeadIndex(FLead);
    // The envelope period is 19 cycles, and leads II and III are shifted by 2 and 4 cycles. Worked
    // example: B = 300 gives a 5700 ms period and a 600 ms shift for lead II.
    double S = std::sin(2 * Pi * (static_cast<double>(ATime) + Shift[L] * B) / (19 * B));
    // Fine squares the sine, making the envelope non-negative at twice the frequency.
    return Amplitude[L] * (FFine ? S * S : S);
}

double TTorsadeDePointes::GetAnalyticValue(TKordavexTime AD) {
    if (FBeat2Beat <= 0) return 0;
    double S = SameSine(Pi * static_cast<double>(AD) / FBeat2Beat);
    double S2 = S * S;
    // sin^4 runs 0 to 1 and back within one cycle, so the wave swings between -0.5 and 0.5 times
    // the envelope. The envelope uses absolute time, so it continues across cycles.
    return (S2 * S2 - 0.5) * Envelope(FStartTime + AD);
}

void TVentricularFlutter::SelectPattern() {
    FECGPattern = *KFlutterRecords[LeadIndex(FLead)];
}

void TPolyMorphousVT::SelectPattern() {
    FType = Env().RandomInt(4);
    FECGPattern = *KPolyVTRecords[LeadIndex(FLead)][FType];
}

void TPolyMorphousVT::Setup() {
    // The base resampling multiplies each stored sample by this factor.
    FRandom = Env().Random() / 4 + 0.25;
}

double TPolyMorphousVT::GetStoredValue(TKordavexTime AD) {
    static constexpr double LeadFactor[3] = {0.9, 1.2, 1.5};
    return LeadFactor[LeadIndex(FLead)] * TTachycardiaInterpolatePatternCreator::GetStoredValue(AD);
}

void TVentricularFibrillation::Setup() {
    // The first record is the lead's own; lead I begins 10 ms after the others.
    int Set = Env().VentricularFibrillationCoarse() ? 0 : 1;
    FECGPatternLong = *KVFRecords[Set][LeadIndex(FLead)];
    FAmplitude = 0.75 + 0.25 * Env().Random();
    FRecordStart = LeadIndex(FLead) == 0 ? 10 : 0;
}

void TVentricularFibrillation::NextRecord() {
    // The next record starts where the current one ended. Its set follows the coarse setting at
    // that moment, so a setting change takes effect only at a record boundary.
    FRecordStart += FECGPatternLong->Count;
    int Set = Env().VentricularFibrillationCoarse() ? 0 : 1;
    FECGPatternLong = *KVFRecords[Set][Env().RandomInt(3)];
    FAmplitude = 0.75 + 0.25 * Env().Random();
}

double TVentricularFibrillation::GetShapeValue(TKordavexTime AD) {
    if (AD < FRecordStart) return 0;
    // Loops so that a jump past more than one record still lands in the right one.
    while (AD - FRecordStart >= FECGPatternLong->Count)
        NextRecord();
    return FAmplitude * FECGPatternLong->Values[static_cast<size_t>(AD - FRecordStart)];
}

double TAtrialFlutter::GetAnalyticValue(TKordavexTime AD) {
    static constexpr double Amplitude[3] = {0.05, 0.17, 0.08};
    double A = Amplitude[LeadIndex(FLead)], B = FBeat2Beat, D = static_cast<double>(AD);
    if (B <= 0) return 0;
    double Wobble = 0.2 * SameSine(2 * Pi * D / B);
    // Worked example: with B = 240 the ramp reaches 1.0 * A at D = 80, and the fall starts from
    // 1.67 * 2/3, about 1.11 * A, reaching 0 at the cycle end.
    if (D < B / 3) return A * (3 * D / B + Wobble);
    return A * (1.67 * (1 - D / B) + Wobble);
}

void TAtrialFibrillation::Setup() {
    static constexpr double Base[3] = {0.03, 0.07, 0.04};
    // Each cycle scales its lead base by a factor of one plus the environment's random value.
    FAmplitude = Base[LeadIndex(FLead)] * (1 + Env().Random());
}

double TAtrialFibrillation::GetAnalyticValue(TKordavexTime AD) {
    if (FBeat2Beat <= 0) return 0;
    double S = SameSine(Pi * static_cast<double>(AD) / FBeat2Beat);
    // A sin^2 hump: zero at the start and end of the cycle, peaking at mid-cycle.
    return FAmplitude * S * S;
}
