#pragma once
// The drawing thread of one chart: calls the chart's draw step, then waits on its event for at
// most the repaint interval. Starts suspended; the chart resumes it once it is laid out.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class TECGThread {
public:
    TECGThread(std::function<void()> AThreadMethod,
               std::chrono::milliseconds AInterval = std::chrono::milliseconds(50));
    ~TECGThread();
    TECGThread(const TECGThread&) = delete;
    TECGThread& operator=(const TECGThread&) = delete;

    void Resume();
    void Suspend();
    // Wakes the thread for an early step.
    void SetEvent();
    // Ends the thread and waits for it; idempotent.
    void Terminate();
    bool Suspended() const;
    // Steps run so far (statistics).
    int64_t StepCount() const;

private:
    std::function<void()> FThreadMethod;
    std::chrono::milliseconds FInterval;
    mutable std::mutex FLock;
    std::condition_variable FEvent;
    bool FSignaled = false;
    bool FSuspended = true;
    bool FTerminated = false;
    int64_t FSteps = 0;
    std::thread FThread;
    void Execute();
};
