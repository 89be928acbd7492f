/*
 * Writes each stored ECG record as one CSV row into a 1 MiB buffer. RecordStored appends rows with
 * AppendRow and calls WriteOut when less than one row's room is left. WriteOut sends the whole
 * buffer to the file in one fwrite. Close writes the rest and raises the first error it saw. A
 * failed write is kept in FError, sets FFailed and calls FOnFailure; later buffers are discarded.
 */
#include "ECGDump.h"

#include "core/KordavexError.h"

#include <cerrno>
#include <charconv>
#include <cstring>

TECGDumpWriter::TECGDumpWriter(const std::string& AFileName)
    : FBuffer(new char[KBufferSize]), FFileName(AFileName) {
    FFile = std::fopen(AFileName.c_str(), "wb");
    if (!FFile)
        throw EKordavexError("Cannot create the ECG dump file \"" + AFileName +
                             "\": " + std::strerror(errno));
    // The buffer above is the only one.
    std::setvbuf(FFile, nullptr, _IONBF, 0);
    const std::string H = Header();
    // The header starts the buffer and goes out with the first rows; it is far shorter than the
    // buffer.
    std::memcpy(FBuffer.get(), H.data(), H.size());
    FUsed = H.size();
}

TECGDumpWriter::~TECGDumpWriter() {
    try {
        Close();
    } catch (...) {
        // Close was the place to hear about it.
    }
}

std::string TECGDumpWriter::Header() {
    std::string H = "t";
    for (int C = 0; C < KHWChannelCount; ++C)
        H += ",c" + std::to_string(C);
    return H + ",pace\n";
}

char* TECGDumpWriter::AppendRow(char* APos, const TECGNewValues& ARecord) {
    char* End = APos + KMaxRow;
    APos = std::to_chars(APos, End, ARecord.SimulationTime).ptr;
    for (float V : ARecord.WaveData) {
        *APos++ = ',';
        // Most channels rest at zero most of the time (and -0 is no different to a reader).
        if (V == 0.0f)
            *APos++ = '0';
        else
            APos = std::to_chars(APos, End, V).ptr;
    }
    *APos++ = ',';
    *APos++ = ARecord.Pace.Active ? '1' : '0';
    *APos++ = '\n';
    return APos;
}

std::string TECGDumpWriter::FormatRow(const TECGNewValues& ARecord) {
    char Row[KMaxRow];
    return std::string(Row, AppendRow(Row, ARecord));
}

void TECGDumpWriter::RecordStored(const TECGNewValues& ARecord) {
    if (!FFile) return;
    // KMaxRow is 432 bytes, so with FUsed at 1048400 only 176 bytes are free and the buffer is
    // written out before the row.
    if (KBufferSize - FUsed < KMaxRow) WriteOut();
    FUsed = size_t(AppendRow(FBuffer.get() + FUsed, ARecord) - FBuffer.get());
    ++FRows;
}

void TECGDumpWriter::WriteOut() {
    // Once FError is set, fwrite is skipped but FUsed still resets, so later rows are dropped and
    // FOnFailure runs only once.
    if (FUsed > 0 && FError.empty() && std::fwrite(FBuffer.get(), 1, FUsed, FFile) != FUsed) {
        FError = std::strerror(errno);
        FFailed.store(true, std::memory_order_release);
        if (FOnFailure) FOnFailure();
    }
    FUsed = 0;
}

void TECGDumpWriter::Close() {
    if (!FFile) return;
    WriteOut();
    if (std::fclose(FFile) != 0 && FError.empty()) FError = std::strerror(errno);
    // FFile is cleared before the throw, so a second Close or the destructor returns at once
    // instead of raising again.
    FFile = nullptr;
    if (!FError.empty())
        throw EKordavexError("Writing the ECG dump file \"" + FFileName + "\" failed: " + FError);
}
