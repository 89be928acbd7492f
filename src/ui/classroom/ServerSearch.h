#pragma once
// The trainee's search for the trainer (broadcasts on every local address, seconds long) on a
// thread of its own, so that the window stays alive; the result comes back on the main thread.
#include "network/Discovery.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <thread>

class TServerSearch final : public QObject {
public:
    TServerSearch() = default;
    // Waits for a search still running (its answer is then dropped).
    ~TServerSearch() override;

    // Starts a search unless one runs; ADone gets the result on the main thread.
    void Start(const TDiscoveryOptions& AOptions, std::function<void(const TDiscoveryResult&)> ADone);
    bool Running() const { return FRunning.load(); }

private:
    std::thread FThread;
    std::atomic<bool> FRunning{false};
};
