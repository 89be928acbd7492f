#include "PatternEnvironment.h"

#include "../core/Factory.h"
#include "../core/Random.h"

#include <algorithm>
#include <cmath>

int ECGRestingQTInterval(int ABeat2Beat) {
    double B = std::min(std::max(ABeat2Beat, 0), 3000);
    return static_cast<int>(std::lround(390.0 * std::sqrt(B / 1000.0)));
}

void TECGRegistryEnvironment::InitializeLinks() {
    FSimState = TKordavexFactory::GetInterface<ISimState>(false);
    FSettings = TKordavexFactory::GetInterface<IECGSettings>(false);
    FContainer = TKordavexFactory::GetInterface<IECGContainer>(false);
    FPatternManager = TKordavexFactory::GetInterface<IPatternManager>(false);
    FDeviceType = TKordavexFactory::GetInterface<IDeviceType>(false);
    FElementList = TKordavexFactory::GetInterface<IElementList>(false);
    FElementListSettings = TKordavexFactory::GetInterface<IElementListSettings>(false);
    FExercise = TKordavexFactory::GetInterface<IExercise>(false);
    FHeartRhythm = TKordavexFactory::GetInterface<IHeartRhythm>(false);
    FLinked = true;
}

void TECGRegistryEnvironment::FinalizeLinks() {
    FSimState.reset();
    FSettings.reset();
    FContainer.reset();
    FPatternManager.reset();
    FDeviceType.reset();
    FElementList.reset();
    FElementListSettings.reset();
    FExercise.reset();
    FHeartRhythm.reset();
    FLinked = false;
}

std::shared_ptr<ISimState> TECGRegistryEnvironment::Sim() const {
    return FLinked ? FSimState : TKordavexFactory::GetInterface<ISimState>(false);
}
std::shared_ptr<IECGSettings> TECGRegistryEnvironment::Settings() const {
    return FLinked ? FSettings : TKordavexFactory::GetInterface<IECGSettings>(false);
}
std::shared_ptr<IECGContainer> TECGRegistryEnvironment::Container() const {
    return FLinked ? FContainer : TKordavexFactory::GetInterface<IECGContainer>(false);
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

// The heart model's values; without a component its initial value.
namespace {
template <class I> std::shared_ptr<I> Linked(bool ALinked, const std::shared_ptr<I>& ALink) {
    return ALinked ? ALink : TKordavexFactory::GetInterface<I>(false);
}
} // namespace

TDeviceTypeEnum TECGRegistryEnvironment::GetDeviceType() const {
    auto D = Linked(FLinked, FDeviceType);
    return D ? D->GetValue() : dtStandard;
}
TECGFarfieldSetting TECGRegistryEnvironment::GetFarfield() const {
    auto E = Linked(FLinked, FElementList);
    return E ? TECGFarfieldSetting(E->GetFarfield()) : efOff;
}
TECGCrossTalkSetting TECGRegistryEnvironment::GetAPaceCrossTalkAmplitude() const {
    auto S = Linked(FLinked, FElementListSettings);
    return S ? TECGCrossTalkSetting(S->GetAPaceCrossTalkAmplitude()) : ecOff;
}
int TECGRegistryEnvironment::GetPRInterval() const {
    auto E = Linked(FLinked, FElementList);
    return E ? E->GetPRInterval() : 170;
}
bool TECGRegistryEnvironment::GetLBBB() const {
    auto E = Linked(FLinked, FElementList);
    return E && E->GetLBBB();
}
bool TECGRegistryEnvironment::GetRBBB() const {
    auto E = Linked(FLinked, FElementList);
    return E && E->GetRBBB();
}
bool TECGRegistryEnvironment::VentricularTachyActive() const {
    auto R = Linked(FLinked, FHeartRhythm);
    return R && R->RhythmInSet(THeartRhythms{hrLVTachy, hrRVTachy});
}
int TECGRegistryEnvironment::GetQTInterval(int ABeat2Beat) const {
    auto X = Linked(FLinked, FExercise);
    return X ? X->GetQTInterval(ABeat2Beat) : ECGRestingQTInterval(ABeat2Beat);
}
int TECGRegistryEnvironment::GetPacedQTInterval(int ABeat2Beat) const {
    auto X = Linked(FLinked, FExercise);
    return X ? X->GetPacedQTInterval(ABeat2Beat) : ECGRestingQTInterval(ABeat2Beat) + 30;
}
TCombinedSubjectPtr TECGRegistryEnvironment::GetOnMPPace() const {
    auto E = Linked(FLinked, FElementList);
    return E ? E->GetOnElementListMPPace() : nullptr;
}

const TECGStoredPatternNew* TECGRegistryEnvironment::GetUserPattern(int APatternIdx) const {
    auto M = FLinked ? FPatternManager : TKordavexFactory::GetInterface<IPatternManager>(false);
    return M ? M->Pattern(APatternIdx) : nullptr;
}

namespace {
std::shared_ptr<IECGPatternEnvironment>& InstalledEnvironment() {
    static std::shared_ptr<IECGPatternEnvironment> Installed;
    return Installed;
}
} // namespace

// The process-wide generator: the same seed gives the same waveforms.
double TECGRegistryEnvironment::Random() {
    return KordavexRandom().NextDouble();
}
int TECGRegistryEnvironment::RandomInt(int ARange) {
    return static_cast<int>(KordavexRandom().NextInt(ARange));
}

TECGRegistryEnvironment& ECGRegistryEnvironment() {
    static TECGRegistryEnvironment Environment;
    return Environment;
}

IECGPatternEnvironment& ECGEnvironment() {
    auto& I = InstalledEnvironment();
    return I ? *I : static_cast<IECGPatternEnvironment&>(ECGRegistryEnvironment());
}

void SetECGEnvironment(std::shared_ptr<IECGPatternEnvironment> AEnvironment) {
    InstalledEnvironment() = std::move(AEnvironment);
}
