/*
 * Converts between the in-memory recording types and the bytes of a ".rec" file: the fixed header,
 * the 96-byte channel records and the annotation section that may follow them. Every field is
 * moved with memcpy at fixed offsets, so encoding and decoding are matching byte copies, and the
 * layout depends on the host's byte order, which a static check pins down. ParseRecordFileInfo
 * checks a header against the file length and decides how many whole records a reader may take,
 * either from the header's end pointer or from the length, and it collects warnings for what it
 * mended. DescribeRecordFile renders that result as text. No function here does I/O.
 */
#include "RecordFormat.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

// Fields are copied to and from the file in host order, so the little-endian layout holds only on
// a little-endian host; on any other host the build fails.
static_assert(std::endian::native == std::endian::little, "the file is little-endian and so is this host");

namespace {

// Field offsets of a record in the file.
constexpr size_t KTimeAt = 0;
// Record layout: the time takes bytes 0 to 7, the 4-byte channel samples run from byte 8 to 83,
// the ten origin bytes take 84 to 93, the bipolar flag sits at 94 and the active flag at 95; the
// assertion ties that last byte to KRecordSize 96.
constexpr size_t KWaveAt = 8;
constexpr size_t KOriginsAt = KWaveAt + 4 * KHWChannelCount; // 84
constexpr size_t KBipolarAt = KOriginsAt + 10;
constexpr size_t KActiveAt = KBipolarAt + 1;
static_assert(KActiveAt + 1 == KRecordSize);

// Formats a message with up to three integer arguments. All three are always passed, so a format
// with fewer conversions ignores the rest, and snprintf cuts off any text beyond 255 characters.
std::string Text(const char* AFormat, long long A, long long B = 0, long long C = 0) {
    char S[256];
    std::snprintf(S, sizeof S, AFormat, A, B, C);
    return S;
}

} // namespace

// Only the first four characters of the identification are copied, and the rest of the 64-byte
// field stays zero. DescriptionPtr, the end of records, stays 0 until the header is written again
// at the stop.
THeader3 NewHeader3() {
    THeader3 H;
    std::memcpy(H.Identstring, KRecordIdentText, 4);
    H.VersionL = KRecordVersionL;
    H.VersionH = KRecordVersionH;
    H.StartPtr = KRecordHeaderSize;
    return H;
}

// A byte copy of the whole struct; the size assertion on THeader3 makes it fill exactly the 128
// header bytes.
void EncodeHeader3(const THeader3& AHeader, uint8_t (&AOut)[KRecordHeaderSize]) {
    std::memcpy(AOut, &AHeader, sizeof AHeader);
}

void EncodeRecord(const TECGNewValues& ARecord, uint8_t* AOut96) {
    std::memcpy(AOut96 + KTimeAt, &ARecord.SimulationTime, 8);
    std::memcpy(AOut96 + KWaveAt, ARecord.WaveData.data(), 4 * KHWChannelCount);
    std::memcpy(AOut96 + KOriginsAt, ARecord.Pace.PaceOriginTypes.data(), 10);
    // Flags are stored as exactly 0 or 1, so the nonzero test in DecodeRecord returns them
    // unchanged.
    AOut96[KBipolarAt] = ARecord.Pace.Bipolar ? 1 : 0;
    AOut96[KActiveAt] = ARecord.Pace.Active ? 1 : 0;
}

TECGNewValues DecodeRecord(const uint8_t* A96) {
    TECGNewValues R;
    std::memcpy(&R.SimulationTime, A96 + KTimeAt, 8);
    std::memcpy(R.WaveData.data(), A96 + KWaveAt, 4 * KHWChannelCount);
    std::memcpy(R.Pace.PaceOriginTypes.data(), A96 + KOriginsAt, 10);
    // A stored flag byte other than 0 and 1 must not become an invalid bool.
    R.Pace.Bipolar = A96[KBipolarAt] != 0;
    R.Pace.Active = A96[KActiveAt] != 0;
    return R;
}

