#pragma once
// ECG locations, wave classes, the stored waveform records, and the interfaces through which
// patterns are started and run: patterns (IECGPattern), traces (IECG), ECG settings and the
// user waveform files. Patterns are started and evaluated on the heart loop thread only.
#include "ECGStorage.h"
#include "Interface.h"
#include "Subject.h"
#include "Types.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

enum TECGLocationType {
    ltAtrialTip,
    ltAtrialRing,
    ltVentricularRightTip,
    ltVentricularRightRing,
    ltVentricularLeftTip,
    ltVentricularLeftRing2,
    ltVentricularLeftRing3,
    ltVentricularLeftRing4,
    ltECGI,
    ltECGII,
    ltECGIII,
    ltDEFRV,
    ltDEFSVC,
    ltCSPTip,
    ltCSPRing
};
KX_ENUM_NAMES(TECGLocationType, "ltAtrialTip"sv, "ltAtrialRing"sv, "ltVentricularRightTip"sv,
              "ltVentricularRightRing"sv, "ltVentricularLeftTip"sv, "ltVentricularLeftRing2"sv,
              "ltVentricularLeftRing3"sv, "ltVentricularLeftRing4"sv, "ltECGI"sv, "ltECGII"sv, "ltECGIII"sv,
              "ltDEFRV"sv, "ltDEFSVC"sv, "ltCSPTip"sv, "ltCSPRing"sv);
using TECGLocationTypes = TEnumSet<TECGLocationType>;
constexpr int KECGLocationCount = 15;

enum TECGClassEvent {
    ceNone,
    ceQRS,
    cePWave,
    ceTWave,
    ceShock,
    ceNoise,
    ceMyopotential,
    ceA1Event,
    ceA2Event,
    ceA3Event,
    ceA4Event,
    ceA7Event,
    ceWalkingEvent,
    ceCOI,
    ceSpecial,
    ceCSP
};
KX_ENUM_NAMES(TECGClassEvent, "ceNone"sv, "ceQRS"sv, "cePWave"sv, "ceTWave"sv, "ceShock"sv, "ceNoise"sv,
              "ceMyopotential"sv, "ceA1Event"sv, "ceA2Event"sv, "ceA3Event"sv, "ceA4Event"sv, "ceA7Event"sv,
              "ceWalkingEvent"sv, "ceCOI"sv, "ceSpecial"sv, "ceCSP"sv);

// T-wave amplitude chosen by the trainer (a command value).
enum TWaveAmplitudeType { twNormal, twMedium, twLarge, twExtraLarge, twHighAngle };
KX_ENUM_NAMES(TWaveAmplitudeType, "twNormal"sv, "twMedium"sv, "twLarge"sv, "twExtraLarge"sv, "twHighAngle"sv);

enum TEMIFrequencyEnum { ef50Hz, ef60Hz };
KX_ENUM_NAMES(TEMIFrequencyEnum, "ef50Hz"sv, "ef60Hz"sv);

// Pattern numbers run 0..423; empty numbers have no class.
constexpr int KECGPatternCount = 424;
constexpr int KECGValuesCount = 500;      // samples of a stored record (1 ms each)
constexpr int KECGValuesLongCount = 2500; // samples of a long recording
// Stop time of patterns that run until something cuts them (fibrillation, interference).
constexpr TKordavexTime KECGOpenEnd = 2147483647;

using TECGValues = std::array<double, KECGValuesCount>;
using TECGValuesLong = std::array<double, KECGValuesLongCount>;

// A stored waveform: Count valid samples in mV, index 0 first, with their smallest and largest.
struct TECGStoredPatternNew {
    int32_t Count = 0;
    double Min = 0;
    double Max = 0;
    TECGValues Values{};
};
static_assert(sizeof(TECGStoredPatternNew) == 8 + 16 + 8 * KECGValuesCount, "fixed record layout");

struct TECGStoredPatternLong {
    int32_t Count = 0;
    double Min = 0;
    double Max = 0;
    TECGValuesLong Values{};
};
static_assert(sizeof(TECGStoredPatternLong) == 8 + 16 + 8 * KECGValuesLongCount, "fixed record layout");

