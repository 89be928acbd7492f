#pragma once
// Subjects: synchronous delivery on the publishing thread, threaded delivery on the main
// thread through the dispatcher, and the combined subject that does both.
#include "../interfaces/Subject.h"

#include <atomic>
#include <vector>

class TBaserSubject : public virtual ISubject {
public:
    int64_t GetNotifiedCount() const override { return FNotified.load(std::memory_order_relaxed); }
    int64_t GetReceivedCount() const override { return FReceived.load(std::memory_order_relaxed); }
    int Attach(const TObserverPtr& AObserver) override;
    void Detach(const TObserverPtr& AObserver) override;
    void Notify(const TGUID& AGuid) override { Notify(AGuid, EmptyMessage()); }
    void Notify(const TGUID& AGuid, const TMessagePtr& AData) override = 0;
    size_t ObserverCount() const { return FObservers->size(); }

protected:
    virtual TMessagePtr EmptyMessage() const { return nullptr; }
    // Shared with posted deliveries so that a delivery arriving after the subject is gone
    // finds an empty list and calls nobody.
    std::shared_ptr<std::vector<TObserverPtr>> FObservers = std::make_shared<std::vector<TObserverPtr>>();
    // Statistics only.
    std::atomic<int64_t> FNotified{0};
    std::atomic<int64_t> FReceived{0};
};

class TSubject final : public TBaserSubject {
public:
    using TBaserSubject::Notify;
    void Notify(const TGUID& AGuid, const TMessagePtr& AData) override;
};

class TThreadedSubject final : public TBaserSubject {
public:
    TThreadedSubject();
    ~TThreadedSubject() override;
    using TBaserSubject::Notify;
    void Notify(const TGUID& AGuid, const TMessagePtr& AData) override;
    // Window observers attach and detach on the main thread while publishers may notify from
    // any thread: publishers only read the atomic count.
    int Attach(const TObserverPtr& AObserver) override;
    void Detach(const TObserverPtr& AObserver) override;

private:
    struct TShared;
    std::shared_ptr<TShared> FShared;
};

class TCombinedSubject final : public ICombinedSubject {
public:
    int64_t GetNotifiedCount() const override { return FSubject.GetNotifiedCount(); }
    int64_t GetReceivedCount() const override { return FSubject.GetReceivedCount(); }
    int64_t GetThreadedNotifiedCount() const override { return FThreadedSubject.GetNotifiedCount(); }
    int64_t GetThreadedReceivedCount() const override { return FThreadedSubject.GetReceivedCount(); }
    int Attach(const TObserverPtr& AObserver) override { return FSubject.Attach(AObserver); }
    int AttachThreaded(const TObserverPtr& AObserver) override { return FThreadedSubject.Attach(AObserver); }
    void Detach(const TObserverPtr& AObserver) override { FSubject.Detach(AObserver); }
    void DetachThreaded(const TObserverPtr& AObserver) override { FThreadedSubject.Detach(AObserver); }
    void Notify(const TGUID& AGuid) override { Notify(AGuid, nullptr); }
    void Notify(const TGUID& AGuid, const TMessagePtr& AData) override {
        FSubject.Notify(AGuid, AData);
        FThreadedSubject.Notify(AGuid, AData);
    }

private:
    TSubject FSubject;
    TThreadedSubject FThreadedSubject;
};

// An observer made of a callable: the usual way for a component or window to attach.
class TObserverFunc final : public IObserver {
public:
    using TFunc = std::function<void(const TGUID&, const TMessagePtr&)>;
    explicit TObserverFunc(TFunc AFunc) : FFunc(std::move(AFunc)) {}
    void Update(const TGUID& AGuid, const TMessagePtr& AData) override { FFunc(AGuid, AData); }

private:
    TFunc FFunc;
};

inline TObserverPtr MakeObserver(TObserverFunc::TFunc AFunc) {
    return std::make_shared<TObserverFunc>(std::move(AFunc));
}
inline TCombinedSubjectPtr MakeCombinedSubject() { return std::make_shared<TCombinedSubject>(); }
