/*
 * Gives the ECG patterns their view of the rest of the simulator. The registry environment asks
 * the factory for each heart-model and settings interface on every call. Between InitializeLinks
 * and FinalizeLinks it uses pointers captured once instead. When a component is absent it falls
 * back to fixed defaults. ECGEnvironment returns an installed replacement if one is set, and this
 * registry environment otherwise.
 */
#include "PatternEnvironment.h"

#include "../core/Factory.h"
#include "../core/Random.h"

#include <algorithm>
#include <cmath>

int ECGRestingQTInterval(int ABeat2Beat) {
    // Clamped to 0..3000 ms, then 390 ms times the square root of the interval in seconds: 1000 ms
    // gives 390, 810 gives 351, and 250 gives 195.
    double B = std::min(std::max(ABeat2Beat, 0), 3000);
    return static_cast<int>(std::lround(390.0 * std::sqrt(B / 1000.0)));
}

// GetFarfield and GetAPaceCrossTalkAmplitude convert the element list's values by static_cast.
// These checks keep both enum sets numbered alike, so each cast keeps its meaning.
static_assert(int(efOff) == int(ffOff) && int(efSmall) == int(ffSmall) && int(efLarge) == int(ffLarge));
static_assert(int(ecOff) == int(apcrOff) && int(ecSmall) == int(apcrSmall) &&
              int(ecMedium) == int(apcrMedium) && int(ecLarge) == int(apcrLarge));

template <class I> std::shared_ptr<I> TECGRegistryEnvironment::Link(const std::shared_ptr<I>& ALinked) const {
    // Once linked, the pointer captured at link time is used even if it is null. Otherwise the
    // factory is asked again on each call.
    return FLinked ? ALinked : TKordavexFactory::GetInterface<I>(false);
}

// A component missing at this moment stays null to Link until FinalizeLinks and a new
// InitializeLinks, even if it appears later.
void TECGRegistryEnvironment::InitializeLinks() {
    FDeviceTypeLink = TKordavexFactory::GetInterface<IDeviceType>(false);
    FElementList = TKordavexFactory::GetInterface<IElementList>(false);
    FElementListSettings = TKordavexFactory::GetInterface<IElementListSettings>(false);
    FExercise = TKordavexFactory::GetInterface<IExercise>(false);
    FCSPConductionSystem = TKordavexFactory::GetInterface<ICSPConductionSystemAmplitude>(false);
    FHeartRhythm = TKordavexFactory::GetInterface<IHeartRhythm>(false);
    FSimState = TKordavexFactory::GetInterface<ISimState>(false);
    FSettings = TKordavexFactory::GetInterface<IECGSettings>(false);
    FContainer = TKordavexFactory::GetInterface<IECGContainer>(false);
    FPatternManager = TKordavexFactory::GetInterface<IPatternManager>(false);
    FLinked = true;
}

void TECGRegistryEnvironment::FinalizeLinks() {
    // Releases the held interfaces; Link goes back to per-call lookups.
    FSimState.reset();
    FSettings.reset();
    FContainer.reset();
    FPatternManager.reset();
    FDeviceTypeLink.reset();
    FElementList.reset();
    FElementListSettings.reset();
    FExercise.reset();
    FCSPConductionSystem.reset();
    FHeartRhythm.reset();
    FLinked = false;
}

// Without the heart-model components the model's initial values hold: standard device, far
// field and crosstalk off, PR interval 170 ms, no bundle branch block, no tachycardia.
TDeviceTypeEnum TECGRegistryEnvironment::GetDeviceType() const {
    auto D = Link(FDeviceTypeLink);
    return D ? D->GetValue() : dtStandard;
}
// Exercise shortens the QT interval; at rest the square-root law alone.
int TECGRegistryEnvironment::GetQTInterval(int ABeat2Beat) const {
    auto X = Link(FExercise);
    return X ? X->GetQTInterval(ABeat2Beat) : ECGRestingQTInterval(ABeat2Beat);
}
int TECGRegistryEnvironment::GetPacedQTInterval(int ABeat2Beat) const {
    auto X = Link(FExercise);
    // Without the exercise component, paced beats take the resting QT plus 30 ms: 420 ms at a 1000
    // ms interval.
    return X ? X->GetPacedQTInterval(ABeat2Beat) : ECGRestingQTInterval(ABeat2Beat) + 30;
}
// The conduction-system amplitude's millivolts; 1 mV (its initial value) without it.
double TECGRegistryEnvironment::GetCSPConductionSystemAmplitude() const {
    auto A = Link(FCSPConductionSystem);
    // The component's raw value is converted by AmplitudeMillivolts.
    return A ? AmplitudeMillivolts(A->GetValue()) : 1.0;
}
TECGFarfieldSetting TECGRegistryEnvironment::GetFarfield() const {
    auto L = Link(FElementList);
    return L ? static_cast<TECGFarfieldSetting>(L->GetFarfield()) : efOff;
}
TECGCrossTalkSetting TECGRegistryEnvironment::GetAPaceCrossTalkAmplitude() const {
    auto S = Link(FElementListSettings);
    return S ? static_cast<TECGCrossTalkSetting>(S->GetAPaceCrossTalkAmplitude()) : ecOff;
}
int TECGRegistryEnvironment::GetPRInterval() const {
    auto L = Link(FElementList);
    return L ? L->GetPRInterval() : 170;
}
bool TECGRegistryEnvironment::GetLBBB() const {
    auto L = Link(FElementList);
    return L && L->GetLBBB();
}
bool TECGRegistryEnvironment::GetRBBB() const {
    auto L = Link(FElementList);
    return L && L->GetRBBB();
}
bool TECGRegistryEnvironment::VentricularTachyActive() const {
    auto R = Link(FHeartRhythm);
    // True for either left or right ventricular tachycardia.
    return R && R->RhythmInSet(THeartRhythms{hrLVTachy, hrRVTachy});
}
TCombinedSubjectPtr TECGRegistryEnvironment::GetOnMPPace() const {
    auto L = Link(FElementList);
    return L ? L->GetOnElementListMPPace() : nullptr;
}

