#pragma once
// The channel record built once per simulated millisecond and the display storage that keeps
// the last 524,288 of them for the charts. Written by the heart loop, read by drawing threads.
#include "Interface.h"
#include "Types.h"

#include <array>
#include <cstdint>
#include <vector>

constexpr int KHWChannelCount = 19;    // hardware channels 0..18
constexpr int KExtHWChannelCount = 21; // plus the two conduction-system traces (19, 20)

// Channels of the record (see the electrode numbering in Types).
enum THWChannel : int {
    hcRVCoil = 0,
    hcSVCCoil = 1,
    hcAtrialTip = 2,
    hcAtrialRing = 3,
    hcRVTip = 4,
    hcRVRing = 5,
    hcLVTip = 6,
    hcLVRing2 = 7,
    hcLVRing3 = 8,
    hcLVRing4 = 9,
    hcLeadIII = 10,
    hcLeadII = 11,
    hcLeadI = 12,
};

// Channel names as recordings and their exports label them (at most 16 characters).
inline constexpr std::array<std::string_view, KHWChannelCount> KHWChannelLabels = {
    "RV coil",    "SVC coil",   "A tip",      "A ring",     "RV tip",    "RV ring", "LV tip",
    "LV ring 2",  "LV ring 3",  "LV ring 4",  "III",        "II",        "I",       "Channel 13",
    "Channel 14", "Channel 15", "Channel 16", "Channel 17", "Channel 18"};

using TWaveData = std::array<float, KHWChannelCount>; // volts

// The pace record's event number of a shock (electrode events use the others).
constexpr int KShockPaceEvent = 4;

struct TPace {
    std::array<TPaceOriginType, 10> PaceOriginTypes{}; // by electrode event number - 1
    bool Bipolar = false;
    bool Active = false;
    void Clear() { *this = TPace{}; }
    // Pace origin of an event number 1..10 (psNone outside).
    TPaceOriginType Origin(int AEventNumber) const {
        return AEventNumber >= 1 && AEventNumber <= 10 ? PaceOriginTypes[size_t(AEventNumber - 1)] : psNone;
    }
};

struct TECGNewValues {
    TKordavexTime SimulationTime = 0;
    TWaveData WaveData{};
    TPace Pace;
    void Clear() {
        WaveData.fill(0.0f);
        Pace.Clear();
    }
};
static_assert(sizeof(TECGNewValues) == 96, "the channel record is 96 bytes");

struct TChannelMinMaxValues {
    float WaveDataMin = 0;
    float WaveDataMax = 0;
};

struct TECGMinMaxValues {
    TWaveData WaveDataMin{};
    TWaveData WaveDataMax{};
};

struct TSegment {
    TKordavexTime TimeFrom = 0;
    TKordavexTime TimeTo = 0;
    TECGNewValues ECGValueFrom;
    TECGNewValues EcgValueTo;
};

// Walks one stored range segment by segment (one segment per millisecond).
struct IECGTraceStorageEnum : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{9F4E6C21-5A3B-4D2E-8C1F-0B7A6D5E4C31}");
    virtual void ClearSegment() = 0;
    virtual TSegment GetSegment() const = 0;
    virtual bool MoveNextSegment(TKordavexTime& ATime, TKordavexTime AToTime) = 0;
};

class IECGStorage;

// Enumerates the segments of [AFrom, ATo]; each step takes the storage's lock once.
class TECGTraceStorageEnumerator {
public:
    TECGTraceStorageEnumerator(const IECGStorage* AStorage, TKordavexTime AFrom, TKordavexTime ATo)
        : FStorage(AStorage), FTime(AFrom), FTo(ATo) {}
    bool MoveNext();
    const TSegment& GetCurrent() const { return FCurrent; }

private:
    const IECGStorage* FStorage;
    TKordavexTime FTime;
    TKordavexTime FTo;
    TSegment FCurrent;
};

class IECGStorage : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::FromString("{853D0C1C-06F1-4D70-8F07-D404D5335D59}");
    // Any thread; every operation takes the storage's lock.
    virtual bool GetEmpty() const = 0;
    virtual bool GetFreeze() const = 0;
    virtual TKordavexTime GetMaxStorageTime() const = 0;
    virtual TECGMinMaxValues GetMinMaxValues() const = 0;
    virtual TChannelMinMaxValues GetMinMaxValues(int AChannel) const = 0;
    virtual TChannelMinMaxValues GetMinMaxValues(int AChannel1, int AChannel2, int ASign1, int ASign2) const = 0;
    virtual TKordavexTime GetMinStorageTime() const = 0;
    TECGTraceStorageEnumerator Segments(TKordavexTime AFrom, TKordavexTime ATo) const { return {this, AFrom, ATo}; }
    virtual void AfterPaint() = 0;
    virtual void BeforePaint() = 0;
    // Heart loop thread.
    virtual void PutECG(const TECGNewValues& AValues) = 0;
    // No display will read the storage (a run without windows): records are not kept and the
    // ring's memory is never taken. Called before the components are initialised.
    virtual void SetNoDisplay() = 0;
    virtual void SetFreeze(bool AValue) = 0;
    // One segment [ATime, ATime+1] when ATime lies in the stored range and before AToTime.
    virtual bool ReadSegment(TKordavexTime& ATime, TKordavexTime AToTime, TSegment& ASegment) const = 0;
    // Copies the stored records of [AFrom, ATo] that exist into AOut (one lock for the range);
    // returns the time of the first copied record.
    virtual TKordavexTime CopyRecords(TKordavexTime AFrom, TKordavexTime ATo, std::vector<TECGNewValues>& AOut) const = 0;
};

inline bool TECGTraceStorageEnumerator::MoveNext() { return FStorage->ReadSegment(FTime, FTo, FCurrent); }