// Amplitude of the newer intracardiac family: evaluated once when the pattern starts.
using TECGAmplitudeFunc = std::function<double()>;

// Scaling kinds of GetScalingKind.
constexpr int KScaleByLocation = 0;
constexpr int KScaleShockResponse = 1;
constexpr int KScaleNone = 2;

// One running (or pending) waveform on one location. Heart loop thread only.
struct IECGPattern : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{84130179-33FB-4985-B0FB-7C8928B2CD07}");
    virtual bool IsActiveAt(TKordavexTime ATime) const = 0;
    virtual TECGClassEvent GetECGClassEvent() const = 0;
    // mV; 0 outside the pattern. Calculated patterns advance their state: one request per ms.
    virtual double GetECGValue(TKordavexTime ATime) = 0;
    virtual int GetScalingKind() const = 0;
    virtual TKordavexTime GetStartTime() const = 0;
    virtual TKordavexTime GetStopTime() const = 0;
    virtual bool IsFinishedAt(TKordavexTime ATime) const = 0;
    virtual double GetRandomTachyAmplitude() const = 0;
    virtual bool StartReplacing(int ATWaveDelay, int ABeat2Beat, int APaceOrigin,
                                TKordavexTime AStartTime) = 0;
    virtual bool Start(int ATWaveDelay, int ABeat2Beat, int APaceOrigin, TKordavexTime AStartTime) = 0;
    virtual bool StartWithAmplitude(int AStartDelay, TECGClassEvent AECGClassEvent,
                                    const TECGAmplitudeFunc& AAmplitude, int ABeat2Beat) = 0;
    virtual void SetStopTime(TKordavexTime ATime) = 0;
    virtual void SetSign(int ASign) = 0;
};
using TECGPatternPtr = std::shared_ptr<IECGPattern>;

// Marker interfaces: a pattern class implements the one of its wave.
struct IPWaveEvent : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{2C8B5E10-6A3D-4F7E-9B12-0E4C7A1D3F01}");
};
struct IQRSEvent : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{2C8B5E10-6A3D-4F7E-9B12-0E4C7A1D3F02}");
};
struct ITWaveEvent : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{2C8B5E10-6A3D-4F7E-9B12-0E4C7A1D3F03}");
};
struct IEMIEvent : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{2C8B5E10-6A3D-4F7E-9B12-0E4C7A1D3F04}");
};
struct ISpecialEvent : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{2C8B5E10-6A3D-4F7E-9B12-0E4C7A1D3F05}");
};

// Computes a calculated pattern's values (T waves, tachycardias, interference).
struct ICalculatedPatternCreator : virtual IInterface {
    // Absolute end of the span (inclusive).
    virtual TKordavexTime GetStopTime() const = 0;
    // mV, 0 outside the span; stateful creators advance with each request.
    virtual double ECGValue(TKordavexTime ATime) = 0;
};
using TCalculatedPatternCreatorPtr = std::shared_ptr<ICalculatedPatternCreator>;

struct IECGCalculatedPattern : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{82F4BB92-1348-4190-875C-F76E9C56B75E}");
    virtual void Setup(int ADelay, int ABeat2Beat, TKordavexTime AStartTime) = 0;
    virtual void SetCreator(const TCalculatedPatternCreatorPtr& ACreator) = 0;
};

// The 30 ms return to zero of an aborted trace.
struct IECGZeroPattern : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{41DD33E3-7E3C-4675-A0E7-D5186F04A0C5}");
    virtual void StartFrom(double AStartValue, TKordavexTime ATime) = 0;
};
using TECGZeroPatternPtr = std::shared_ptr<IECGZeroPattern>;