TKordavexTime TECGRegistryEnvironment::Now() const {
    auto S = Sim();
    return S ? S->GetSimulationTime() : 0;
}

TECGPtr TECGRegistryEnvironment::GetECG(TECGLocationType ALocation) const {
    auto C = Container();
    return C ? C->GetECG(ALocation) : nullptr;
}

// Without the settings component every setting keeps its initial value.
int TECGRegistryEnvironment::GetAPaceCrosstalkWidth() const {
    auto S = Settings();
    return S ? S->GetAPaceCrosstalkWidth() : 80;
}
int TECGRegistryEnvironment::GetBBBQRSWidth() const {
    auto S = Settings();
    return S ? S->GetBBBQRSWidth() : 160;
}
bool TECGRegistryEnvironment::GetBBBQRSReductionByMPP() const {
    auto S = Settings();
    return S ? S->GetBBBQRSReductionByMPP() : false;
}
TEMIFrequencyEnum TECGRegistryEnvironment::GetEMIFrequency() const {
    auto S = Settings();
    return S ? S->GetEMIFrequency() : ef50Hz;
}
bool TECGRegistryEnvironment::GetAffectSurfaceECGTWaves() const {
    auto S = Settings();
    return S ? S->GetAffectSurfaceECGTWaves() : false;
}
TWaveAmplitudeType TECGRegistryEnvironment::GetTWaveAmplitudeType() const {
    auto S = Settings();
    return S ? S->GetTWaveAmplitudeType() : twNormal;
}
int TECGRegistryEnvironment::GetLeftPVCAmplitude() const {
    auto S = Settings();
    return S ? S->GetLeftPVCAmplitude() : 100;
}
int TECGRegistryEnvironment::GetRightPVCAmplitude() const {
    auto S = Settings();
    return S ? S->GetRightPVCAmplitude() : 100;
}
bool TECGRegistryEnvironment::GetAtrialCurrentOfInjury(int& AProgress) const {
    auto S = Settings();
    // AProgress is written in every case, as 0 without the settings component, so callers never
    // read it unset.
    AProgress = S ? S->GetAtrialCurrentOfInjuryProgress() : 0;
    return S && S->GetAtrialCurrentOfInjury();
}
bool TECGRegistryEnvironment::GetVentricularCurrentOfInjury(int& AProgress) const {
    auto S = Settings();
    AProgress = S ? S->GetVentricularCurrentOfInjuryProgress() : 0;
    return S && S->GetVentricularCurrentOfInjury();
}
bool TECGRegistryEnvironment::GetConductionSystemCurrentOfInjury(int& AProgress) const {
    auto S = Settings();
    AProgress = S ? S->GetConductionSystemCurrentOfInjuryProgress() : 0;
    return S && S->GetConductionSystemCurrentOfInjury();
}

const TECGStoredPatternNew* TECGRegistryEnvironment::GetUserPattern(int APatternIdx) const {
    auto M = Link(FPatternManager);
    return M ? M->Pattern(APatternIdx) : nullptr;
}

namespace {
std::shared_ptr<IECGPatternEnvironment>& InstalledEnvironment() {
    // Function-local static, created on first use, that holds the replacement given to
    // SetECGEnvironment.
    static std::shared_ptr<IECGPatternEnvironment> Installed;
    return Installed;
}
} // namespace

// The process-wide generator: the same seed gives the same waveforms.
double TECGRegistryEnvironment::Random() {
    // Every draw takes the next value of the shared generator, so other users of it change which
    // values the patterns get.
    return KordavexRandom().NextDouble();
}
int TECGRegistryEnvironment::RandomInt(int ARange) {
    return static_cast<int>(KordavexRandom().NextInt(ARange));
}

TECGRegistryEnvironment& ECGRegistryEnvironment() {
    // One instance for the process, constructed on first use.
    static TECGRegistryEnvironment Environment;
    return Environment;
}

IECGPatternEnvironment& ECGEnvironment() {
    auto& I = InstalledEnvironment();
    // An installed replacement takes precedence; installing an empty pointer sends every caller
    // back to the registry environment.
    return I ? *I : static_cast<IECGPatternEnvironment&>(ECGRegistryEnvironment());
}

void SetECGEnvironment(std::shared_ptr<IECGPatternEnvironment> AEnvironment) {
    InstalledEnvironment() = std::move(AEnvironment);
}
