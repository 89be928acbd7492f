// Hexadecimal text of enciphered strings: strict decoding and DecryptString never crash; whatever
// decodes encodes back to the same digits.
#include "core/Crypto.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    const std::string Text(reinterpret_cast<const char*>(AData), ASize);
    try {
        const std::vector<uint8_t> Bytes = HexDecode(Text);
        std::string Upper = Text;
        for (char& C : Upper)
            if (C >= 'a' && C <= 'f') C = char(C - 'a' + 'A');
        if (HexEncode(Bytes) != Upper) std::abort();
    } catch (const ECryptoError&) {
    }
    try {
        TCrypto Crypto;
        (void)Crypto.DecryptString(Text, "fuzz");
    } catch (const ECryptoError&) {
    }
    return 0;
}
