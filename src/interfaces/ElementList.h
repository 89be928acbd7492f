#pragma once
// The element network of the heart: 39 elements (1..34, 38..42) joined by connections, the
// list that owns and runs them, its parameters and programs, and the element list settings.
//
// Threads: QueryAction, DoAction, DoAuto and the premature/refractory machinery run on the
// heart loop thread. Setters and programs run on the heart loop thread (rhythm and block
// actions, the AV block handler) or on the main thread inside IHeartModel::Synchronize.
// Getters may be read from any thread (values may be one cycle old).
#include "Connection.h"
#include "Subject.h"
#include "Types.h"

#include <functional>

struct IAuto;
struct IElement;

// Called with the element when it becomes refractory (not after a shock).
using TBeginOfRefractoryEvent = std::function<void(IElement& ASender)>;

enum TFarFieldEnum { ffOff, ffSmall, ffLarge };
KX_ENUM_NAMES(TFarFieldEnum, "ffOff"sv, "ffSmall"sv, "ffLarge"sv);

enum TAPaceCrossTalkAmplitudeEnum { apcrOff, apcrSmall, apcrMedium, apcrLarge };
KX_ENUM_NAMES(TAPaceCrossTalkAmplitudeEnum, "apcrOff"sv, "apcrSmall"sv, "apcrMedium"sv, "apcrLarge"sv);

struct IElement : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{4E7A2C90-5B1D-4C3E-8F60-0000000E0001}");
    // Heart loop: the attached centre's interval ran out. False when the element is refractory.
    virtual bool DoAuto() = 0;
    virtual int GetAdjustedRefractoryPeriod() = 0;
    virtual int GetRefractoryPeriod() = 0;
    // Once, by the element list while it builds the network.
    virtual void CreateConnectionList() = 0;
    // Heart loop: an excitation arrives from AInitiator (0: own centre, premature beat, shock).
    virtual void DoAction(int AInitiator) = 0;
    // Heart loop, once per cycle, in element number order.
    virtual void QueryAction() = 0;
    virtual void SetDeviceType(TDeviceTypeEnum AValue) = 0;
    virtual void SetRefractory(bool AValue) = 0;
    virtual void SetRefractoryPeriod(int AValue) = 0;
    virtual void StartPMT() = 0;

    virtual std::shared_ptr<IAuto> GetAutoElement() const = 0;
    virtual void SetAutoElement(const std::shared_ptr<IAuto>& AValue) = 0;
    virtual TBeginOfRefractoryEvent GetBeginOfRefractoryEvent() const = 0;
    virtual void SetBeginOfRefractoryEvent(TBeginOfRefractoryEvent AValue) = 0;
    virtual TKordavexTime GetBeginOfRefractoryPeriod() const = 0;
    virtual TKordavexTime GetEndOfRefractoryPeriod() const = 0;
    // 1-based, in creation order; empty outside.
    virtual std::shared_ptr<IConnection> GetConnection(int AIdx) const = 0;
    virtual int GetConnectionCount() const = 0;
    // The outgoing connection to that element, or empty.
    virtual std::shared_ptr<IConnection> GetConnectionTo(int ANeighbourElementNo) const = 0;
    // True (blocked) and 0 when there is no such connection; the setters then do nothing.
    virtual bool GetBlockTo(int ANeighbourElementNo) const = 0;
    virtual void SetBlockTo(int ANeighbourElementNo, bool AValue) = 0;
    virtual int GetLineDelayTo(int ANeighbourElementNo) const = 0;
    virtual void SetLineDelayTo(int ANeighbourElementNo, int AValue) = 0;
    virtual bool GetContinuousPrematures() const = 0;
    virtual void SetContinuousPrematures(bool AValue) = 0;
    virtual int GetInitialRefractoryPeriod() const = 0;
    // The highest rate per minute that the element can follow with its refractory period.
    virtual double GetlimitRate() = 0;
    virtual bool GetRefractory() const = 0;
    // Appends an incoming connection; while the network is built.
    virtual void SetAction(const std::shared_ptr<IConnection>& ALeitung) = 0;
    // A shock: refractory for 500 ms from now, whatever the state, without ECG patterns.
    virtual void DefiAction() = 0;
    virtual void CoupledPrematureContraction(int ACount) = 0;
    virtual void ImmediatePrematureContraction(int ACount) = 0;

    // Read-only views used by the element events, the tests and the animated heart.
    virtual int GetIndex() const = 0;
    virtual bool GetAuto() const = 0;
    // The interval between the last two excitations.
    virtual int GetBeatToBeat() const = 0;
    virtual const TActionPath& GetActionPath() const = 0;
    virtual int GetInitiator() const = 0;
    virtual int GetPictureIndex() const = 0;
    virtual TKordavexTime GetEndOfPreviousRefractoryPeriod() const = 0;
    virtual int GetNumberOfPrematures() const = 0;
};

