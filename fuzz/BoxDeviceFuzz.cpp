// Box-to-host packets through the whole host side: the virtual box hands the bytes to the USB
// layer as its next packets, the receive thread takes them (an acknowledgement frees a place
// among the four unacknowledged sends, or ends the receiving when it acknowledges a restart),
// and the heart loop's distribution gives them to the hardware adapter's Handle and the
// acknowledgement list. Lockstep, so an input always does the same. The input is cut into
// 64-byte packets; the device opens once and again only when an input left it closed or deaf.
#include "../tests/usb/BoxDeviceRig.h"
#include "core/Substitutes.h"
#include "usb/CypressDeviceWrapper.h"
#include "usb/KordavexDevice.h"
#include "usb/Registration.h"
#include "usb/VirtualBoxBackend.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

class TQuietJournal final : public TKordavexObject, public TNullJournalBase, public virtual IJournal {
public:
    void WriteSystemInfo() override {}
};

class TRig {
public:
    TRig() {
        const TBoxDeviceParts Parts = StartBoxDeviceComponents<TQuietJournal>();
        Clock = Parts.Clock;
        Box = std::dynamic_pointer_cast<TVirtualBoxBackend>(Parts.UseVirtualBox());
        Device = Parts.Device;
        Box->SetLockstep(true);
        Device->SetLockstep(true);
        // The implant paces: pace packets of its own come between the fuzzer's.
        auto S = Box->GetImplant();
        S.Mode = imVVI;
        S.Rate = 120;
        Box->SetImplant(S);
    }
    void Tick() {
        Clock->IncSimulationTime();
        Device->Distribute();
        Device->Action();
        TECGNewValues V;
        V.WaveData[size_t(beRVTip)] = 0.001f * float(Clock->Time.load() % 3);
        Device->SendECG(V);
    }
    // Open, receiving and answering: a ping comes back acknowledged.
    bool Alive() {
        if (!Device->GetDeviceOpened() || !Device->HasTransferThreads()) return false;
        const int64_t Before = Device->AckStatistics().Count;
        Device->SendPing();
        for (int I = 0; I < 5; ++I)
            Tick();
        return Device->AckStatistics().Count > Before;
    }
    void EnsureOpen() {
        if (Alive()) return;
        // Unplugged and plugged in again: a fresh box, which its arrival opens.
        Device->SetOpenTarget(otNewFirmware, 0);
        Box->Unplug();
        for (int I = 0; I < 3; ++I)
            Tick();
        Device->Close(false);
        Tick();
        Box->Replug();
        for (int I = 0; I < 8000 && !Alive(); ++I)
            Tick();
    }

    std::shared_ptr<TTestClock> Clock;
    std::shared_ptr<TVirtualBoxBackend> Box;
    std::shared_ptr<TKordavexDevice> Device;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    static TRig Rig;
    if (ASize == 0 || ASize > 64 * KX_STH_PACKET_SIZE) return 0;
    Rig.EnsureOpen();
    for (size_t Offset = 0; Offset < ASize; Offset += KX_STH_PACKET_SIZE) {
        CMD_STH32 P;
        std::memset(&P, KX_FILL_BYTE, sizeof P);
        std::memcpy(&P, AData + Offset, std::min<size_t>(KX_STH_PACKET_SIZE, ASize - Offset));
        Rig.Box->InjectPacket(P);
        Rig.Tick();
    }
    for (int I = 0; I < 3; ++I)
        Rig.Tick();
    return 0;
}
