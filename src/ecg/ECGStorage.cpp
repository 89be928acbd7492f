/*
 * Keeps one record per simulated millisecond in a power-of-two ring, indexed by the record's time
 * masked with KRingSize - 1, all behind one mutex. PutECG writes the slot for the record's time
 * and moves FMaxStorageTime to it. It also keeps FMinStorageTime at the oldest time that still has
 * its own slot, but never before the first record since the last clear. The readers (min/max
 * scans, segment reads, CopyRecords) walk times in [FMinStorageTime, FMaxStorageTime] through
 * Slot. Freezing drops incoming records, unfreezing clears the ring, and SetNoDisplay frees the
 * ring so that it is not made again.
 */
#include "ECGStorage.h"

#include <algorithm>

TECGStorage::TECGStorage() = default;

void TECGStorage::Initialize() {
    // The main thread takes the memory, not the heart loop's first cycle.
    std::lock_guard G(FCriticalSection);
    EnsureRing();
}

void TECGStorage::SetNoDisplay() {
    std::lock_guard G(FCriticalSection);
    // Stored under the lock, so a PutECG already past its unlocked check finishes first and then
    // finds the flag set in EnsureRing.
    FNoDisplay.store(true, std::memory_order_relaxed);
    FNewStorage.reset();
    FMinStorageTime = 0;
    FMaxStorageTime = 0;
    // -1 means no record has arrived since the last clear; PutECG takes the next record's time as
    // the lower bound.
    FFreezeTime = -1;
}

// Callers hold the lock; the const method may still make the ring because FNewStorage is mutable.
bool TECGStorage::EnsureRing() const {
    if (FNewStorage) return true;
    if (FNoDisplay.load(std::memory_order_relaxed)) return false;
    FNewStorage.reset(new TECGNewValues[size_t(KRingSize)]);
    return true;
}

void TECGStorage::Clear() {
    // Clear is only called under the lock, from SetFreeze.
    if (FNewStorage) std::fill_n(FNewStorage.get(), size_t(KRingSize), TECGNewValues{});
    FMinStorageTime = 0;
    FMaxStorageTime = 0;
    FFreezeTime = -1;
}

bool TECGStorage::GetEmpty() const {
    std::lock_guard G(FCriticalSection);
    // A single record also reads as empty: after a first record at 100, min and max are both 100.
    return FMinStorageTime == FMaxStorageTime;
}

bool TECGStorage::GetFreeze() const {
    std::lock_guard G(FCriticalSection);
    return FFreeze;
}

TKordavexTime TECGStorage::GetMaxStorageTime() const {
    std::lock_guard G(FCriticalSection);
    return FMaxStorageTime;
}

TKordavexTime TECGStorage::GetMinStorageTime() const {
    std::lock_guard G(FCriticalSection);
    return FMinStorageTime;
}

void TECGStorage::PutECG(const TECGNewValues& AValues) {
    // Checked without the lock so that a run without a display pays nothing per record.
    if (FNoDisplay.load(std::memory_order_relaxed)) return;
    std::lock_guard G(FCriticalSection);
    // While frozen, new records are dropped so the window kept for review stays unchanged.
    if (FFreeze || !EnsureRing()) return;
    const TKordavexTime T = AValues.SimulationTime;
    // The mask works because KRingSize is a power of two: time 0x80005 lands in slot 5, over time
    // 5.
    FNewStorage[size_t(T & (KRingSize - 1))] = AValues;
    FMaxStorageTime = T;
    if (FFreezeTime == -1) FFreezeTime = T;
    // Every time in [min, max] keeps its own slot. At T = 600000, min becomes 600000 - 524287 =
    // 75713, unless the first time since the clear is later.
    FMinStorageTime = std::max(FFreezeTime, T - (KRingSize - 1));
}

void TECGStorage::SetFreeze(bool AValue) {
    std::lock_guard G(FCriticalSection);
    // Unfreezing discards what was kept for review.
    if (FFreeze && !AValue) Clear();
    FFreeze = AValue;
}

// With max 25000 and min 0 this gives 15000, so scans cover at most 10001 records.
TKordavexTime TECGStorage::MinMaxFrom() const { return std::max(FMinStorageTime, FMaxStorageTime - 10000); }

