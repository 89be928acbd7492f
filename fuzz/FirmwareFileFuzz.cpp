// Update files: deciphering and the bounded unzip of whatever the file holds. The first byte picks
// whether the input is taken as an enciphered file or as the clear archive itself.
#include "usb/FirmwareFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    if (ASize == 0) return 0;
    const std::span<const uint8_t> Rest(AData + 1, ASize - 1);
    constexpr size_t Max = 589824;
    try {
        const std::vector<uint8_t> Image =
            AData[0] & 1 ? UnzipFirmwareImage(Rest, Max) : DecodeFirmwareFile(Rest, "Kx3#FwUpd!2Qv7Lm", Max);
        if (Image.size() > Max) std::abort();
    } catch (const ECryptoError&) {
    } catch (const EFirmwareUnzipError&) {
    }
    return 0;
}
