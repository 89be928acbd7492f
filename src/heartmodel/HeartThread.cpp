#include "HeartThread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

THeartThread::THeartThread(std::function<void()> AHeartLoop, std::function<void()> AOnResume)
    : FHeartLoop(std::move(AHeartLoop)), FOnResume(std::move(AOnResume)) {
    FThread = std::thread([this] { Execute(); });
}

THeartThread::~THeartThread() {
    WaitFor();
}

void THeartThread::Pause() {
    {
        std::lock_guard G(FLock);
        FPauseRequested.store(true, std::memory_order_release);
    }
    // A loop idle between cycles (single-step mode) parks at once.
    FWake.notify_all();
}

void THeartThread::Resume() {
    {
        std::lock_guard G(FLock);
        FPauseRequested.store(false, std::memory_order_release);
    }
    FWake.notify_all();
}

void THeartThread::Wake() {
    // Taking the lock orders this after a waiter's check of its condition.
    { std::lock_guard G(FLock); }
    FWake.notify_all();
}

void THeartThread::Terminate() {
    {
        std::lock_guard G(FLock);
        FTerminated.store(true, std::memory_order_release);
    }
    FWake.notify_all();
}

void THeartThread::WaitFor() {
    Terminate();
    if (!FThread.joinable()) return;
    // The loop cannot wait for itself: it ends on its own after this cycle.
    if (IsLoopThread())
        FThread.detach();
    else
        FThread.join();
}

void THeartThread::WaitUntilIdle() const {
    std::unique_lock L(FLock);
    FWake.wait(L, [&] { return FLoopState.load() != lsRunning; });
}

std::string THeartThread::ObtainedPriority() const {
    std::lock_guard G(FLock);
    return FObtainedPriority;
}

void THeartThread::ApplyPriority() {
    const TLoopPriority Wanted = FPriority.load(std::memory_order_relaxed);
    if (FAppliedPriority == int(Wanted)) return;
    FAppliedPriority = int(Wanted);
    const pid_t Tid = gettid();
    // Back to the plain policy first, so that a lower request really lowers.
    sched_param Normal{};
    sched_setscheduler(Tid, SCHED_OTHER, &Normal);
    setpriority(PRIO_PROCESS, id_t(Tid), 0);
    std::string Obtained = "normal";
    if (Wanted == lpRealtime) {
        sched_param P{};
        P.sched_priority = FifoPriority;
        // Threads inherit the policy: the reset flag keeps it from anything this thread starts.
        if (sched_setscheduler(Tid, SCHED_FIFO | SCHED_RESET_ON_FORK, &P) == 0)
            Obtained = "SCHED_FIFO " + std::to_string(FifoPriority);
    }
    if (Wanted != lpNormal && Obtained == "normal" && setpriority(PRIO_PROCESS, id_t(Tid), NiceValue) == 0)
        Obtained = "nice " + std::to_string(NiceValue);
    std::lock_guard G(FLock);
    FObtainedPriority = Obtained;
}

void THeartThread::Park() {
    {
        std::unique_lock L(FLock);
        FLoopState.store(lsParked, std::memory_order_seq_cst);
        FWake.notify_all();
        FWake.wait(L, [&] { return !FPauseRequested.load() || FTerminated.load(); });
        if (FTerminated.load()) return;
        // Published before FOnResume reads the hand-shake: a caller that saw the loop parked and
        // runs its procedure now is found there and waited for.
        FLoopState.store(lsRunning, std::memory_order_seq_cst);
    }
    ApplyPriority();
    if (FOnResume) FOnResume();
}

void THeartThread::Execute() {
    // The system allows 15 characters.
    pthread_setname_np(pthread_self(), std::string(ThreadName).substr(0, 15).c_str());
    // Wake-ups exactly at the deadline instead of up to 50 µs later.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    while (!FTerminated.load(std::memory_order_acquire)) {
        // The first pass always goes through Park, which marks the loop running and serves a
        // waiting hand-shake even when Resume came before the thread got here.
        if (FPauseRequested.load(std::memory_order_acquire) || FLoopState.load() != lsRunning) {
            Park();
            continue;
        }
        FHeartLoop();
    }
    {
        std::lock_guard G(FLock);
        FLoopState.store(lsEnded, std::memory_order_seq_cst);
    }
    FWake.notify_all();
}
