#pragma once
// Base of the lead-related parameter components: one hardware channel (0 RV coil, 1 SVC coil,
// 2 atrial tip, 3 atrial ring, 4 RV tip, 5 RV ring, 6..9 LV tip and rings 2..4, 10 can) and the
// links every such component reads.
#include "core/Factory.h"
#include "interfaces/DeviceType.h"
#include "interfaces/ECG.h"
#include "interfaces/Impedance.h"
#include "interfaces/KordavexDevice.h"

#include <array>
#include <memory>

class THardWareClass : public TKordavexObject, public virtual IReset {
public:
    explicit THardWareClass(int AChannel) : FChannel(AChannel) {}

    void InitializeInterfaceLinks() override;
    void FinalizeInterfaceLinks() override;
    void Reset() override {}

    int GetChannel() const { return FChannel; }

protected:
    // The defect factor of the lead electrode on AChannel: 1 while that channel has no
    // impedance component (the shock coils never have one).
    double ElectrodeDefectFactor(int AChannel) const;
    // Sends a lead's impedance to the adapter box, only while it is open.
    void SendToBox(int AChannel, int ASwitch, float AImpedance) const;

    int FChannel;
    std::shared_ptr<IDeviceType> FDeviceType;
    std::shared_ptr<IECGContainer> FECGContainer;
    std::shared_ptr<IKordavexDevice> FKordavexDevice;
    std::shared_ptr<IHWAdapter> FHWAdapter;
    // The lead impedances by channel; 0 and 1 stay empty.
    std::array<TExtImpedancePtr, 10> FImpedanceArray;
};
