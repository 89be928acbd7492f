/*
 * Keeps the process-wide dispatcher in a function-local slot that falls back to a
 * TEventLoopDispatcher, and implements that loop. Post and StartTimer append under FLock and
 * notify FWake. ProcessPending takes the queue and the due timers under the lock, then runs them
 * without it. RunUntil alternates ProcessPending with a bounded wait. The owner thread is the
 * constructing thread until AdoptCurrentThread.
 */
#include "MainThread.h"

#include <algorithm>

namespace {
std::shared_ptr<IMainThreadDispatcher>& DispatcherSlot() {
    static std::shared_ptr<IMainThreadDispatcher> Slot = std::make_shared<TEventLoopDispatcher>();
    return Slot;
}
} // namespace

const std::shared_ptr<IMainThreadDispatcher>& MainThreadDispatcher() { return DispatcherSlot(); }

void SetMainThreadDispatcher(std::shared_ptr<IMainThreadDispatcher> ADispatcher) {
    // A null argument installs a fresh plain loop, so MainThreadDispatcher never returns null.
    DispatcherSlot() = ADispatcher ? std::move(ADispatcher) : std::make_shared<TEventLoopDispatcher>();
}

TEventLoopDispatcher::TEventLoopDispatcher() : FOwner(std::this_thread::get_id()) {}

void TEventLoopDispatcher::AdoptCurrentThread() { FOwner = std::this_thread::get_id(); }

bool TEventLoopDispatcher::IsMainThread() const { return FOwner.load() == std::this_thread::get_id(); }

void TEventLoopDispatcher::Post(std::function<void()> ACallable) {
    {
        std::lock_guard G(FLock);
        FQueue.push_back(std::move(ACallable));
    }
    FWake.notify_all();
}

void TEventLoopDispatcher::Wake() {
    { std::lock_guard G(FLock); }
    FWake.notify_all();
}

int TEventLoopDispatcher::StartTimer(int AIntervalMs, std::function<void()> ACallable) {
    std::lock_guard G(FLock);
    // Intervals below 1 ms become 1 ms; the first firing is one interval from now, e.g. 100 ms
    // after the call for AIntervalMs 100.
    auto Interval = std::chrono::milliseconds(std::max(1, AIntervalMs));
    int Id = FNextTimerId++;
    FTimers.push_back({Id, Interval, std::chrono::steady_clock::now() + Interval,
                       std::make_shared<std::function<void()>>(std::move(ACallable))});
    FWake.notify_all();
    return Id;
}

void TEventLoopDispatcher::StopTimer(int ATimerId) {
    std::lock_guard G(FLock);
    std::erase_if(FTimers, [&](const TTimer& T) { return T.Id == ATimerId; });
}

size_t TEventLoopDispatcher::PendingCount() const {
    std::lock_guard G(FLock);
    return FQueue.size();
}

int TEventLoopDispatcher::ProcessPending() {
    int Count = 0;
    // Posted work first, only what was queued when we started (new posts wait for the next pass).
    std::deque<std::function<void()>> Batch;
    std::vector<std::shared_ptr<std::function<void()>>> DueTimers;
    {
        std::lock_guard G(FLock);
        // The swap takes the whole queue in one step; callables posted while the batch runs wait
        // in the now empty FQueue for the next pass.
        Batch.swap(FQueue);
        auto Now = std::chrono::steady_clock::now();
        for (auto& T : FTimers) {
            if (T.Due <= Now) {
                DueTimers.push_back(T.Callable);
                // The next due time counts from now, not from the missed due time, so a late pass
                // fires each timer once and does not catch up.
                T.Due = Now + T.Interval;
            }
        }
    }
    for (auto& F : Batch) {
        F();
        ++Count;
    }
    for (auto& T : DueTimers) {
        (*T)();
        ++Count;
    }
    return Count;
}

std::chrono::steady_clock::time_point TEventLoopDispatcher::NextDue() const {
    auto Due = std::chrono::steady_clock::time_point::max();
    // Gives time_point::max() when there are no timers, so it drops out of the min in RunUntil.
    for (auto& T : FTimers) Due = std::min(Due, T.Due);
    return Due;
}

bool TEventLoopDispatcher::RunUntil(const std::function<bool()>& APredicate, std::chrono::milliseconds ATimeout) {
    auto End = std::chrono::steady_clock::now() + ATimeout;
    while (true) {
        ProcessPending();
        if (APredicate && APredicate()) return true;
        auto Now = std::chrono::steady_clock::now();
        if (Now >= End) return APredicate ? APredicate() : false;
        std::unique_lock L(FLock);
        // The sleep ends at the deadline, at the next timer, or after 50 ms, whichever comes
        // first; a Post ends it sooner through the predicate.
        auto Until = std::min({End, NextDue(), Now + std::chrono::milliseconds(50)});
        FWake.wait_until(L, Until, [&] { return !FQueue.empty(); });
    }
}

void TEventLoopDispatcher::RunFor(std::chrono::milliseconds ADuration) { RunUntil(nullptr, ADuration); }
