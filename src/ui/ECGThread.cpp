/*
 * Runs a chart's draw step in a loop on its own thread: wait while suspended, call the step
 * without the lock, count it, then wait for the interval or an early wake. Every control call
 * shares one mutex and condition variable with the loop.
 */
#include "ECGThread.h"

#include "core/Factory.h"

#include <pthread.h>

TECGThread::TECGThread(std::function<void()> AThreadMethod, std::chrono::milliseconds AInterval)
    : FThreadMethod(std::move(AThreadMethod)), FInterval(AInterval) {
    // Started in the body, after every member is set; FSuspended starts true, so the loop waits
    // for Resume.
    FThread = std::thread([this] { Execute(); });
}

TECGThread::~TECGThread() {
    Terminate();
}

void TECGThread::Execute() {
    pthread_setname_np(pthread_self(), "ECG Drawing");
    std::unique_lock L(FLock);
    while (!FTerminated) {
        if (FSuspended) {
            FEvent.wait(L, [&] { return FTerminated || !FSuspended; });
            // Rechecks FTerminated, so a Terminate during suspension ends the loop without running
            // a step.
            continue;
        }
        L.unlock();
        try {
            FThreadMethod();
        } catch (const std::exception& E) {
            // One failed repaint must not end the chart's thread.
            TKordavexFactory::ErrorLog()->Write("TECGThread", E);
        }
        L.lock();
        ++FSteps;
        // A SetEvent made during a step or a suspension stays set in FSignaled, so the next wait
        // returns at once.
        FEvent.wait_for(L, FInterval, [&] { return FTerminated || FSignaled; });
        FSignaled = false;
    }
}

void TECGThread::Resume() {
    {
        std::lock_guard G(FLock);
        FSuspended = false;
    }
    FEvent.notify_all();
}

void TECGThread::Suspend() {
    std::lock_guard G(FLock);
    FSuspended = true;
}

void TECGThread::SetEvent() {
    {
        std::lock_guard G(FLock);
        FSignaled = true;
    }
    FEvent.notify_all();
}

void TECGThread::Terminate() {
    {
        std::lock_guard G(FLock);
        if (FTerminated && !FThread.joinable()) return;
        FTerminated = true;
    }
    FEvent.notify_all();
    // Not joined when called on the drawing thread itself, which cannot wait for its own end.
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
}

bool TECGThread::Suspended() const {
    std::lock_guard G(FLock);
    return FSuspended;
}

int64_t TECGThread::StepCount() const {
    std::lock_guard G(FLock);
    return FSteps;
}
