#include "ECGTraces.h"

#include "CalculatedPatterns.h"
#include "ECGFactory.h"

#include <cmath>
#include <numbers>
#include <typeinfo>
#include <vector>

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
// The waxing and waning of fibrillation, sin(2 pi (t mod 5000) / 5000): a table of the same
// calls, filled once, gives the same values without a sine per trace and millisecond.
double WaxingAndWaning(TKordavexTime ATime) {
    constexpr int KPeriod = 5000;
    auto Phase = [](TKordavexTime T) {
        return std::sin(double(T % KPeriod) * 2.0 * std::numbers::pi / 5000.0);
    };
    static const std::vector<double> Table = [&] {
        std::vector<double> V(KPeriod);
        for (int I = 0; I < KPeriod; ++I)
            V[size_t(I)] = Phase(I);
        return V;
    }();
    return ATime >= 0 ? Table[size_t(ATime % KPeriod)] : Phase(ATime);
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

TECGAmplitudeFactor TECG::AmplitudeFactor(TKordavexTime) {
    return {};
}

double TECG::GetECGNewValue(TKordavexTime ATime, bool AOnlyWave) {
    EndContinuousWaves(ATime);
    // The factor is the same for every pattern of this millisecond: worked out once, when the
    // first scaled pattern needs it.
    TECGAmplitudeFactor Factor;
    bool HaveFactor = false;
    return FECGPatternList.Sum(ATime, AOnlyWave, [&](double ARandom) {
        if (!HaveFactor) {
            Factor = AmplitudeFactor(ATime);
            HaveFactor = true;
        }
        return Factor.Apply(ARandom);
    });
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
        S += E.ScalingKind == KScaleNone ? V : V * AmplitudeFactor(ATime).Apply(E.RandomTachyAmplitude);
    }
    return S;
}

void TECG::ReturnToZero(double ALevel, TKordavexTime ATime) {
    // A trace already at zero needs no way back (and lead III, which is never summed, would
    // keep such patterns for good).
    if (ALevel == 0.0) return;
    if (auto Zero = TECGFactory::StartZeroPattern(GetLocationType())) Zero->StartFrom(ALevel, ATime);
}

void TECG::EndContinuousWavesAt(TKordavexTime ATime) {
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

TECGAmplitudeFactor TScaledECG::AmplitudeFactor(TKordavexTime) {
    return {FAmplitude ? FAmplitude->GetScale() : 1.0};
}

TAmplitudePtr TScaledAtriumECG::LookupAmplitude() const {
    return Amplitude<IAmplitudeATip>();
}

TECGAmplitudeFactor TScaledAtriumECG::AmplitudeFactor(TKordavexTime ATime) {
    TECGAmplitudeFactor F = TScaledECG::AmplitudeFactor(ATime);
    const THeartRhythms Display = DisplayRhythms(ATime);
    if (Display.Contains(hrAtrialFibrillation) || Display.Contains(hrCombinedAFibAFlut)) F.F *= 1.2 / 2.5;
    return F;
}

TECGAmplitudeFactor TECGATip::AmplitudeFactor(TKordavexTime ATime) {
    TECGAmplitudeFactor F = TScaledAtriumECG::AmplitudeFactor(ATime);
    if (Rhythms(ATime).Contains(hrAtrialFibrillation)) {
        F.Random = true;
        F.Mul = 0.8;
        F.Add = 0.2;
    } else if (FExercise) {
        F.F *= PassValue(ATime, TECGPassValues::KAtrium, &TECGPassValues::AmplitudeAtrium,
                         [this, ATime] { return FExercise->AmplitudeAtrium(ATime); });
    }
    return F;
}

TECGAmplitudeFactor TScaledVentricularECG::AmplitudeFactor(TKordavexTime ATime) {
    TECGAmplitudeFactor F = TScaledECG::AmplitudeFactor(ATime);
    const THeartRhythms R = Rhythms(ATime);
    if (R.Contains(hrVentricularFibrillation)) {
        // A slow waxing and waning over five seconds.
        F.Random = true;
        F.Mul = 0.3;
        F.Add = WaxingAndWaning(ATime) * 0.2 + 0.5;
    } else if (R.Contains(hrPolymorphousVT) || R.Contains(hrTorsadeDePointes)) {
        F.Random = true;
        F.Mul = 0.27;
        F.Add = 0.87;
    } else if (FExercise) {
        F.F *= PassValue(ATime, TECGPassValues::KVentricle, &TECGPassValues::AmplitudeVentricle,
                         [this, ATime] { return FExercise->AmplitudeVentricle(ATime); });
    }
    return F;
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

TECGAmplitudeFactor TScaledDefECG::AmplitudeFactor(TKordavexTime ATime) {
    // The subcutaneous device senses along its own vectors with its own amplitude.
    if (DeviceType(ATime) == dtSICD) return {FAmplitudeSICD ? FAmplitudeSICD->GetScale() : 1.0};
    return TScaledECG::AmplitudeFactor(ATime);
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
