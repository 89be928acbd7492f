/*
 * Runs the demo ICD's charge-and-shock cycle. SetActive(true) schedules a shock at the current
 * simulation time plus a charge time scaled from the energy. Action, called each loop cycle, fires
 * once that time has passed, hands a fixed biphasic shock to the shock response and switches
 * itself off.
 */
#include "DemoDefi.h"

#include "core/HeartModelMessages.h"
#include "core/Subject.h"
#include "interfaces/NotificationKinds.h"

#include <algorithm>
#include <cmath>

namespace {
// The demo shock: biphasic, two 5 ms phases (given in seconds) into 50 ohms.
constexpr float CPhaseDuration = 0.005f;
constexpr int CShockImpedance = 50;
} // namespace

TDemoDefi::TDemoDefi() : FOnDemoDefiChanged(MakeCombinedSubject()) {}

TKordavexTime TDemoDefi::Now() const {
    return FSimState ? FSimState->GetSimulationTime() : 0;
}

int TDemoDefi::ChargeTime(double AEnergy) {
    return int(std::nearbyint((AEnergy - CMinEnergy) / (CMaxEnergy - CMinEnergy) *
                                  (CChargeTimeMax - CChargeTimeMin) +
                              CChargeTimeMin));
}

void TDemoDefi::SetActive(bool AValue) {
    if (AValue == FActive) return;
    FActive = AValue;
    FTimeToDefibrillate = FActive ? Now() + ChargeTime(FEnergy) : 0;
    FOnDemoDefiChanged->Notify(nkDemoDefiChanged, MakeDataMessage<bool>(FActive));
}

void TDemoDefi::SetEnergy(double AValue) {
    // Energy is frozen while charging, so the scheduled charge time keeps matching it;
    // out-of-range values are clamped to 0.5..40.
    if (FActive || AValue == FEnergy || std::isnan(AValue)) return;
    FEnergy = std::clamp(AValue, CMinEnergy, CMaxEnergy);
}

void TDemoDefi::Action() {
    // The shock fires only once the due time is strictly past.
    if (!FActive || FTimeToDefibrillate >= Now()) return;
    const TKordavexTime T = Now();
    if (FDefiAction)
        FDefiAction->DoDefibrillation(psSoftware, float(FEnergy), 0.0f, dwBiphasic, CPhaseDuration,
                                      CPhaseDuration, T, CShockImpedance);
    // Switching off clears the due time and notifies observers.
    SetActive(false);
}

void TDemoDefi::Reset() {
    FActive = false;
    FTimeToDefibrillate = 0;
    FEnergy = CEnergyInit;
}

void TDemoDefi::InitializeInterfaceLinks() {
    FSimState = TKordavexFactory::GetInterface<ISimState>(false);
    FDefiAction = TKordavexFactory::GetInterface<IDefiAction>(false);
}

void TDemoDefi::FinalizeInterfaceLinks() {
    FSimState.reset();
    FDefiAction.reset();
}
