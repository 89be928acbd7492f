#pragma once
// Subjects and observers. Notify may be called from any thread; synchronous observers run on
// the caller's thread, threaded (window) observers on the main thread in posting order.
#include "Interface.h"

struct IObserver : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{5B0E2A61-3C7D-4E1F-9A20-6D8B1C0F4A10}");
    virtual void Update(const TGUID& AGuid, const TMessagePtr& AData) = 0;
};
using TObserverPtr = std::shared_ptr<IObserver>;

struct ISubject : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{5B0E2A61-3C7D-4E1F-9A20-6D8B1C0F4A11}");
    virtual int64_t GetNotifiedCount() const = 0;
    virtual int64_t GetReceivedCount() const = 0;
    virtual int Attach(const TObserverPtr& AObserver) = 0;
    virtual void Detach(const TObserverPtr& AObserver) = 0;
    virtual void Notify(const TGUID& AGuid) = 0;
    virtual void Notify(const TGUID& AGuid, const TMessagePtr& AData) = 0;
};

struct ICombinedSubject : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{5B0E2A61-3C7D-4E1F-9A20-6D8B1C0F4A12}");
    virtual int64_t GetNotifiedCount() const = 0;
    virtual int64_t GetReceivedCount() const = 0;
    virtual int64_t GetThreadedNotifiedCount() const = 0;
    virtual int64_t GetThreadedReceivedCount() const = 0;
    virtual int Attach(const TObserverPtr& AObserver) = 0;
    virtual int AttachThreaded(const TObserverPtr& AObserver) = 0;
    virtual void Detach(const TObserverPtr& AObserver) = 0;
    virtual void DetachThreaded(const TObserverPtr& AObserver) = 0;
    virtual void Notify(const TGUID& AGuid) = 0;
    virtual void Notify(const TGUID& AGuid, const TMessagePtr& AData) = 0;
};
using TCombinedSubjectPtr = std::shared_ptr<ICombinedSubject>;

// Hand-off to the main (window) thread. Post and StartTimer from any thread; the callbacks
// run on the thread that drives the dispatcher, in posting order.
struct IMainThreadDispatcher : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{5B0E2A61-3C7D-4E1F-9A20-6D8B1C0F4A13}");
    virtual void Post(std::function<void()> ACallable) = 0;
    // Repeating timer; returns an id for StopTimer.
    virtual int StartTimer(int AIntervalMs, std::function<void()> ACallable) = 0;
    virtual void StopTimer(int ATimerId) = 0;
    // Runs what is due now once; returns the number of callables run.
    virtual int ProcessPending() = 0;
    virtual bool IsMainThread() const = 0;
};
