/*
 * Implements the monotonic loop clock with clock_gettime and absolute clock_nanosleep deadlines,
 * and hands every caller one shared instance.
 */
#include "LoopClock.h"

#include <cerrno>
#include <ctime>

namespace {
timespec ToTimespec(int64_t AMicroseconds) {
    timespec T;
    T.tv_sec = time_t(AMicroseconds / 1'000'000);
    // For example, 1'500'000 µs gives tv_sec 1 and tv_nsec 500'000'000.
    T.tv_nsec = long(AMicroseconds % 1'000'000) * 1000;
    return T;
}
} // namespace

int64_t TMonotonicLoopClock::NowMicroseconds() {
    timespec T;
    clock_gettime(CLOCK_MONOTONIC, &T);
    return int64_t(T.tv_sec) * 1'000'000 + T.tv_nsec / 1000;
}

void TMonotonicLoopClock::WaitUntil(int64_t AMicroseconds) {
    const timespec Due = ToTimespec(AMicroseconds);
    // An absolute deadline: a signal that interrupts the sleep does not stretch it.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &Due, nullptr) == EINTR) {
    }
}

void TMonotonicLoopClock::Sleep(int64_t AMicroseconds) {
    // Zero or negative durations return at once without sleeping.
    if (AMicroseconds > 0) WaitUntil(NowMicroseconds() + AMicroseconds);
}

TLoopClockPtr MonotonicLoopClock() {
    // Created on the first call; later calls share the same instance.
    static const TLoopClockPtr Clock = std::make_shared<TMonotonicLoopClock>();
    return Clock;
}
