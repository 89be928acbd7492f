#pragma once
// The demo ICD: charges for a time that grows with the energy, then shocks through the shock
// response on the first loop cycle after the charge time. Setters inside Synchronize; Action
// on the heart loop thread.
#include "core/Factory.h"
#include "interfaces/DefiAction.h"
#include "interfaces/HeartModel.h"
#include "interfaces/PaceMaker.h"

#include <memory>

class TDemoDefi final : public TKordavexObject, public virtual IReset, public virtual IDemoDefi {
public:
    static constexpr double CMinEnergy = 0.5, CMaxEnergy = 40.0, CEnergyInit = 30.0;
    // Charge times at the lowest and the highest energy (ms).
    static constexpr int CChargeTimeMin = 3000, CChargeTimeMax = 10000;

    TDemoDefi();

    bool GetActive() const override { return FActive; }
    void SetActive(bool AValue) override;
    double GetEnergy() const override { return FEnergy; }
    double GetMinEnergy() const override { return CMinEnergy; }
    double GetMaxEnergy() const override { return int(CMaxEnergy); }
    void SetEnergy(double AValue) override;
    TCombinedSubjectPtr GetOnDemoDefiChanged() const override { return FOnDemoDefiChanged; }
    void Action() override;

    // Simulation time at which the shock is due; 0 while not charging.
    TKordavexTime GetTimeToDefibrillate() const { return FTimeToDefibrillate; }
    static int ChargeTime(double AEnergy);

    // IReset: not charging, the initial energy; says nothing.
    void Reset() override;

    void InitializeInterfaceLinks() override;
    void FinalizeInterfaceLinks() override;

private:
    TKordavexTime Now() const;

    bool FActive = false;
    double FEnergy = CEnergyInit;
    TKordavexTime FTimeToDefibrillate = 0;
    TCombinedSubjectPtr FOnDemoDefiChanged;
    std::shared_ptr<ISimState> FSimState;
    std::shared_ptr<IDefiAction> FDefiAction;
};
