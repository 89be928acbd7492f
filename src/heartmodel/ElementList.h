/*
 * Declares the network class whose settings work by re-timing, blocking or unblocking the
 * connections between numbered elements, reached through Element and the private helpers D, SetD,
 * Blocked and Block. Each element sits in FElements by its number, again in FOrdered, and has its
 * due time in FDue. Links to other components are optional shared pointers. The private accessors
 * Now, AVBlock, Rhythms and DeviceType fall back to 0, avbOff, an empty rhythm set and the last
 * SetDeviceType value when a link is missing. Numeric settings keep their bounds in the class
 * constants, and the setters clamp to them.
 */
#pragma once
// The element network: owns the 39 elements, builds the fixed network, runs every element once
// per heart loop cycle, answers chamber-level questions and offers the parameters and programs
// that set the heart's conduction (ElementListParameters.cpp).
#include "Element.h"
#include "ElementEvents.h"
#include "core/Factory.h"
#include "core/Subject.h"
#include "interfaces/Auto.h"
#include "interfaces/DeviceMessages.h"
#include "interfaces/DeviceType.h"
#include "interfaces/ECG.h"
#include "interfaces/ElementList.h"
#include "interfaces/HeartBlock.h"
#include "interfaces/HeartModel.h"
#include "interfaces/HeartRhythm.h"
#include "interfaces/KordavexDevice.h"
#include "interfaces/PaceMaker.h"
#include "interfaces/Threshold.h"

#include <array>
#include <initializer_list>

