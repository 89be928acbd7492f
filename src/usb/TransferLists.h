#pragma once
// The box device's queues (fixed rings of 500 packets, copied by value) and the list of sent
// packets that wait for their acknowledgement, with the acknowledgement delay statistics.
#include "../interfaces/KordavexDevice.h"
#include "DeviceMessages.h"

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

inline constexpr int KX_TRANSFER_LIST_SIZE = 500;

struct TSendCommand {
    CMD_HTS32 Packet;
    TKordavexTime FKordavexCreationTime = 0;
    int64_t FCreationTime = 0; // µs
};

struct TReceiveCommand {
    CMD_STH32 Packet;
    uint32_t Error = 0; // transfer error; non-zero: the packet counts as code 127
    TKordavexTime FKordavexCreationTime = 0;
    int64_t FCreationTime = 0;
};

// Any thread; its own lock.
template <class T> class TTransferCommandList {
public:
    bool Push(const T& AItem) {
        std::lock_guard Lock(FLock);
        const int Count = FCount.load(std::memory_order_relaxed);
        if (Count == KX_TRANSFER_LIST_SIZE) return false;
        FItems[size_t(FWritePtr)] = AItem;
        FWritePtr = (FWritePtr + 1) % KX_TRANSFER_LIST_SIZE;
        FCount.store(Count + 1, std::memory_order_release);
        return true;
    }
    std::optional<T> Pop() {
        // An empty queue is the common case of every look (each heart-loop tick): no lock for it.
        // A push that comes at the same time is simply taken by the next look.
        if (FCount.load(std::memory_order_acquire) == 0) return std::nullopt;
        std::lock_guard Lock(FLock);
        const int Count = FCount.load(std::memory_order_relaxed);
        if (Count == 0) return std::nullopt;
        T R = FItems[size_t(FReadPtr)];
        FReadPtr = (FReadPtr + 1) % KX_TRANSFER_LIST_SIZE;
        FCount.store(Count - 1, std::memory_order_release);
        return R;
    }
    int Count() const { return FCount.load(std::memory_order_acquire); }
    void Clear() {
        std::lock_guard Lock(FLock);
        FReadPtr = FWritePtr = 0;
        FCount.store(0, std::memory_order_release);
    }
    // Removes the entries APredicate picks, keeping the order of the rest; returns how many.
    template <class P> int RemoveIf(P APredicate) {
        std::lock_guard Lock(FLock);
        int Kept = 0;
        const int Count = FCount.load(std::memory_order_relaxed);
        for (int I = 0; I < Count; ++I) {
            const T& E = FItems[size_t((FReadPtr + I) % KX_TRANSFER_LIST_SIZE)];
            if (APredicate(E)) continue;
            FItems[size_t((FReadPtr + Kept) % KX_TRANSFER_LIST_SIZE)] = E;
            ++Kept;
        }
        const int Removed = FCount.load(std::memory_order_relaxed) - Kept;
        FCount.store(Kept, std::memory_order_release);
        FWritePtr = (FReadPtr + Kept) % KX_TRANSFER_LIST_SIZE;
        return Removed;
    }

private:
    mutable std::mutex FLock;
    std::array<T, KX_TRANSFER_LIST_SIZE> FItems{};
    std::atomic<int> FCount{0}; // written under FLock
    int FReadPtr = 0, FWritePtr = 0;
};

struct TAckStatistics {
    int64_t Count = 0, Count100 = 0, NoMemory = 0;
    int64_t SumTotal = 0, Sum100 = 0;       // µs
    int64_t MaxTotal = 0, Max100 = 0;       // µs
    std::array<int64_t, 20> Histogram{};    // whole milliseconds 0..19
    int64_t LongCount = 0, LongTotal = 0;   // acknowledgements of 20 ms and more
    int64_t LongStart = -1, LongMax = 0;    // the open long-loop record (start µs, largest delay)
    int64_t Lost = 0;                       // packets whose acknowledgement never came
};

// Any thread; its own lock.
class TTransferCommandProtocolList {
public:
    // False when the list already held 500 entries: it was reset instead.
    bool Add(int ACommand, uint32_t ACommandId, int64_t ACreationTime);
    // Drops the entry of a packet that never went out.
    void Remove(uint32_t ACommandId);
    // The acknowledgement of ACommandId created at AAckTime (µs). AOnLongLoop gets the journal line
    // of a long loop that ended; a value comes back every 100th acknowledgement.
    std::optional<TInterfaceLoopValues> Acknowledge(uint32_t ACommandId, uint32_t AAckCode, int64_t AAckTime,
                                                    std::string* ALongLoopLine);
    // Every waiting packet counts as lost (the box stopped acknowledging); returns how many.
    int ForgetWaiting();
    int Count() const;
    TTransferControl Get(int AIdx) const;
    void Clear(); // entries and statistics
    TAckStatistics Statistics() const;
    void LogLines(std::vector<std::string>& AList) const;
    // Gets every acknowledgement delay (µs) as it is counted, under the list's lock (benchmarks).
    void SetDelaySink(std::function<void(int64_t)> ASink);

private:
    mutable std::mutex FLock;
    std::vector<TTransferControl> FList;
    TAckStatistics FStats;
    std::function<void(int64_t)> FDelaySink;
};
