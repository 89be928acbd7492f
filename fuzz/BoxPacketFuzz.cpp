// Box-to-host packets as the box (or anything pretending to be one) may send them: the checks and
// the decoder must refuse or decode any bytes without reading outside the packet. One decoder for
// the whole run, so EEPROM blocks assemble across inputs.
#include "usb/BoxPackets.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    static TBoxPacketDecoder Decoder = [] {
        TBoxPacketDecoder D([](const std::string&) {});
        D.SetStrandImpedance([](int AElectrode) {
            return AElectrode == 2 ? 250.0 : AElectrode == 3 ? 0.0 : 400.0;
        });
        return D;
    }();
    auto R = Decoder.Decode(AData, ASize, 1, 2);
    if (R.Message && R.Kind == nkPacePulseMessage) {
        auto P = std::dynamic_pointer_cast<const IPacePulseMessage>(R.Message);
        volatile double V = P->Voltage() + P->Current() + P->PulseWidth();
        (void)V;
    }
    return 0;
}
