#include "ECGTraces.h"

#include "CalculatedPatterns.h"
#include "ECGFactory.h"

#include <cmath>
#include <numbers>
#include <typeinfo>

namespace {
template <class I> TAmplitudePtr Amplitude() {
    return std::dynamic_pointer_cast<IAmplitude>(TKordavexFactory::GetInterface<I>(false));
}
bool IsWave(TECGClassEvent AClass) {
    return AClass != ceShock && AClass != ceNoise && AClass != ceMyopotential;
}
// Tachycardia cycles follow one another without a break; their waves do not end at zero.
bool IsContinuousWave(const IECGPattern& APattern) {
    return dynamic_cast<const TECGTachycardia*>(&APattern) != nullptr;
}
} // namespace

// --- TECG ---

void TECG::InitializeInterfaceLinks() {
    FHeartRhythm = TKordavexFactory::GetInterface<IHeartRhythm>(false);
    FSimState = TKordavexFactory::GetInterface<ISimState>(false);
}

void TECG::FinalizeInterfaceLinks() {
    // Patterns hold their trace: dropping them breaks that cycle.
    AbortECG(true);
    FHeartRhythm.reset();
    FSimState.reset();
}

double TECG::GetAmplitudeFactor(double, TKordavexTime) {
    return 1.0;
}

double TECG::GetECGNewValue(TKordavexTime ATime, bool AOnlyWave) {
    EndContinuousWaves(ATime);
    return FECGPatternList.Sum(ATime, AOnlyWave,
                               [this, ATime](double ARandom) { return GetAmplitudeFactor(ARandom, ATime); });
}

TECGPatternPtr TECG::GetQRSPattern(TKordavexTime AStartTime) {
    return FECGPatternList.GetQRSPattern(AStartTime);
}

TECGPatternPtr TECG::IsWaveTypeActive(TKordavexTime AStartTime, const IECGPattern& AECGPattern,
                                      bool AOverlapped) {
    return FECGPatternList.IsWaveTypeActive(AStartTime, AECGPattern.GetECGClassEvent(), AOverlapped);
}

void TECG::FinishPattern(TKordavexTime AStartTime, const IECGPattern& AECGPattern) {
    // A tachycardia cuts the waves of its class that still run. Other waves (the QRS of the last
    // beat) return to zero from where they are cut; cut tachycardia cycles hand over to the new
    // one or end when the trace is next summed.
    const TECGClassEvent C = AECGPattern.GetECGClassEvent();
    const double Level = LevelOf(
        AStartTime, [C](const IECGPattern& P) { return P.GetECGClassEvent() == C && !IsContinuousWave(P); });
    FECGPatternList.FinishPattern(AStartTime, C);
    ReturnToZero(Level, AStartTime);
}

template <class TPredicate> double TECG::LevelOf(TKordavexTime ATime, TPredicate&& APredicate) {
    double S = 0;
    for (size_t I = 0; I < FECGPatternList.Count(); ++I) {
        const TECGPatternList::TEntry& E = FECGPatternList.Entry(I);
        if (!E.IsWave() || !E.IsActiveAt(ATime) || !APredicate(*E.Pattern)) continue;
        const double V = E.Pattern->GetECGValue(ATime);
        S += E.ScalingKind == KScaleNone ? V : V * GetAmplitudeFactor(E.RandomTachyAmplitude, ATime);
    }
    return S;
}

void TECG::ReturnToZero(double ALevel, TKordavexTime ATime) {
    // A trace already at zero needs no way back (and lead III, which is never summed, would
    // keep such patterns for good).
    if (ALevel == 0.0) return;
    if (auto Zero = TECGFactory::StartZeroPattern(GetLocationType())) Zero->StartFrom(ALevel, ATime);
}

void TECG::EndContinuousWaves(TKordavexTime ATime) {
    const size_t N = FECGPatternList.Count();
    double Level = 0;
    for (size_t I = 0; I < N; ++I) {
        if (FECGPatternList.Entry(I).StopTime() != ATime - 1) continue;
        const IECGPattern& P = *FECGPatternList.Item(I);
        if (!IsContinuousWave(P)) continue;
        bool Followed = false;
        for (size_t K = 0; K < N && !Followed; ++K) {
            const IECGPattern& Q = *FECGPatternList.Item(K);
            Followed = &Q != &P && typeid(Q) == typeid(P) && FECGPatternList.Entry(K).IsActiveAt(ATime);
        }
        if (!Followed) Level += LevelOf(ATime - 1, [&P](const IECGPattern& X) { return &X == &P; });
    }
    ReturnToZero(Level, ATime);
}

void TECG::StartECG(const TECGPatternPtr& AECGPattern) {
    if (AECGPattern) FECGPatternList.Add(AECGPattern);
}

void TECG::AbortECG(bool AFinalize) {
    if (AFinalize) {
        FECGPatternList.Clear();
        return;
    }
    const TKordavexTime T = Now();
    const double Level = GetECGNewValue(T, true);
    FECGPatternList.RemoveIf([](const IECGPattern& P) { return IsWave(P.GetECGClassEvent()); });
    ReturnToZero(Level, T);
}

