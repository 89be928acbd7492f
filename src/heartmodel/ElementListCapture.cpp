// Judging the pulses of the adapter box: which electrode receives a pulse and whether it
// captures, by the capture thresholds of its lead (heart loop thread, inside Distribute).
#include "ElementList.h"
#include "interfaces/NotificationKinds.h"

namespace {
// A ring pulse this soon after the tip pulse (µs; earlier counts too) belongs to it.
constexpr int64_t KBipolarPartner = 50000;
} // namespace

void TElementList::InitializeCaptureLinks() {
    FThresholdA = TKordavexFactory::GetInterface<IThresholdATip>(false);
    FThresholdRV = TKordavexFactory::GetInterface<IThresholdRVTip>(false);
    FThresholdLV = TKordavexFactory::GetInterface<IThresholdIS4>(false);
    FPNSThresholdLV = TKordavexFactory::GetInterface<IPNSThresholdIS4>(false);
    FThresholdSelectiveCSP = TKordavexFactory::GetInterface<IThresholdSelectiveCSP>(false);
    FThresholdNonSelectiveCSP = TKordavexFactory::GetInterface<IThresholdNonSelectiveCSP>(false);
}

void TElementList::FinalizeCaptureLinks() {
    FThresholdA.reset();
    FThresholdRV.reset();
    FThresholdLV.reset();
    FPNSThresholdLV.reset();
    FThresholdSelectiveCSP.reset();
    FThresholdNonSelectiveCSP.reset();
}

void TElementList::InjectPace(int AElectrode, int AOrigin, int ADestination, bool AEffective, bool ABipolar) {
    if (auto* E = dynamic_cast<IElectrodeElement*>(Element(AElectrode)))
        E->InjectHWPace(AOrigin, ADestination, AEffective, ABipolar);
}

void TElementList::HardwarePace(const IPacePulseMessage& APulse) {
    // A real pacemaker follows real time only: pulses in the first second or outside real time
    // are ignored. In lockstep the virtual box follows simulated time, so every mode counts.
    if (!FSimState || FSimState->GetSimulationTime() <= 1000) return;
    if (FSimState->GetState() != ssReal && !(FKordavexDevice && FKordavexDevice->GetLockstep())) return;
    // While a demo device paces, the box's pulses are not the heart's.
    if (FPaceMaker && FPaceMaker->GetMode() != pmExtern) return;
    const int Cathode = APulse.NegativeOrigin1();
    const int Anode = APulse.PositiveDestination();
    const bool Bipolar = Anode != beCAN;
    const double V = APulse.Voltage();
    const double P = APulse.PulseWidth();
    const int64_t Time = APulse.CreationTime();
    switch (Cathode) {
    case beATip: {
        const bool Captured = !FThresholdA || FThresholdA->IsEffective(APulse);
        InjectPace(27, Cathode, Anode, Captured, Bipolar);
        FLastAPace = Time;
        break;
    }
    case beARing:
        // The ring as cathode only as the partner of a tip pulse, and judged by voltage.
        if (Anode != beATip || Time - FLastAPace >= KBipolarPartner) return;
        InjectPace(27, Cathode, Anode, !FThresholdA || FThresholdA->IsEffective(V, P), Bipolar);
        FLastAPace = Time;
        break;
    case beRVTip:
        if (DeviceType() != dtCSP) {
            InjectPace(28, Cathode, Anode, !FThresholdRV || FThresholdRV->IsEffective(APulse), Bipolar);
        } else if (FThresholdNonSelectiveCSP && FThresholdNonSelectiveCSP->IsEffective(APulse)) {
            InjectPace(42, Cathode, Anode, true, Bipolar);
        } else {
            const bool Selective = !FThresholdSelectiveCSP || FThresholdSelectiveCSP->IsEffective(APulse);
            InjectPace(40, Cathode, Anode, Selective, Bipolar);
        }
        FLastRVPace = Time;
        break;
    case beRVRing:
        if (Anode != beRVTip || Time - FLastRVPace >= KBipolarPartner) return;
        InjectPace(28, Cathode, Anode, !FThresholdRV || FThresholdRV->IsEffective(V, P), Bipolar);
        FLastRVPace = Time;
        break;
    case beLVTip1:
    case beLVRing2:
    case beLVRing3:
    case beLVRing4: {
        const TDeviceTypeEnum D = DeviceType();
        if (D != dtBiventricular && D != dtQuadripolar) return;
        const int Cathode2 = APulse.NegativeOrigin2();
        // Capture at an RV anode excites the right ventricle from the anodal capture site.
        if (FThresholdLV) {
            if (FThresholdLV->IsAnodalEffective(V, P, Cathode, Anode))
                InjectPace(34, Cathode, Anode, true, Bipolar);
            if (FThresholdLV->IsAnodalEffective(V, P, Cathode2, Anode))
                InjectPace(34, Cathode, Anode, true, Bipolar);
        }
        const bool Captured1 = !FThresholdLV || FThresholdLV->IsEffective(V, P, Cathode, Anode);
        const bool Captured2 = FThresholdLV && FThresholdLV->IsEffective(V, P, Cathode2, Anode);
        if (auto* E = dynamic_cast<IElectrodeElement*>(Element(32)))
            E->InjectHWPace(Cathode, Anode, Captured1, Cathode2, Captured2, Bipolar);
        if (FPNSThresholdLV && FPNSThresholdLV->IsEffective(V, P, Cathode, Anode))
            DoNotify(nkPhrenicStimulation, nullptr);
        break;
    }
    default:
        // The shock coils and anything unknown pace nothing.
        break;
    }
}
