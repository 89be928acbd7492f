#pragma once
// Recycled memory for patterns and creators. A heart beat starts a dozen patterns and the
// traces drop them a few hundred milliseconds later; after the first beats every allocation is
// served from a free list, so the heart loop does not call the general allocator in steady state.
#include <cstddef>
#include <memory>
#include <new>

namespace ECGPool {
// Blocks of up to KMaxBlock bytes come from size classes of 64 bytes; larger ones from new.
constexpr size_t KGranule = 64;
constexpr size_t KMaxBlock = 8192;
void* Allocate(size_t ABytes);
void Release(void* APointer, size_t ABytes) noexcept;
// Statistics: blocks taken from the general allocator so far (tests and benchmarks).
size_t FreshBlocks();
} // namespace ECGPool

template <class T> struct TPoolAllocator {
    using value_type = T;
    TPoolAllocator() = default;
    template <class U> TPoolAllocator(const TPoolAllocator<U>&) noexcept {}
    T* allocate(size_t N) { return static_cast<T*>(ECGPool::Allocate(N * sizeof(T))); }
    void deallocate(T* P, size_t N) noexcept { ECGPool::Release(P, N * sizeof(T)); }
    template <class U> bool operator==(const TPoolAllocator<U>&) const noexcept { return true; }
};

// A shared object whose object and control block live in one pooled block.
template <class T, class... TArgs> std::shared_ptr<T> MakePooled(TArgs&&... AArgs) {
    return std::allocate_shared<T>(TPoolAllocator<T>(), std::forward<TArgs>(AArgs)...);
}
