/*
 * Start and Stop pairs for the tachyarrhythmia rhythms: Start switches the automatic-centre list,
 * and where needed the element network, into the rhythm, and Stop switches both back. Settings
 * that must follow Start go in AfterStart, which runs before Init re-applies the block settings.
 * Values a rhythm overrides, such as retrograde conduction or the block rate, are saved when it
 * starts and put back in Stop, and every ventricular tachyarrhythmia turns both bundle branch
 * blocks off first.
 */
#include "HeartRhythmTachy.h"

#include <cmath>

namespace HeartRhythms {

namespace {
// Halves to even, as the model rounds everywhere.
int RoundRate(double A) {
    // Relies on the default floating-point rounding mode; under any other mode nearbyint would
    // round differently.
    return static_cast<int>(std::nearbyint(A));
}
} // namespace

void TSinusTachy::Start() {
    if (FAutoList) FAutoList->StartSinusTachy(FRate);
}
void TSinusTachy::Stop() {
    if (FAutoList) FAutoList->StopSinusTachy();
}

void TAVNRT::Start() {
    if (FAutoList) FAutoList->StartAVNodeReentryTachy(FRate);
}
void TAVNRT::AfterStart() {
    // The re-entry runs through the AV node in both directions: the atria are excited
    // retrogradely on every beat.
    if (!FBlock) return;
    // Saved so that Stop restores the earlier setting rather than forcing retrograde conduction
    // off.
    FRetrogradeConduction = FBlock->GetRetrogradeConduction();
    FBlock->SetRetrogradeConduction(true);
}
void TAVNRT::Stop() {
    if (FAutoList) FAutoList->StopAVNodeReentryTachy();
    if (FBlock) FBlock->SetRetrogradeConduction(FRetrogradeConduction);
}

void TAtrialTachy::Start() {
    if (FAutoList) FAutoList->StartAtrialTachy(FRate);
}
void TAtrialTachy::AfterStart() {
    // Not put back at Stop: the next rhythm's block settings are re-applied anyway.
    if (FElementList) FElementList->SetBlockRate(200);
}
void TAtrialTachy::Stop() {
    if (FAutoList) FAutoList->StopAtrialTachy();
}

int TAtrialFlutter::BlockRateFor(double AFlutterRate, TAtrialFlutterRatio ARatio) {
    // The fraction of the flutter rate that is let through: 2:1 gives 0.8, 3:1 gives 0.45 and any
    // other ratio 0.3, so a flutter rate of 300/min yields 240, 135 or 90.
    const double F = ARatio == afr2_1 ? 0.8 : ARatio == afr3_1 ? 0.45 : 0.3;
    return RoundRate(AFlutterRate * F);
}
void TAtrialFlutter::Start() {
    if (FAutoList) FAutoList->StartAtrialFlutter();
    if (FElementList) FElementList->StartAtrialFlutter();
}
void TAtrialFlutter::AfterStart() {
    if (!FElementList) return;
    FElementList->SetPRInterval(FElementList->GetPRIntervalInit());
    // Saved only when the element list exists; if no sinus centre is found the block rate stays
    // unchanged, so the restore in Stop writes back the same value.
    FOldBlockRate = FElementList->GetBlockRate();
    // The sinus centre now runs at the flutter rate.
    auto Sinus = FAutoList ? FAutoList->GetAutoSinus() : nullptr;
    // Reads the sinus centre's rate after Start, because starting the flutter has set it to the
    // flutter rate.
    if (Sinus) FElementList->SetBlockRate(BlockRateFor(Sinus->GetRate(), FRatio));
}
void TAtrialFlutter::Stop() {
    if (FAutoList) FAutoList->StopAtrialFlutter();
    if (FElementList) {
        FElementList->SetBlockRate(FOldBlockRate);
        FElementList->StopAtrialFlutter();
    }
}

void TAtrialFibrillation::Start() {
    if (FAutoList) FAutoList->StartAtrialFibrillation();
    if (FElementList) {
        // Saved before the fixed 210 is written, so that Stop can put the previous block rate
        // back.
        FOldBlockRate = FElementList->GetBlockRate();
        FElementList->SetBlockRate(210);
        FElementList->StartAtrialFibrillation();
    }
}
void TAtrialFibrillation::AfterStart() {
    if (FElementList) FElementList->SetPRInterval(FElementList->GetPRIntervalInit());
}
void TAtrialFibrillation::Stop() {
    if (FAutoList) FAutoList->StopAtrialFibrillation();
    if (FElementList) {
        FElementList->StopAtrialFibrillation();
        FElementList->SetBlockRate(FOldBlockRate);
    }
}

void TLVTachy::Start() {
    // Clears both bundle branch blocks before the centre starts, and Stop leaves them off.
    BundleBranchBlocksOff();
    if (FAutoList) FAutoList->StartLVTachy(FRate);
    if (FElementList) FElementList->StartLVTachy();
}
void TLVTachy::Stop() {
    if (FAutoList) FAutoList->StopLVTachy();
    if (FElementList) FElementList->StopLVTachy();
}

void TRVTachy::Start() {
    BundleBranchBlocksOff();
    if (FAutoList) FAutoList->StartRVTachy(FRate);
    if (FElementList) FElementList->StartRVTachy();
}
void TRVTachy::Stop() {
    if (FAutoList) FAutoList->StopRVTachy();
    if (FElementList) FElementList->StopRVTachy();
}

void TPolymorphousVT::Start() {
    BundleBranchBlocksOff();
    if (FAutoList) FAutoList->StartPolymorphousVT();
}
void TPolymorphousVT::Stop() {
    if (FAutoList) FAutoList->StopPolymorphousVT();
}

void TTorsadeDePointes::Start() {
    BundleBranchBlocksOff();
    if (FAutoList) FAutoList->StartTorsadeDePointes();
}
void TTorsadeDePointes::Stop() {
    if (FAutoList) FAutoList->StopTorsadeDePointes();
}

void TVentricularFlutter::Start() {
    BundleBranchBlocksOff();
    if (FAutoList) FAutoList->StartVentricularFlutter();
}
void TVentricularFlutter::Stop() {
    if (FAutoList) FAutoList->StopVentricularFlutter();
}

void TVentricularFibrillation::Start() {
    BundleBranchBlocksOff();
    if (FAutoList) FAutoList->StartVentricularFibrillation();
}
void TVentricularFibrillation::Stop() {
    // The fibrillation waves on the surface leads end with the rhythm.
    if (FECGContainer) FECGContainer->AbortLimbAndChestECG(ceQRS);
    if (FAutoList) FAutoList->StopVentricularFibrillation();
}

} // namespace HeartRhythms