// Every interface base is virtual, so a shared interface base reached over several of these bases
// exists only once in a TElementList.
class TElementList final : public TKordavexObject,
                           public virtual IObserver,
                           public virtual IReset,
                           public virtual IElementListPacemaker,
                           public virtual IElementListBlocks,
                           public virtual IElementList {
public:
    // Parameter bounds and initial values.
    static constexpr int CPRIntervalInit = 170, CPRIntervalMin = 50, CPRIntervalMax = 400;
    // Bounds of the retrograde conduction time that GetRPInterval sums along the path 23 back to
    // 2.
    static constexpr int CRPIntervalInit = 250, CRPIntervalMin = 130, CRPIntervalMax = 600;
    // CBlockRateInit (beats per minute) is the start value of FBlockRateMobitz and
    // FDesiredBlockRate. SetBlockRate clamps every rate to CWenckeRateMin..CWenckeRateMax.
    static constexpr int CBlockRateInit = 171, CWenckeRateMin = 20, CWenckeRateMax = 250;
    static constexpr int CCouplingIntervalInit = 250, CCouplingIntervalMin = 100, CCouplingIntervalMax = 1000;
    static constexpr int CVulnerablePhaseIntervalInit = 60, CVulnerablePhaseIntervalMin = 40,
                         CVulnerablePhaseIntervalMax = 80;
    static constexpr int CIntrinsicFarfieldIntervalInit = 40, CIntrinsicFarfieldIntervalMin = 0,
                         CIntrinsicFarfieldIntervalMax = 100;
    static constexpr int CPacedFarfieldIntervalInit = 110, CPacedFarfieldIntervalMin = 50,
                         CPacedFarfieldIntervalMax = 200;
    // One range for two latencies: the atrial pace one is the delay of connection 27->2, and the
    // ventricular one is set on electrodes 28, 32, 40 and 42.
    static constexpr int CLatencyMin = 1, CLatencyMax = 150;
    // SetCSPCSQRSInterval stores only values inside this range. Any other value, such as the 0
    // that SetPRInterval passes, keeps the stored interval and just applies it again.
    static constexpr int CCSPCSQRSIntervalInit = 25, CCSPCSQRSIntervalMin = 16, CCSPCSQRSIntervalMax = 35;
    // The delay 39->23 is set to this distance plus 35, so 150 gives 185.
    static constexpr int CDistanceToVTCircuitInit = 100, CDistanceToVTCircuitMin = 10,
                         CDistanceToVTCircuitMax = 150;
    // Start value of both bundle-branch base intervals, FRVLVInterval and FLVRVInterval, and the
    // value ResetRVLVDelays restores.
    static constexpr int CRVLVIntervalInit = 100;
    static constexpr int CBBBQRSWidthDefault = 150; // when no ECG settings are linked
    // The LV electrode setters clamp to GetRVLVIntervalMin/Max, not to this range. These values
    // only reach callers through GetLVDelayMin/Max.
    static constexpr int CLVDelayMin = 0, CLVDelayMax = 50;

    TElementList();
    ~TElementList() override;

    // IFactoryManaged
    void InitializeInterfaceLinks() override;
    void Initialize() override;
    void Finalize() override;
    void FinalizeInterfaceLinks() override;

    // IObserver: the bundle branch block QRS width (nkBBBQRSWidth) limits the LV delays.
    void Update(const TGUID& AGuid, const TMessagePtr& AData) override;

    // IReset: the full reset of a scenario.
    void Reset() override;

    // --- IElementList: the network ---
    std::shared_ptr<IElement> GetItem(int AIndex) const override;
    void QueryAction() override;
    // Tests: every element is visited every cycle whatever its due time (the schedule's
    // reference: the outputs must be the same).
    void SetVisitEveryCycle(bool AValue) { FVisitEveryCycle = AValue; }
    void SetActionElement(int AElementIdx, const std::shared_ptr<IConnection>& AConnection) override;
    void DoNotify(const TGUID& AGuid, const TMessagePtr& AData) override;
    void DoNotifyPace(const TMessagePtr& AData) override;
    TCombinedSubjectPtr GetOnElementListChanged() const override { return FOnElementListChanged; }
    TCombinedSubjectPtr GetOnElementListMPPace() const override { return FOnElementListMPPace; }
    void DefiAction() override;
    void DefiActionAtrium() override;
    void DefiActionVentricle() override;
    void PartialReset() override;

    bool GetIsAtriumRefractory() const override;
    TKordavexTime GetAtrialEndOfRefractoryPeriod() const override;
    bool GetIsRightVentricleRefractory() const override;
    TKordavexTime GetRightVentricularEndOfRefractoryPeriod() const override;
    bool GetIsLeftVentricleRefractory() const override;
    TKordavexTime GetLeftVentricularEndOfRefractoryPeriod() const override;
    bool IsQRSActive() const override;
    bool TWaveShockWindowActive(int AShockDuration) const override;
    int RatioAtrioVentricularRate() const override;
    int BeatToBeatElement22() const override;

    void AdjustAtrialRefraktoryPeriods() override;
    void AdjustAVNodeRefraktoryPeriods() override;
    // ApplyBlockRateRefractoryPeriods calls this with the same period it gives elements 6 to 9.
    void AdjustVentricleRefraktoryPeriods(int AInterval) override;

    void ImmediateAtrialPrematureContraction(int ACount) override;
    void CoupledAtrialPrematureContraction(int ACount) override;
    bool GetAtrialContinuousPrematures() const override;
    void SetAtrialContinuousPrematures(bool AValue) override;
    void ImmediateAVNPrematureContraction(int ACount) override;
    void CoupledAVNPrematureContraction(int ACount) override;
    bool GetAVNContinuousPrematures() const override;
    void SetAVNContinuousPrematures(bool AValue) override;
    void ImmediateLeftVentricularPrematureContraction(int ACount) override;
    void CoupledLeftVentricularPrematureContraction(int ACount) override;
    bool GetLVContinuousPrematures() const override;
    void SetLVContinuousPrematures(bool AValue) override;
    void ImmediateRightVentricularPrematureContraction(int ACount) override;
    void CoupledRightVentricularPrematureContractions(int ACount) override;
    bool GetRVContinuousPrematures() const override;
    void SetRVContinuousPrematures(bool AValue) override;

    // --- IElementList: parameters (ElementListParameters.cpp) ---
    int GetPRInterval() const override;
    // Clamps to 50..400 ms, scales the atrial and conduction connections when the value is below
    // 115 ms, and gives the AV node (6->7->8) whatever is left.
    void SetPRInterval(int AValue) override;
    int GetPRIntervalInit() const override { return CPRIntervalInit; }
    int GetPRIntervalMin() const override { return CPRIntervalMin; }
    int GetPRIntervalMax() const override { return CPRIntervalMax; }
    // The sum goes through SetPRInterval's clamp, so a step past a bound lands on that bound.
    void IncrementPRIntervalBy(int ADif) override { SetPRInterval(GetPRInterval() + ADif); }
    // Steps on a 10 ms grid that starts at CPRIntervalMin (see ChangeFast).
    void ChangePRIntervalFast(bool AUp) override;
    // Splits the value over 6->7 and 7->8. The rest of the PR path is left as it is.
    void SetAVNodeInterval(int AValue) override;

    int GetRPInterval() const override;
    void SetRPInterval(int AValue) override;
    int GetRPIntervalInit() const override { return CRPIntervalInit; }
    int GetRPIntervalMin() const override { return CRPIntervalMin; }
    int GetRPIntervalMax() const override { return CRPIntervalMax; }
    void IncrementRPIntervalBy(int ADif) override { SetRPInterval(ADif + GetRPInterval()); }
    void ChangeRPIntervalFast(bool AUp) override;

    // While a second-degree block is active, returns the stored Mobitz rate. Otherwise it returns
    // element 8's limit rate, rounded half to even.
    int GetBlockRate() const override;
    // Takes a double so callers can pass a derived rate. The value is clamped to 20..250 before it
    // is stored.
    void SetBlockRate(double AValue) override;
    int GetBlockRateInit() const override { return CBlockRateInit; }
    int GetWenckeRateMin() const override { return CWenckeRateMin; }
    int GetWenckeRateMax() const override { return CWenckeRateMax; }
    // A stored 0 reads as 285.
    int GetDesiredBlockRate() const override;

    int GetCouplingInterval() const override { return FCouplingInterval; }
    // The plain setters below clamp to their Min/Max constants and only store the value. The
    // connections are not touched.
    void SetCouplingInterval(int AValue) override;
    int GetCouplingIntervalInit() const override { return CCouplingIntervalInit; }
    int GetCouplingIntervalMin() const override { return CCouplingIntervalMin; }
    int GetCouplingIntervalMax() const override { return CCouplingIntervalMax; }

    int GetVulnerablePhaseInterval() const override { return FVulnerablePhaseInterval; }
    void SetVulnerablePhaseInterval(int AValue) override;
    int GetVulnerablePhaseIntervalInit() const override { return CVulnerablePhaseIntervalInit; }
    int GetVulnerablePhaseIntervalMin() const override { return CVulnerablePhaseIntervalMin; }
    int GetVulnerablePhaseIntervalMax() const override { return CVulnerablePhaseIntervalMax; }

    int GetIntrinsicFarfieldInterval() const override { return FIntrinsicFarfieldInterval; }
    void SetIntrinsicFarfieldInterval(int AValue) override;
    int GetIntrinsicFarfieldIntervalInit() const override { return CIntrinsicFarfieldIntervalInit; }
    int GetIntrinsicFarfieldIntervalMin() const override { return CIntrinsicFarfieldIntervalMin; }
    int GetIntrinsicFarfieldIntervalMax() const override { return CIntrinsicFarfieldIntervalMax; }

    int GetPacedFarfieldInterval() const override { return FPacedFarfieldInterval; }
    void SetPacedFarfieldInterval(int AValue) override;
    int GetPacedFarfieldIntervalInit() const override { return CPacedFarfieldIntervalInit; }
    int GetPacedFarfieldIntervalMin() const override { return CPacedFarfieldIntervalMin; }
    int GetPacedFarfieldIntervalMax() const override { return CPacedFarfieldIntervalMax; }

    TFarFieldEnum GetFarfield() const override { return FFarfield; }
    void SetFarfield(TFarFieldEnum AValue) override { FFarfield = AValue; }
    int GetFarfieldIntValue() const override { return int(FFarfield); }
    // A value outside the enumeration sets ffOff and writes an error to the factory's log.
    // SetFarfield stores without checking.
    void SetFarfieldIntValue(int AValue) override;

    bool GetERAF() const override { return FERAF; }
    void SetERAF(bool AValue) override { FERAF = AValue; }
    bool GetERVT() const override { return FERVT; }
    void SetERVT(bool AValue) override { FERVT = AValue; }
    bool GetUseNewATPResponse() const override { return FUseNewATPResponse; }
    void SetUseNewATPResponse(bool AValue) override { FUseNewATPResponse = AValue; }
    // Matches the false start value of FUseNewATPResponse.
    bool GetUseNewATPResponseInit() const override { return false; }

    int GetAPacePLatency() const override;
    void SetAPacePLatency(int AValue) override;
    int GetAPacePLatencyMin() const override { return CLatencyMin; }
    int GetAPacePLatencyMax() const override { return CLatencyMax; }
    // Reads electrode 28 only. The setter writes the same value to all four ventricular
    // electrodes, so the two agree.
    int GetVPaceQLatency() const override;
    void SetVPaceQLatency(int AValue) override;
    int GetVPaceQLatencyMin() const override { return CLatencyMin; }
    int GetVPaceQLatencyMax() const override { return CLatencyMax; }

    int GetCSPCSQRSInterval() const override { return FCSPCSQRSInterval; }
    void SetCSPCSQRSInterval(int AValue) override;
    int GetCSPCSQRSIntervalInit() const override { return CCSPCSQRSIntervalInit; }
    int GetCSPCSQRSIntervalMin() const override { return CCSPCSQRSIntervalMin; }
    int GetCSPCSQRSIntervalMax() const override { return CCSPCSQRSIntervalMax; }

    // The delay of connection 38->23.
    int GetDistanceToVTCircuit() const override;
    void SetDistanceToVTCircuit(int AValue) override;
    int GetDistanceToVTCircuitInit() const override { return CDistanceToVTCircuitInit; }
    int GetDistanceToVTCircuitMin() const override { return CDistanceToVTCircuitMin; }
    int GetDistanceToVTCircuitMax() const override { return CDistanceToVTCircuitMax; }

    // With LBBB: FRVLVInterval plus the tip's difference. With RBBB: FLVRVInterval minus it.
    // Without a bundle branch block: 0.
    int GetRVLVInterval() const override;
    void SetRVLVInterval(int AValue) override;
    int GetRVLVIntervalInit() const override { return CRVLVIntervalInit; }
    // 10 with either bundle branch block. Without one, Min and Max are both 0, so the RV-LV
    // setters store nothing.
    int GetRVLVIntervalMin() const override;
    int GetRVLVIntervalMax() const override;

    // These getters return absolute delays built by LVDelay from the shared base and each stored
    // difference. The *DelayDiff getters below return the stored differences.
    int GetLVTipDelay() const override { return LVDelay(FLVTipDelay); }
    int GetLVRing2Delay() const override { return LVDelay(FLVRing2Delay); }
    int GetLVRing3Delay() const override { return LVDelay(FLVRing3Delay); }
    int GetLVRing4Delay() const override { return LVDelay(FLVRing4Delay); }
    void SetLVTipDelay(int AValue) override;
    void SetLVRing2Delay(int AValue) override;
    void SetLVRing3Delay(int AValue) override;
    void SetLVRing4Delay(int AValue) override;
    int GetLVTipDelayDiff() const override { return FLVTipDelay; }
    int GetLVRing2DelayDiff() const override { return FLVRing2Delay; }
    int GetLVRing3DelayDiff() const override { return FLVRing3Delay; }
    int GetLVRing4DelayDiff() const override { return FLVRing4Delay; }
    int GetLVDelayMin() const override { return CLVDelayMin; }
    int GetLVDelayMax() const override { return CLVDelayMax; }
    // Takes four absolute delays. It stores their common base and the non-negative difference of
    // each, then restores the PR interval.
    void SetLVDelays(int ATip, int ARing2, int ARing3, int ARing4) override;
    // Resets the fields only. The connections are re-timed by the callers' Adjust*BBBDelays and
    // SetPRInterval.
    void ResetRVLVDelays() override;
    // Lowers the base so the latest LV delay is no later than AWidth. The spread between the
    // electrodes is kept while it fits.
    void LimitLVDelays(int AWidth) override;

    // D(30,32) - D(30,28). A positive value means the right ventricle is paced first.
    int GetRVLVPMInterval() const override;
    void SetRVLVPMInterval(int AValue) override;
    // The demo pacemaker's AV delay is the delay of connection 29->30.
    int GetStimulationAVDelay() const override;
    void SetStimulationAVDelay(int AValue) override;
    int GetDemoPMAVMin() const override;
    int GetDemoPMAVMax() const override;

    // LBBB is defined by a block on connection 9->14, and RBBB by a block on connection 9->10.
    bool GetLBBB() const override;
    void SetLBBB(bool AValue) override;
    bool GetRBBB() const override;
    void SetRBBB(bool AValue) override;
    // Recomputes which side paths of conduction-system pacing are open. It reads LBBB, the 8->9
    // block and the device type, so callers run it after any of these change.
    void SetCSPSidePathBlock() override;
    void SetDeviceType(TDeviceTypeEnum AValue) override;
    // Has effect only while retrograde conduction (7->6) is open.
    void StartPMT() override;
    void StartAtrialFlutter() override;
    void StopAtrialFlutter() override;
    // Fibrillation uses the same switch as flutter: both block 4<->5.
    void StartAtrialFibrillation() override;
    void StopAtrialFibrillation() override;
    // Opens the pair 23<->39, and StopLVTachy blocks it again.
    void StartLVTachy() override;
    void StopLVTachy() override;
    void StartRVTachy() override {}
    void StopRVTachy() override {}

    // --- IElementListBlocks ---
    void StartAVBlockOff() override;
    void StartAVBlockI() override;
    void StopAVBlockI() override;
    // Sets block rate 52, the conduction ratio and AV-node refractory periods for 250 per minute.
    // AVBlockBeat then drops beats by that ratio.
    void StartAVBlockIIm(int AConductionRatio) override;
    void StopAVBlockIIm() override;
    // Needs the auto list and its sinus. Without them nothing changes.
    void StartAVBlockIIw() override;
    void StopAVBlockIIw() override;
    // A complete block of 8->9. The asystole variants run the same code.
    void StartAVBlockIII() override;
    void StopAVBlockIII() override;
    void StartAVBlockIIIAsyst() override;
    void StopAVBlockIIIAsyst() override;
    // The accessory pathway counts as present when 5->31 is open. The setter switches all four of
    // its connections together.
    bool GetAccessoryPathwayIntern() const override;
    void SetAccessoryPathwayIntern(bool AValue) override;
    bool GetRetrogradeConductionIntern() const override;
    void SetRetrogradeConductionIntern(bool AValue) override;

    // --- IElementListPacemaker ---
    void StartA00Pacemaker() override;
    void StartAAIPacemaker() override;
    void StartV00Pacemaker() override;
    void StartVVIPacemaker() override;
    // AAVDelay becomes the delay of connection 29->30 between the atrial and ventricular demo
    // centres.
    void StartD00Pacemaker(int AAVDelay) override;
    void StartDDIPacemaker(int AAVDelay) override;
    void StartVDDPacemaker(int AAVDelay) override;
    void StartDDDPacemaker(int AAVDelay) override;
    void StartDDD0VPacemaker(int AAVDelay) override;
    void Start50HzA() override;
    void Start50HzV() override;
    // Resets elements 27, 28, 32, 40, 29 and 30 in that order.
    void StopPacemaker() override;

    // The element with that number as its class (null when it does not exist).
    TElementEvents& Events() const { return *FEvents; }
    // Numbers 1 to 42 index FElements directly. Any other number gives null, and so do the empty
    // slots 35 to 37. For example, Element(0), Element(36) and Element(43) are all null.
    TElement* Element(int AIndex) const {
        return AIndex >= 1 && AIndex <= 42 ? FElements[size_t(AIndex)].get() : nullptr;
    }
    // Set by StartAVBlockIIm and read by AVBlockBeat.
    int GetConductionRatio() const { return FConductionRatio; }
    // Counts the beats dropped in a row in Mobitz II. AVBlockBeat resets it when a beat conducts.
    int GetWKBLockCounter() const { return FWKBLockCounter; }
    // The AV block handler that element 6 calls when it becomes refractory.
    void AVBlockBeat(IElement& ASender);

private:
    // Connection helpers: a->b of the notation.
    int D(int A, int B) const { return Element(A)->GetLineDelayTo(B); }
    // These helpers dereference Element(A) without a check, so A must be the number of an existing
    // element.
    void SetD(int A, int B, int AValue) { Element(A)->SetLineDelayTo(B, AValue); }
    bool Blocked(int A, int B) const { return Element(A)->GetBlockTo(B); }
    void Block(int A, int B, bool AValue) { Element(A)->SetBlockTo(B, AValue); }
    // Restores the start delay of A->B. When A has no connection to B, nothing happens.
    void ResetD(int A, int B);
    // Sum of the delays between consecutive elements of the list.
    int PathDelay(std::initializer_list<int> APath) const;

    // 0 while no simulation time is attached.
    TKordavexTime Now() const { return FTime.Attached() ? FTime.Now() : 0; }
    TAvBlockType AVBlock() const { return FBlock ? FBlock->GetAVBlock() : avbOff; }
    bool SecondDegreeAVBlock() const { return IsSecondDegreeAVBlock(AVBlock()); }
    THeartRhythms Rhythms() const { return FHeartRhythm ? FHeartRhythm->GetRhythms() : THeartRhythms{}; }
    TDeviceTypeEnum DeviceType() const { return FDeviceType ? FDeviceType->GetValue() : FDeviceTypeValue; }

    void ResetElements(bool APartial);
    void ApplyBlockRateRefractoryPeriods(double ARate);
    // The PR path without the AV node (6->7->8), so SetPRInterval can give the AV node the rest.
    int PRFixedPart() const;
    // Like PRFixedPart, but the ventricular part ends at element 22 over 11.
    int WenckebachFixedPart() const;
    void AdjustLBBBDelays();
    void AdjustRBBBDelays();
    // B + s x difference (the LV electrode delay from its difference).
    int LVDelay(int ADiff) const;
    // AWhich is 0 for the tip and 1 to 3 for rings 2 to 4.
    void SetOneLVDelay(int AWhich, int AValue);
    void ConnectDemoVentricle(bool ASensingBlocked);
    // Clears the element's refractory state and then sets its refractory period.
    void Wake(int AIndex, int ARefractoryPeriod);
    // Puts the block rate back to its start value through the plain path of SetBlockRate.
    void StopSecondDegreeAVBlock();

    std::shared_ptr<IAutoList> FAutoList;
    std::shared_ptr<IHeartBlock> FBlock;
    // Written by SetBlockRate only while a second-degree block is active. It stays a double so the
    // interval 60000/rate is not rounded twice.
    double FBlockRateMobitz = CBlockRateInit;
    // The Mobitz II ratio. With 2, the first fast beat is dropped and the next conducts. With 3,
    // two are dropped and one conducts.
    int FConductionRatio = 2;
    int FCouplingInterval = CCouplingIntervalInit;
    // The block rate set outside a second-degree block. Its refractory periods were applied when
    // it was set.
    int FDesiredBlockRate = CBlockRateInit;
    std::shared_ptr<IDeviceType> FDeviceType;
    std::shared_ptr<IECGSettings> FECGSettings;
    // Pace pulses from the adapter box (synchronously, on the loop thread: Distribute).
    std::shared_ptr<IKordavexDevice> FKordavexDevice;
    // Delivers the ECG settings' and the box's notifications to Update (synchronously).
    TObserverPtr FObserver;
    // Judges a pulse of the box by the capture thresholds and hands it to its electrode.
    void HardwarePace(const IPacePulseMessage& APulse);
    // Fetches the six threshold interfaces with false, so each may be null. HardwarePace treats a
    // missing one as capture for the tip cathodes.
    void InitializeCaptureLinks();
    void FinalizeCaptureLinks();
    // Hands the pulse on only when the element numbered AElectrode is an IElectrodeElement.
    // Otherwise the pulse is dropped.
    void InjectPace(int AElectrode, int AOrigin, int ADestination, bool AEffective, bool ABipolar);
    TDeviceTypeEnum FDeviceTypeValue = dtStandard; // the last SetDeviceType while no component answers
    bool FERAF = false;
    bool FERVT = false;
    TFarFieldEnum FFarfield = ffOff;
    std::shared_ptr<IHeartRhythm> FHeartRhythm;
    int FIntrinsicFarfieldInterval = CIntrinsicFarfieldIntervalInit;
    // Creation times (µs) of the last atrial and RV tip pulses: a ring pulse right after one is
    // the second half of a bipolar pulse.
    int64_t FLastAPace = 0;
    // Matches FLastAPace, for the RV tip and ring.
    int64_t FLastRVPace = 0;
    std::array<std::shared_ptr<TElement>, 43> FElements; // by number; 0 and 35..37 empty
    // The LV differences start at 0, 5, 10 and 15, the values ResetRVLVDelays restores.
    int FLVRing2Delay = 5;
    int FLVRing3Delay = 10;
    int FLVRing4Delay = 15;
    // The base of the LV delays under RBBB: the LV delays are this value minus their differences.
    int FLVRVInterval = CRVLVIntervalInit;
    int FLVTipDelay = 0;
    TCombinedSubjectPtr FOnElementListChanged;
    TCombinedSubjectPtr FOnElementListMPPace;
    int FPacedFarfieldInterval = CPacedFarfieldIntervalInit;
    std::shared_ptr<IPaceMaker> FPaceMaker;
    // The base under LBBB: the LV delays are this value plus their differences.
    int FRVLVInterval = CRVLVIntervalInit;
    std::shared_ptr<ISimState> FSimState;
    TSimTime FTime;
    // True only inside StopSecondDegreeAVBlock, so that SetBlockRate takes the plain path.
    bool FStoppingAVBlock = false;
    int FVulnerablePhaseInterval = CVulnerablePhaseIntervalInit;
    int FWKBLockCounter = 0;
    int FCSPCSQRSInterval = CCSPCSQRSIntervalInit;
    bool FUseNewATPResponse = false;
    // The capture thresholds; without them every pulse captures.
    std::shared_ptr<IThreshold> FThresholdA;
    std::shared_ptr<IThreshold> FThresholdRV;
    // The LV lead thresholds take a cathode and an anode. They also judge anodal capture at the
    // RV, and the PNS one judges phrenic stimulation.
    std::shared_ptr<IThresholdIS4> FThresholdLV;
    std::shared_ptr<IPNSThresholdIS4> FPNSThresholdLV;
    std::shared_ptr<IThreshold> FThresholdSelectiveCSP;
    std::shared_ptr<IThreshold> FThresholdNonSelectiveCSP;
    // The elements in number order, for the per-cycle loop.
    std::array<TElement*, 39> FOrdered{};
    // The elements' due times in the order of FOrdered (each element keeps its own here).
    std::array<TKordavexTime, 39> FDue{};
    std::array<bool, 39> FCircuitWake{};
    // Set through SetVisitEveryCycle. It starts false, which is the due-time schedule.
    bool FVisitEveryCycle = false;
    // What the elements' excitations start and publish outside the network.
    std::unique_ptr<TElementEvents> FEvents;
};
