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
    FLinked = true;
}

void TECGRegistryEnvironment::FinalizeLinks() {
    FSimState.reset();
    FSettings.reset();
    FContainer.reset();
    FPatternManager.reset();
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
double TECGRegistryEnvironment::Random() { return KordavexRandom().NextDouble(); }
int TECGRegistryEnvironment::RandomInt(int ARange) { return static_cast<int>(KordavexRandom().NextInt(ARange)); }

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
