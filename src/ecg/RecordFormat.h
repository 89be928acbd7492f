#pragma once
// The ".rec" file layout (little-endian): a 128-byte header, then 96-byte channel records in
// arrival order. The header's end pointer is written when a recording stops; a recording that
// never stopped (crash, power loss) has none, so readers take the record count from the file
// length then and say so. Parsing is free of I/O and exceptions: outside input, fuzzed.
#include "interfaces/ECGStorage.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int64_t KRecordHeaderSize = 128;
constexpr int64_t KRecordSize = 96;
// The identification text; its first four characters are stored.
constexpr char KRecordIdentText[] = "Kordavex Recorder File Ver. 3.1 ";
constexpr uint32_t KRecordVersionL = 1;
constexpr uint32_t KRecordVersionH = 3;

struct THeader3 {
    char Identstring[64]{};
    uint32_t VersionL = 0;
    uint32_t VersionH = 0;
    double CreationTime = 0;
    int64_t StartTime = 0;
    int64_t StopTime = 0;
    int64_t StartPtr = 0;
    int64_t DescriptionPtr = 0;
    int64_t AnnotationPtr = 0;
    int64_t Dummy1 = 0; // the annotation section's size in bytes; 0: none
};
static_assert(sizeof(THeader3) == KRecordHeaderSize, "the header is 128 bytes");

// A header as a new recording starts it: identification, versions, records from 128, no end.
THeader3 NewHeader3();
void EncodeHeader3(const THeader3& AHeader, uint8_t (&AOut)[KRecordHeaderSize]);
void EncodeRecord(const TECGNewValues& ARecord, uint8_t* AOut96);
// Any 96 bytes give a valid record (flags are 0 or 1; origins are kept as stored).
TECGNewValues DecodeRecord(const uint8_t* A96);

struct TRecordFileInfo {
    THeader3 Header;
    int64_t FileLength = 0;
    int64_t FirstRecord = KRecordHeaderSize; // offset of record 0
    int64_t Count = 0;                       // whole records readable
    bool CountFromLength = false;            // the header's end pointer was missing, short or past the end
    std::vector<std::string> Warnings;       // what was mended, for the user
};

// AHeader: the file's first min(128, length) bytes. False with AError for a file that is not a
// recording or whose header contradicts itself beyond mending.
bool ParseRecordFileInfo(const uint8_t* AHeader, size_t AHeaderSize, int64_t AFileLength,
                         TRecordFileInfo& AInfo, std::string& AError);

// Annotations (the implant's markers) follow the records at the header's AnnotationPtr: "KXAN",
// a 32-bit count, then per annotation the simulated time (64-bit), the text's length (16-bit)
// and its bytes.
struct TRecordAnnotation {
    TKordavexTime Time = 0;
    std::string Text;
    bool operator==(const TRecordAnnotation&) const = default;
};
constexpr size_t KMaxAnnotationText = 200;
void EncodeAnnotations(const std::vector<TRecordAnnotation>& AAnnotations, std::vector<uint8_t>& AOut);
// False when the bytes are no annotation section; the annotations that were whole before a fault
// are kept in AOut.
bool DecodeAnnotations(const uint8_t* AData, size_t ASize, std::vector<TRecordAnnotation>& AOut);

// The text of --rec-info (without the warnings).
std::string DescribeRecordFile(const TRecordFileInfo& AInfo);
