// libFuzzer target for state files: the ini text as the loader reads it (version check, then
// every key of every section as each value kind, enumeration names and array elements included).
#include "commands/IniFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    TMemIniFile Ini("");
    Ini.SetText(std::string(reinterpret_cast<const char*>(AData), ASize));
    if (Ini.ReadString("Common", "Version", "") != "4") return 0;
    for (const std::string& Section : Ini.ReadSections())
        for (const std::string& Key : Ini.ReadSection(Section)) {
            (void)Ini.ReadBool(Section, Key, false);
            (void)Ini.ReadInteger(Section, Key, 0);
            double F = Ini.ReadFloat(Section, Key, 0.5);
            if (F != F) std::abort(); // a value that does not parse keeps the default, never NaN
            (void)Ini.ReadString(Section, Key, "xxx");
            if (!Ini.ValueExists(Section, Key)) std::abort();
        }
    return 0;
}
