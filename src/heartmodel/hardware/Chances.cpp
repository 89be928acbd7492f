/*
 * Turns percentage tables into outcomes. Each outcome call takes one draw of 0..99 from the
 * process-wide source and walks the table's running sum to pick an outcome. It then applies the
 * matching rhythm change through the heart rhythm link and journals the ventricular outcomes. That
 * link is fetched in InitializeInterfaceLinks and dropped in FinalizeInterfaceLinks; without it a
 * draw is still taken but no rhythm changes.
 */
#include "Chances.h"

#include "core/Random.h"

#include <numeric>

namespace {
// One draw of the process-wide source: 0..99.
int Draw() {
    return int(KordavexRandom().NextInt(100));
}

void Journal(const char* AText, const std::string& ACause) {
    TKordavexFactory::Journal()->Write(AText + ACause, 1);
}
} // namespace

// A rejected set keeps the previous values: {50, 50, 0, 0, 1} sums to 101 and is ignored.
template <size_t N> void TChanceTable<N>::Set(const std::array<int, N>& AValues) {
    // 64-bit sum: values far outside 0..100 cannot wrap round to 100.
    if (std::accumulate(AValues.begin(), AValues.end(), int64_t(0)) == 100) FValues = AValues;
}

// Zero entries are never chosen because they do not raise the sum. With {30, 0, 50, 20}, draw 29
// gives 0, and draw 30 passes entry 1 (30 < 30 fails) and gives 2.
template <size_t N> size_t TChanceTable<N>::Outcome(int ADraw) const {
    int64_t Sum = 0;
    for (size_t I = 0; I < N; ++I) {
        Sum += FValues[I];
        if (ADraw < Sum) return I;
    }
    // Reached only when ADraw is at least the table total, such as a draw of 100.
    return N - 1;
}

// The values are changed in place through the pointers. For inputs 70, 50, 10, 5: the first stays
// 70, the second is cut to 30, the third to 0, and the last becomes 100 - 100 = 0.
template <size_t N> void TChanceTable<N>::Normalise(std::array<int*, N> AValues) {
    int Sum = 0;
    for (size_t I = 0; I + 1 < N; ++I) {
        // The 64-bit add keeps a huge entry from overflowing before the check.
        if (int64_t(Sum) + *AValues[I] > 100) *AValues[I] = 100 - Sum;
        Sum += *AValues[I];
    }
    *AValues[N - 1] = 100 - Sum;
}

// The member definitions live in this file, so the two table sizes the header uses are
// instantiated here.
template class TChanceTable<4>;
template class TChanceTable<5>;

void TATPChances::InitializeInterfaceLinks() {
    FHeartRhythm = TKordavexFactory::GetInterface<IHeartRhythm>(false);
}
void TATPChances::FinalizeInterfaceLinks() {
    FHeartRhythm.reset();
}

TATPResult TATPChances::GetATPResult() {
    return ResultOfDraw(Draw());
}

// The draw is taken before the link check, so every call consumes one draw.
void TATPChances::StartAtrialRhythm() {
    const TATPResult R = GetATPResult();
    if (!FHeartRhythm) return;
    switch (R) {
    case atpTermination:
        FHeartRhythm->CeaseRhythm(true, false, false);
        break;
    case atpAcceleration50:
        FHeartRhythm->SinusTachy(200);
        break;
    case atpAcceleration70:
        FHeartRhythm->SinusTachy(214);
        break;
    case atpDegeneartion:
        FHeartRhythm->AtrialFlutter(afr2_1);
        break;
    case atpNoResponse:
        break;
    }
}

void TATPChances::StartVentricularRhythm(const std::string& ACause) {
    const TATPResult R = GetATPResult();
    // Decided once before the switch: an acceleration keeps a left-ventricular tachycardia on the
    // left, and every other case goes to the right.
    const bool Left = FHeartRhythm && FHeartRhythm->ContainsRhythm(hrLVTachy);
    switch (R) {
    case atpTermination:
        Journal("Termination due to ATP: ", ACause);
        if (FHeartRhythm) FHeartRhythm->CeaseRhythm(false, true, false);
        break;
    case atpAcceleration50:
    case atpAcceleration70: {
        const int Rate = R == atpAcceleration50 ? 200 : 214;
        Journal(R == atpAcceleration50 ? "Acceleration 50 ms due to ATP: "
                                       : "Acceleration 70 ms due to ATP: ",
                ACause);
        if (FHeartRhythm) Left ? FHeartRhythm->LVTachy(Rate) : FHeartRhythm->RVTachy(Rate);
        break;
    }
    case atpDegeneartion:
        Journal("Ventricular fibrillation due to ATP: ", ACause);
        if (FHeartRhythm) FHeartRhythm->VentricularFibrillation(vfAuto);
        break;
    case atpNoResponse:
        break;
    }
}

void TInductionChances::InitializeInterfaceLinks() {
    FHeartRhythm = TKordavexFactory::GetInterface<IHeartRhythm>(false);
}
void TInductionChances::FinalizeInterfaceLinks() {
    FHeartRhythm.reset();
}

TInductionResult TInductionChances::GetInductionResult() {
    return ResultOfDraw(Draw());
}

// Every outcome is journalled, including no response; tachycardia always starts as a
// right-ventricular one at 170.
void TInductionChances::StartVentricularRhythm(const std::string& ACause) {
    switch (GetInductionResult()) {
    case indTachycardia:
        Journal("Tachycardia due to Induction: ", ACause);
        if (FHeartRhythm) FHeartRhythm->RVTachy(170);
        break;
    case indPolyTachycardia:
        Journal("Polymorphic Tachycardia due to Induction: ", ACause);
        if (FHeartRhythm) FHeartRhythm->PolymorphousVT();
        break;
    case indFibrillation:
        Journal("Ventricular Fibrillation due to Induction: ", ACause);
        if (FHeartRhythm) FHeartRhythm->VentricularFibrillation(vfAuto);
        break;
    case indNoResponse:
        Journal("Induction: No Response - ", ACause);
        break;
    }
}
