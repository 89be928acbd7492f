/*
 * Opens a ".rec" file read-only, parses its header once in the constructor, and then serves
 * records and annotations through positioned reads on the kept descriptor. Every read goes through
 * ReadAt with pread, so the reader keeps no file position and its const methods do not move one.
 * Read clamps a request to the parsed record count and decodes only whole records. ForEach walks
 * the file in blocks through Read. Annotations reads the section after the records when the header
 * places one there.
 */
#include "RecordReader.h"

#include "core/KordavexError.h"
#include "core/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr size_t KBlockRecords = 4096;

// pread until ASize bytes or the end; raises on a read error.
size_t ReadAt(int AHandle, const std::string& AFileName, uint8_t* ABuffer, size_t ASize, int64_t AOffset) {
    size_t Done = 0;
    while (Done < ASize) {
        const ssize_t N = pread(AHandle, ABuffer + Done, ASize - Done, off_t(AOffset + int64_t(Done)));
        // An interrupted call is retried. A zero return means end of file, so a short count tells
        // the caller that the file ended early.
        if (N < 0 && errno == EINTR) continue;
        if (N < 0)
            throw EKordavexError("Cannot read the recording \"" + AFileName + "\": " + std::strerror(errno));
        if (N == 0) break;
        Done += size_t(N);
    }
    return Done;
}
} // namespace

TRecordFileReader::TRecordFileReader(const std::string& AFileName) : FFileName(AFileName) {
    // A FIFO or a device would block the open or never end: regular files only.
    std::string Why;
    FHandle = OpenRegularFile(AFileName, O_RDONLY, 0, Why);
    if (FHandle < 0) throw EKordavexError("Cannot open the recording \"" + AFileName + "\": " + Why);
    // The descriptor is closed in the handler because a constructor that throws leaves no object
    // whose destructor would close it. A file shorter than 128 bytes gives a short Got, which
    // ParseRecordFileInfo rejects.
    try {
        struct stat St {};
        if (fstat(FHandle, &St) != 0 || !S_ISREG(St.st_mode))
            throw EKordavexError("The recording \"" + AFileName + "\" is not a regular file.");
        uint8_t Header[KRecordHeaderSize]{};
        const size_t Got = ReadAt(FHandle, AFileName, Header, sizeof Header, 0);
        std::string Error;
        if (!ParseRecordFileInfo(Header, Got, int64_t(St.st_size), FInfo, Error))
            throw EKordavexError("\"" + AFileName + "\": " + Error);
    } catch (...) {
        close(FHandle);
        throw;
    }
}

TRecordFileReader::~TRecordFileReader() {
    if (FHandle >= 0) close(FHandle);
}

size_t TRecordFileReader::Read(int64_t AFirst, size_t ACount, std::vector<TECGNewValues>& AOut) const {
    AOut.clear();
    // The request is clamped to the records the header parse allowed: with Count 10, AFirst 8 and
    // ACount 5, N is 2 and the read starts at FirstRecord + 768.
    if (AFirst < 0 || AFirst >= FInfo.Count) return 0;
    const size_t N = size_t(std::min<int64_t>(int64_t(ACount), FInfo.Count - AFirst));
    std::vector<uint8_t> Bytes(N * size_t(KRecordSize));
    const size_t Got =
        ReadAt(FHandle, FFileName, Bytes.data(), Bytes.size(), FInfo.FirstRecord + AFirst * KRecordSize);
    // The file may have shrunk since it was opened: whole records only.
    const size_t Whole = Got / size_t(KRecordSize);
    AOut.reserve(Whole);
    for (size_t I = 0; I < Whole; ++I)
        AOut.push_back(DecodeRecord(Bytes.data() + I * size_t(KRecordSize)));
    return Whole;
}

void TRecordFileReader::ForEach(const std::function<void(const TECGNewValues&)>& AFunc) const {
    std::vector<TECGNewValues> Block;
    for (int64_t First = 0; First < FInfo.Count; First += int64_t(KBlockRecords)) {
        // Stops at a block that yields nothing, which happens when the file has shrunk below the
        // parsed count.
        if (Read(First, KBlockRecords, Block) == 0) break;
        for (const auto& R : Block)
            AFunc(R);
    }
}

std::vector<TRecordAnnotation> TRecordFileReader::Annotations() const {
    // A section of at most a few megabytes right after the records.
    constexpr int64_t KMaxSection = 16 << 20;
    const int64_t Start = FInfo.Header.AnnotationPtr;
    const int64_t RecordsEnd = FInfo.FirstRecord + FInfo.Count * KRecordSize;
    std::vector<TRecordAnnotation> R;
    // No section is looked for when the count came from the length, when AnnotationPtr lies inside
    // the records (0 included), or when it is at or past the end of the file. At most 16 MiB is
    // read, and a decoding fault still returns the annotations that were whole before it.
    if (FInfo.CountFromLength || Start < RecordsEnd || Start >= FInfo.FileLength) return R;
    const int64_t Size = std::min(FInfo.FileLength - Start, KMaxSection);
    std::vector<uint8_t> Bytes(static_cast<size_t>(Size));
    const size_t Got = ReadAt(FHandle, FFileName, Bytes.data(), Bytes.size(), Start);
    DecodeAnnotations(Bytes.data(), Got, R);
    return R;
}
