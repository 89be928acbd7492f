/*
 * Keeps one LIFO free list per 64-byte size class for blocks up to KMaxBlock; a released block is
 * pushed on its class list and handed out again, and pooled memory is never given back to the
 * general allocator.
 */
#include "PatternPool.h"

#include <array>
#include <atomic>
#include <mutex>

namespace {

struct TFreeBlock {
    TFreeBlock* Next;
};

constexpr size_t KClasses = ECGPool::KMaxBlock / ECGPool::KGranule;

struct TPool {
    std::mutex Lock; // uncontended: patterns are made and dropped on the heart loop thread
    std::array<TFreeBlock*, KClasses> Free{};
    std::atomic<size_t> Fresh{0};
};

TPool& Pool() {
    // Never destroyed: patterns held by static objects may be released after exit starts.
    static TPool* P = new TPool;
    return *P;
}

size_t ClassOf(size_t ABytes) {
    // Rounds up to whole granules: 1..64 bytes give class 0, 65 gives 1, 8192 gives 127.
    return (ABytes + ECGPool::KGranule - 1) / ECGPool::KGranule - 1;
}

} // namespace

void* ECGPool::Allocate(size_t ABytes) {
    // Zero would make ClassOf wrap below zero; it is served from class 0.
    if (ABytes == 0) ABytes = 1;
    if (ABytes > KMaxBlock) return ::operator new(ABytes);
    size_t C = ClassOf(ABytes);
    auto& P = Pool();
    {
        std::lock_guard<std::mutex> Guard(P.Lock);
        if (TFreeBlock* B = P.Free[C]) {
            P.Free[C] = B->Next;
            return B;
        }
    }
    P.Fresh.fetch_add(1, std::memory_order_relaxed);
    // A new block gets the full class size (100 bytes asks for 128), so it fits any later request
    // of its class.
    return ::operator new((C + 1) * KGranule);
}

void ECGPool::Release(void* APointer, size_t ABytes) noexcept {
    if (!APointer) return;
    if (ABytes == 0) ABytes = 1;
    if (ABytes > KMaxBlock) {
        ::operator delete(APointer);
        return;
    }
    // The caller must pass the size it allocated with, so the block returns to the class it came
    // from.
    size_t C = ClassOf(ABytes);
    auto& P = Pool();
    std::lock_guard<std::mutex> Guard(P.Lock);
    // The first bytes of a free block hold the link to the next one.
    auto* B = static_cast<TFreeBlock*>(APointer);
    B->Next = P.Free[C];
    P.Free[C] = B;
}

size_t ECGPool::FreshBlocks() {
    return Pool().Fresh.load(std::memory_order_relaxed);
}
