// libFuzzer target for the user waveform file parser.
#include "ecg/PatternCsv.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    static TPatternCsvData Data;
    TPatternCsvResult R = ParsePatternCsv(std::string_view(reinterpret_cast<const char*>(AData), ASize), Data);
    if (R == pcOk) {
        // An accepted file always describes a usable record.
        if (Data.Record.Count < 2 || Data.Record.Count > KECGValuesCount || Data.Slot < 0 || Data.Slot > 9 ||
            Data.PatternIdx != KUserPatternIdx || Data.Record.Min > Data.Record.Max)
            std::abort();
    }
    return 0;
}
