#pragma once
// A classroom module's thread: runs one body until it returns; Terminate asks it to end and
// wakes its waits.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class TWorkThread {
public:
    ~TWorkThread() { WaitFor(); }
    void Start(const std::string& AName, std::function<void()> ABody) {
        WaitFor();
        FTerminated = false;
        FRunning = true;
        FThread = std::thread([this, AName, Body = std::move(ABody)] {
            pthread_setname_np(pthread_self(), AName.substr(0, 15).c_str());
            Body();
            FRunning = false;
        });
    }
    void Terminate() {
        {
            std::lock_guard Lock(FLock);
            FTerminated = true;
        }
        FWake.notify_all();
    }
    bool Terminated() const { return FTerminated.load(); }
    // Whether the body still runs.
    bool Running() const { return FRunning.load(); }
    bool IsThisThread() const { return FThread.get_id() == std::this_thread::get_id(); }
    void WaitFor() {
        if (FThread.joinable() && !IsThisThread()) FThread.join();
    }
    // Waits AMs or until terminated; false when terminated.
    bool Sleep(int AMs) {
        std::unique_lock Lock(FLock);
        FWake.wait_for(Lock, std::chrono::milliseconds(AMs), [&] { return FTerminated.load(); });
        return !FTerminated;
    }

private:
    std::condition_variable FWake;
    std::mutex FLock;
    std::atomic<bool> FRunning{false};
    std::atomic<bool> FTerminated{false};
    std::thread FThread;
};

inline int64_t ClassroomNowMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