bool ParseRecordFileInfo(const uint8_t* AHeader, size_t AHeaderSize, int64_t AFileLength,
                         TRecordFileInfo& AInfo, std::string& AError) {
    // AInfo is reset first so that a failed parse keeps no fields from an earlier call; FileLength
    // is set even when the parse fails.
    AInfo = TRecordFileInfo{};
    AInfo.FileLength = AFileLength;
    // Both the file and the bytes supplied must hold a full header. A negative length is reported
    // as 0 bytes.
    if (AFileLength < KRecordHeaderSize || AHeaderSize < size_t(KRecordHeaderSize)) {
        AError = Text("The file is too short to be an ECG recording: %lld bytes, the header alone has %lld.",
                      AFileLength < 0 ? 0 : AFileLength, KRecordHeaderSize);
        return false;
    }
    THeader3& H = AInfo.Header;
    std::memcpy(&H, AHeader, sizeof H);

    // A header of 128 zero bytes is taken as one that was never written rather than as a foreign
    // file, so it skips the identification and version checks.
    bool NeverWritten = true;
    for (int64_t I = 0; I < KRecordHeaderSize; ++I)
        NeverWritten = NeverWritten && AHeader[I] == 0;
    int64_t End = 0;
    if (NeverWritten) {
        // A recorder that keeps the header for the stop and never got there.
        H = NewHeader3();
        AInfo.FirstRecord = KRecordHeaderSize;
        AInfo.Warnings.push_back("The header was never written (the recording did not stop).");
    } else {
        if (std::memcmp(H.Identstring, KRecordIdentText, 4) != 0) {
            AError = "Not an ECG recording: the file does not start with the recorder identification.";
            return false;
        }
        if (H.VersionH != KRecordVersionH || H.VersionL != KRecordVersionL) {
            AError = Text("Unsupported recording version %lld.%lld (version 3.1 is read).", H.VersionH,
                          H.VersionL);
            return false;
        }
        // StartPtr may equal the file length, which gives a valid file with zero records.
        if (H.StartPtr < KRecordHeaderSize || H.StartPtr > AFileLength) {
            AError = Text("The header's start of records (%lld) lies outside the file (%lld bytes).",
                          H.StartPtr, AFileLength);
            return false;
        }
        AInfo.FirstRecord = H.StartPtr;
        End = H.DescriptionPtr;
        // An end of 0 means there is no end pointer. Any other end must lie at or after the start
        // and a whole number of records past it: StartPtr 128 with an end of 416 gives
        // (416-128)/96 = 3 records, while an end of 400 is rejected.
        if (End != 0 && End < H.StartPtr) {
            AError = Text("The header's end of records (%lld) lies before the start of records (%lld).", End,
                          H.StartPtr);
            return false;
        }
        if (End != 0 && (End - H.StartPtr) % KRecordSize != 0) {
            AError = Text("The header's end of records (%lld) does not end a whole record.", End);
            return false;
        }
    }

    const int64_t Bytes = AFileLength - AInfo.FirstRecord;
    const int64_t ByLength = Bytes / KRecordSize;
    // With no end pointer the count comes from the length. An end inside the file is trusted and
    // the bytes after it are only reported, unless they exactly form the annotation section that
    // starts at the end and is Dummy1 bytes long. An end past the file means the file was cut
    // short, so the length is used. An end exactly at the file length uses the header count with
    // no warning.
    if (End == 0) {
        if (!NeverWritten)
            AInfo.Warnings.push_back("The header has no end of records (the recording did not stop).");
        AInfo.CountFromLength = true;
    } else if (End < AFileLength) {
        // A valid end pointer is trusted: what follows it is no record of this recording. The
        // implant's annotation section, named by the header, is expected there.
        if (!(H.AnnotationPtr == End && H.Dummy1 > 0 && End + H.Dummy1 == AFileLength))
            AInfo.Warnings.push_back(Text("%lld bytes after the header's end of records (%lld) are ignored.",
                                          AFileLength - End, End));
    } else if (End > AFileLength) {
        AInfo.Warnings.push_back(
            Text("The file ends at %lld bytes, before the header's end of records (%lld): "
                 "it was cut short.",
                 AFileLength, End));
        AInfo.CountFromLength = true;
    }
    // Counting from the length keeps only whole records. A 1138-byte file with records from 128
    // has 1010 record bytes, which gives 10 records and a warning for the 50 bytes left over.
    if (AInfo.CountFromLength) {
        AInfo.Count = ByLength;
        AInfo.Warnings.push_back(Text("%lld records taken from the file length.", ByLength));
        if (const int64_t Rest = Bytes % KRecordSize)
            AInfo.Warnings.push_back(Text("%lld bytes after the last whole record are ignored.", Rest));
    } else {
        AInfo.Count = (End - AInfo.FirstRecord) / KRecordSize;
    }
    return true;
}

