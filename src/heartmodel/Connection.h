#pragma once
// Conduction connections: plain, AV, Wenckebach, VA, retrograde, accessory and demo pacemaker AV
// connections, and the factory that makes them by kind. The re-entry circuit connections are in
// TachyConnection.h.
#include "SimTime.h"
#include "core/Factory.h"
#include "interfaces/Connection.h"
#include "interfaces/ElementList.h"
#include "interfaces/HeartModel.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

// An element's due time: the element list visits it from this simulated time on. "Now" visits
// it every cycle (until its next visit says otherwise), "never" only after something changes it.
inline constexpr TKordavexTime CDueNow = std::numeric_limits<TKordavexTime>::min();
inline constexpr TKordavexTime CDueNever = std::numeric_limits<TKordavexTime>::max();

// One excitation in flight: when it arrives and the path it carries.
struct TQueuedElem {
    TKordavexTime FActionTime = 0;
    TActionPath FActionPath;
};

// First-in first-out queue of excitations in flight. A ring that grows only when more
// excitations are in flight than ever before, so the steady state does not allocate.
class TQueuedElemRing {
public:
    explicit TQueuedElemRing(size_t ACapacity = 4) : FItems(ACapacity) {}
    bool Empty() const { return FCount == 0; }
    size_t Count() const { return FCount; }
    const TQueuedElem& Front() const { return FItems[FHead]; }
    void PopFront() {
        FHead = (FHead + 1) % FItems.size();
        --FCount;
    }
    void PushBack(TKordavexTime AActionTime, const TActionPath& AActionPath) {
        if (FCount == FItems.size()) Grow();
        TQueuedElem& E = FItems[(FHead + FCount) % FItems.size()];
        E.FActionTime = AActionTime;
        E.FActionPath = AActionPath;
        ++FCount;
    }
    void Clear() {
        FHead = 0;
        FCount = 0;
    }

private:
    void Grow();
    std::vector<TQueuedElem> FItems;
    size_t FHead = 0;
    size_t FCount = 0;
};

class TBaseConnection : public TKordavexObject,
                        public virtual IReset,
                        public virtual IConnection,
                        public std::enable_shared_from_this<TBaseConnection> {
public:
    TBaseConnection(int AOwnerElementIdx, int AActionElementIdx, int ADelay, bool AInitiallyBlocked);
    ~TBaseConnection() override = default;

    // IFactoryManaged, driven by the owner element.
    void InitializeInterfaceLinks() override;
    void Initialize() override;
    void Finalize() override;
    void FinalizeInterfaceLinks() override;

    // IConnection
    int GetActionElementIdx() const override { return FActionElementIdx; }
    bool GetBlock() const override { return FBlock; }
    int GetDelay() const override { return FDelay; }
    int GetDelayInit() const override { return FInitalDelay; }
    int GetOwnerElementIdx() const override { return FOwnerElementIdx; }
    bool QueryAction(TActionPath& AActionPath) override;
    void DoAction(int AInitiator, const TActionPath& AActionPath) override;
    void ResetDelay() override;
    void SetBlock(bool AValue) override { FBlock = AValue; }
    void SetDelay(int AValue) override;

    // IReset
    void Reset() override;

    // Excitations now in flight (queued arrivals).
    size_t InFlight() const { return FNextAction.Count(); }
    // Nothing can arrive now: the per-cycle query is skipped without a virtual call.
    bool Quiet() const { return FNextAction.Empty() && !FAlwaysQuery; }
    // The earliest time the target's query can take something queued from this connection, or
    // never (a circuit's waves are not queued: see CircuitBusy).
    TKordavexTime NextArrival() const {
        return FNextAction.Empty() ? CDueNever : FNextAction.Front().FActionTime;
    }
    // A re-entry circuit with waves in flight: they move every cycle, on the target's visit.
    bool CircuitBusy() const { return FWaves && *FWaves > 0; }
    // The target element's due time and its circuit flag: from now on every queued excitation
    // brings the due time forward to its arrival, and a wave entering a circuit sets the flag
    // (null: none).
    void SetTargetDue(TKordavexTime* ADue, bool* ACircuitWake) {
        FTargetDue = ADue;
        FTargetCircuitWake = ACircuitWake;
        if (FTargetDue) *FTargetDue = std::min(*FTargetDue, NextArrival());
    }

protected:
    virtual void DelayChanged() {}
    void ClearQueue() { FNextAction.Clear(); }
    TKordavexTime Now() const { return FTime.Now(); }
    bool LinksExist() const { return FConnectionList && FElementList; }

    int FActionElementIdx;
    bool FAlwaysQuery = false; // kinds that move state of their own every cycle
    bool FBlock = false;
    std::shared_ptr<IConnectionList> FConnectionList;
    int FDelay = 0;
    std::shared_ptr<IElementList> FElementList;
    int FInitalDelay;
    bool FInitialBlock;
    TQueuedElemRing FNextAction;
    int FOwnerElementIdx;
    std::shared_ptr<ISimState> FSimState;
    TSimTime FTime;
    TKordavexTime* FTargetDue = nullptr;
    bool* FTargetCircuitWake = nullptr;
    // Waves in flight of a circuit that moves them every cycle (re-entry connections), or null.
    const int* FWaves = nullptr;
};

class TConnection : public TBaseConnection {
public:
    using TBaseConnection::TBaseConnection;
};

class TAVConnection : public TConnection, public virtual IAVConnection {
public:
    using TConnection::TConnection;

protected:
    void DelayChanged() override;
};

class TWKBConnection : public TAVConnection, public virtual IWKBConnection {
public:
    using TAVConnection::TAVConnection;
};

class TVAConnection : public TConnection, public virtual IVAConnection {
public:
    using TConnection::TConnection;

protected:
    void DelayChanged() override;
};

class TVARetroConnection : public TVAConnection, public virtual IVARetroConnection {
public:
    using TVAConnection::TVAConnection;
};

class TAccessoryConnection : public TConnection, public virtual IAccessoryConnection {
public:
    using TConnection::TConnection;
};

class TPMAVConnection : public TConnection, public virtual IPMAVConnection {
public:
    static constexpr int CAVMin = 50;
    static constexpr int CAVMax = 200;
    using TConnection::TConnection;
    void Initialize() override;
    void SetDelay(int AValue) override;
    int GetAVMax() const override { return CAVMax; }
    int GetAVMin() const override { return CAVMin; }
};

class TConnectionFactory {
public:
    // Picks the class by kind (an interface identifier of the connection kinds; any other
    // identifier gives a plain connection).
    static std::shared_ptr<TBaseConnection> CreateConnection(const TGUID& AKind, int AOwnerElementIdx,
                                                             int ADelay, bool AInitiallyBlocked,
                                                             int AActionElementIdx);
};