// One trace: the running patterns of one ECG location. Heart loop thread only.
struct IECG : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{EB25308D-99F3-415C-B324-8AC1B24C4038}");
    // The trace value in mV.
    virtual double GetECGNewValue(TKordavexTime ATime, bool AOnlyWave) = 0;
    // The first ceQRS pattern whose start is not after AStartTime.
    virtual TECGPatternPtr GetQRSPattern(TKordavexTime AStartTime) = 0;
    // The first pattern of AECGPattern's class that is pending or running at AStartTime; with
    // AOverlapped a running pattern no longer counts during its last 50 ms.
    virtual TECGPatternPtr IsWaveTypeActive(TKordavexTime AStartTime, const IECGPattern& AECGPattern,
                                            bool AOverlapped) = 0;
    // Cuts every pattern of AECGPattern's class not finished by AStartTime - 1 at AStartTime - 1.
    virtual void FinishPattern(TKordavexTime AStartTime, const IECGPattern& AECGPattern) = 0;
    virtual void StartECG(const TECGPatternPtr& AECGPattern) = 0;
    virtual void AbortECG(bool AFinalize) = 0;
    virtual void AbortECG(TECGClassEvent AECGClassEvent) = 0;
    virtual void AbortEmi() = 0;
};
using TECGPtr = std::shared_ptr<IECG>;

// The fifteen traces and the per-millisecond channel record. Heart loop thread, except the
// abort operations, which commands call inside Synchronize.
struct IECGContainer : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{C698D628-74CC-44D5-86A1-D89B127E53D0}");
    // The trace of a location (nullptr for none).
    virtual TECGPtr GetECG(TECGLocationType AECGLocationType) const = 0;
    virtual bool IsQRSActive(TKordavexTime ATime) = 0;
    virtual void AbortAtrialECG() = 0;
    virtual void AbortECG(TECGLocationTypes AAECGLocationTyps, TECGClassEvent AECGClassEvent) = 0;
    virtual void AbortLimbAndChestECG(TECGClassEvent AECGClassEvent) = 0;
    virtual void AbortECG() = 0;
    // AHWChannel: 0..20 (19, 20 the conduction-system traces).
    virtual void AbortEmi(int AHWChannel) = 0;
    virtual void AbortVentricularECG() = 0;
    virtual void Action() = 0;
    // AEventType: the electrode's event number 1..10.
    virtual void Pace(int AEventType, TPaceOriginType APaceOriginType, bool ABipolar) = 0;
};

// Receives every channel record the container builds: heart loop thread, once per millisecond;
// must be quick and must not block.
class IECGRecordObserver {
public:
    virtual ~IECGRecordObserver() = default;
    // The record as the display storage receives it (leads III, II, I on channels 10, 11, 12).
    virtual void RecordStored(const TECGNewValues& ARecord) = 0;
    // The record as the adapter box gets it (limb electrodes, pace spike, device routing).
    virtual void RecordForBox(const TECGNewValues& ARecord) = 0;
};
using TECGRecordObserverPtr = std::shared_ptr<IECGRecordObserver>;

// The container's record tap (one observer at a time; empty: none). Set it before the loop runs
// or inside IHeartModel::Synchronize.
struct IECGRecordTap : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{2C8B5E10-6A3D-4F7E-9B12-0E4C7A1D3F11}");
    virtual void SetRecordObserver(const TECGRecordObserverPtr& AObserver) = 0;
};

// Starting patterns: the element network, rhythms, EMI and shock response call these on the
// heart loop thread (or inside Synchronize). Registered in the component registry.
struct IECGFactory : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{2C8B5E10-6A3D-4F7E-9B12-0E4C7A1D3F10}");
    // Pattern APatternNumber on ALocation, AStartDelay ms from now (a negative delay means now).
    // False for an empty number or a refused start.
    virtual bool StartECG(TECGLocationType ALocation, int AECGPatternNumber, int AStartDelay, int ATWaveDelay,
                          int ABeat2Beat, int APaceOrigin) = 0;
    // The amplitude form of the newer intracardiac family (415..423).
    virtual bool StartECG(TECGLocationType ALocation, TECGClassEvent AECGClassEvent, int AECGPatternNumber,
                          int AStartDelay, int ABeat2Beat, const TECGAmplitudeFunc& AAmplitude) = 0;
    // A zero pattern for ALocation, not started yet (the caller calls StartFrom).
    virtual TECGZeroPatternPtr StartZeroPattern(TECGLocationType ALocation) = 0;
};