std::string DescribeRecordFile(const TRecordFileInfo& AInfo) {
    const THeader3& H = AInfo.Header;
    std::string Ident;
    // The identification is shown up to its first zero byte, with any byte outside printable ASCII
    // replaced by '?', so a damaged header cannot put control characters into the output.
    for (char C : H.Identstring) {
        if (C == 0) break;
        Ident += C >= 32 && C < 127 ? C : '?';
    }
    char S[1024];
    std::snprintf(S, sizeof S,
                  "Identification: %s\n"
                  "Version: %u.%u\n"
                  "Creation time: %g\n"
                  "Start time: %lld\n"
                  "Stop time: %lld\n"
                  "Start of records: %lld\n"
                  "End of records: %lld\n"
                  "Annotations at: %lld\n"
                  "File length: %lld bytes\n"
                  "Records: %lld (%s)\n",
                  Ident.c_str(), H.VersionH, H.VersionL, H.CreationTime, (long long)H.StartTime,
                  (long long)H.StopTime, (long long)H.StartPtr, (long long)H.DescriptionPtr,
                  (long long)H.AnnotationPtr, (long long)AInfo.FileLength, (long long)AInfo.Count,
                  AInfo.CountFromLength ? "from the file length" : "from the header");
    return S;
}

namespace {
constexpr char KAnnotationMagic[4] = {'K', 'X', 'A', 'N'};
} // namespace

// Writes the four-byte magic and a 32-bit count, then for each annotation 8 bytes of time, 2 bytes
// of length and the text. Texts longer than KMaxAnnotationText are cut to 200 bytes, so a
// 250-character text stores 200 and its entry takes 210 bytes. AOut is replaced, not appended to.
void EncodeAnnotations(const std::vector<TRecordAnnotation>& AAnnotations, std::vector<uint8_t>& AOut) {
    AOut.assign(std::begin(KAnnotationMagic), std::end(KAnnotationMagic));
    const auto Put = [&](const void* AData, size_t ASize) {
        const auto* B = static_cast<const uint8_t*>(AData);
        AOut.insert(AOut.end(), B, B + ASize);
    };
    const uint32_t Count = uint32_t(AAnnotations.size());
    Put(&Count, sizeof Count);
    for (const auto& A : AAnnotations) {
        const int64_t Time = A.Time;
        const uint16_t Length = uint16_t(std::min(A.Text.size(), KMaxAnnotationText));
        Put(&Time, sizeof Time);
        Put(&Length, sizeof Length);
        Put(A.Text.data(), Length);
    }
}

bool DecodeAnnotations(const uint8_t* AData, size_t ASize, std::vector<TRecordAnnotation>& AOut) {
    AOut.clear();
    // Fewer than 8 bytes cannot hold the magic and the count. Pos never goes past ASize, so the
    // ASize - Pos checks below cannot wrap.
    if (ASize < 8 || std::memcmp(AData, KAnnotationMagic, 4) != 0) return false;
    uint32_t Count = 0;
    std::memcpy(&Count, AData + 4, 4);
    size_t Pos = 8;
    for (uint32_t I = 0; I < Count; ++I) {
        if (ASize - Pos < 10) return false;
        TRecordAnnotation A;
        int64_t Time = 0;
        uint16_t Length = 0;
        std::memcpy(&Time, AData + Pos, 8);
        std::memcpy(&Length, AData + Pos + 8, 2);
        Pos += 10;
        // A length above the limit is rejected even when the bytes are present, because the
        // encoder never writes one. Each rejection leaves the annotations decoded so far in AOut.
        if (Length > KMaxAnnotationText || ASize - Pos < Length) return false;
        A.Time = Time;
        A.Text.assign(reinterpret_cast<const char*>(AData + Pos), Length);
        Pos += Length;
        AOut.push_back(std::move(A));
    }
    return true;
}