// A lead electrode element as the parameters reach it; the pace entry points come with the
// element events.
struct IElectrodeElement : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{4E7A2C90-5B1D-4C3E-8F60-0000000E0002}");
    virtual int GetPaceLatency() const = 0;
    virtual void SetPaceLatency(int AValue) = 0;
};

// Demo pacemaker wiring (called by the demo pacemaker). The same object as IElementList.
struct IElementListPacemaker : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{4E7A2C90-5B1D-4C3E-8F60-0000000E0003}");
    virtual void StartA00Pacemaker() = 0;
    virtual void StartAAIPacemaker() = 0;
    virtual void StartV00Pacemaker() = 0;
    virtual void StartVVIPacemaker() = 0;
    virtual void StartD00Pacemaker(int AAVDelay) = 0;
    virtual void StartDDIPacemaker(int AAVDelay) = 0;
    virtual void StartVDDPacemaker(int AAVDelay) = 0;
    virtual void StartDDDPacemaker(int AAVDelay) = 0;
    virtual void StartDDD0VPacemaker(int AAVDelay) = 0;
    virtual void Start50HzA() = 0;
    virtual void Start50HzV() = 0;
    virtual void StopPacemaker() = 0;
    virtual int GetStimulationAVDelay() const = 0;
    virtual void SetStimulationAVDelay(int AValue) = 0;
    virtual int GetDemoPMAVMin() const = 0;
    virtual int GetDemoPMAVMax() const = 0;
};

// AV block programs (called by the AV block objects of the block manager). The same object as
// IElementList.
struct IElementListBlocks : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{4E7A2C90-5B1D-4C3E-8F60-0000000E0004}");
    virtual void StartAVBlockOff() = 0;
    virtual void StartAVBlockI() = 0;
    virtual void StopAVBlockI() = 0;
    virtual void StartAVBlockIIm(int AConductionRatio) = 0;
    virtual void StopAVBlockIIm() = 0;
    virtual void StartAVBlockIIw() = 0;
    virtual void StopAVBlockIIw() = 0;
    virtual void StartAVBlockIII() = 0;
    virtual void StopAVBlockIII() = 0;
    virtual void StartAVBlockIIIAsyst() = 0;
    virtual void StopAVBlockIIIAsyst() = 0;
    virtual bool GetAccessoryPathwayIntern() const = 0;
    virtual void SetAccessoryPathwayIntern(bool AValue) = 0;
    virtual bool GetRetrogradeConductionIntern() const = 0;
    virtual void SetRetrogradeConductionIntern(bool AValue) = 0;
};

