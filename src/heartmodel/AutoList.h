/*
 * Declares the component that owns links to the seven automatic centres, the device type, the
 * heart rhythm and the simulation state, and serves three interfaces from them: reset, the rhythm
 * and parameter queries, and the demo pacemaker controls. Its limit getters are constants written
 * inline, and several of them switch to a second set of values when the device type is SICD. The
 * rhythm programs, pacemaker controls, notifications and after-shock asystole are only declared
 * here. Changes are published to observers through one combined subject that the class exposes.
 */
#pragma once
// The list of the seven automatic centres: runs them once per cycle, publishes their rates,
// offers the rhythm programs and the demo pacemaker's rates.
#include "SimTime.h"
#include "core/Factory.h"
#include "core/Subject.h"
#include "interfaces/Auto.h"
#include "interfaces/DeviceType.h"
#include "interfaces/HeartRhythm.h"

#include <array>

// Only a forward declaration is needed because FOwn holds raw pointers to this class.
class TAuto;

class TAutoList final : public TKordavexObject,
                        public virtual IReset,
                        public virtual IAutoListPacemaker,
                        public virtual IAutoList {
public:
    TAutoList();

    // Fetches the centre, device type, heart rhythm and simulation state links that the inline
    // getters below read.
    void InitializeInterfaceLinks() override;
    void Initialize() override;
    void FinalizeInterfaceLinks() override;
    // From IReset; the inline getters hold no state, so there is nothing for this to restore in
    // them.
    void Reset() override;

    // Constant parameters.
    int GetAFibIntervalMax() const override { return 150; }
    int GetAFibIntervalMin() const override { return 100; }
    int GetAFlutterIntervalMax() const override { return 333; }
    int GetAFlutterIntervalMin() const override { return 210; }
    int GetATachyIntervalMax() const override { return 429; }
    int GetATachyIntervalMin() const override { return 240; }
    int GetAfterShockAsystoleMax() const override { return 180; }
    int GetAfterShockAsystoleMin() const override { return 0; }
    int GetAVNRateMax() const override { return 200; }
    int GetAVNRateMin() const override { return 2; }
    // With SICD the range is 240 to 300, otherwise 240 to 387; PolymorphousVTInterval (270 or 300)
    // lies inside both.
    int GetPolyIntervalMax() const override { return SICD() ? 300 : 387; }
    int GetPolyIntervalMin() const override { return 240; }
    int GetSinusRateVariationMax() const override { return 20; }
    int GetSinusRateVariationMin() const override { return 0; }
    int GetSinusRateMax() const override { return 245; }
    int GetSinusRateMin() const override { return 2; }
    int GetSinusRateMaxRhythmDependent() const override;
    int GetSinusRateMinRhythmDependent() const override;
    // Maximum and minimum are equal, so the torsade interval is fixed at 272 with SICD or 360
    // otherwise, the same value TorsadeInterval returns.
    int GetTorsadeIntervalMax() const override { return SICD() ? 272 : 360; }
    int GetTorsadeIntervalMin() const override { return SICD() ? 272 : 360; }
    int GetVenRateMax() const override { return 250; }
    int GetVenRateMin() const override { return 2; }
    // The range is 200 to 260 with SICD and 180 to 250 otherwise; the fixed 243 of
    // VentricularFibrillationInterval falls inside both.
    int GetVFibIntervalMax() const override { return SICD() ? 260 : 250; }
    int GetVFibIntervalMin() const override { return SICD() ? 200 : 180; }
    // Without SICD the flutter range is the single value 261; with SICD it is 171 to 240, and
    // VentricularFlutterInterval's 200 lies within it.
    int GetVFlutterIntervalMax() const override { return SICD() ? 240 : 261; }
    int GetVFlutterIntervalMin() const override { return SICD() ? 171 : 261; }
    int GetVTachyIntervalMax() const override { return 461; }
    int GetVTachyIntervalMin() const override { return 240; }
    // The setter below is expected to stay within GetAfterShockAsystoleMin and
    // GetAfterShockAsystoleMax, that is 0 to 180.
    int GetAfterShockAsystole() const override;

    void DoNotify(const TGUID& AGuid, const TMessagePtr& AData) override;
    std::shared_ptr<IAutoAVNode> GetAutoAVNode() const override { return FAutoAVNode; }
    std::shared_ptr<IAutoDemoPMAtrium> GetAutoDemoPMAtrium() const override { return FAutoDemoPMAtrium; }
    std::shared_ptr<IAutoDemoPMVentricle> GetAutoDemoPMVentricle() const override {
        return FAutoDemoPMVentricle;
    }
    std::shared_ptr<IAutoLeftAtrium> GetAutoLeftAtrium() const override { return FAutoLeftAtrium; }
    std::shared_ptr<IAutoLeftVentricle> GetAutoLeftVentricle() const override { return FAutoLeftVentricle; }
    std::shared_ptr<IAutoRightVentricle> GetAutoRightVentricle() const override {
        return FAutoRightVentricle;
    }
    std::shared_ptr<IAutoSinus> GetAutoSinus() const override { return FAutoSinus; }
    // Every caller gets the same subject, so a subscription made through it sees every change this
    // list publishes.
    TCombinedSubjectPtr GetOnAutoListChanged() const override { return FOnAutoListChanged; }
    void SetAfterShockAsystole(int AValue) override;
    int CalculateVFibInterval() override;
    void DefiAction() override;
    void DefiActionAtrium() override;
    void DefiActionVentricle() override;
    void QueryAction() override;
    void SetAtrialInterval(double AValue) override;
    void SetVRate(bool AFast, bool AUp) override;
    double GetVRate() const override;

    void StartAtrialFibrillation() override;
    void StopAtrialFibrillation() override;
    void StartAtrialFlutter() override;
    void StopAtrialFlutter() override;
    void StartAtrialTachy(int ARate) override;
    void StopAtrialTachy() override;
    void StartAVBlockIIm() override;
    void StopAVBlockIIm() override;
    void StartAVBlockIIIAsyst() override;
    void StopAVBlockIIIAsyst() override;
    void StartAVBlockIII() override {}
    void StopAVBlockIII() override {}
    void StartAVNodeReentryTachy(int ARate) override;
    void StopAVNodeReentryTachy() override;
    void StartIdioVentricularRhythm() override;
    void StopIdioVentricularRhythm() override;
    void StartLVTachy(int ARate) override;
    void StopLVTachy() override;
    void StartRVTachy(int ARate) override;
    void StopRVTachy() override;
    void StartPolymorphousVT() override;
    void StopPolymorphousVT() override;
    void StartTorsadeDePointes() override;
    void StopTorsadeDePointes() override;
    void StartVentricularFibrillation() override;
    void StopVentricularFibrillation() override;
    void StartVentricularFlutter() override;
    void StopVentricularFlutter() override;
    void StartSinusArrest() override;
    void StopSinusArrest() override;
    void StartSinusBrady(int ARate) override;
    void StopSinusBrady() override {}
    void StartSinusRhythm(int ARate) override;
    void StartSinusTachy(int ARate) override;
    void StopSinusTachy() override {}
    void StartTempAsystole() override;
    void StopTempAsystole() override;

    // IAutoListPacemaker
    void StartPacemaker(bool ASetAtrialPMActiv, bool ASetVentriculaPMActiv, double AStimulationRate,
                        double AHysteresisRate, bool AHighRate) override;
    void StopPacemaker() override;
    void Start50HzA() override;
    void Start50HzV() override;
    void Stop50HzA() override;
    void Stop50HzV() override;
    void SetStimulationRate(double AValue, bool AHighRate) override;
    void SetHysteresisRate(double AValue) override;
    double GetHysteresisRate() const override;
    int GetHysteresisRateInit() const override;
    int GetHysteresisRateMax() const override;
    int GetHysteresisRateMin() const override;
    double GetStimulationRate() const override;
    int GetStimulationRateInit() const override;
    int GetStimulationRateMax() const override;
    int GetStimulationRateMin() const override;
    int GetV00StimulationRateMax() const override;

    // Program intervals.
    int AtrialFibrillationInterval() const { return 120; }
    int AtrialFlutterInterval() const { return 261; }
    int AtrialTachyInterval() const { return 308; }
    // Chooses the device-specific interval that a polymorphous VT program uses.
    int PolymorphousVTInterval() const { return SICD() ? 270 : 300; }
    int TorsadeInterval() const { return SICD() ? 272 : 360; }
    int VentricularFibrillationInterval() const { return 243; }
    int VentricularFlutterInterval() const { return SICD() ? 200 : 261; }

private:
    // Returns false while the device type link is absent, so every SICD-dependent limit uses its
    // non-SICD value before the links are set up and after they are released.
    bool SICD() const { return FDeviceType && FDeviceType->GetValue() == dtSICD; }
    // When there is no heart rhythm link this returns an empty rhythm set, so rhythm-dependent
    // checks see no active rhythm.
    THeartRhythms Rhythms() const { return FHeartRhythm ? FHeartRhythm->GetRhythms() : THeartRhythms{}; }
    // The interval of a fast program; the centre is restarted and stays active, as here it drives
    // the arrhythmia.
    static void Silence(IAuto& A, double AInterval);

    // Each centre is held both as a typed pointer, returned by its getter, and as an entry in
    // FList.
    std::shared_ptr<IAutoAVNode> FAutoAVNode;
    std::shared_ptr<IAutoDemoPMAtrium> FAutoDemoPMAtrium;
    std::shared_ptr<IAutoDemoPMVentricle> FAutoDemoPMVentricle;
    std::shared_ptr<IAutoLeftAtrium> FAutoLeftAtrium;
    std::shared_ptr<IAutoLeftVentricle> FAutoLeftVentricle;
    std::shared_ptr<IAutoRightVentricle> FAutoRightVentricle;
    std::shared_ptr<IAutoSinus> FAutoSinus;
    // Read only through SICD(); it may be null.
    std::shared_ptr<IDeviceType> FDeviceType;
    std::shared_ptr<IHeartRhythm> FHeartRhythm;
    // Sinus, AV node, left ventricle, right ventricle, left atrium, demo atrium, demo ventricle.
    std::array<IAuto*, 7> FList{};
    // The same centres as our own class (null for any other), asked without a virtual call
    // while they are not due.
    std::array<TAuto*, 7> FOwn{};
    std::shared_ptr<ISimState> FSimState;
    // Gives the current simulated time from the simulation state it is attached to.
    TSimTime FTime;
    TCombinedSubjectPtr FOnAutoListChanged;
    bool FSettingAtrialInterval = false;
};
