/*
 * Defines the T-wave kind tables and the T-wave creator. InitializeLinks reads the device and
 * amplitude types, and SelectPattern may swap in an S-ICD stored T record. Setup fixes the QT
 * interval, the peak time Tm, the ST level left by the QRS, and the scale. ECGValue holds that ST
 * level from the end of the QRS to the T-wave delay, then fades from it into the shape. The shape
 * is either the analytic triangle plus parabola or the stored record resampled over the
 * delay-to-QT span; the ventricular subclasses replace the scale tables, and the paced one also
 * replaces the shape.
 */
#include "TWaveCreators.h"

#include "generated/PatternTables.h"

#include <algorithm>
#include <cmath>

namespace {
// Default scale; stored samples are divided by it, so a scale equal to it leaves them unchanged.
constexpr double KBaseScale = 0.009956;
// A QRS stop time at this value is treated as having no end, so no ST level is carried over.
constexpr int KMaxTime = 2147483647;
} // namespace

// Fields in order: A1, A2, peak factor, lead, S-ICD record, and whether that record needs the
// high-angle type.
const TTWaveKind KTWaveV{8, 4, 0.667, 0, nullptr, false};
const TTWaveKind KTWaveVpaced{2, 1, 0.667, 0, nullptr, false};
const TTWaveKind KTWaveNormal[3] = {{8, 8, 0.667, 1, &ECGITWaveSICD, true},
                                    {12, 12, 0.667, 2, &ECGIITWaveSICD, true},
                                    {4, 4, 0.667, 3, &ECGIIITWaveSICD, true}};
const TTWaveKind KTWaveRSB[3] = {{8, 8, 0.667, 1, &ECGITWaveRSBSICD, false},
                                 {4, 4, 0.667, 2, nullptr, false},
                                 {-4, -4, 0.667, 3, &ECGIIITWaveRSBSICD, false}};
// Discordant to the broad left bundle branch block QRS: inverted after its tall R in leads I and
// II, upright in lead III (derived as II - I) after its deep S.
const TTWaveKind KTWaveLSB[3] = {{-8, -8, 0.667, 1, &ECGITWaveLSBSICD, false},
                                 {-4, -4, 0.667, 2, nullptr, false},
                                 {4, 0, 0.667, 3, &ECGIIITWaveLSBSICD, false}};
const TTWaveKind KTWavelvES[3] = {{12, 12, 0.667, 1, nullptr, false},
                                  {24, 16, 0.667, 2, nullptr, false},
                                  {12, 4, 0.667, 3, nullptr, false}};
const TTWaveKind KTWavervES[3] = {
    {-8, -8, 0.6, 1, nullptr, false}, {-24, -16, 0.6, 2, nullptr, false}, {-16, -8, 0.6, 3, nullptr, false}};
const TTWaveKind KTWavepaced[3] = {
    {-8, -12, 0.6, 1, nullptr, false}, {8, 12, 0.6, 2, nullptr, false}, {16, 24, 0.6, 3, nullptr, false}};
const TTWaveKind KTWavepacedNarrow[3] = {{2, 1, 0.667, 1, &ECGITWavepacedNarrowSICD, false},
                                         {2, 1, 0.667, 2, nullptr, false},
                                         {2, 1, 0.667, 3, &ECGIIITWavepacedNarrowSICD, false}};

TTWavePatternCreator::TTWavePatternCreator(TKordavexTime AStartTime, int ADelay, int ABeat2Beat,
                                           TECGPatternPtr AQRSPattern, bool AChangeAmplitude,
                                           const TTWaveKind& AKind)
    : TECGCalculatedPatternCreator(AStartTime, ADelay, ABeat2Beat), FKind(AKind),
      FChangeAmplitude(AChangeAmplitude), FQRSPattern(std::move(AQRSPattern)) {}

void TTWavePatternCreator::InitializeLinks() {
    FDeviceType = Env().GetDeviceType();
    FAmplitudeType = Env().GetTWaveAmplitudeType();
}

void TTWavePatternCreator::SelectPattern() {
    // The S-ICD vectors replace the analytic shape by a stored T record.
    if (FDeviceType != dtSICD || !FKind.SICDRecord) return;
    if (FKind.HighAngleOnly && FAmplitudeType != twHighAngle) return;
    FECGPattern = *FKind.SICDRecord;
}

void TTWavePatternCreator::Setup() {
    // QT is kept at least 20 ms past the T-wave delay so every span stays positive. Worked
    // example: delay 300 and a read QT of 290 give QT 320 and a transition of min(30, 20) = 20.
    FQTInterval = std::max(ReadQTInterval(), FTWaveDelay + 20);
    FTransition = std::min(30, FQTInterval - FTWaveDelay);
    FLastQRSValue = 0;
    FQRSPatternStopTime = FQTInterval;
    // A QRS with a finite stop gives its final value as the ST level and its end relative to this
    // beat's start.
    if (FQRSPattern && FQRSPattern->GetStopTime() < KMaxTime) {
        FLastQRSValue = FQRSPattern->GetECGValue(FQRSPattern->GetStopTime());
        FQRSPatternStopTime = FQRSPattern->GetStopTime() - FStartTime;
    }
    FScale = KBaseScale;
    SetupAmplitude();
    // Worked example: delay 200, QT 380 and factor 0.667 give Tm = 200 + round(120.06) = 320.
    FTm = FTWaveDelay + static_cast<int>(std::lround((FQTInterval - FTWaveDelay) * FFactor));
}