struct IElementList : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{4E7A2C90-5B1D-4C3E-8F60-0000000E0010}");

    // --- The network ---
    // The element with that number, or empty (outside 1..42, or 35..37). Any thread.
    virtual std::shared_ptr<IElement> GetItem(int AIndex) const = 0;
    // Heart loop, once per cycle: every element in number order.
    virtual void QueryAction() = 0;
    virtual void SetActionElement(int AElementIdx, const std::shared_ptr<IConnection>& AConnection) = 0;
    // Publish on the element list's subjects from the caller's thread.
    virtual void DoNotify(const TGUID& AGuid, const TMessagePtr& AData) = 0;
    virtual void DoNotifyPace(const TMessagePtr& AData) = 0;
    virtual TCombinedSubjectPtr GetOnElementListChanged() const = 0;
    virtual TCombinedSubjectPtr GetOnElementListMPPace() const = 0;
    // A shock: atria (1..5, 33) then ventricles (6..26, 31, 33, 38, 39, 41).
    virtual void DefiAction() = 0;
    virtual void DefiActionAtrium() = 0;
    virtual void DefiActionVentricle() = 0;
    virtual void PartialReset() = 0;

    // --- Chamber-level questions (any thread) ---
    virtual bool GetIsAtriumRefractory() const = 0;
    virtual TKordavexTime GetAtrialEndOfRefractoryPeriod() const = 0;
    virtual bool GetIsRightVentricleRefractory() const = 0;
    virtual TKordavexTime GetRightVentricularEndOfRefractoryPeriod() const = 0;
    virtual bool GetIsLeftVentricleRefractory() const = 0;
    virtual TKordavexTime GetLeftVentricularEndOfRefractoryPeriod() const = 0;
    virtual bool IsQRSActive() const = 0;
    virtual bool TWaveShockWindowActive(int AShockDuration) const = 0;
    virtual int RatioAtrioVentricularRate() const = 0;
    virtual int BeatToBeatElement22() const = 0;

    // --- Refractory periods from the centres' rates ---
    virtual void AdjustAtrialRefraktoryPeriods() = 0;
    virtual void AdjustAVNodeRefraktoryPeriods() = 0;
    virtual void AdjustVentricleRefraktoryPeriods(int AInterval) = 0;

    // --- Premature beats by chamber (ACount beats; 0 counts as 1) ---
    virtual void ImmediateAtrialPrematureContraction(int ACount) = 0;
    virtual void CoupledAtrialPrematureContraction(int ACount) = 0;
    virtual bool GetAtrialContinuousPrematures() const = 0;
    virtual void SetAtrialContinuousPrematures(bool AValue) = 0;
    virtual void ImmediateAVNPrematureContraction(int ACount) = 0;
    virtual void CoupledAVNPrematureContraction(int ACount) = 0;
    virtual bool GetAVNContinuousPrematures() const = 0;
    virtual void SetAVNContinuousPrematures(bool AValue) = 0;
    virtual void ImmediateLeftVentricularPrematureContraction(int ACount) = 0;
    virtual void CoupledLeftVentricularPrematureContraction(int ACount) = 0;
    virtual bool GetLVContinuousPrematures() const = 0;
    virtual void SetLVContinuousPrematures(bool AValue) = 0;
    virtual void ImmediateRightVentricularPrematureContraction(int ACount) = 0;
    virtual void CoupledRightVentricularPrematureContractions(int ACount) = 0;
    virtual bool GetRVContinuousPrematures() const = 0;
    virtual void SetRVContinuousPrematures(bool AValue) = 0;

    // --- Parameters (a setter limits its argument to Min..Max unless said otherwise) ---
    virtual int GetPRInterval() const = 0;
    virtual void SetPRInterval(int AValue) = 0;
    virtual int GetPRIntervalInit() const = 0;
    virtual int GetPRIntervalMin() const = 0;
    virtual int GetPRIntervalMax() const = 0;
    virtual void IncrementPRIntervalBy(int ADif) = 0;
    virtual void ChangePRIntervalFast(bool AUp) = 0;
    virtual void SetAVNodeInterval(int AValue) = 0;

    virtual int GetRPInterval() const = 0;
    virtual void SetRPInterval(int AValue) = 0;
    virtual int GetRPIntervalInit() const = 0;
    virtual int GetRPIntervalMin() const = 0;
    virtual int GetRPIntervalMax() const = 0;
    virtual void IncrementRPIntervalBy(int ADif) = 0;
    virtual void ChangeRPIntervalFast(bool AUp) = 0;

    virtual int GetBlockRate() const = 0;
    virtual void SetBlockRate(double AValue) = 0;
    virtual int GetBlockRateInit() const = 0;
    virtual int GetWenckeRateMin() const = 0;
    virtual int GetWenckeRateMax() const = 0;
    virtual int GetDesiredBlockRate() const = 0;

    virtual int GetCouplingInterval() const = 0;
    virtual void SetCouplingInterval(int AValue) = 0;
    virtual int GetCouplingIntervalInit() const = 0;
    virtual int GetCouplingIntervalMin() const = 0;
    virtual int GetCouplingIntervalMax() const = 0;

    virtual int GetVulnerablePhaseInterval() const = 0;
    virtual void SetVulnerablePhaseInterval(int AValue) = 0;
    virtual int GetVulnerablePhaseIntervalInit() const = 0;
    virtual int GetVulnerablePhaseIntervalMin() const = 0;
    virtual int GetVulnerablePhaseIntervalMax() const = 0;

    virtual int GetIntrinsicFarfieldInterval() const = 0;
    virtual void SetIntrinsicFarfieldInterval(int AValue) = 0;
    virtual int GetIntrinsicFarfieldIntervalInit() const = 0;
    virtual int GetIntrinsicFarfieldIntervalMin() const = 0;
    virtual int GetIntrinsicFarfieldIntervalMax() const = 0;

    virtual int GetPacedFarfieldInterval() const = 0;
    virtual void SetPacedFarfieldInterval(int AValue) = 0;
    virtual int GetPacedFarfieldIntervalInit() const = 0;
    virtual int GetPacedFarfieldIntervalMin() const = 0;
    virtual int GetPacedFarfieldIntervalMax() const = 0;

    virtual TFarFieldEnum GetFarfield() const = 0;
    virtual void SetFarfield(TFarFieldEnum AValue) = 0;
    virtual int GetFarfieldIntValue() const = 0;
    // An ordinal that is no member leaves ffOff and writes the error log.
    virtual void SetFarfieldIntValue(int AValue) = 0;

    virtual bool GetERAF() const = 0;
    virtual void SetERAF(bool AValue) = 0;
    virtual bool GetERVT() const = 0;
    virtual void SetERVT(bool AValue) = 0;
    virtual bool GetUseNewATPResponse() const = 0;
    virtual void SetUseNewATPResponse(bool AValue) = 0;
    virtual bool GetUseNewATPResponseInit() const = 0;

    virtual int GetAPacePLatency() const = 0;
    virtual void SetAPacePLatency(int AValue) = 0;
    virtual int GetAPacePLatencyMin() const = 0;
    virtual int GetAPacePLatencyMax() const = 0;
    virtual int GetVPaceQLatency() const = 0;
    virtual void SetVPaceQLatency(int AValue) = 0;
    virtual int GetVPaceQLatencyMin() const = 0;
    virtual int GetVPaceQLatencyMax() const = 0;

    virtual int GetCSPCSQRSInterval() const = 0;
    // Values outside 16..35 leave it unchanged; the path is re-timed in any case.
    virtual void SetCSPCSQRSInterval(int AValue) = 0;
    virtual int GetCSPCSQRSIntervalInit() const = 0;
    virtual int GetCSPCSQRSIntervalMin() const = 0;
    virtual int GetCSPCSQRSIntervalMax() const = 0;

    virtual int GetDistanceToVTCircuit() const = 0;
    // Not limited.
    virtual void SetDistanceToVTCircuit(int AValue) = 0;
    virtual int GetDistanceToVTCircuitInit() const = 0;
    virtual int GetDistanceToVTCircuitMin() const = 0;
    virtual int GetDistanceToVTCircuitMax() const = 0;

    virtual int GetRVLVInterval() const = 0;
    virtual void SetRVLVInterval(int AValue) = 0;
    virtual int GetRVLVIntervalInit() const = 0;
    virtual int GetRVLVIntervalMin() const = 0;
    virtual int GetRVLVIntervalMax() const = 0;

    virtual int GetLVTipDelay() const = 0;
    virtual int GetLVRing2Delay() const = 0;
    virtual int GetLVRing3Delay() const = 0;
    virtual int GetLVRing4Delay() const = 0;
    virtual void SetLVTipDelay(int AValue) = 0;
    virtual void SetLVRing2Delay(int AValue) = 0;
    virtual void SetLVRing3Delay(int AValue) = 0;
    virtual void SetLVRing4Delay(int AValue) = 0;
    virtual int GetLVTipDelayDiff() const = 0;
    virtual int GetLVRing2DelayDiff() const = 0;
    virtual int GetLVRing3DelayDiff() const = 0;
    virtual int GetLVRing4DelayDiff() const = 0;
    virtual int GetLVDelayMin() const = 0;
    virtual int GetLVDelayMax() const = 0;
    virtual void SetLVDelays(int ATip, int ARing2, int ARing3, int ARing4) = 0;
    virtual void ResetRVLVDelays() = 0;
    // The bundle branch block QRS width changed: keep the latest LV activation within it.
    virtual void LimitLVDelays(int AWidth) = 0;

    virtual int GetRVLVPMInterval() const = 0;
    virtual void SetRVLVPMInterval(int AValue) = 0;
    virtual int GetStimulationAVDelay() const = 0;
    virtual void SetStimulationAVDelay(int AValue) = 0;

    // --- Bundle branch blocks, device type, arrhythmia switches ---
    virtual bool GetLBBB() const = 0;
    virtual void SetLBBB(bool AValue) = 0;
    virtual bool GetRBBB() const = 0;
    virtual void SetRBBB(bool AValue) = 0;
    virtual void SetCSPSidePathBlock() = 0;
    virtual void SetDeviceType(TDeviceTypeEnum AValue) = 0;
    virtual void StartPMT() = 0;
    virtual void StartAtrialFlutter() = 0;
    virtual void StopAtrialFlutter() = 0;
    virtual void StartAtrialFibrillation() = 0;
    virtual void StopAtrialFibrillation() = 0;
    virtual void StartLVTachy() = 0;
    virtual void StopLVTachy() = 0;
    virtual void StartRVTachy() = 0;
    virtual void StopRVTachy() = 0;
};

