#pragma once
// Automatic centres: pacemaker cell groups that excite their own element of the network when
// their interval runs out, and the list that runs them and offers the rhythm programs.
//
// Threads: QueryAction and ReTrigger run on the heart loop thread; programs and setters run on
// the heart loop thread (rhythm actions) or on the main thread inside IHeartModel::Synchronize.
// Getters may be read from any thread.
#include "Subject.h"
#include "Types.h"

struct IElement;

// A freshly started model beats first at this simulated time: no centre's schedule counts from a
// time earlier than CFirstBeatTime minus the initial sinus interval (1118 ms).
inline constexpr TKordavexTime CFirstBeatTime = 2000;

struct IAuto : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{4E7A2C90-5B1D-4C3E-8F60-0000000A0001}");
    virtual bool GetActive() const = 0;
    virtual int GetAfterShockAsystole() const = 0; // ms
    virtual double GetInterval() const = 0;        // ms
    virtual int GetIntInterval() const = 0;        // ms, rounded, with the current variation
    // The interval limits (ms) of the centre, which may depend on the rhythm and the device.
    virtual double GetMaxInterval() const = 0;
    virtual double GetMinInterval() const = 0;
    virtual TKordavexTime GetNextActionTime() const = 0;
    virtual double GetRate() const = 0; // per minute
    virtual bool GetRefractory() const = 0;
    virtual int GetRefractoryPeriod() const = 0;
    virtual void SetActive(bool AValue) = 0;
    virtual void SetAfterShockAsystole(int AValue) = 0;
    virtual void SetInterval(double AValue) = 0;
    virtual void SetRate(double AValue) = 0;
    virtual void SetRefractory(bool AValue) = 0;
    virtual void SetRefractoryPeriod(int AValue) = 0;
    virtual void SetTempAsystole(bool AValue) = 0;
    virtual void DefiAction() = 0;
    virtual void IncrementRateBy(double ADif) = 0;
    virtual void ChangeRateFast(bool AUp) = 0;
    // Heart loop, once per cycle.
    virtual void QueryAction() = 0;
    // Heart loop: the element was excited from outside (ANewRhythm false) or a rhythm restarts.
    virtual void ReTrigger(bool ANewRhythm) = 0;
    virtual void ResetDefiAndReTrigger() = 0;
    virtual void ResetRhythm() = 0;
};

struct IAutoSinus : virtual IAuto {
    static constexpr TGUID IID = TGUID::FromString("{4E7A2C90-5B1D-4C3E-8F60-0000000A0002}");
    virtual int GetSinusInit() const = 0;     // 68 per minute
    virtual int GetRateVariation() const = 0; // percent
    virtual void SetRateVariation(int AValue) = 0;
};
struct IAutoLeftAtrium : virtual IAuto {
    static constexpr TGUID IID = TGUID::FromString("{4E7A2C90-5B1D-4C3E-8F60-0000000A0003}");
    virtual void SetCurrentRateVariation(int AValue) = 0;
};
struct IAutoAVNode : virtual IAuto {
    static constexpr TGUID IID = TGUID::FromString("{4E7A2C90-5B1D-4C3E-8F60-0000000A0004}");
};
struct IAutoVentricle : virtual IAuto {
    static constexpr TGUID IID = TGUID::FromString("{4E7A2C90-5B1D-4C3E-8F60-0000000A0005}");
    // Outside ventricular fibrillation the current interval; during it a random interval.
    virtual int CalculateFibInterval() = 0;
};
struct IAutoLeftVentricle : virtual IAutoVentricle {
    static constexpr TGUID IID = TGUID::FromString("{4E7A2C90-5B1D-4C3E-8F60-0000000A0006}");
};
struct IAutoRightVentricle : virtual IAutoVentricle {
    static constexpr TGUID IID = TGUID::FromString("{4E7A2C90-5B1D-4C3E-8F60-0000000A0007}");
};

