#pragma once
// The automatic centres: sinus node, left atrium, AV node, left and right ventricle, and the two
// stimulus centres of the demo pacemaker. Each excites its own element when its interval runs
// out and starts its interval again whenever its element is excited from outside.
#include "SimTime.h"
#include "core/Factory.h"
#include "interfaces/Auto.h"
#include "interfaces/ElementList.h"
#include "interfaces/HeartModel.h"
#include "interfaces/HeartRhythm.h"

#include <array>
#include <memory>
#include <optional>

class TAuto : public TKordavexObject,
              public virtual IReset,
              public virtual IAuto,
              public std::enable_shared_from_this<TAuto> {
public:
    TAuto(int AElementIdx, int AInitialInterval, int AInitialDefiInterval, bool AActiveInit);

    // IFactoryManaged
    void InitializeInterfaceLinks() override;
    void Initialize() override;
    void FinalizeInterfaceLinks() override;

    // IReset
    void Reset() override;

    // IAuto
    bool GetActive() const override { return FActive; }
    int GetAfterShockAsystole() const override { return FDefiInterval; }
    double GetInterval() const override { return FInterval; }
    int GetIntInterval() const override;
    double GetMaxInterval() const override { return 3000; }
    double GetMinInterval() const override { return 200; }
    TKordavexTime GetNextActionTime() const override { return FNextActionTime; }
    double GetRate() const override { return 60000.0 / FInterval; }
    bool GetRefractory() const override;
    int GetRefractoryPeriod() const override;
    void SetActive(bool AValue) override;
    void SetAfterShockAsystole(int AValue) override { FDefiInterval = AValue; }
    void SetInterval(double AValue) override;
    void SetRate(double AValue) override;
    void SetRefractory(bool AValue) override;
    void SetRefractoryPeriod(int AValue) override;
    void SetTempAsystole(bool AValue) override;
    void DefiAction() override;
    void IncrementRateBy(double ADif) override { SetRate(GetRate() + ADif); }
    void ChangeRateFast(bool AUp) override;
    void QueryAction() override;
    void ReTrigger(bool ANewRhythm) override;
    void ResetDefiAndReTrigger() override;
    void ResetRhythm() override;

    // Whether QueryAction at ANow can do anything (every kind acts only when active and due).
    bool DueAt(TKordavexTime ANow) const { return FActive && ANow >= FNextActionTime; }
    bool GetDefiIntervalActive() const { return FDefiIntervalActive; }
    int GetCurrentVariation() const { return FCurrentVariation; }
    int GetElementIdx() const { return FElementIdx; }

protected:
    virtual void NotifyRate() {}
    // After the centre excited its element.
    virtual void Fired();
    virtual void NextVariation() {}
    // A restarting rhythm keeps a pending beat of this centre (ReTrigger with ANewRhythm).
    virtual bool KeepsTimeOnNewRhythm() const { return true; }
    // Just before an external excitation reschedules the centre.
    virtual void BeforeReTrigger() {}
    // The coupled updates after an interval change.
    virtual void IntervalChanged() {}

    TKordavexTime Now() const { return FTime.Now(); }
    // The time a new schedule counts from (see CFirstBeatTime).
    TKordavexTime ScheduleBase() const;
    THeartRhythms Rhythms() const { return FHeartRhythm ? FHeartRhythm->GetRhythms() : THeartRhythms{}; }
    bool HasRhythm(THeartRhythmType A) const { return Rhythms().Contains(A); }

    bool FActive = false;
    int FInitialInterval;
    double FInterval;
    TKordavexTime FNextActionTime = 0;
    std::shared_ptr<IElement> FOwnerElement;
    std::shared_ptr<IAutoList> FAutoList;
    int FDefiInterval;
    int FInitialDefiInterval;
    std::shared_ptr<IElementList> FEM;
    std::shared_ptr<IHeartRhythm> FHeartRhythm;
    std::shared_ptr<ISimState> FSimState;
    TSimTime FTime;
    bool FDefiIntervalActive = false;
    std::optional<bool> FActiveBeforeTempAsystole;
    bool FActiveInit;
    bool FStarted = false;
    int FCurrentVariation = 0;
    int FElementIdx;
    bool FResetDone = false;
};

// Sinus node and left atrium: limits by the atrial rhythm, a beat-to-beat variation.
class TAutoAtrium : public TAuto {
public:
    using TAuto::TAuto;
    int GetIntInterval() const override;
    double GetMaxInterval() const override;
    double GetMinInterval() const override;

protected:
    void IntervalChanged() override;
    int FRateVariation = 0; // percent
};

class TAutoSinus final : public TAutoAtrium, public virtual IAutoSinus {
public:
    // The atrial fibrillation intervals, taken in cyclic order.
    static const std::array<int, 100> CAFibIntervals;

