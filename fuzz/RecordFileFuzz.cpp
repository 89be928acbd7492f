// libFuzzer target for the ".rec" reader: the header parse with its mend and the record decode.
#include "ecg/RecordFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    TRecordFileInfo Info;
    std::string Error;
    if (!ParseRecordFileInfo(AData, ASize, int64_t(ASize), Info, Error)) {
        if (Error.empty()) std::abort();
        return 0;
    }
    // An accepted file names only bytes it has.
    if (Info.Count < 0 || Info.FirstRecord < KRecordHeaderSize ||
        Info.FirstRecord + Info.Count * KRecordSize > int64_t(ASize))
        std::abort();
    volatile bool Any = false;
    for (int64_t I = 0; I < Info.Count; ++I) {
        const TECGNewValues R = DecodeRecord(AData + Info.FirstRecord + I * KRecordSize);
        Any = Any || R.Pace.Active || R.Pace.Bipolar;
    }
    (void)DescribeRecordFile(Info);
    return 0;
}
