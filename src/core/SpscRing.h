#pragma once
// A bounded ring between exactly one producer thread and one consumer thread. The producer
// never waits: a full ring refuses the item. The consumer takes items as contiguous runs, so it
// can hand them to write(2) without copying. No allocation after construction.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <span>

template <class T> class TSpscRing {
public:
    // The capacity is rounded up to a power of two (at least 2).
    explicit TSpscRing(size_t ACapacity) {
        size_t C = 2;
        while (C < ACapacity)
            C *= 2;
        FCapacity = C;
        FMask = C - 1;
        FItems = std::make_unique<T[]>(C);
    }
    TSpscRing(const TSpscRing&) = delete;
    TSpscRing& operator=(const TSpscRing&) = delete;

    size_t Capacity() const { return FCapacity; }

    // Producer thread. False when the ring is full (the item is not taken).
    bool TryPush(const T& AItem) {
        const size_t Head = FHead.load(std::memory_order_relaxed);
        if (Head - FTailSeen == FCapacity) {
            FTailSeen = FTail.load(std::memory_order_acquire);
            if (Head - FTailSeen == FCapacity) return false;
        }
        FItems[Head & FMask] = AItem;
        FHead.store(Head + 1, std::memory_order_release);
        return true;
    }

    // Consumer thread: the oldest items that lie contiguously in memory (empty: none). Further
    // items may follow after Pop.
    std::span<const T> Front() const {
        const size_t Tail = FTail.load(std::memory_order_relaxed);
        const size_t Available = FHead.load(std::memory_order_acquire) - Tail;
        const size_t Start = Tail & FMask;
        return {FItems.get() + Start, std::min(Available, FCapacity - Start)};
    }
    // Consumer thread: releases the first ACount items of Front.
    void Pop(size_t ACount) {
        FTail.store(FTail.load(std::memory_order_relaxed) + ACount, std::memory_order_release);
    }
    // Either thread; a snapshot.
    size_t Size() const {
        return FHead.load(std::memory_order_acquire) - FTail.load(std::memory_order_acquire);
    }

private:
    // Producer's line: its index and its last view of the consumer's.
    alignas(64) std::atomic<size_t> FHead{0};
    size_t FTailSeen = 0;
    // Consumer's line.
    alignas(64) std::atomic<size_t> FTail{0};
    alignas(64) size_t FCapacity = 0;
    size_t FMask = 0;
    std::unique_ptr<T[]> FItems;
};
