#include "ServerSearch.h"

#include <QMetaObject>

#include <pthread.h>

TServerSearch::~TServerSearch() {
    if (FThread.joinable()) FThread.join();
}

void TServerSearch::Start(const TDiscoveryOptions& AOptions,
                          std::function<void(const TDiscoveryResult&)> ADone) {
    if (FRunning) return;
    if (FThread.joinable()) FThread.join();
    FRunning = true;
    FThread = std::thread([this, AOptions, Done = std::move(ADone)]() {
        pthread_setname_np(pthread_self(), "Server search");
        // FindServer journals its steps and what failed.
        const TDiscoveryResult R = FindServer(AOptions);
        // Queued to this object: dropped when it is gone by then.
        QMetaObject::invokeMethod(
            this,
            [this, R, Done]() {
                FRunning = false;
                Done(R);
            },
            Qt::QueuedConnection);
    });
}
