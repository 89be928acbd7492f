// libFuzzer target for the ".rec" reader: the header parse with its mend, the record decode and
// the annotation section.
#include "ecg/RecordFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    // The same bytes as an annotation section: whatever is decoded lies inside them.
    std::vector<TRecordAnnotation> Notes;
    DecodeAnnotations(AData, ASize, Notes);
    for (const auto& N : Notes)
        if (N.Text.size() > KMaxAnnotationText || N.Text.size() > ASize) std::abort();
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
