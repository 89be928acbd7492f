/*
 * Gives the journal, the error log and the system log their common base: any thread formats a line
 * and queues it with its journal time, and one writer thread drains the queue into a
 * TJournalFileWriter. The writer also runs a two-step handshake with CloseForCopy and ReOpen,
 * counts lost lines and reports the first loss of each outage. It publishes how far it has got, so
 * Flush can wait for it. The destructor sets FTerminated and wakes the writer, which writes
 * whatever is still queued before it ends.
 */
#include "BasisJournal.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The writer runs below normal priority: the loop and the window must never wait for it.
constexpr int WriterNiceIncrement = 4;

void LowerCurrentThreadPriority() {
    const pid_t Tid = gettid();
    // getpriority may legitimately return -1, so only a cleared errno tells success from failure.
    errno = 0;
    int Nice = getpriority(PRIO_PROCESS, id_t(Tid));
    if (errno == 0) setpriority(PRIO_PROCESS, id_t(Tid), Nice + WriterNiceIncrement);
}

} // namespace

TBasisJournal::TBasisJournal(const std::string& APrefix, int ADeleteAfterDays,
                             TJournalFileWriter::TFolderFunc AFolderOf)
    : FJournal(std::make_unique<TJournalFileWriter>()) {
    FJournal->JournalFilePre = APrefix;
    FJournal->DeleteAfterDays = ADeleteAfterDays;
    FJournal->JournalFolderOf = std::move(AFolderOf);
    // A failing disk never stops the program: errors are only counted.
    FJournal->OnError = [this](const std::exception& E) {
        FErrorCount.fetch_add(1, std::memory_order_relaxed);
        std::lock_guard L(FStatusLock);
        FLastError = E.what();
    };
    std::string Name = "kx log " + APrefix;
    // Thread names are limited to 15 characters plus the terminator; longer prefixes are cut.
    if (Name.size() > 15) Name.resize(15);
    FWriteThread = std::thread([this, Name] {
        pthread_setname_np(pthread_self(), Name.c_str());
        LowerCurrentThreadPriority();
        Execute();
    });
}

TBasisJournal::~TBasisJournal() {
    // The flag must be set before the event, or the writer could wake, see no request and sleep
    // forever.
    FTerminated.store(true, std::memory_order_release);
    FWriteEvent.Set();
    if (FWriteThread.joinable()) FWriteThread.join();
}

void TBasisJournal::Execute() {
    for (;;) {
        FWriteEvent.WaitAndReset();
        const bool Terminated = FTerminated.load(std::memory_order_acquire);
        // The close handshake: CloseForCopy sets the request to 1, and the writer closes the file
        // and acknowledges with 1. ReOpen sets the request to 0, and the writer answers 0 and
        // resumes writing.
        if (FCloseRequest.load() == 1 && FCloseAcknowledged.load() == 0) {
            // Lines queued up to the request ("Close for copy" last) still go into the file.
            WriteQueued();
            try {
                FJournal->Close();
            } catch (...) {
                FErrorCount.fetch_add(1, std::memory_order_relaxed);
            }
            int64_t Expected = 0;
            FCloseAcknowledged.compare_exchange_strong(Expected, 1);
        } else if (FCloseRequest.load() == 0 && FCloseAcknowledged.load() == 1) {
            int64_t Expected = 1;
            FCloseAcknowledged.compare_exchange_strong(Expected, 0);
        }
        // While closed for copying the lines wait in the queue; at the end nothing is held back.
        if (FCloseAcknowledged.load() == 0 || Terminated) WriteQueued();
        if (Terminated) break;
    }
    try {
        FJournal->Close();
    } catch (...) {
    }
    {
        std::lock_guard L(FStatusLock);
        // Set under the lock so a Flush waiter cannot test its predicate between the store and the
        // notify and miss the wake-up.
        FThreadEnded.store(true, std::memory_order_release);
    }
    FHandledChanged.notify_all();
}

void TBasisJournal::WriteQueued() {
    std::deque<TJournalEntry> Items;
    uint64_t Last = 0;
    FQueue.DequeueAll(Items, Last);
    for (auto& E : Items) {
        try {
            WriteEntry(E);
        } catch (const std::exception& Ex) {
            // Only when an event handler itself raised.
            FErrorCount.fetch_add(1, std::memory_order_relaxed);
            std::lock_guard L(FStatusLock);
            FLastError = Ex.what();
        } catch (...) {
            FErrorCount.fetch_add(1, std::memory_order_relaxed);
        }
    }
    {
        std::lock_guard L(FStatusLock);
        // Flush compares this sequence number with the queue's total taken when it was called.
        FHandled = Last;
    }
    FHandledChanged.notify_all();
}