// The two stimulus centres of the demo pacemaker.
struct IAutoDemoPM : virtual IAuto {
    static constexpr TGUID IID = TGUID::FromString("{4E7A2C90-5B1D-4C3E-8F60-0000000A0008}");
    using IAuto::SetRate;
    virtual double GetHysteresisInterval() const = 0;
    virtual double GetHysteresisRate() const = 0;
    virtual int GetHysteresisRateInit() const = 0;    // 55
    virtual int GetHysteresisRateMin() const = 0;     // 20
    virtual int GetStimulationRateInit() const = 0;   // 75
    virtual int GetStimulationRateMax() const = 0;    // 120
    virtual int GetStimulationRateMin() const = 0;    // 25
    virtual int GetV00StimulationRateMax() const = 0; // 405
    virtual void SetHysteresisInterval(double AValue) = 0;
    virtual void SetHysteresisRate(double AValue) = 0;
    // Limited to 25..405 with AHighRate, else 25..120.
    virtual void SetRate(double AValue, bool AHighRate) = 0;
    virtual void Start50Hz() = 0;
    virtual void Stop50Hz() = 0;
};
struct IAutoDemoPMAtrium : virtual IAutoDemoPM {
    static constexpr TGUID IID = TGUID::FromString("{4E7A2C90-5B1D-4C3E-8F60-0000000A0009}");
};
struct IAutoDemoPMVentricle : virtual IAutoDemoPM {
    static constexpr TGUID IID = TGUID::FromString("{4E7A2C90-5B1D-4C3E-8F60-0000000A000A}");
};

