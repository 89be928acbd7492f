#pragma once
// The box device as the program wires it, for the box device tests and the fuzz target: the USB
// layer and the box device components on the factory with the test clock and the journal
// AJournal, created, linked and initialised. The caller picks the USB backend.
#include "TestClock.h"
#include "core/Factory.h"
#include "interfaces/CypressDeviceWrapper.h"
#include "usb/KordavexDevice.h"
#include "usb/Registration.h"

#include <memory>

struct TBoxDeviceParts {
    std::shared_ptr<TTestClock> Clock;
    std::shared_ptr<ICypressDeviceWrapper> Usb;
    std::shared_ptr<TKordavexDevice> Device;

    // Switches the USB layer to the virtual box and hands it out.
    std::shared_ptr<IVirtualAdapterBox> UseVirtualBox() const {
        auto Setting = std::dynamic_pointer_cast<IUSBBackendSetting>(Usb);
        Setting->SetBackend(ubVirtual);
        return Setting->GetVirtualBox();
    }
};

template <class AJournal>
TBoxDeviceParts StartBoxDeviceComponents() {
    TKordavexFactory::AddInterface<AJournal, IJournal>();
    TKordavexFactory::AddInterface<TTestClock, ISimState>();
    RegisterUSBComponents();
    RegisterBoxDeviceComponents();
    TKordavexFactory::CreateInterfaces();
    TKordavexFactory::InitializeInterfaceLinks();
    TKordavexFactory::Initialize();
    TBoxDeviceParts P;
    P.Clock = std::dynamic_pointer_cast<TTestClock>(TKordavexFactory::GetInterface<ISimState>());
    P.Usb = TKordavexFactory::GetInterface<ICypressDeviceWrapper>();
    P.Device = std::dynamic_pointer_cast<TKordavexDevice>(TKordavexFactory::GetInterface<IKordavexDevice>());
    return P;
}

// Ends what StartBoxDeviceComponents made (the caller first lets go of its own references): the
// device closes and the USB layer ends.
inline void StopBoxDeviceComponents() {
    TKordavexFactory::Finalize();
    TKordavexFactory::FinalizeInterfaceLinks();
    TKordavexFactory::FreeInterfaces();
    TKordavexFactory::Clear();
}