// User-adjustable ECG parameters. Getters from any model thread; setters inside Synchronize.
struct IECGSettings : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{DA93462A-145F-46A4-B6C8-847B5938AA54}");
    virtual TWaveAmplitudeType GetTWaveAmplitudeType() const = 0;
    virtual TWaveAmplitudeType GetTWaveAmplitudeTypeInit() const = 0;
    virtual int GetTWaveAmplitudeTypeIntValue() const = 0;
    virtual int GetAPaceCrosstalkWidth() const = 0;
    virtual int GetAPaceCrosstalkWidthMax() const = 0;
    virtual int GetAPaceCrosstalkWidthMin() const = 0;
    virtual bool GetBBBQRSReductionByMPP() const = 0;
    virtual int GetBBBQRSWidth() const = 0;
    virtual int GetBBBQRSWidthInit() const = 0;
    virtual int GetBBBQRSWidthMax() const = 0;
    virtual int GetBBBQRSWidthMin() const = 0;
    virtual TEMIFrequencyEnum GetEMIFrequency() const = 0;
    virtual bool GetAffectSurfaceECGTWaves() const = 0;
    virtual bool GetAtrialCurrentOfInjury() const = 0;
    virtual int GetAtrialCurrentOfInjuryProgress() const = 0;
    virtual bool GetVentricularCurrentOfInjury() const = 0;
    virtual int GetVentricularCurrentOfInjuryProgress() const = 0;
    virtual bool GetConductionSystemCurrentOfInjury() const = 0;
    virtual int GetConductionSystemCurrentOfInjuryProgress() const = 0;
    virtual int GetLeftPVCAmplitude() const = 0;
    virtual int GetLeftPVCAmplitudeInit() const = 0;
    virtual int GetLeftPVCAmplitudeMax() const = 0;
    virtual int GetLeftPVCAmplitudeMin() const = 0;
    virtual TCombinedSubjectPtr GetOnSettingsChanged() const = 0;
    virtual int GetRightPVCAmplitude() const = 0;
    virtual int GetRightPVCAmplitudeInit() const = 0;
    virtual int GetRightPVCAmplitudeMax() const = 0;
    virtual int GetRightPVCAmplitudeMin() const = 0;
    virtual void ResetBBBQRSReductionByMPP() = 0;
    virtual void SetTWaveAmplitudeType(TWaveAmplitudeType AValue) = 0;
    virtual void SetTWaveAmplitudeTypeIntValue(int AValue) = 0;
    virtual void SetAPaceCrosstalkWidth(int AValue) = 0;
    virtual void SetBBBQRSReductionByMPP(bool AValue) = 0;
    virtual void SetBBBQRSWidth(int AValue) = 0;
    virtual void SetEMIFrequency(TEMIFrequencyEnum AValue) = 0;
    virtual void SetAffectSurfaceECGTWaves(bool AValue) = 0;
    virtual void SetAtrialCurrentOfInjury(bool AValue) = 0;
    virtual void SetVentricularCurrentOfInjury(bool AValue) = 0;
    virtual void SetConductionSystemCurrentOfInjury(bool AValue) = 0;
    virtual void SetLeftPVCAmplitude(int AValue) = 0;
    virtual void SetRightPVCAmplitude(int AValue) = 0;
    // Heart loop thread, once per cycle.
    virtual void Action() = 0;
};

// A list control as the pattern manager fills it (the UI adapts its combo box to this).
struct IPatternItemList {
    virtual ~IPatternItemList() = default;
    virtual void Clear() = 0;
    virtual void AddItem(const std::string& AName, int AValue) = 0;
};

// User waveform files ("*.csv" in the Patterns folder). Main thread, except Pattern (heart
// loop thread, reading records that only Initialize/Finalize change).
struct IPatternManager : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{0C1BE382-E527-4880-B924-E73D2C2019F0}");
    static constexpr int KSlotCount = 10;
    virtual void FillComboBoxes(IPatternItemList& AList, int APatternIdx) const = 0;
    virtual int GetActivePattern(int APatternIdx) const = 0;
    virtual void SetActivePattern(int APatternIdx, int ASlot) = 0;
    // The active slot's record, else slot 0's; nullptr when neither is filled.
    virtual const TECGStoredPatternNew* Pattern(int APatternIdx) const = 0;
};
