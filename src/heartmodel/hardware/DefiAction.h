#pragma once
// The shock response: what a shock from the connected ICD (through the adapter box) or from the
// demo ICD does to the heart. It induces (DC fibber, a shock in the T wave, a sub-threshold
// shock on the QRS of a tachycardia), counts low-energy coil pulses towards a burst induction,
// or terminates the atrial and/or ventricular rhythm against the defibrillation thresholds;
// then it starts the post-shock artefact on the traces. It keeps no state of its own between
// shocks. Runs on the heart loop thread (the box's messages are published there).
#include "core/Factory.h"
#include "interfaces/Auto.h"
#include "interfaces/Chances.h"
#include "interfaces/DefiAction.h"
#include "interfaces/DriveTrain.h"
#include "interfaces/ECG.h"
#include "interfaces/ElementList.h"
#include "interfaces/HeartModel.h"
#include "interfaces/HeartRhythm.h"
#include "interfaces/KordavexDevice.h"
#include "interfaces/PaceMaker.h"
#include "interfaces/Threshold.h"

#include <memory>

class TDefiAction final : public TKordavexObject, public virtual IObserver, public virtual IDefiAction {
public:
    void InitializeInterfaceLinks() override;
    void Initialize() override;
    void Finalize() override;
    void FinalizeInterfaceLinks() override;

    // IObserver: the adapter box's shock messages.
    void Update(const TGUID& AGuid, const TMessagePtr& AData) override;

    void DoDefibrillation(TPaceOriginType APaceOriginType, float AEnergy, float AVoltage,
                          TDefiWaveType AImpArt, float ADuration1, float ADuration2, TKordavexTime ATime,
                          int AImpedance) override;

    // Whether a shock of AEnergy beats the threshold (a fresh draw of its randomised value; with
    // the pulse-width-defined mode also the phase durations for the impedance). Journals the
    // pulse-width decisions.
    static bool IsShockEffective(const IThresholdICD& AThreshold, int AImpedance, float AEnergy,
                                 float ADuration1, float ADuration2);

private:
    void StartPostShockPatterns();
    TKordavexTime Now() const { return FSimState ? FSimState->GetSimulationTime() : 0; }

    std::shared_ptr<IAutoList> FAutoList;
    std::shared_ptr<ICoilDriveTrain> FCoilDriveTrain;
    std::shared_ptr<IECGContainer> FECGContainer;
    std::shared_ptr<IECGFactory> FECGFactory;
    std::shared_ptr<IElementList> FEM;
    std::shared_ptr<IHeartRhythm> FHeartRhythm;
    std::shared_ptr<IInductionChances> FInductionChances;
    std::shared_ptr<IKordavexDevice> FKordavexDevice;
    std::shared_ptr<IPaceMaker> FPaceMaker;
    std::shared_ptr<ISimState> FSimState;
    std::shared_ptr<IThresholdICDAtrial> FThresholdICDAtrial;
    std::shared_ptr<IThresholdICDVentricular> FThresholdICDVentricular;
    TObserverPtr FObserver;
};
