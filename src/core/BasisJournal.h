#pragma once
// Common base of the journal, the error log and the system log: callers only queue lines;
// a writer thread of lower priority owns the file.
#include "Factory.h"
#include "JournalFileWriter.h"
#include "JournalQueue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class TBasisJournal : public TKordavexObject, public virtual IBaseJournal {
public:
    // AFolderOf gives the folder for a journal time; it is asked when a file is opened.
    TBasisJournal(const std::string& APrefix, int ADeleteAfterDays,
                  TJournalFileWriter::TFolderFunc AFolderOf);
    ~TBasisJournal() override;
    TBasisJournal(const TBasisJournal&) = delete;
    TBasisJournal& operator=(const TBasisJournal&) = delete;

    // Lifecycle steps go to the journal at level 2.
    void InitializeInterfaceLinks() override;
    void Initialize() override;
    void Finalize() override;
    void FinalizeInterfaceLinks() override;

    // IBaseJournal; any thread.
    double GetDateTimeOffset() const override;
    TJournalClock::time_point GetJournalTime() const override;
    int GetLevelToWrite() const override;
    void CloseForCopy() override;
    void ReOpen() override;
    void SetDateTimeOffset(double AValue) override;
    void SetLevelToWrite(int AValue) override;
    void Write(const std::string& AKey, const std::string& AValue, int ALevelToWrite) override;
    void Write(const std::string& AKey, double AValue, int ALevelToWrite) override;
    void Write(const std::string& AKey, int64_t AValue, int ALevelToWrite) override;
    void Write(const std::string& AKey, int AValue, int ALevelToWrite) override;
    void Write(const std::string& S, int ALevelToWrite) override;
    void Write(const TLogfunction& F, int ALevelToWrite) override;
    __attribute__((format(printf, 3, 4))) void WriteFormat(int ALevelToWrite, const char* AFormat,
                                                           ...) override;
    bool WillWrite(int ALevelToWrite) const override;

    // Waits until every line queued before the call has been handled by the writer (written,
    // or dropped on a file error); false on time-out, e.g. while closed for copying.
    bool Flush(std::chrono::milliseconds ATimeout = std::chrono::seconds(10));
    // File errors the writer met and dropped (a failing disk never stops the caller).
    int64_t ErrorCount() const { return FErrorCount.load(std::memory_order_relaxed); }
    // Lines that could not be written since the file was last written to; once writing works
    // again the file gets its header anew and a line with this number.
    int64_t LostLines() const { return FLostLines.load(std::memory_order_relaxed); }
    // Told once per outage, on the writer thread, when lines begin to be lost (the text names
    // the file and the error). Any thread; an outage already under way is told at once.
    using TLossEvent = std::function<void(const std::string& AText)>;
    void SetOnLoss(TLossEvent AEvent);
    std::string LastError() const;
    size_t QueuedCount() const { return FQueue.Count(); }
    // The file writer; change its settings only before the first write.
    TJournalFileWriter& FileWriter() { return *FJournal; }

    // "%-20s" of key + ":".
    static std::string FormatKey(const std::string& AKey);
    // Always with a point and three decimals, whatever the locale.
    static std::string FormatDouble(double AValue);

protected:
    void Enqueue(std::string AText);

private:
    std::atomic<int64_t> FCloseRequest{0};
    std::atomic<int64_t> FCloseAcknowledged{0};
    std::unique_ptr<TJournalFileWriter> FJournal;
    std::atomic<int64_t> FLevelToWrite{0};
    TStringQueue FQueue;
    TWriteEvent FWriteEvent;
    std::thread FWriteThread;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FThreadEnded{false};
    std::atomic<int64_t> FErrorCount{0};
    std::atomic<int64_t> FLostLines{0};
    TLossEvent FOnLoss;     // guarded by FStatusLock
    std::string FLossText;  // guarded by FStatusLock: the notice of the outage under way
    bool FLossTold = false; // guarded by FStatusLock

    mutable std::mutex FStatusLock; // guards the two fields below
    std::condition_variable FHandledChanged;
    uint64_t FHandled = 0; // sequence number of the last entry the writer handled
    std::string FLastError;

    void Execute();
    void WriteQueued();
    void WriteEntry(const TJournalEntry& AEntry);
    void LineLost(TJournalClock::time_point ATime);
    void SpinUntil(int64_t AAcknowledged);
};
