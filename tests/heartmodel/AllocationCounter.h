#pragma once
// Replaces the global allocation functions of the test program that includes it (once, in one
// source file) and counts the allocations of each thread: the journal writer and other threads
// allocate on their own and must not disturb a count taken on the test thread.
#include <cstdlib>
#include <new>

inline thread_local long GAllocations = 0;

// All out of line: inlined into a caller, GCC pairs the malloc or free it sees with the other
// side's operator call and warns of a mismatch that is none (both sides are replaced here).

[[gnu::noinline]] void* operator new(std::size_t ASize) {
    ++GAllocations;
    if (void* P = std::malloc(ASize ? ASize : 1)) return P;
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t ASize) {
    ++GAllocations;
    if (void* P = std::malloc(ASize ? ASize : 1)) return P;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* P) noexcept { std::free(P); }
[[gnu::noinline]] void operator delete[](void* P) noexcept { std::free(P); }
[[gnu::noinline]] void operator delete(void* P, std::size_t) noexcept { std::free(P); }
[[gnu::noinline]] void operator delete[](void* P, std::size_t) noexcept { std::free(P); }