void TTWavePatternCreator::SetupAmplitude() {
    FA1 = FKind.A1;
    FA2 = FKind.A2;
    FFactor = FKind.Factor;
    // Without amplitude change the base scale 0.009956 is kept.
    if (!FChangeAmplitude) return;
    FHighAngle = false;
    switch (FAmplitudeType) {
    case twNormal:
        FScale = 0.005;
        break;
    case twMedium:
        FScale = 0.01;
        break;
    case twLarge:
        FScale = 0.02;
        break;
    case twExtraLarge:
        FScale = 0.03;
        break;
    case twHighAngle:
        if (FDeviceType == dtSICD) {
            // S-ICD high angle uses 0.0135 only for the lead III normal kind, matched by address,
            // and 0.01 otherwise. FHighAngle stays false for S-ICD.
            FScale = (FKind.Lead == 3 && &FKind == &KTWaveNormal[2]) ? 0.0135 : 0.01;
        } else {
            FScale = 0.04;
            FHighAngle = true;
        }
        break;
    }
}

double TTWavePatternCreator::ECGValue(TKordavexTime ATime) {
    TKordavexTime D = ATime - FStartTime;
    // The gap between the QRS end and the T-wave delay holds the QRS's final value.
    if (FQRSPatternStopTime < D && D < FTWaveDelay) return FLastQRSValue;
    if (D < FTWaveDelay || D > FQTInterval) return 0;
    double S = GetShapeValue(D);
    // With no ST level the shape is returned as is, and the transition counter is untouched.
    if (FLastQRSValue == 0) return S;
    // The blend starts fully at the ST level and shifts by 1/30 per call, since the counter drops
    // on every call, not per millisecond.
    double V = FTransition * FLastQRSValue / 30 + (30 - FTransition) * S / 30;
    if (FTransition > 0) --FTransition;
    return V;
}

double TTWavePatternCreator::GetAnalyticValue(TKordavexTime AD) {
    double D = FTWaveDelay, Tm = FTm, QT = FQTInterval, S = FScale, d = static_cast<double>(AD);
    double Tri;
    // The triangle rises from 0 at the delay to FA1 * S at Tm, then falls linearly to 0 at QT.
    // High angle triples the rise, capped at (FA1 + FA2) * S.
    if (d > Tm) {
        Tri = FA1 * S * (1 - (d - Tm) / (QT - Tm));
    } else {
        Tri = Tm > D ? (d - D) * FA1 * S / (Tm - D) : FA1 * S;
        if (FHighAngle) Tri = std::min(3 * Tri, (FA1 + FA2) * S);
    }
    // The parabola spans 2 * Tm - QT to QT, peaks at FA2 * S at Tm, and is 0 at both ends.
    if (d > 2 * Tm - QT && QT > Tm) {
        double X = (d - Tm) / (QT - Tm);
        Tri += FA2 * S * (1 - X * X);
    }
    return Tri;
}

double TTWavePatternCreator::GetStoredValue(TKordavexTime AD) {
    double Span = FQTInterval - FTWaveDelay;
    if (Span <= 0) return 0;
    double R = (static_cast<double>(AD) - FTWaveDelay) / Span;
    // R runs from 0 at the delay to 1 at QT. The high-angle form log10(1 + 99R) * Count / 2 also
    // maps 0 to 0 and 1 to Count, but moves through the record faster early on.
    double P = FHighAngle ? FECGPattern->Count * std::log10(1 + 99 * R) / 2 : FECGPattern->Count * R;
    // Position P of the record, read as the stretch rule reads it.
    double Sample = Resample(P, FECGPattern->Count, *FECGPattern);
    return FScale * Sample / KBaseScale;
}

void TTWaveV::SetupAmplitude() {
    FA1 = FKind.A1;
    FA2 = FKind.A2;
    FFactor = FKind.Factor;
    FHighAngle = false;
    // Indexed by the amplitude type's value, clamped to 0..4; high angle applies here for any
    // device type.
    static constexpr double Scales[] = {0.104, 0.364, 0.728, 1.04, 0.728};
    FScale = Scales[std::clamp<int>(FAmplitudeType, 0, 4)];
    FHighAngle = FAmplitudeType == twHighAngle;
}

void TTWaveVpaced::SetupAmplitude() {
    FA1 = FKind.A1;
    FA2 = FKind.A2;
    FFactor = FKind.Factor;
    static constexpr double Scales[] = {0.104, 0.156, 0.208, 0.312, 0.208};
    FScale = Scales[std::clamp<int>(FAmplitudeType, 0, 4)];
    FHighAngle = FAmplitudeType == twHighAngle;
}

// The paced T is zero through the QRS, then rises logarithmically to 20 * S at 207 ms, because 1 +
// 1.71828 is about e. A sine bump of up to 4 * S follows until QT - 40, then a fall of 0.5 * S per
// ms to 0 at QT.
double TTWaveVpaced::GetAnalyticValue(TKordavexTime AD) {
    double d = static_cast<double>(AD), S = FScale, QT = FQTInterval;
    double QRSEnd = static_cast<double>(FQRSPatternStopTime);
    if (d <= QRSEnd) return 0;
    if (d <= 206) {
        // A QRS ending at 207 or later leaves no room for the rise.
        if (QRSEnd >= 207) return 0;
        return 20 * S * std::log(1 + 1.71828 * (d - QRSEnd) / (207 - QRSEnd));
    }
    // With QT below 248 there is no room for the bump, so only the fall remains.
    if (QT < 248 || d > QT - 40) return (20 - (d - QT + 40) * 0.5) * S;
    return (4 * std::sin(3.14 * (d - 207) / (QT - 247)) + 20) * S;
}
