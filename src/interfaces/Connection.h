#pragma once
// Conduction connections of the heart network: each carries excitations from its owner element
// to its target element after a delay, unless blocked.
//
// Threads: the excitation traffic (DoAction, QueryAction) runs on the heart loop thread only.
// The setters run on the heart loop thread or on the main thread inside IHeartModel::Synchronize.
// The getters may be read from any thread (values may be one cycle old).
#include "Subject.h"
#include "Types.h"

#include <cstdint>
#include <initializer_list>
#include <string>

// The chain of elements through which an excitation travelled, starting at the element where
// the wave began. A fixed-size value: connections copy it per excitation without allocating.
class TActionPath {
public:
    // Element numbers 1..63 (the network uses 1..42; paced origins 32..35).
    static constexpr int MaxElement = 63;

    // Cuts the path back to just before an earlier occurrence of AIdx, then appends AIdx, so
    // the path holds no repeats and ends with AIdx. Numbers outside 1..MaxElement are ignored.
    void AddElement(int AIdx) {
        if (AIdx < 1 || AIdx > MaxElement) return;
        if (ElementInPath(AIdx)) {
            while (FCount > 0) {
                const int Last = FPath[--FCount];
                FElements &= ~Bit(Last);
                if (Last == AIdx) break;
            }
        }
        FPath[FCount++] = uint8_t(AIdx);
        FElements |= Bit(AIdx);
    }
    void Clear() {
        FCount = 0;
        FElements = 0;
    }
    TActionPath Clone() const { return *this; }
    void CopyFrom(const TActionPath& AActionPath) { *this = AActionPath; }
    bool ElementInPath(int AIdx) const {
        return AIdx >= 1 && AIdx <= MaxElement && (FElements & Bit(AIdx)) != 0;
    }
    // True when any of AIndices is in the path.
    bool ElementsInPath(std::initializer_list<int> AIndices) const {
        for (int I : AIndices)
            if (ElementInPath(I)) return true;
        return false;
    }
    // The numbers separated by ",".
    std::string GetPath() const {
        std::string S;
        for (int I = 0; I < FCount; ++I) {
            if (I > 0) S += ',';
            S += std::to_string(FPath[I]);
        }
        return S;
    }
    int GetStartElement() const { return FCount > 0 ? FPath[0] : 0; }
    int GetCount() const { return FCount; }
    // 0-based position; 0 outside the path.
    int GetElement(int APos) const { return APos >= 0 && APos < FCount ? FPath[APos] : 0; }
    bool IsEmpty() const { return FCount == 0; }
    friend bool operator==(const TActionPath& A, const TActionPath& B) {
        if (A.FCount != B.FCount) return false;
        for (int I = 0; I < A.FCount; ++I)
            if (A.FPath[I] != B.FPath[I]) return false;
        return true;
    }

private:
    static constexpr uint64_t Bit(int AIdx) { return uint64_t(1) << AIdx; }
    uint64_t FElements = 0;
    uint8_t FCount = 0;
    uint8_t FPath[MaxElement]{};
};

// Movement of a wave in a re-entry circuit (diUp: from the maker's end towards the partner's).
enum TDirection { diUp, diDown, diNone };
KX_ENUM_NAMES(TDirection, "diUp"sv, "diDown"sv, "diNone"sv);

struct IConnection : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{4E7A2C90-5B1D-4C3E-8F60-0000000C0001}");
    virtual int GetActionElementIdx() const = 0;
    virtual bool GetBlock() const = 0;
    virtual int GetDelay() const = 0;
    virtual int GetDelayInit() const = 0;
    virtual int GetOwnerElementIdx() const = 0;
    // Heart loop: called by the target element once per cycle; true when at least one
    // excitation arrives now, and then the path of the last arriving one replaces AActionPath.
    virtual bool QueryAction(TActionPath& AActionPath) = 0;
    // Heart loop: called by the owner element when it is excited.
    virtual void DoAction(int AInitiator, const TActionPath& AActionPath) = 0;
    // Loop or Synchronize: back to the delay after a reset.
    virtual void ResetDelay() = 0;
    // Loop or Synchronize. A block drops excitations entering later, not those in flight.
    virtual void SetBlock(bool AValue) = 0;
    // Loop or Synchronize. Only excitations entering later use the new delay.
    virtual void SetDelay(int AValue) = 0;
};

// Antegrade AV node conduction: a delay change publishes nkAVConnectionChanged (PR interval).
struct IAVConnection : virtual IConnection {
    static constexpr TGUID IID = TGUID::FromString("{4E7A2C90-5B1D-4C3E-8F60-0000000C0002}");
};
// The AV node connection that the Wenckebach handler re-times.
struct IWKBConnection : virtual IAVConnection {
    static constexpr TGUID IID = TGUID::FromString("{4E7A2C90-5B1D-4C3E-8F60-0000000C0003}");
};
// Retrograde conduction: a delay change publishes nkVAConnectionChanged (RP interval).
struct IVAConnection : virtual IConnection {
    static constexpr TGUID IID = TGUID::FromString("{4E7A2C90-5B1D-4C3E-8F60-0000000C0004}");
};
// The retrograde AV node connection (7 to 6).
struct IVARetroConnection : virtual IVAConnection {
    static constexpr TGUID IID = TGUID::FromString("{4E7A2C90-5B1D-4C3E-8F60-0000000C0005}");
};
// The accessory pathway.
struct IAccessoryConnection : virtual IConnection {
    static constexpr TGUID IID = TGUID::FromString("{4E7A2C90-5B1D-4C3E-8F60-0000000C0006}");
};
// The demo pacemaker's AV delay; its delay stays within GetAVMin..GetAVMax.
struct IPMAVConnection : virtual IConnection {
    static constexpr TGUID IID = TGUID::FromString("{4E7A2C90-5B1D-4C3E-8F60-0000000C0007}");
    virtual int GetAVMax() const = 0; // 200 ms
    virtual int GetAVMin() const = 0; // 50 ms
};
// One direction of a re-entry circuit; the two connections of a pair share the circuit.
struct ITachyConnection : virtual IConnection {
    static constexpr TGUID IID = TGUID::FromString("{4E7A2C90-5B1D-4C3E-8F60-0000000C0008}");
    virtual TDirection GetDirection() const = 0;
    // Length of the refractory tail behind each wave front (245 ms after creation); the
    // circuit elements set it from their own refractory period. Loop or Synchronize.
    virtual int GetRefractoryPeriod() const = 0;
    virtual void SetRefractoryPeriod(int AValue) = 0;
    // Waves now in the circuit (both directions).
    virtual int GetWaveCount() const = 0;
};

// Every connection of the network, and the subject of the connection notifications.
struct IConnectionList : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{4E7A2C90-5B1D-4C3E-8F60-0000000C0010}");
    // Any thread (publishes on the caller's thread).
    virtual void DoNotify(const TGUID& AGuid, const TMessagePtr& AData) = 0;
    // Main thread, while the network is initialised and finalised.
    virtual void Add(const std::shared_ptr<IConnection>& AItem) = 0;
    virtual void Remove(const IConnection* AItem) = 0;
    // The first connection with that owner and that target, or empty. Any thread.
    virtual std::shared_ptr<IConnection> Get(int AOwnerIdx, int AActionIdx) const = 0;
    virtual int GetCount() const = 0;
    virtual TCombinedSubjectPtr GetOnConnectionListChanged() const = 0;
};
