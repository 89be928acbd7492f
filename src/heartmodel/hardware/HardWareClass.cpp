/*
 * Looks up the links a lead component needs and gives its subclasses two helpers. One reads the
 * defect factor of any channel's electrode; the other sends an impedance to the adapter box.
 */
#include "HardWareClass.h"

namespace {
// The result is empty when the component is absent or lacks IExtImpedance.
template <class I> TExtImpedancePtr Impedance() {
    return std::dynamic_pointer_cast<IExtImpedance>(TKordavexFactory::GetInterface<I>(false));
}
} // namespace

void THardWareClass::InitializeInterfaceLinks() {
    FDeviceType = TKordavexFactory::GetInterface<IDeviceType>(false);
    FECGContainer = TKordavexFactory::GetInterface<IECGContainer>(false);
    FKordavexDevice = TKordavexFactory::GetInterface<IKordavexDevice>(false);
    FHWAdapter = std::dynamic_pointer_cast<IHWAdapter>(FKordavexDevice);
    // The index equals the channel number.
    FImpedanceArray = {nullptr,
                       nullptr,
                       Impedance<IImpedanceATip>(),
                       Impedance<IImpedanceARing>(),
                       Impedance<IImpedanceRVTip>(),
                       Impedance<IImpedanceRVRing>(),
                       Impedance<IImpedanceLVTip>(),
                       Impedance<IImpedanceLVRing2>(),
                       Impedance<IImpedanceLVRing3>(),
                       Impedance<IImpedanceLVRing4>()};
}

void THardWareClass::FinalizeInterfaceLinks() {
    FDeviceType.reset();
    FECGContainer.reset();
    FKordavexDevice.reset();
    FHWAdapter.reset();
    FImpedanceArray.fill(nullptr);
}

double THardWareClass::ElectrodeDefectFactor(int AChannel) const {
    // A channel outside 0..9, such as the can's 10, gives 1.0.
    if (AChannel < 0 || AChannel >= int(FImpedanceArray.size())) return 1.0;
    const auto& I = FImpedanceArray[size_t(AChannel)];
    return I ? I->GetElectrodeDefectFactor() : 1.0;
}

void THardWareClass::SendToBox(int AChannel, int ASwitch, float AImpedance) const {
    // FHWAdapter is the device cast, so a device that is no adapter receives nothing. When
    // FHWAdapter is set, FKordavexDevice is set too.
    if (FHWAdapter && FKordavexDevice->GetDeviceOpened())
        FHWAdapter->SendImpedance(AChannel, ASwitch, AImpedance);
}
