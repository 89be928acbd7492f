#pragma once
// Display storage: a ring of one channel record per simulated millisecond (about 8 min 44 s),
// written by the heart loop and read by the chart drawing threads under one short lock. The
// ring (about 50 MB) is made when the components are initialised, or at its first use, and
// never in a run without a display.
#include "core/Factory.h"
#include "interfaces/ECGStorage.h"

#include <atomic>
#include <memory>
#include <mutex>

class TECGStorage final : public TKordavexObject, public IECGStorage, public IECGTraceStorageEnum {
public:
    static constexpr TKordavexTime KRingSize = 0x80000; // 524,288 records

    TECGStorage();

    bool GetEmpty() const override;
    bool GetFreeze() const override;
    TKordavexTime GetMaxStorageTime() const override;
    TECGMinMaxValues GetMinMaxValues() const override;
    TChannelMinMaxValues GetMinMaxValues(int AChannel) const override;
    TChannelMinMaxValues GetMinMaxValues(int AChannel1, int AChannel2, int ASign1, int ASign2) const override;
    TKordavexTime GetMinStorageTime() const override;
    void AfterPaint() override {}
    void BeforePaint() override {}
    void PutECG(const TECGNewValues& AValues) override;
    void SetNoDisplay() override;
    void Initialize() override;
    void SetFreeze(bool AValue) override;
    bool ReadSegment(TKordavexTime& ATime, TKordavexTime AToTime, TSegment& ASegment) const override;
    TKordavexTime CopyRecords(TKordavexTime AFrom, TKordavexTime ATo, std::vector<TECGNewValues>& AOut) const override;

    // The storage's own segment cursor.
    void ClearSegment() override;
    TSegment GetSegment() const override;
    bool MoveNextSegment(TKordavexTime& ATime, TKordavexTime AToTime) override;

private:
    mutable std::mutex FCriticalSection;
    bool FFreeze = false;
    std::atomic<bool> FNoDisplay{false};
    // Made by EnsureRing; a zeroed ring until records arrive.
    mutable std::unique_ptr<TECGNewValues[]> FNewStorage;
    TKordavexTime FFreezeTime = -1;
    TKordavexTime FMinStorageTime = 0;
    TKordavexTime FMaxStorageTime = 0;
    TSegment FCurrentSegment;

    // A record of the ring; a resting one when there is no ring.
    const TECGNewValues& Slot(TKordavexTime ATime) const {
        static const TECGNewValues Resting{};
        return FNewStorage ? FNewStorage[size_t(ATime & (KRingSize - 1))] : Resting;
    }
    void Clear(); // under the lock
    // Makes the ring unless there is no display; under the lock. False without a ring.
    bool EnsureRing() const;
    bool ReadSegmentLocked(TKordavexTime& ATime, TKordavexTime AToTime, TSegment& ASegment) const;
    // Range of the last 10 s, under the lock.
    TKordavexTime MinMaxFrom() const;
};