void TBasisJournal::WriteEntry(const TJournalEntry& AEntry) {
    const int64_t Lost = FLostLines.load(std::memory_order_relaxed);
    if (Lost > 0) {
        // The file starts afresh before the entry: header and how much is missing.
        if (!FJournal->WriteRestart(std::to_string(Lost) + " lines could not be written and are lost",
                                    AEntry.Time))
            return LineLost(AEntry.Time);
        FLostLines.store(0, std::memory_order_relaxed);
        std::lock_guard L(FStatusLock);
        // Clearing the notice lets the next outage be reported again.
        FLossTold = false;
        FLossText.clear();
    }
    if (!FJournal->Write(AEntry.Text, AEntry.Time)) LineLost(AEntry.Time);
}

void TBasisJournal::LineLost(TJournalClock::time_point ATime) {
    FLostLines.fetch_add(1, std::memory_order_relaxed);
    TLossEvent Event;
    std::string Text;
    {
        std::lock_guard L(FStatusLock);
        // Only the first lost line of an outage builds the notice; later ones are only counted.
        if (!FLossText.empty()) return;
        FLossText = "Cannot write " + FJournal->JournalFileName(ATime) + " (" + FLastError +
                    "): its lines are lost until writing works again";
        // With no handler yet, the notice is kept so that SetOnLoss can tell it later.
        if (!FOnLoss) return;
        FLossTold = true;
        Event = FOnLoss;
        Text = FLossText;
    }
    // Called outside the lock, so the handler may call back into this object without deadlock.
    Event(Text);
}

void TBasisJournal::SetOnLoss(TLossEvent AEvent) {
    std::string Text;
    {
        std::lock_guard L(FStatusLock);
        FOnLoss = AEvent;
        // An outage already under way and not yet told goes to the new handler at once.
        if (!AEvent || FLossTold || FLossText.empty()) return;
        FLossTold = true;
        Text = FLossText;
    }
    AEvent(Text);
}

bool TBasisJournal::Flush(std::chrono::milliseconds ATimeout) {
    const uint64_t Target = FQueue.Total();
    std::unique_lock L(FStatusLock);
    // The wait also ends when the writer thread has ended, but then the result is true only if it
    // got far enough, e.g. target 10 with 7 handled gives false.
    return FHandledChanged.wait_for(L, ATimeout, [&] {
        return FHandled >= Target || FThreadEnded.load(std::memory_order_acquire);
    }) && FHandled >= Target;
}

std::string TBasisJournal::LastError() const {
    std::lock_guard L(FStatusLock);
    return FLastError;
}

void TBasisJournal::Enqueue(std::string AText) {
    // The time is taken when the line is queued, not when the writer gets to it.
    FQueue.Enqueue({FJournal->JournalTime(), std::move(AText)});
    FWriteEvent.Set();
}

void TBasisJournal::InitializeInterfaceLinks() {
    // Goes to the journal the factory returns, at level 2.
    TKordavexFactory::Journal()->Write("~InitializeInterfaceLinks", 2);
}
void TBasisJournal::Initialize() {
    TKordavexFactory::Journal()->Write("~Initialize", 2);
}
void TBasisJournal::Finalize() {
    TKordavexFactory::Journal()->Write("~Finalize", 2);
}
void TBasisJournal::FinalizeInterfaceLinks() {
    TKordavexFactory::Journal()->Write("~FinalizeInterfaceLinks", 2);
}

double TBasisJournal::GetDateTimeOffset() const {
    return FJournal->GetOffset();
}
TJournalClock::time_point TBasisJournal::GetJournalTime() const {
    return FJournal->JournalTime();
}
void TBasisJournal::SetDateTimeOffset(double AValue) {
    FJournal->SetOffset(AValue);
}

int TBasisJournal::GetLevelToWrite() const {
    return int(FLevelToWrite.load());
}

void TBasisJournal::SetLevelToWrite(int AValue) {
    int64_t Old = FLevelToWrite.load();
    // The loop makes only a real change log its line, so two threads setting the same value log it
    // once. The line bypasses the level filter.
    do {
        if (Old == AValue) return;
    } while (!FLevelToWrite.compare_exchange_weak(Old, AValue));
    Enqueue("New Log Level: " + std::to_string(AValue));
}

