#pragma once
// A loop clock moved by hand: waits jump to their deadline at once, so tests drive cycles
// without sleeping.
#include "heartmodel/LoopClock.h"

#include <atomic>
#include <functional>

class TManualClock final : public TLoopClock {
public:
    std::atomic<int64_t> Now{5'000'000};
    std::atomic<int> Waits{0};
    std::atomic<int> Sleeps{0};
    std::atomic<int64_t> Slept{0};
    // Called on every reading of the clock, on the thread that runs the cycle.
    std::function<void()> OnRead;

    int64_t NowMicroseconds() override {
        if (OnRead) OnRead();
        return Now.load();
    }
    void WaitUntil(int64_t AMicroseconds) override {
        ++Waits;
        if (AMicroseconds > Now.load()) Now.store(AMicroseconds);
    }
    void Sleep(int64_t AMicroseconds) override {
        ++Sleeps;
        Slept += AMicroseconds;
        Now += AMicroseconds;
    }
};