    TAutoSinus();
    int GetSinusInit() const override { return 68; }
    int GetRateVariation() const override { return FRateVariation; }
    void SetRateVariation(int AValue) override;
    int GetFibIndex() const { return FIdx; }

protected:
    void NotifyRate() override;
    void NextVariation() override;

private:
    int FIdx; // position in the fibrillation table
};

class TAutoLeftAtrium final : public TAutoAtrium, public virtual IAutoLeftAtrium {
public:
    TAutoLeftAtrium() : TAutoAtrium(5, 60000, 2200, true) {}
    void SetCurrentRateVariation(int AValue) override { FCurrentVariation = AValue; }
};

class TAutoAVNode final : public TAuto, public virtual IAutoAVNode {
public:
    TAutoAVNode() : TAuto(7, 1818, 2400, true) {}
    double GetMaxInterval() const override;
    double GetMinInterval() const override;

protected:
    void IntervalChanged() override;
};

// Left and right ventricle: escape rhythms and the drivers of the ventricular tachyarrhythmias.
class TAutoVentricle : public TAuto, public virtual IAutoVentricle {
public:
    using TAuto::TAuto;
    int GetIntInterval() const override;
    double GetMaxInterval() const override;
    double GetMinInterval() const override;
    int CalculateFibInterval() override;

protected:
    bool KeepsTimeOnNewRhythm() const override;
    void BeforeReTrigger() override;
    void NextVariation() override;
    void IntervalChanged() override;
    void NotifyVentricleRate(const TGUID& AKind);
    // The other ventricle (polymorphic VT keeps both at one interval).
    virtual std::shared_ptr<IAuto> OtherVentricle() const = 0;

private:
    bool FCoupling = false;
};

class TAutoLeftVentricle final : public TAutoVentricle, public virtual IAutoLeftVentricle {
public:
    TAutoLeftVentricle() : TAutoVentricle(39, 2142, 2600, true) {}

protected:
    void NotifyRate() override;
    std::shared_ptr<IAuto> OtherVentricle() const override;
};

class TAutoRightVentricle final : public TAutoVentricle, public virtual IAutoRightVentricle {
public:
    TAutoRightVentricle() : TAutoVentricle(38, 30000, 2600, true) {}

protected:
    void NotifyRate() override;
    std::shared_ptr<IAuto> OtherVentricle() const override;
};

// The demo pacemaker's stimulus centres: inactive after a reset; fire whatever their element's
// state; a sensed beat restarts them at the hysteresis interval.
class TAutoDemoPM : public TAuto, public virtual IAutoDemoPM {
public:
    static constexpr int CHysteresisRateInit = 55, CHysteresisRateMin = 20, CHysteresisRateMax = 120;
    static constexpr int CStimulationRateInit = 75, CStimulationRateMin = 25, CStimulationRateMax = 120;
    static constexpr int CV00StimulationRateMax = 405;

    explicit TAutoDemoPM(int AElementIdx) : TAuto(AElementIdx, 800, 0, false) {}
    using TAuto::SetRate;

    void Reset() override;
    int GetIntInterval() const override;
    double GetMaxInterval() const override { return 60000.0 / CStimulationRateMin; }
    double GetMinInterval() const override { return 60000.0 / CV00StimulationRateMax; }
    void QueryAction() override;
    void ReTrigger(bool ANewRhythm) override;
    void SetActive(bool AValue) override;

    double GetHysteresisInterval() const override { return FHysteresisInterval; }
    double GetHysteresisRate() const override { return 60000.0 / FHysteresisInterval; }
    int GetHysteresisRateInit() const override { return CHysteresisRateInit; }
    int GetHysteresisRateMin() const override { return CHysteresisRateMin; }
    int GetStimulationRateInit() const override { return CStimulationRateInit; }
    int GetStimulationRateMax() const override { return CStimulationRateMax; }
    int GetStimulationRateMin() const override { return CStimulationRateMin; }
    int GetV00StimulationRateMax() const override { return CV00StimulationRateMax; }
    void SetHysteresisInterval(double AValue) override { FHysteresisInterval = AValue; }
    void SetHysteresisRate(double AValue) override;
    void SetRate(double AValue, bool AHighRate) override;
    void Start50Hz() override;
    void Stop50Hz() override;
    bool Get50HzActive() const { return F50HzActive; }

private:
    double FHysteresisInterval = 60000.0 / CHysteresisRateInit;
    bool F50HzActive = false;
};

class TAutoDemoPMAtrium final : public TAutoDemoPM, public virtual IAutoDemoPMAtrium {
public:
    TAutoDemoPMAtrium() : TAutoDemoPM(29) {}
};

class TAutoDemoPMVentricle final : public TAutoDemoPM, public virtual IAutoDemoPMVentricle {
public:
    TAutoDemoPMVentricle() : TAutoDemoPM(30) {}
};
