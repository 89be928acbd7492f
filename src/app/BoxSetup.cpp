/*
 * Applies the command line's box choice to the adapter box components in the factory registry. It
 * picks the USB backend, and for the virtual box it also sets the hardware revision, the implant,
 * the scheduled faults with their clock, and lockstep. BoxWanted and SetUpBox share one default,
 * no box when headless and the USB box on the desktop, so registration and setup agree.
 */
#include "BoxSetup.h"

#include "core/Factory.h"
#include "interfaces/CypressDeviceWrapper.h"
#include "interfaces/HeartModel.h"
#include "interfaces/KordavexDevice.h"
#include "interfaces/VirtualAdapterBox.h"
#include "usb/ImplantOptions.h"

namespace {
// E.g. --headless without --box gives bcNone, and a desktop run without --box gives bcUsb.
TBoxChoice Choice(const TArguments& AOptions) {
    return AOptions.Box.value_or(AOptions.Headless ? bcNone : bcUsb);
}
} // namespace

bool BoxWanted(const TArguments& AOptions) {
    return Choice(AOptions) != bcNone;
}

void SetUpBox(const TArguments& AOptions) {
    const TBoxChoice Box = Choice(AOptions);
    auto& Journal = TKordavexFactory::Journal();
    // With no box, the registry is not even consulted.
    if (Box == bcNone) return;
    auto USB = TKordavexFactory::GetInterface<ICypressDeviceWrapper>(false);
    auto Setting = std::dynamic_pointer_cast<IUSBBackendSetting>(USB);
    auto Device = TKordavexFactory::GetInterface<IKordavexDevice>(false);
    // Setting is the USB wrapper seen through IUSBBackendSetting; if either it or the device is
    // absent, the run stops with EKordavexError.
    if (!Setting || !Device) throw EKordavexError("The adapter box components are not registered");
    Setting->SetBackend(Box == bcVirtual ? ubVirtual : ubUsb);
    if (Box == bcUsb) {
        // A USB run without a box attached is not an error: it is journalled and continues.
        if (USB->GetDeviceCount() == 0 && Journal)
            Journal->Write(std::string("Adapter box: no box connected; running without it"), 0);
        return;
    }
    auto Virtual = Setting->GetVirtualBox();
    if (AOptions.BoxRevision) {
        // Only HWRevision changes; the rest of the identity is read from the box and written back
        // unchanged.
        TVirtualBoxIdentity Identity = Virtual->GetIdentity();
        Identity.HWRevision = *AOptions.BoxRevision;
        Virtual->SetIdentity(Identity);
    }
    if (AOptions.Implant) Virtual->SetImplant(*AOptions.Implant);
    // The faults fall on the simulation clock.
    if (!AOptions.BoxFaults.empty()) {
        auto Clock = TKordavexFactory::GetInterface<ISimState>(false);
        if (Clock)
            Virtual->SetFaultClock([W = std::weak_ptr<ISimState>(Clock)] {
                auto C = W.lock();
                return C ? C->GetSimulationTime() : TKordavexTime(0);
            });
        for (const TVirtualBoxFault& F : AOptions.BoxFaults) {
            Virtual->ScheduleFault(F);
            if (Journal)
                Journal->WriteFormat(0, "Adapter box: %s at %lld ms", std::string(KVirtualBoxFaultNames[F.Kind]).c_str(),
                                     (long long)F.At);
        }
    }
    // Outside real time the box follows simulated time, one step per cycle.
    const bool Lockstep = AOptions.Speed != rsReal;
    // The box and the device are switched together, so neither runs ahead of simulated time while
    // the other waits.
    Virtual->SetLockstep(Lockstep);
    Device->SetLockstep(Lockstep);
    if (Journal)
        Journal->WriteFormat(0, "Adapter box: virtual%s, implant %s", Lockstep ? " (lockstep)" : "",
                             AOptions.Implant ? ImplantModeName(AOptions.Implant->Mode).c_str() : "none");
}
