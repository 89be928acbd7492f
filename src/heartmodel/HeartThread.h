#pragma once
// The heart loop thread: runs one cycle after another, pauses at the start of a cycle (never
// inside one, so it holds no lock while paused) and ends after the cycle it is in.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// How the loop thread asks for the processor. lpRealtime: SCHED_FIFO for this thread alone
// when permitted, else the nice value of lpNice; lpNice: a lower nice value when permitted.
enum TLoopPriority { lpRealtime, lpNice, lpNormal };

class THeartThread {
public:
    static constexpr const char* ThreadName = "Heart Simulation Loop";
    static constexpr int FifoPriority = 10;
    static constexpr int NiceValue = -5;

    // The thread starts at once and waits, paused, for the first Resume. AOnResume runs on the
    // loop thread each time it leaves a pause, before the next cycle.
    THeartThread(std::function<void()> AHeartLoop, std::function<void()> AOnResume);
    ~THeartThread();
    THeartThread(const THeartThread&) = delete;
    THeartThread& operator=(const THeartThread&) = delete;

    // Any thread. Pause takes effect at the start of the next cycle.
    void Pause();
    void Resume();
    // Ask the loop to end after its current cycle (a paused loop ends without another cycle).
    void Terminate();
    // Terminate and wait until the thread has ended.
    void WaitFor();
    // Waits until the loop sits in its pause (or has ended).
    void WaitUntilIdle() const;
    // Loop thread, between cycles: sleeps until AWake answers true, a pause or the end is
    // asked for, Wake is called, or AMaxWait passed (a change nobody announced is still seen).
    template <class TPred> void IdleWait(TPred AWake, std::chrono::milliseconds AMaxWait) {
        std::unique_lock L(FLock);
        FWake.wait_for(L, AMaxWait, [&] { return FPauseRequested.load() || FTerminated.load() || AWake(); });
    }
    // Any thread: an idle loop looks at its wake condition again.
    void Wake();

    bool PauseRequested() const { return FPauseRequested.load(std::memory_order_acquire); }
    // True while the loop may be inside a cycle: neither parked nor ended.
    bool Running() const { return FLoopState.load(std::memory_order_seq_cst) == lsRunning; }
    bool Ended() const { return FLoopState.load(std::memory_order_acquire) == lsEnded; }
    bool IsLoopThread() const { return std::this_thread::get_id() == FThread.get_id(); }

    // Applied by the loop itself when it next leaves a pause.
    void SetPriority(TLoopPriority APriority) { FPriority.store(APriority, std::memory_order_relaxed); }
    // What the loop obtained, e.g. "SCHED_FIFO 10", "nice -5", "normal"; empty before it ran.
    std::string ObtainedPriority() const;

private:
    enum TLoopState { lsParked, lsRunning, lsEnded };
    void Execute();
    void Park();
    void ApplyPriority();

    std::function<void()> FHeartLoop;
    std::function<void()> FOnResume;
    std::atomic<TLoopState> FLoopState{lsParked};
    std::atomic<bool> FPauseRequested{true};
    std::atomic<bool> FTerminated{false};
    std::atomic<TLoopPriority> FPriority{lpRealtime};
    int FAppliedPriority = -1; // loop thread only
    mutable std::mutex FLock;  // guards the wake-up and FObtainedPriority
    mutable std::condition_variable FWake;
    std::string FObtainedPriority;
    std::thread FThread;
};