// Small settings read by the element events, the crosstalk pattern and the commands.
struct IElementListSettings : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{4E7A2C90-5B1D-4C3E-8F60-0000000E0020}");
    // Any thread reads; setters on the main thread inside Synchronize.
    virtual bool GetAPaceCrossTalk() const = 0;
    // Also sets the amplitude: apcrLarge for true, apcrOff for false.
    virtual void SetAPaceCrossTalk(bool AValue) = 0;
    virtual TAPaceCrossTalkAmplitudeEnum GetAPaceCrossTalkAmplitude() const = 0;
    virtual void SetAPaceCrossTalkAmplitude(TAPaceCrossTalkAmplitudeEnum AValue) = 0;
    virtual TAPaceCrossTalkAmplitudeEnum GetAPaceCrossTalkAmplitudeInit() const = 0;
    virtual int GetAPaceCrossTalkAmplitudeIntValue() const = 0;
    // An ordinal that is no member stores apcrOff and writes the error log.
    virtual void SetAPaceCrossTalkAmplitudeIntValue(int AValue) = 0;
    virtual int GetAPaceCrossTalkLatency() const = 0;
    virtual void SetAPaceCrossTalkLatency(int AValue) = 0;
    virtual int GetAPaceCrossTalkLatencyMin() const = 0;
    virtual int GetAPaceCrossTalkLatencyMax() const = 0;
    virtual int GetPaceLSLatency() const = 0;
    virtual void SetPaceLSLatency(int AValue) = 0;
    virtual int GetPaceLSLatencyMin() const = 0;
    virtual int GetPaceLSLatencyMax() const = 0;
    virtual int GetRVLSInterval() const = 0;
    virtual void SetRVLSInterval(int AValue) = 0;
    virtual int GetRVLSIntervalInit() const = 0;
    virtual int GetRVLSIntervalMin() const = 0;
    virtual int GetRVLSIntervalMax() const = 0;
};