bool TBasisJournal::WillWrite(int ALevelToWrite) const {
    // Levels 0 and below are always written, e.g. with a setting of 2, levels 1 and 2 pass and 3
    // does not.
    return ALevelToWrite <= 0 || int64_t(ALevelToWrite) <= FLevelToWrite.load(std::memory_order_relaxed);
}

void TBasisJournal::SpinUntil(int64_t AAcknowledged) {
    for (int Round = 0; FCloseAcknowledged.load() != AAcknowledged && !FThreadEnded.load(); ++Round) {
        // Yields at first for a quick answer, then sleeps 100 µs per round. Stopping on
        // FThreadEnded keeps a call after the writer's end from spinning forever.
        if (Round < 1000)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

void TBasisJournal::CloseForCopy() {
    int64_t Expected = 0;
    // The request must be set before the line is queued: the line's Enqueue wakes the writer,
    // which then closes after writing it. Level 0 is never filtered out.
    FCloseRequest.compare_exchange_strong(Expected, 1);
    Write(std::string("Close for copy"), 0);
    SpinUntil(1);
}

void TBasisJournal::ReOpen() {
    int64_t Expected = 1;
    FCloseRequest.compare_exchange_strong(Expected, 0);
    Write(std::string("Reopen"), 0);
    SpinUntil(0);
}

std::string TBasisJournal::FormatKey(const std::string& AKey) {
    std::string K = AKey + ":";
    // Pads to 20 columns, e.g. "Speed" gives "Speed:" and 14 spaces. Longer keys are not cut.
    if (K.size() < 20) K.append(20 - K.size(), ' ');
    return K;
}

std::string TBasisJournal::FormatDouble(double AValue) {
    char Buffer[128];
    // to_chars ignores the locale, e.g. 1.5 gives "1.500". A value such as 1e200 needs more than
    // 128 characters and yields "?".
    auto R = std::to_chars(Buffer, Buffer + sizeof Buffer, AValue, std::chars_format::fixed, 3);
    if (R.ec != std::errc()) return "?";
    return std::string(Buffer, R.ptr);
}

void TBasisJournal::Write(const std::string& AKey, const std::string& AValue, int ALevelToWrite) {
    if (WillWrite(ALevelToWrite)) Enqueue(FormatKey(AKey) + AValue);
}

void TBasisJournal::Write(const std::string& AKey, double AValue, int ALevelToWrite) {
    if (WillWrite(ALevelToWrite)) Enqueue(FormatKey(AKey) + FormatDouble(AValue));
}

void TBasisJournal::Write(const std::string& AKey, int64_t AValue, int ALevelToWrite) {
    if (WillWrite(ALevelToWrite)) Enqueue(FormatKey(AKey) + std::to_string(AValue));
}

void TBasisJournal::Write(const std::string& AKey, int AValue, int ALevelToWrite) {
    if (WillWrite(ALevelToWrite)) Enqueue(FormatKey(AKey) + std::to_string(AValue));
}

void TBasisJournal::Write(const std::string& S, int ALevelToWrite) {
    if (WillWrite(ALevelToWrite)) Enqueue(S);
}

void TBasisJournal::Write(const TLogfunction& F, int ALevelToWrite) {
    // F is called only when the level passes, so callers can defer costly formatting.
    if (WillWrite(ALevelToWrite) && F) Enqueue(F());
}

void TBasisJournal::WriteFormat(int ALevelToWrite, const char* AFormat, ...) {
    if (!WillWrite(ALevelToWrite) || !AFormat) return;
    char Buffer[512];
    va_list Args;
    va_start(Args, AFormat);
    va_list Copy;
    // The first vsnprintf consumes Args, so a copy is kept for the second pass on long texts.
    va_copy(Copy, Args);
    int N = std::vsnprintf(Buffer, sizeof Buffer, AFormat, Args);
    va_end(Args);
    std::string Text;
    // On a format error the raw format text is logged instead.
    if (N < 0) {
        Text = AFormat;
    } else if (size_t(N) < sizeof Buffer) {
        Text.assign(Buffer, size_t(N));
    } else {
        Text.resize(size_t(N));
        // N excludes the terminator; the string's storage holds one past size(), hence N + 1.
        std::vsnprintf(Text.data(), size_t(N) + 1, AFormat, Copy);
    }
    va_end(Copy);
    Enqueue(std::move(Text));
}