struct IAutoList : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{4E7A2C90-5B1D-4C3E-8F60-0000000A0010}");
    // Constant parameters (ms unless a rate per minute; some depend on the rhythm and the device).
    virtual int GetAFibIntervalMax() const = 0;
    virtual int GetAFibIntervalMin() const = 0;
    virtual int GetAFlutterIntervalMax() const = 0;
    virtual int GetAFlutterIntervalMin() const = 0;
    virtual int GetATachyIntervalMax() const = 0;
    virtual int GetATachyIntervalMin() const = 0;
    virtual int GetAfterShockAsystoleMax() const = 0; // seconds
    virtual int GetAfterShockAsystoleMin() const = 0; // seconds
    virtual int GetAVNRateMax() const = 0;
    virtual int GetAVNRateMin() const = 0;
    virtual int GetPolyIntervalMax() const = 0;
    virtual int GetPolyIntervalMin() const = 0;
    virtual int GetSinusRateVariationMax() const = 0;
    virtual int GetSinusRateVariationMin() const = 0;
    virtual int GetSinusRateMax() const = 0;
    virtual int GetSinusRateMin() const = 0;
    virtual int GetSinusRateMaxRhythmDependent() const = 0;
    virtual int GetSinusRateMinRhythmDependent() const = 0;
    virtual int GetTorsadeIntervalMax() const = 0;
    virtual int GetTorsadeIntervalMin() const = 0;
    virtual int GetVenRateMax() const = 0;
    virtual int GetVenRateMin() const = 0;
    virtual int GetVFibIntervalMax() const = 0;
    virtual int GetVFibIntervalMin() const = 0;
    virtual int GetVFlutterIntervalMax() const = 0;
    virtual int GetVFlutterIntervalMin() const = 0;
    virtual int GetVTachyIntervalMax() const = 0;
    virtual int GetVTachyIntervalMin() const = 0;
    virtual int GetAfterShockAsystole() const = 0; // seconds

    // Publishes on GetOnAutoListChanged from the caller's thread.
    virtual void DoNotify(const TGUID& AGuid, const TMessagePtr& AData) = 0;
    virtual std::shared_ptr<IAutoAVNode> GetAutoAVNode() const = 0;
    virtual std::shared_ptr<IAutoDemoPMAtrium> GetAutoDemoPMAtrium() const = 0;
    virtual std::shared_ptr<IAutoDemoPMVentricle> GetAutoDemoPMVentricle() const = 0;
    virtual std::shared_ptr<IAutoLeftAtrium> GetAutoLeftAtrium() const = 0;
    virtual std::shared_ptr<IAutoLeftVentricle> GetAutoLeftVentricle() const = 0;
    virtual std::shared_ptr<IAutoRightVentricle> GetAutoRightVentricle() const = 0;
    virtual std::shared_ptr<IAutoSinus> GetAutoSinus() const = 0;
    virtual TCombinedSubjectPtr GetOnAutoListChanged() const = 0;
    // Seconds: sinus AValue x 1000, left atrium + 200, AV node + 400, ventricles + 600 ms.
    virtual void SetAfterShockAsystole(int AValue) = 0;
    virtual int CalculateVFibInterval() = 0;
    virtual void DefiAction() = 0;
    virtual void DefiActionAtrium() = 0;
    virtual void DefiActionVentricle() = 0;
    // Heart loop, once per cycle: each centre in list order.
    virtual void QueryAction() = 0;
    virtual void SetAtrialInterval(double AValue) = 0;
    virtual void SetVRate(bool AFast, bool AUp) = 0;
    virtual double GetVRate() const = 0;

    // Rhythm programs (rhythm manager, block manager).
    virtual void StartAtrialFibrillation() = 0;
    virtual void StopAtrialFibrillation() = 0;
    virtual void StartAtrialFlutter() = 0;
    virtual void StopAtrialFlutter() = 0;
    virtual void StartAtrialTachy(int ARate) = 0;
    virtual void StopAtrialTachy() = 0;
    virtual void StartAVBlockIIm() = 0;
    virtual void StopAVBlockIIm() = 0;
    virtual void StartAVBlockIIIAsyst() = 0;
    virtual void StopAVBlockIIIAsyst() = 0;
    virtual void StartAVBlockIII() = 0;
    virtual void StopAVBlockIII() = 0;
    virtual void StartAVNodeReentryTachy(int ARate) = 0;
    virtual void StopAVNodeReentryTachy() = 0;
    virtual void StartIdioVentricularRhythm() = 0;
    virtual void StopIdioVentricularRhythm() = 0;
    virtual void StartLVTachy(int ARate) = 0;
    virtual void StopLVTachy() = 0;
    virtual void StartRVTachy(int ARate) = 0;
    virtual void StopRVTachy() = 0;
    virtual void StartPolymorphousVT() = 0;
    virtual void StopPolymorphousVT() = 0;
    virtual void StartTorsadeDePointes() = 0;
    virtual void StopTorsadeDePointes() = 0;
    virtual void StartVentricularFibrillation() = 0;
    virtual void StopVentricularFibrillation() = 0;
    virtual void StartVentricularFlutter() = 0;
    virtual void StopVentricularFlutter() = 0;
    virtual void StartSinusArrest() = 0;
    virtual void StopSinusArrest() = 0;
    virtual void StartSinusBrady(int ARate) = 0;
    virtual void StopSinusBrady() = 0;
    virtual void StartSinusRhythm(int ARate) = 0;
    virtual void StartSinusTachy(int ARate) = 0;
    virtual void StopSinusTachy() = 0;
    virtual void StartTempAsystole() = 0;
    virtual void StopTempAsystole() = 0;
};

// The demo pacemaker's view of the list (the same object as IAutoList).
struct IAutoListPacemaker : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{4E7A2C90-5B1D-4C3E-8F60-0000000A0011}");
    virtual void StartPacemaker(bool ASetAtrialPMActiv, bool ASetVentriculaPMActiv, double AStimulationRate,
                                double AHysteresisRate, bool AHighRate) = 0;
    virtual void StopPacemaker() = 0;
    virtual void Start50HzA() = 0;
    virtual void Start50HzV() = 0;
    virtual void Stop50HzA() = 0;
    virtual void Stop50HzV() = 0;
    virtual void SetStimulationRate(double AValue, bool AHighRate) = 0;
    virtual void SetHysteresisRate(double AValue) = 0;
    virtual double GetHysteresisRate() const = 0;
    virtual int GetHysteresisRateInit() const = 0;
    virtual int GetHysteresisRateMax() const = 0;
    virtual int GetHysteresisRateMin() const = 0;
    virtual double GetStimulationRate() const = 0;
    virtual int GetStimulationRateInit() const = 0;
    virtual int GetStimulationRateMax() const = 0;
    virtual int GetStimulationRateMin() const = 0;
    virtual int GetV00StimulationRateMax() const = 0;
};
