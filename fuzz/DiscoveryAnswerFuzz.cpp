// Datagrams a trainee may receive while it looks for its trainer: any bytes give a port of
// 1..65535 only for an exact "KVIII|<port>".
#include "network/Discovery.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    const std::string_view Text(reinterpret_cast<const char*>(AData), ASize);
    const unsigned Port = ParseDiscoveryAnswer(Text);
    if (Port != 0) {
        const std::string_view Digits = Text.substr(Text.size() < 6 ? Text.size() : 6);
        unsigned Value = 0;
        for (char C : Digits) {
            if (C < '0' || C > '9') std::abort();
            Value = Value * 10 + unsigned(C - '0');
        }
        if (Port > 65535 || Text.substr(0, 6) != "KVIII|" || Value != Port) std::abort();
    }
    return 0;
}
