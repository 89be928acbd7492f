/*
 * Pushes the lead impedances to the adapter box: each helper call looks up one impedance component
 * and has it resend its current state, and a lookup that yields nothing is skipped.
 */
#include "LeadImpedanceSending.h"

#include "core/Factory.h"
#include "interfaces/Impedance.h"

namespace {
template <class I> void SetCurrent() {
    if (auto C = TKordavexFactory::GetInterface<I>(false)) C->SetCurrent();
}
} // namespace

void SendLeadImpedances(IKordavexDevice& ADevice) {
    // The soft reset comes before the sends, so the states sent below follow it.
    if (ADevice.GetDeviceOpened())
        if (auto* HW = dynamic_cast<IHWAdapter*>(&ADevice)) HW->SoftReset();
    SetCurrent<IImpedanceATip>();
    SetCurrent<IImpedanceARing>();
    SetCurrent<IImpedanceRVTip>();
    SetCurrent<IImpedanceRVRing>();
    SetCurrent<IImpedanceLVTip>();
    SetCurrent<IImpedanceLVRing2>();
    SetCurrent<IImpedanceLVRing3>();
    SetCurrent<IImpedanceLVRing4>();
    SetCurrent<IImpedanceCAN>();
}

void SendShockLeadDefect() { SetCurrent<IImpedanceDefectICD>(); }
