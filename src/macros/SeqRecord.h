#pragma once
// A small record published as one consistent copy: writers (heart loop, adapter box, macro)
// take turns through the sequence counter for the few stores of a record and never wait for
// a reader; a reader retries while a write is under way. The words are atomics, so a reader
// never sees a torn value and never makes a writer wait.
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

template <class T> class TSeqRecord {
    static_assert(std::is_trivially_copyable_v<T>, "records are copied word by word");
    static constexpr size_t Words = (sizeof(T) + 7) / 8;

public:
    TSeqRecord() { Store(T{}); }

    T Load() const {
        for (;;) {
            uint64_t Before = FSeq.load(std::memory_order_acquire);
            if (Before & 1) continue;
            std::array<uint64_t, Words> Copy;
            for (size_t I = 0; I < Words; ++I)
                Copy[I] = FWords[I].load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (FSeq.load(std::memory_order_relaxed) == Before) return FromWords(Copy);
        }
    }

    void Store(const T& AValue) {
        Modify([&](T& R) { R = AValue; });
    }

    // Read-modify-write under the writers' turn.
    template <class F> void Modify(F AChange) {
        uint64_t Seq = FSeq.load(std::memory_order_relaxed);
        // Writers only: a turn lasts a handful of stores.
        while ((Seq & 1) || !FSeq.compare_exchange_weak(Seq, Seq + 1, std::memory_order_acquire))
            Seq = FSeq.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        std::array<uint64_t, Words> Copy;
        for (size_t I = 0; I < Words; ++I)
            Copy[I] = FWords[I].load(std::memory_order_relaxed);
        T Value = FromWords(Copy);
        AChange(Value);
        std::memcpy(Copy.data(), &Value, sizeof(T));
        for (size_t I = 0; I < Words; ++I)
            FWords[I].store(Copy[I], std::memory_order_relaxed);
        FSeq.store(Seq + 2, std::memory_order_release);
    }

private:
    std::atomic<uint64_t> FSeq{0};
    std::array<std::atomic<uint64_t>, Words> FWords{};

    static T FromWords(const std::array<uint64_t, Words>& AWords) {
        T Value;
        std::memcpy(static_cast<void*>(&Value), AWords.data(), sizeof(T));
        return Value;
    }
};
