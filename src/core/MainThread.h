#pragma once
// The main-thread dispatcher used by threaded subjects and everything that must run on the
// window thread. The desktop program installs its Qt dispatcher; headless runs and tests use
// the plain event loop below.
#include "../interfaces/Subject.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// Plain event loop: a FIFO of callables plus repeating timers, driven by whoever calls
// ProcessPending / RunFor / RunUntil (that thread is the main thread).
class TEventLoopDispatcher final : public IMainThreadDispatcher {
public:
    TEventLoopDispatcher();
    void Post(std::function<void()> ACallable) override;
    int StartTimer(int AIntervalMs, std::function<void()> ACallable) override;
    void StopTimer(int ATimerId) override;
    int ProcessPending() override;
    bool IsMainThread() const override;

    // Makes the calling thread the main thread.
    void AdoptCurrentThread();
    // Processes work until APredicate is true or the time is up; returns APredicate().
    bool RunUntil(const std::function<bool()>& APredicate, std::chrono::milliseconds ATimeout);
    void RunFor(std::chrono::milliseconds ADuration);
    // Wakes a RunUntil/RunFor that waits for work.
    void Wake();
    size_t PendingCount() const;

private:
    struct TTimer {
        int Id;
        std::chrono::milliseconds Interval;
        std::chrono::steady_clock::time_point Due;
        std::shared_ptr<std::function<void()>> Callable;
    };
    mutable std::mutex FLock;
    std::condition_variable FWake;
    std::deque<std::function<void()>> FQueue;
    std::vector<TTimer> FTimers;
    int FNextTimerId = 1;
    std::atomic<std::thread::id> FOwner;
    std::chrono::steady_clock::time_point NextDue() const; // under FLock
};

// The process-wide dispatcher; a plain event loop until SetMainThreadDispatcher installs another.
const std::shared_ptr<IMainThreadDispatcher>& MainThreadDispatcher();
void SetMainThreadDispatcher(std::shared_ptr<IMainThreadDispatcher> ADispatcher);
