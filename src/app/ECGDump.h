#pragma once
// --dump-ecg: every channel record as the display storage receives it, one CSV row per
// simulated millisecond. Rows are formatted on the heart loop thread into a fixed buffer that
// is written out when full; nothing is allocated per row and nothing is flushed per row.
#include "interfaces/ECG.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

class TECGDumpWriter final : public IECGRecordObserver {
public:
    static constexpr size_t KBufferSize = 1 << 20;

    // Creates (or truncates) the file and writes the header; raises EKordavexError when the file
    // cannot be created.
    explicit TECGDumpWriter(const std::string& AFileName);
    ~TECGDumpWriter() override;
    TECGDumpWriter(const TECGDumpWriter&) = delete;
    TECGDumpWriter& operator=(const TECGDumpWriter&) = delete;

    void RecordStored(const TECGNewValues& ARecord) override;
    void RecordForBox(const TECGNewValues&) override {}

    // Writes what is buffered and closes the file; raises EKordavexError when a write failed
    // at any point (the rows after a failure are dropped).
    void Close();
    // True from the first failed write on; any thread.
    bool Failed() const { return FFailed.load(std::memory_order_acquire); }
    // Called once, on the thread that wrote (the loop), when a write first fails; set before
    // the loop runs.
    void SetOnFailure(std::function<void()> AEvent) { FOnFailure = std::move(AEvent); }
    int64_t Rows() const { return FRows; }

    // The CSV line of one record, newline included (tests and the header's column count).
    static std::string FormatRow(const TECGNewValues& ARecord);
    static std::string Header();

private:
    // Appends one row at APos; returns the new end. Needs KMaxRow bytes of room.
    static char* AppendRow(char* APos, const TECGNewValues& ARecord);
    static constexpr size_t KMaxRow = 32 + 20 * 20;
    void WriteOut();

    std::unique_ptr<char[]> FBuffer;
    std::atomic<bool> FFailed{false};
    std::function<void()> FOnFailure;
    std::string FError;
    FILE* FFile = nullptr;
    std::string FFileName;
    int64_t FRows = 0;
    size_t FUsed = 0;
};
