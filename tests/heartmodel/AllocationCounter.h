#pragma once
// Replaces the global allocation functions of the test program that includes it (once, in one
// source file) and counts the allocations of each thread: the journal writer and other threads
// allocate on their own and must not disturb a count taken on the test thread.
#include <cstdlib>
#include <new>

inline thread_local long GAllocations = 0;

void* operator new(std::size_t ASize) {
    ++GAllocations;
    if (void* P = std::malloc(ASize ? ASize : 1)) return P;
    throw std::bad_alloc();
}
void* operator new[](std::size_t ASize) {
    ++GAllocations;
    if (void* P = std::malloc(ASize ? ASize : 1)) return P;
    throw std::bad_alloc();
}
void operator delete(void* P) noexcept { std::free(P); }
void operator delete[](void* P) noexcept { std::free(P); }
void operator delete(void* P, std::size_t) noexcept { std::free(P); }
void operator delete[](void* P, std::size_t) noexcept { std::free(P); }
