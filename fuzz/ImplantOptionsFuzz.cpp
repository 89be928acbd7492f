// libFuzzer target for the implant's settings text ("--implant" and the settings file): a text
// either gives settings that format back to themselves or a named error.
#include "usb/ImplantOptions.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    const std::string Text(reinterpret_cast<const char*>(AData), ASize);
    try {
        const TVirtualImplantSettings S = ParseImplantSettings(Text);
        const std::string Formatted = FormatImplantSettings(S);
        if (FormatImplantSettings(ParseImplantSettings(Formatted)) != Formatted) std::abort();
    } catch (const EImplantOptionError& E) {
        if (std::string(E.what()).empty()) std::abort();
    }
    return 0;
}
