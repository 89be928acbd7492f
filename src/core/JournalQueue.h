#pragma once
// The hand-off between writing threads and a log's writer thread: a FIFO of timed lines and
// a manual-reset event. Both hold their lock only for a push or a swap.
#include "../interfaces/Journal.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

struct TJournalEntry {
    TJournalClock::time_point Time; // journal time (clock plus offset) when the line was queued
    std::string Text;
};

class TStringQueue {
public:
    // Returns the entry's sequence number (1 for the first entry ever queued).
    uint64_t Enqueue(TJournalEntry AEntry) {
        std::lock_guard L(FLock);
        FItems.push_back(std::move(AEntry));
        return ++FTotal;
    }
    bool Dequeue(TJournalEntry& AEntry) {
        std::lock_guard L(FLock);
        if (FItems.empty()) return false;
        AEntry = std::move(FItems.front());
        FItems.pop_front();
        return true;
    }
    // Takes every queued entry at once; ALast is the sequence number of the last one taken.
    void DequeueAll(std::deque<TJournalEntry>& AItems, uint64_t& ALast) {
        AItems.clear();
        std::lock_guard L(FLock);
        AItems.swap(FItems);
        ALast = FTotal;
    }
    size_t Count() const {
        std::lock_guard L(FLock);
        return FItems.size();
    }
    uint64_t Total() const {
        std::lock_guard L(FLock);
        return FTotal;
    }

private:
    mutable std::mutex FLock;
    std::deque<TJournalEntry> FItems;
    uint64_t FTotal = 0;
};

// Manual-reset event: stays set until the waiter resets it.
class TWriteEvent {
public:
    void Set() {
        {
            std::lock_guard L(FLock);
            if (FSignaled) return; // the waiter will wake anyway: no second wake-up call
            FSignaled = true;
        }
        FCondition.notify_one();
    }
    // Waits without time limit until set, then resets.
    void WaitAndReset() {
        std::unique_lock L(FLock);
        FCondition.wait(L, [this] { return FSignaled; });
        FSignaled = false;
    }

private:
    std::mutex FLock;
    std::condition_variable FCondition;
    bool FSignaled = false;
};
