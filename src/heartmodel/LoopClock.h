#pragma once
// Time source of the heart loop: the microsecond clock and the waits a cycle makes. The
// program uses the monotonic clock; model tests install a clock they move by hand, so they
// drive cycles without sleeping.
#include <cstdint>
#include <memory>

class TLoopClock {
public:
    virtual ~TLoopClock() = default;
    // Microseconds on a clock that never goes back.
    virtual int64_t NowMicroseconds() = 0;
    // Returns once the clock stands at AMicroseconds or later.
    virtual void WaitUntil(int64_t AMicroseconds) = 0;
    virtual void Sleep(int64_t AMicroseconds) = 0;
};
using TLoopClockPtr = std::shared_ptr<TLoopClock>;

// CLOCK_MONOTONIC with absolute-deadline sleeps.
class TMonotonicLoopClock final : public TLoopClock {
public:
    int64_t NowMicroseconds() override;
    void WaitUntil(int64_t AMicroseconds) override;
    void Sleep(int64_t AMicroseconds) override;
};

// The clock every new simulation state starts with.
TLoopClockPtr MonotonicLoopClock();
