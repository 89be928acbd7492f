/*
 * TSubject calls observers directly on the notifying thread. TThreadedSubject posts one callable
 * per notification to the dispatcher it was bound to at construction. That callable reaches the
 * observer vector through a TShared block it co-owns, so the subject can be destroyed while
 * deliveries are still queued.
 */
#include "Subject.h"

#include "MainThread.h"

#include <algorithm>

int TBaserSubject::Attach(const TObserverPtr& AObserver) {
    auto& L = *FObservers;
    auto It = std::find(L.begin(), L.end(), AObserver);
    // An observer already attached is not added twice; its index is returned.
    if (It != L.end()) return int(It - L.begin());
    L.push_back(AObserver);
    return int(L.size() - 1);
}

void TBaserSubject::Detach(const TObserverPtr& AObserver) {
    auto& L = *FObservers;
    auto It = std::find(L.begin(), L.end(), AObserver);
    if (It != L.end()) L.erase(It);
}

void TSubject::Notify(const TGUID& AGuid, const TMessagePtr& AData) {
    FNotified.fetch_add(1, std::memory_order_relaxed);
    FReceived.fetch_add(1, std::memory_order_relaxed);
    auto& L = *FObservers;
    // Count is fixed before the loop, so observers attached during delivery wait for the next
    // notification.
    const size_t Count = L.size();
    for (size_t I = 0; I < Count; ++I) L[I]->Update(AGuid, AData);
}

struct TThreadedSubject::TShared {
    std::shared_ptr<IMainThreadDispatcher> Dispatcher;
    std::shared_ptr<std::vector<TObserverPtr>> Observers;
    std::atomic<int64_t>* Received; // valid while Alive
    std::atomic<size_t> Count{0};
    bool Alive = true;              // main thread only
};

TThreadedSubject::TThreadedSubject() : FShared(std::make_shared<TShared>()) {
    // Bound to the dispatcher current at construction, as a window belongs to its creating thread.
    FShared->Dispatcher = MainThreadDispatcher();
    FShared->Observers = FObservers;
    FShared->Received = &FReceived;
}

TThreadedSubject::~TThreadedSubject() {
    // Deliveries still queued release their references and call nobody.
    FObservers->clear();
    FShared->Count.store(0);
    // Alive false makes each queued delivery return before using Received, which points into this
    // object.
    FShared->Alive = false;
}

int TThreadedSubject::Attach(const TObserverPtr& AObserver) {
    int R = TBaserSubject::Attach(AObserver);
    // Count mirrors the vector size, so Notify reads only this atomic and never the vector.
    FShared->Count.store(FObservers->size(), std::memory_order_release);
    return R;
}

void TThreadedSubject::Detach(const TObserverPtr& AObserver) {
    TBaserSubject::Detach(AObserver);
    FShared->Count.store(FObservers->size(), std::memory_order_release);
}

void TThreadedSubject::Notify(const TGUID& AGuid, const TMessagePtr& AData) {
    // Without threaded observers nothing is posted and FNotified is not incremented.
    if (FShared->Count.load(std::memory_order_acquire) == 0) return;
    FNotified.fetch_add(1, std::memory_order_relaxed);
    // The lambda captures copies of FShared, AGuid and AData, which keeps them alive until the
    // dispatcher runs it.
    FShared->Dispatcher->Post([Shared = FShared, AGuid, AData]() {
        if (!Shared->Alive) return;
        auto& L = *Shared->Observers;
        if (L.empty()) return;
        const size_t Count = L.size();
        for (size_t I = 0; I < Count; ++I) L[I]->Update(AGuid, AData);
        // Received counts only deliveries that found observers, after all of them have returned.
        Shared->Received->fetch_add(1, std::memory_order_relaxed);
    });
}