void TECG::AbortECG(TECGClassEvent AECGClassEvent) {
    // The waves of the class return to zero from their level (interference simply ends).
    const TKordavexTime T = Now();
    const double Level =
        LevelOf(T, [AECGClassEvent](const IECGPattern& P) { return P.GetECGClassEvent() == AECGClassEvent; });
    FECGPatternList.RemoveIf(
        [AECGClassEvent](const IECGPattern& P) { return P.GetECGClassEvent() == AECGClassEvent; });
    ReturnToZero(Level, T);
}

void TECG::AbortEmi() {
    AbortECG(ceNoise);
}

// --- Scaled traces ---

void TScaledECG::InitializeInterfaceLinks() {
    TECG::InitializeInterfaceLinks();
    FDeviceType = TKordavexFactory::GetInterface<IDeviceType>(false);
    FExercise = TKordavexFactory::GetInterface<IExercise>(false);
    FAmplitude = LookupAmplitude();
}

void TScaledECG::FinalizeInterfaceLinks() {
    FDeviceType.reset();
    FExercise.reset();
    FAmplitude.reset();
    TECG::FinalizeInterfaceLinks();
}

double TScaledECG::GetAmplitudeFactor(double, TKordavexTime) {
    return FAmplitude ? FAmplitude->GetScale() : 1.0;
}

TAmplitudePtr TScaledAtriumECG::LookupAmplitude() const {
    return Amplitude<IAmplitudeATip>();
}

double TScaledAtriumECG::GetAmplitudeFactor(double ARandomAmplitude, TKordavexTime ATime) {
    double F = TScaledECG::GetAmplitudeFactor(ARandomAmplitude, ATime);
    if (DisplayRhythmsContain(hrAtrialFibrillation) || DisplayRhythmsContain(hrCombinedAFibAFlut))
        F *= 1.2 / 2.5;
    return F;
}

double TECGATip::GetAmplitudeFactor(double ARandomAmplitude, TKordavexTime ATime) {
    double F = TScaledAtriumECG::GetAmplitudeFactor(ARandomAmplitude, ATime);
    if (RhythmsContain(hrAtrialFibrillation)) return F * (ARandomAmplitude * 0.8 + 0.2);
    return FExercise ? F * FExercise->AmplitudeAtrium(ATime) : F;
}

double TScaledVentricularECG::GetAmplitudeFactor(double ARandomAmplitude, TKordavexTime ATime) {
    const double F = TScaledECG::GetAmplitudeFactor(ARandomAmplitude, ATime);
    if (RhythmsContain(hrVentricularFibrillation)) {
        // A slow waxing and waning over five seconds.
        const double Phase = double(ATime % 5000) * 2.0 * std::numbers::pi / 5000.0;
        return F * (std::sin(Phase) * 0.2 + 0.5 + ARandomAmplitude * 0.3);
    }
    if (RhythmsContain(hrPolymorphousVT) || RhythmsContain(hrTorsadeDePointes))
        return F * (ARandomAmplitude * 0.27 + 0.87);
    return FExercise ? F * FExercise->AmplitudeVentricle(ATime) : F;
}

TAmplitudePtr TECGRVTip::LookupAmplitude() const {
    return Amplitude<IAmplitudeRVTip>();
}
TAmplitudePtr TECGRVRing::LookupAmplitude() const {
    return Amplitude<IAmplitudeRVRing>();
}
TAmplitudePtr TECGLVTip::LookupAmplitude() const {
    return Amplitude<IAmplitudeLVTip>();
}
TAmplitudePtr TECGLVRing2::LookupAmplitude() const {
    return Amplitude<IAmplitudeLVRing2>();
}
TAmplitudePtr TECGLVRing3::LookupAmplitude() const {
    return Amplitude<IAmplitudeLVRing3>();
}
TAmplitudePtr TECGLVRing4::LookupAmplitude() const {
    return Amplitude<IAmplitudeLVRing4>();
}

void TScaledDefECG::InitializeInterfaceLinks() {
    TScaledECG::InitializeInterfaceLinks();
    FAmplitudeSICD = LookupAmplitudeSICD();
}

void TScaledDefECG::FinalizeInterfaceLinks() {
    FAmplitudeSICD.reset();
    TScaledECG::FinalizeInterfaceLinks();
}

double TScaledDefECG::GetAmplitudeFactor(double ARandomAmplitude, TKordavexTime ATime) {
    // The subcutaneous device senses along its own vectors with its own amplitude.
    if (DeviceType() == dtSICD) return FAmplitudeSICD ? FAmplitudeSICD->GetScale() : 1.0;
    return TScaledECG::GetAmplitudeFactor(ARandomAmplitude, ATime);
}

TAmplitudePtr TECGDefRV::LookupAmplitude() const {
    return Amplitude<IAmplitudeDefRV>();
}
TAmplitudePtr TECGDefRV::LookupAmplitudeSICD() const {
    return Amplitude<IAmplitudeSICDSecondary>();
}
TAmplitudePtr TECGDefSVC::LookupAmplitude() const {
    return Amplitude<IAmplitudeDefSVC>();
}
TAmplitudePtr TECGDefSVC::LookupAmplitudeSICD() const {
    return Amplitude<IAmplitudeSICDPrimary>();
}
