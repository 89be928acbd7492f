/*
 * Implements the value rules of the special patterns and registers them with TECGFactory. The zero
 * pattern builds its own 30-sample table. The shock responses compute a constant level without a
 * table. The current-of-injury patterns scale their stored samples by the injury's progress. The
 * intracardiac family reads a stored table from a delayed start and scales it by its amplitude.
 */
#include "SpecialPatterns.h"

#include "ECGFactory.h"

#include <algorithm>

void TECGZeroPattern::StartFrom(double AStartValue, TKordavexTime ATime) {
    FStartValue = AStartValue;
    StartAt(ATime);
    AppendToTrace();
}

void TECGZeroPattern::SelectPattern() {
    auto& R = FECGStoredPatternNew;
    // Samples fall linearly from 29/30 of the start value to 0: with FStartValue 3.0, Values[0] is
    // 2.9 and Values[29] is 0.
    R.Count = 30;
    for (int I = 0; I < 30; ++I)
        R.Values[static_cast<size_t>(I)] = (29 - I) * FStartValue / 30;
    // The record's range is that of its samples (the first one is the extreme).
    R.Min = std::min(0.0, R.Values[0]);
    R.Max = std::max(0.0, R.Values[0]);
    FECGPattern = &R;
}

void TECGShockResponsePattern::Begin(int ATWaveDelay, int ABeat2Beat, TKordavexTime AStartTime) {
    FOrientation = ATWaveDelay <= 0 ? -1 : 1;
    TECGPattern::Begin(ATWaveDelay, ABeat2Beat, AStartTime);
}

double TECGShockResponsePattern::GetECGValue(TKordavexTime ATime) {
    TKordavexTime I = ATime - FStartTime;
    // The level holds for the 500 samples after the start unless the stop time comes first. For
    // example, the lead III pattern with orientation -1 yields -40.
    if (I < 0 || I >= GetSampleCount() || ATime > FStopTime) return 0;
    FLastValue = Level() * FOrientation;
    return FLastValue;
}

void TECBaseCoiPattern::AfterConstruction() {
    TECGPattern::AfterConstruction();
    FCurrentOfInjuryActive = ReadCurrentOfInjury(FCurrentOfInjuryProgress);
}

double TECBaseCoiPattern::ShapeAt(int AIndex) const {
    int P = FCurrentOfInjuryProgress;
    // Progress outside 0..100 gives no elevation. Within that range the stored sample fades
    // linearly, so progress 25 keeps three quarters of it.
    if (P < 0 || P > 100) return 0;
    return FECGPattern->Values[static_cast<size_t>(AIndex)] * (1.0 - P / 100.0);
}

void TECGConductionSystemCOI::AfterConstruction() {
    TECBaseCoiPattern::AfterConstruction();
    FAmplitude = Env().GetCSPConductionSystemAmplitude();
}

double TECGDefPattern::GetECGValue(TKordavexTime ATime) {
    if (!FECGPattern || ATime > FStopTime) return 0;
    // The start delay shifts the table: a start of 1000, a delay of 20 and a time of 1025 read
    // sample 5.
    TKordavexTime I = ATime - FStartTime - FStartDelay;
    if (I < 0 || I >= FECGPattern->Count) return 0;
    FLastValue = FAmplitude * FECGPattern->Values[static_cast<size_t>(I)];
    return FLastValue;
}

void TECGIIICSPIntermediateDef::SelectPattern() {
    const TECGStoredPatternNew* User = Env().GetUserPattern(423);
    // An empty user pattern counts as none, so the built-in table is used.
    FECGPattern = (User && User->Count > 0) ? User : ECGIIICSPIntermediateDef;
}

void RegisterSpecialPatterns() {
    TECGFactory::AddECG<TECGZeroPattern>();
    TECGFactory::AddECG<TECGIShockResponsePattern>();
    TECGFactory::AddECG<TECGIIShockResponsePattern>();
    TECGFactory::AddECG<TECGIIIShockResponsePattern>();
    TECGFactory::AddECG<TECGRVNormCoiPattern>();
    TECGFactory::AddECG<TECGRVPacedCoiPattern>();
    TECGFactory::AddECG<TECGRVTachyESCoiPattern>();
    TECGFactory::AddECG<TECGAantegradCOI>();
    TECGFactory::AddECG<TECGConductionSystemCOI>();
    TECGFactory::AddECG<TECGRectanglePattern>();
    TECGFactory::AddECG<TECGSpike1Pattern>();
    TECGFactory::AddECG<TECGSpike2Pattern>();
    TECGFactory::AddECG<TECGIntraCardiacQRS>();
    TECGFactory::AddECG<TECGPantegradDef>();
    TECGFactory::AddECG<TECGCSPTipdef>();
    TECGFactory::AddECG<TECGCSPRingdef>();
    TECGFactory::AddECG<TECGIntraCardiacQRSTipPaced>();
    TECGFactory::AddECG<TECGIntraCardiacQRSRingPaced>();
    TECGFactory::AddECG<TECGICSPIntermediateDef>();
    TECGFactory::AddECG<TECGIICSPIntermediateDef>();
    TECGFactory::AddECG<TECGIIICSPIntermediateDef>();
}
