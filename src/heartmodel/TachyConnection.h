#pragma once
// Re-entry circuit connections. The two connections of a pair (owner to target and back) share
// one circuit: a one-dimensional path, one position per ms, along which excitation waves travel
// in both directions, each followed by a refractory tail, so that waves can collide, get stuck
// and die.
#include "Connection.h"

#include <array>

// One wave of a circuit.
struct TConnectionElement2 {
    TActionPath FActionPath;
    TDirection FDirection = diNone;
    int FHeadPos = -1; // the excitation front
    bool FStuck = false;
    int FTailPos = -1; // the end of the refractory tail
    bool FToDelete = false;
    void Clear() { *this = TConnectionElement2{}; }
};

// The circuit shared by the two connections of a pair. Waves are ordered from the diUp end
// (position 0) to the diDown end (position FDelay).
class TInternalTachyConnection2 {
public:
    static constexpr int CCapacity = 20;
    static constexpr int CRefactoryTimeInit = 245;

    explicit TInternalTachyConnection2(int ADelay) : FDelay(ADelay) {}

    // A wave enters at one end; false when the entrance is closed or the circuit is full.
    bool EnterUp(const TActionPath& AActionPath);
    bool EnterDown(const TActionPath& AActionPath);
    // One cycle of the waves moving in one direction; true when one arrives at its far end,
    // whose path then replaces AActionPath.
    bool MoveUp(TActionPath& AActionPath);
    bool MoveDown(TActionPath& AActionPath);
    void Clear();
    // The circuit flags of the two connections' targets: while waves are in flight both move
    // them every cycle, so a wave that enters sets both.
    void AddTargetWake(bool* AWake);
    void WakeTargets() {
        for (bool* W : FTargetWakes)
            if (W) *W = true;
    }

    int FCount = 0;
    int FDelay;
    int64_t FGlobalDif = 0; // longest single move, ns (a diagnostic, one move in 256)
    int FRefactoryTime = CRefactoryTimeInit;
    const TConnectionElement2& Wave(int AIdx) const { return FConnection[size_t(AIdx)]; }

private:
    void InsertFront(const TConnectionElement2& AWave);
    void RemoveMarked();
    std::array<TConnectionElement2, CCapacity> FConnection{};
    std::array<bool*, 2> FTargetWakes{};
};

class TTachyConnection final : public TConnection, public virtual ITachyConnection {
public:
    TTachyConnection(int AOwnerElementIdx, int AActionElementIdx, int ADelay, bool AInitiallyBlocked);

    void Initialize() override;
    void Finalize() override;

    bool QueryAction(TActionPath& AActionPath) override;
    void DoAction(int AInitiator, const TActionPath& AActionPath) override;
    int GetDelay() const override;
    void SetDelay(int AValue) override;
    void ResetDelay() override;
    void Reset() override;

    TDirection GetDirection() const override { return FDirection; }
    int GetRefractoryPeriod() const override;
    void SetRefractoryPeriod(int AValue) override;
    int GetWaveCount() const override {
        return FInternalTachyConnection ? FInternalTachyConnection->FCount : 0;
    }

    // The shared circuit (empty before Initialize).
    const std::shared_ptr<TInternalTachyConnection2>& Circuit() const { return FInternalTachyConnection; }

private:
    TDirection FDirection = diNone;
    std::shared_ptr<TInternalTachyConnection2> FInternalTachyConnection;
    std::weak_ptr<ITachyConnection> FRefConnection; // the partner that made the circuit
    unsigned FMoves = 0;
};
