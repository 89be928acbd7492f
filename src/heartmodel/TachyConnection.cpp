/*
 * Moves excitation waves through a re-entry circuit that two opposite connections share. The
 * connection initialised first for a pair creates the circuit and enters waves at position 0
 * (diUp). Its partner joins that circuit and enters waves at position FDelay (diDown). DoAction
 * puts a wave in at the own end when the entrance is free. Each QueryAction moves every wave of
 * the own direction by one position and reports a wave that reaches the far end. Waves stay
 * ordered by position in a fixed array, and removals are only marked during a move and compacted
 * afterwards.
 */
#include "TachyConnection.h"

#include <chrono>
#include <string>

namespace {

// steady_clock is monotonic, so the difference of two reads is never negative through wall-clock
// changes.
int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

bool TInternalTachyConnection2::EnterUp(const TActionPath& AActionPath) {
    if (FCount > 0) {
        // Index 0 is the wave nearest position 0. With refractory time 245, a diUp wave entered at
        // tail -245 keeps the entrance closed for 245 moves; after the 246th its tail is at 1 and
        // a new wave may enter.
        const TConnectionElement2& First = FConnection[0];
        // The previous wave's refractory tail (or an arriving front) still covers the entrance.
        if ((First.FDirection == diUp && First.FTailPos <= 0) ||
            (First.FDirection == diDown && First.FHeadPos <= 0))
            return false;
        // The circuit has room for CCapacity waves; a further one is dropped.
        if (FCount == CCapacity) return false;
    }
    // The new front is at 0 with the whole refractory length behind it, so placing it at index 0
    // keeps the array ordered by position.
    TConnectionElement2 W;
    W.FActionPath = AActionPath;
    W.FDirection = diUp;
    W.FHeadPos = 0;
    W.FTailPos = -FRefactoryTime;
    InsertFront(W);
    return true;
}

bool TInternalTachyConnection2::EnterDown(const TActionPath& AActionPath) {
    if (FCount > 0) {
        // Mirror of EnterUp: the last wave is the one nearest FDelay, and the entrance stays
        // closed while a diDown tail or an arriving diUp front is at or beyond FDelay.
        const TConnectionElement2& Last = FConnection[size_t(FCount - 1)];
        if ((Last.FDirection == diUp && Last.FHeadPos >= FDelay) ||
            (Last.FDirection == diDown && Last.FTailPos >= FDelay))
            return false;
        if (FCount == CCapacity) return false;
    }
    // Appending keeps the order because the new wave sits at the far end. Clearing the slot first
    // drops FStuck and FToDelete left by an earlier wave.
    TConnectionElement2& W = FConnection[size_t(FCount++)];
    W.Clear();
    W.FActionPath = AActionPath;
    W.FDirection = diDown;
    W.FHeadPos = FDelay;
    W.FTailPos = FDelay + FRefactoryTime;
    return true;
}

void TInternalTachyConnection2::InsertFront(const TConnectionElement2& AWave) {
    // Shifts from the top down so no wave is overwritten before it is copied; both callers have
    // checked FCount < CCapacity, so index FCount is in range.
    for (int I = FCount; I > 0; --I)
        FConnection[size_t(I)] = FConnection[size_t(I - 1)];
    FConnection[0] = AWave;
    ++FCount;
}

bool TInternalTachyConnection2::MoveUp(TActionPath& AActionPath) {
    bool Arrived = false;
    bool Marked = false; // RemoveMarked only when a wave was marked
    // Runs from the wave nearest FDelay downward, so a wave's neighbour ahead has already moved
    // this cycle. Waves are only marked: removing them inside the loop would shift the indices of
    // waves not yet visited.
    for (int I = FCount - 1; I >= 0; --I) {
        TConnectionElement2& W = FConnection[size_t(I)];
        if (W.FDirection != diUp) continue;
        if (I == FCount - 1) {
            // The leading wave: nothing ahead of it.
            if (!W.FStuck) ++W.FHeadPos;
            ++W.FTailPos;
            // With FDelay 100 and refractory 245, the front reaches 100 on move 100 and reports
            // arrival; the wave is removed on move 345, when its tail reaches 100.
            if (W.FHeadPos == FDelay) {
                Arrived = true;
                AActionPath.CopyFrom(W.FActionPath);
            } else if (W.FTailPos >= FDelay) {
                W.FToDelete = Marked = true;
            }
            continue;
        }
        TConnectionElement2& N = FConnection[size_t(I + 1)]; // the wave ahead
        if (!W.FStuck) {
            const int H = W.FHeadPos + 1;
            // Behind a diUp neighbour the front must stay below that neighbour's tail. A diDown
            // neighbour's head lies below its tail, so meeting its front stops this wave.
            if (H < N.FHeadPos && H < N.FTailPos) {
                W.FHeadPos = H;
            } else if (H < N.FHeadPos) {
                W.FStuck = true; // the front runs into the neighbour's refractory tail
            } else if (!N.FStuck || N.FDirection != diUp) {
                W.FStuck = true;
            } else {
                // The neighbour is stuck and moves our way: the two fuse into one wave.
                N.FHeadPos = H;
                N.FTailPos = W.FTailPos;
                N.FStuck = false;
                N.FActionPath = W.FActionPath;
                W.FToDelete = Marked = true;
            }
        }
        // The tail moves even while the front is stuck, so a stuck wave shrinks by one each cycle
        // until its tail meets its front.
        ++W.FTailPos;
        if (W.FTailPos >= W.FHeadPos) W.FToDelete = Marked = true;
    }
    if (Marked) RemoveMarked();
    return Arrived;
}

bool TInternalTachyConnection2::MoveDown(TActionPath& AActionPath) {
    bool Arrived = false;
    bool Marked = false;
    // Mirror of MoveUp: diDown waves travel toward 0, so the leader is at index 0 and the loop
    // runs upward to keep the wave ahead (I-1) already moved.
    for (int I = 0; I < FCount; ++I) {
        TConnectionElement2& W = FConnection[size_t(I)];
        if (W.FDirection != diDown) continue;
        if (I == 0) {
            if (!W.FStuck) --W.FHeadPos;
            --W.FTailPos;
            if (W.FHeadPos == 0) {
                Arrived = true;
                AActionPath.CopyFrom(W.FActionPath);
            } else if (W.FTailPos < 1) {
                W.FToDelete = Marked = true;
            }
            continue;
        }
        TConnectionElement2& N = FConnection[size_t(I - 1)]; // the wave ahead (nearer to 0)
        if (!W.FStuck) {
            const int H = W.FHeadPos - 1;
            if (N.FHeadPos < H && N.FTailPos < H) {
                W.FHeadPos = H;
            } else if (N.FHeadPos < H) {
                W.FStuck = true;
            } else if (!N.FStuck || N.FDirection != diDown) {
                W.FStuck = true;
            } else {
                N.FHeadPos = H;
                N.FTailPos = W.FTailPos;
                N.FStuck = false;
                N.FActionPath = W.FActionPath;
                W.FToDelete = Marked = true;
            }
        }
        --W.FTailPos;
        if (W.FHeadPos >= W.FTailPos) W.FToDelete = Marked = true;
    }
    if (Marked) RemoveMarked();
    return Arrived;
}

void TInternalTachyConnection2::RemoveMarked() {
    // Stable compaction: survivors keep their order, which both moves need to find the wave ahead.
    // Vacated slots are reset to defaults.
    int J = 0;
    for (int I = 0; I < FCount; ++I) {
        if (FConnection[size_t(I)].FToDelete) continue;
        if (J != I) FConnection[size_t(J)] = FConnection[size_t(I)];
        ++J;
    }
    for (int I = J; I < FCount; ++I)
        FConnection[size_t(I)].Clear();
    FCount = J;
}

void TInternalTachyConnection2::AddTargetWake(bool* AWake) {
    // Fills the first empty slot unless the pointer is already there; with two slots, a third
    // distinct pointer is ignored.
    for (bool*& W : FTargetWakes)
        if (!W || W == AWake) {
            W = AWake;
            return;
        }
}

// Only the waves are cleared; delay, refractory time, FGlobalDif and the wake flags stay.
void TInternalTachyConnection2::Clear() {
    for (auto& W : FConnection)
        W.Clear();
    FCount = 0;
}

TTachyConnection::TTachyConnection(int AOwnerElementIdx, int AActionElementIdx, int ADelay,
                                   bool AInitiallyBlocked)
    : TConnection(AOwnerElementIdx, AActionElementIdx, ADelay, AInitiallyBlocked) {
    FAlwaysQuery = true;
}

void TTachyConnection::Initialize() {
    TConnection::Initialize();
    // Connections initialise in element number order, so the connection leaving the
    // lower-numbered element makes the circuit and its partner shares it.
    auto Partner = std::dynamic_pointer_cast<TTachyConnection>(
        FConnectionList->Get(FActionElementIdx, FOwnerElementIdx));
    // When the partner lookup returns this connection itself, or a partner that has no circuit
    // yet, this connection becomes the creator.
    if (Partner && Partner.get() != this && Partner->Circuit()) {
        FInternalTachyConnection = Partner->Circuit();
        FRefConnection = Partner;
        FDirection = diDown;
    } else {
        FInternalTachyConnection = std::make_shared<TInternalTachyConnection2>(FInitalDelay);
        FDirection = diUp;
    }
    FInternalTachyConnection->AddTargetWake(FTargetCircuitWake);
    // FWaves points into the circuit, so Finalize clears it before releasing the circuit.
    FWaves = &FInternalTachyConnection->FCount;
}

void TTachyConnection::Finalize() {
    // Only the diDown side writes, so each circuit's maximum is reported once, covering sampled
    // moves of both directions.
    if (FDirection == diDown && FInternalTachyConnection)
        TKordavexFactory::Journal()->Write("TInternalTachyConnection2.QueryAction Max",
                                           std::to_string(FInternalTachyConnection->FGlobalDif) + "ns", 1);
    FWaves = nullptr;
    FInternalTachyConnection.reset();
    FRefConnection.reset();
    TConnection::Finalize();
}

bool TTachyConnection::QueryAction(TActionPath& AActionPath) {
    TInternalTachyConnection2* C = FInternalTachyConnection.get();
    // An empty circuit costs nothing per cycle and never enters the timing sample.
    if (!C || C->FCount == 0) return false;
    // Reading the clock costs more than most moves (two clock reads are dozens of moves): time
    // one move in 256.
    if ((++FMoves & 255u) != 0) return FDirection == diUp ? C->MoveUp(AActionPath) : C->MoveDown(AActionPath);
    const int64_t Start = NowNs();
    const bool Result = FDirection == diUp ? C->MoveUp(AActionPath) : C->MoveDown(AActionPath);
    const int64_t Dif = NowNs() - Start;
    // FGlobalDif is shared, so it keeps the longest sampled move of either connection.
    if (Dif > C->FGlobalDif) C->FGlobalDif = Dif;
    return Result;
}

void TTachyConnection::DoAction(int AInitiator, const TActionPath& AActionPath) {
    // A wave whose initiator is this connection's own target element is not entered into the
    // circuit.
    if (FBlock || AInitiator == FActionElementIdx || !FInternalTachyConnection) return;
    const bool Entered = FDirection == diUp ? FInternalTachyConnection->EnterUp(AActionPath)
                                            : FInternalTachyConnection->EnterDown(AActionPath);
    if (Entered) FInternalTachyConnection->WakeTargets();
}

int TTachyConnection::GetDelay() const {
    return FInternalTachyConnection ? FInternalTachyConnection->FDelay : FDelay;
}

// The waves follow the circuit's delay. The partner's own FDelay stays, but its GetDelay reads the
// circuit.
void TTachyConnection::SetDelay(int AValue) {
    FDelay = AValue;
    if (FInternalTachyConnection) FInternalTachyConnection->FDelay = AValue;
}

void TTachyConnection::ResetDelay() {
    SetDelay(FInitalDelay);
}

// The circuit is shared, so this also removes the partner's waves and sets the shared delay to
// this connection's initial delay.
void TTachyConnection::Reset() {
    FBlock = FInitialBlock;
    SetDelay(FInitalDelay);
    ClearQueue();
    if (FInternalTachyConnection) FInternalTachyConnection->Clear();
}

int TTachyConnection::GetRefractoryPeriod() const {
    return FInternalTachyConnection ? FInternalTachyConnection->FRefactoryTime
                                    : TInternalTachyConnection2::CRefactoryTimeInit;
}

// Before Initialize the value is dropped. Afterwards it applies to waves of both directions that
// enter from then on, because the refractory time is read only at entry.
void TTachyConnection::SetRefractoryPeriod(int AValue) {
    if (FInternalTachyConnection) FInternalTachyConnection->FRefactoryTime = AValue;
}
