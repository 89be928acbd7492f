/*
 * Declares the switch pattern base and the macro that builds its concrete lead forms. The base
 * owns the pace events, the first-right and first-two-left indices, their time differences, and
 * the switch index and time that GetECGValue maps onto the stored record. Derived classes only
 * pick records: the device record at start and the switched record once MPPace switches.
 * RegisterSwitchPatterns adds the six generated classes to the factory.
 */
#pragma once
// Paced QRS of biventricular pacing: a later pace of the other ventricle (a multipoint-pace
// message) switches the running complex to a narrower fused shape and stretches its rest to a
// new end computed from the pace intervals.
#include "BasePattern.h"
#include "PatternMacros.h"

#include "../interfaces/Subject.h"

#include <array>

// One pace: the paced element's origin number and its time.
struct TPaceEvent {
    int Origin = 0;
    TKordavexTime PaceTime = 0;
};
using TPaceEvents = std::array<TPaceEvent, 3>;

class TECGQRSSwitchPattern : public TECGQRSPattern {
public:
    using TECGQRSPattern::TECGQRSPattern;
    ~TECGQRSSwitchPattern() override;
    bool Start(int ATWaveDelay, int ABeat2Beat, int APaceOrigin, TKordavexTime AStartTime) override;
    void StartAt(TKordavexTime ATime) override;
    double GetECGValue(TKordavexTime ATime) override;
    bool IsFinishedAt(TKordavexTime ATime) const override;
    // A pace of element AOrigin at APaceTime (from the multipoint-pace message).
    void MPPace(int AOrigin, TKordavexTime APaceTime);

    bool GetSwitched() const { return FSwitched; }
    int GetNumberOfPaceEvents() const { return FNumberOfPaceEvents; }
    TKordavexTime GetRightLeftDif() const { return FRightLeftDif; }
    TKordavexTime GetLeftLeftDif() const { return FLeftLeftDif; }
    int GetSwitchIdx() const { return FSwitchIdx; }
    TKordavexTime GetSwitchTime() const { return FSwitchTime; }

protected:
    // The start always takes the device record; the switched record is chosen only by MPPace.
    void SelectPattern() override { SelectDevicePattern(); }
    virtual void SelectSwitchedPattern() = 0;
    virtual void SelectDevicePattern() = 0;

private:
    void Classify(int AIdx);
    void Unsubscribe() const;

    // An index of -1 means that kind of pace has not been seen; Classify fills each index once.
    int FFirstLeftPaceIdx = -1;
    int FFirstRightPaceIdx = -1;
    // Floor of the record position drawn at the current time; a reshaping pace resumes the record
    // from here.
    int FLastIdx = 0;
    // Last value drawn outside a blend; it is faded out after a switch.
    double FLastTransitionValue = 0;
    // Stays at 100 until both left paces are known, and the same holds for the right-left
    // difference.
    TKordavexTime FLeftLeftDif = 100;
    int FNumberOfPaceEvents = 0;
    TPaceEvents FPaceEvents{};
    TKordavexTime FRightLeftDif = 100;
    int FSecondLeftPaceIdx = -1;
    bool FSwitched = false;
    // The record index and time from which GetECGValue stretches the rest of the record to the
    // stop time.
    int FSwitchIdx = 0;
    TKordavexTime FSwitchTime = 0;
    // Milliseconds left in the 20 ms blend, counted down only by current-time reads.
    int FTransitionTime = 0;
    // Mutable so the const finish check can release the subscription.
    mutable TObserverPtr FObserver;
    mutable TCombinedSubjectPtr FSubject;
};

// Each generated class takes the S-ICD records when the device type is S-ICD, and the standard
// records otherwise. PatternIdx holds the trailing arguments as a constexpr array.
#define KX_SWITCH_PATTERN(NAME, RECORD, SWITCHED, SICD, SICD_SWITCHED, ...)                                  \
    class NAME final : public TECGQRSSwitchPattern {                                                         \
    public:                                                                                                  \
        static constexpr std::array PatternIdx{__VA_ARGS__};                                                 \
        using TECGQRSSwitchPattern::TECGQRSSwitchPattern;                                                    \
                                                                                                             \
    protected:                                                                                               \
        void SelectSwitchedPattern() override {                                                              \
            FECGPattern = FDeviceType == dtSICD ? SICD_SWITCHED : SWITCHED;                                  \
        }                                                                                                    \
        void SelectDevicePattern() override { FECGPattern = FDeviceType == dtSICD ? SICD : RECORD; }         \
    }

KX_SWITCH_PATTERN(TECGIQRSlvPaced, ECGIQRSlvPaced, ECGIQRSlvPacedSwitched, ECGIQRSlvPacedSICD,
                  ECGIQRSlvPacedSwitchedSICD, 44);
// The lead II forms pass the same records for both device types.
KX_SWITCH_PATTERN(TECGIIQRSlvPaced, ECGIIQRSlvPaced, ECGIIQRSlvPacedSwitched, ECGIIQRSlvPaced,
                  ECGIIQRSlvPacedSwitched, 82);
KX_SWITCH_PATTERN(TECGIIIQRSlvPaced, ECGIIIQRSlvPaced, ECGIIIQRSlvPacedSwitched, ECGIIIQRSlvPacedSICD,
                  ECGIIIQRSlvPacedSwitchedSICD, 106);
KX_SWITCH_PATTERN(TECGIQRSrvPaced, ECGIQRSrvPaced, ECGIQRSrvPacedSwitched, ECGIQRSrvPacedSICD,
                  ECGIQRSrvPacedSwitchedSICD, 46);
KX_SWITCH_PATTERN(TECGIIQRSrvPaced, ECGIIQRSrvPaced, ECGIIQRSrvPacedSwitched, ECGIIQRSrvPaced,
                  ECGIIQRSrvPacedSwitched, 83);
KX_SWITCH_PATTERN(TECGIIIQRSrvPaced, ECGIIIQRSrvPaced, ECGIIIQRSrvPacedSwitched, ECGIIIQRSrvPacedSICD,
                  ECGIIIQRSrvPacedSwitchedSICD, 107);

void RegisterSwitchPatterns();