TECGMinMaxValues TECGStorage::GetMinMaxValues() const {
    std::lock_guard G(FCriticalSection);
    TECGMinMaxValues R; // both start at 0: the range always contains 0
    for (TKordavexTime T = MinMaxFrom(); T <= FMaxStorageTime; ++T) {
        const auto& W = Slot(T).WaveData;
        for (int C = 0; C < KHWChannelCount; ++C) {
            R.WaveDataMin[size_t(C)] = std::min(R.WaveDataMin[size_t(C)], W[size_t(C)]);
            R.WaveDataMax[size_t(C)] = std::max(R.WaveDataMax[size_t(C)], W[size_t(C)]);
        }
    }
    return R;
}

TChannelMinMaxValues TECGStorage::GetMinMaxValues(int AChannel) const {
    TChannelMinMaxValues R;
    // A channel out of range gives the default result without taking the lock.
    if (AChannel < 0 || AChannel >= KHWChannelCount) return R;
    std::lock_guard G(FCriticalSection);
    for (TKordavexTime T = MinMaxFrom(); T <= FMaxStorageTime; ++T) {
        float V = Slot(T).WaveData[size_t(AChannel)];
        R.WaveDataMin = std::min(R.WaveDataMin, V);
        R.WaveDataMax = std::max(R.WaveDataMax, V);
    }
    return R;
}

TChannelMinMaxValues TECGStorage::GetMinMaxValues(int AChannel1, int AChannel2, int ASign1, int ASign2) const {
    TChannelMinMaxValues R;
    if (AChannel1 < 0 || AChannel1 >= KHWChannelCount || AChannel2 < 0 || AChannel2 >= KHWChannelCount) return R;
    std::lock_guard G(FCriticalSection);
    for (TKordavexTime T = MinMaxFrom(); T <= FMaxStorageTime; ++T) {
        const auto& W = Slot(T).WaveData;
        float V = float(ASign2) * W[size_t(AChannel1)] + float(ASign1) * W[size_t(AChannel2)];
        R.WaveDataMin = std::min(R.WaveDataMin, V);
        R.WaveDataMax = std::max(R.WaveDataMax, V);
    }
    return R;
}

bool TECGStorage::ReadSegmentLocked(TKordavexTime& ATime, TKordavexTime AToTime, TSegment& ASegment) const {
    // The segment joins ATime to ATime + 1, so ATime must be below both max and AToTime. With min
    // 10 and max 12, calls give 10→11 and 11→12, then false.
    if (!(FMinStorageTime <= ATime && ATime < FMaxStorageTime && ATime < AToTime)) return false;
    ASegment.TimeFrom = ATime;
    ASegment.ECGValueFrom = Slot(ATime);
    ASegment.TimeTo = ATime + 1;
    ASegment.EcgValueTo = Slot(ATime + 1);
    ++ATime;
    return true;
}

bool TECGStorage::ReadSegment(TKordavexTime& ATime, TKordavexTime AToTime, TSegment& ASegment) const {
    std::lock_guard G(FCriticalSection);
    return ReadSegmentLocked(ATime, AToTime, ASegment);
}

TKordavexTime TECGStorage::CopyRecords(TKordavexTime AFrom, TKordavexTime ATo,
                                       std::vector<TECGNewValues>& AOut) const {
    AOut.clear();
    std::lock_guard G(FCriticalSection);
    // The request is clipped to the stored range; the returned start is the time of AOut[0].
    TKordavexTime From = std::max(AFrom, FMinStorageTime);
    TKordavexTime To = std::min(ATo, FMaxStorageTime);
    // An empty storage or a request outside the range leaves AOut empty.
    if (FMinStorageTime == FMaxStorageTime || To < From) return From;
    AOut.reserve(size_t(To - From + 1));
    for (TKordavexTime T = From; T <= To; ++T) AOut.push_back(Slot(T));
    return From;
}

void TECGStorage::ClearSegment() {
    std::lock_guard G(FCriticalSection);
    FCurrentSegment = TSegment{};
}

TSegment TECGStorage::GetSegment() const {
    std::lock_guard G(FCriticalSection);
    return FCurrentSegment;
}

// Same step as ReadSegment, but into the storage's own cursor that GetSegment returns.
bool TECGStorage::MoveNextSegment(TKordavexTime& ATime, TKordavexTime AToTime) {
    std::lock_guard G(FCriticalSection);
    return ReadSegmentLocked(ATime, AToTime, FCurrentSegment);
}
