#pragma once
// What the excitation of an element starts outside the network: the ECG patterns on the fifteen
// locations and the routines that choose them by rhythm, block and device type. The element
// list owns one instance; the elements call it from their event hooks on the heart loop thread.
#include "core/Factory.h"
#include "core/HeartModelMessages.h"
#include "interfaces/Amplitude.h"
#include "interfaces/Auto.h"
#include "interfaces/Chances.h"
#include "interfaces/DeviceType.h"
#include "interfaces/DriveTrain.h"
#include "interfaces/ECG.h"
#include "interfaces/ElementList.h"
#include "interfaces/HeartBlock.h"
#include "interfaces/HeartModel.h"
#include "interfaces/HeartRhythm.h"
#include "interfaces/PaceMaker.h"

#include <array>
#include <memory>

// Messages of one kind handed out again once every observer has let go of them, so a beat's
// messages cost no allocation in steady state. A message still held (by a window observer that
// has not run yet) is never changed: a new one takes its place.
template <class TMessage, size_t N = 8> class TRecycledMessages {
public:
    // All slots are made at once, so even the first beats allocate nothing.
    TRecycledMessages() {
        for (auto& S : FSlots)
            S = std::make_shared<TMessage>(0, 0);
    }
    template <class... TArgs> TMessagePtr Make(TArgs... AArgs) {
        auto& Slot = FSlots[FNext];
        FNext = (FNext + 1) % N;
        if (Slot && Slot.use_count() == 1)
            *Slot = TMessage(AArgs...);
        else
            Slot = std::make_shared<TMessage>(AArgs...);
        return Slot;
    }

private:
    std::array<std::shared_ptr<TMessage>, N> FSlots;
    size_t FNext = 0;
};

class TElementEvents {
public:
    // The chaotic rhythms and the six ventricular tachyarrhythmias.
    static constexpr THeartRhythms CChaoticRhythms{hrPolymorphousVT, hrTorsadeDePointes, hrVentricularFlutter,
                                                   hrVentricularFibrillation};
    static constexpr THeartRhythms CSixVentricularTachyarrhythmias = CVentricularTachyarrhythmias;
    static constexpr TECGLocationTypes CSurfaceLocations{ltECGI, ltECGII, ltDEFRV, ltDEFSVC};
    static constexpr TECGLocationTypes CLVLocations{ltVentricularLeftTip, ltVentricularLeftRing2,
                                                    ltVentricularLeftRing3, ltVentricularLeftRing4};

    // AList: the element list that owns this object (parameters and elements).
    explicit TElementEvents(IElementList& AList);

    void InitializeInterfaceLinks();
    void FinalizeInterfaceLinks();

    // --- The model as the routines read it (defaults while a component does not exist) ---
    TKordavexTime Now() const { return FSimState ? FSimState->GetSimulationTime() : 0; }
    TDeviceTypeEnum DeviceType() const { return FDeviceType ? FDeviceType->GetValue() : dtStandard; }
    bool IsCSP() const { return DeviceType() == dtCSP; }
    bool IsSICD() const { return DeviceType() == dtSICD; }
    bool ContainsRhythm(THeartRhythmType ARhythm) const {
        return FHeartRhythm && FHeartRhythm->ContainsRhythm(ARhythm);
    }
    bool RhythmInSet(THeartRhythms ARhythms) const {
        return FHeartRhythm && FHeartRhythm->RhythmInSet(ARhythms);
    }
    bool DisplayRhythmInSet(THeartRhythms ARhythms) const {
        return FHeartRhythm && FHeartRhythm->DisplayRhythmInSet(ARhythms);
    }
    TAvBlockType AVBlock() const { return FBlock ? FBlock->GetAVBlock() : avbOff; }
    THeartRhythms Rhythms() const {
        return FHeartRhythm ? FHeartRhythm->GetRhythms() : THeartRhythms{hrSinus};
    }
    const std::shared_ptr<IHeartRhythm>& HeartRhythm() const { return FHeartRhythm; }
    const std::shared_ptr<IAutoList>& AutoList() const { return FAutoList; }
    const std::shared_ptr<IECGContainer>& Container() const { return FContainer; }
    const std::shared_ptr<IElementListSettings>& ListSettings() const { return FListSettings; }
    const std::shared_ptr<IPaceMaker>& PaceMaker() const { return FPaceMaker; }
    const std::shared_ptr<IATPChances>& ATPChances() const { return FATPChances; }
    // The chambers' drive trains (null without the component).
    IDriveTrain* AtrialDriveTrain() const { return FAtrialDriveTrain.get(); }
    IDriveTrain* VentricularDriveTrain(bool ALeft) const {
        if (ALeft) return FLeftDriveTrain.get();
        return FRightDriveTrain.get();
    }
    IElementList& List() const { return FList; }
    // The silence events after 5 s without a beat, made once (published every cycle).
    const TMessagePtr& EmptyAtrialEvent() const { return FEmptyAtrialEvent; }
    const TMessagePtr& EmptyRightVentricularEvent() const { return FEmptyRightVentricularEvent; }
    // The event messages of the beats.
    TMessagePtr AtrialEvent(int ABeatToBeat, TKordavexTime ATime) {
        return FAtrialEvents.Make(ABeatToBeat, ATime);
    }
    TMessagePtr RightVentricularEvent(int ABeatToBeat, TKordavexTime ATime) {
        return FRightVentricularEvents.Make(ABeatToBeat, ATime);
    }
    TMessagePtr LeftVentricularEvent(int ABeatToBeat, TKordavexTime ATime) {
        return FLeftVentricularEvents.Make(ABeatToBeat, ATime);
    }
    TMessagePtr MPPace(int AOrigin, TKordavexTime ATime) { return FMPPaces.Make(AOrigin, ATime); }
    // The chamber centres' intervals (0 without the centre).
    int SinusIntInterval() const;
    int VentricleIntInterval(bool ALeft) const;
    std::shared_ptr<IAutoVentricle> VentricleCentre(bool ALeft) const;

    // --- Pattern starts; false when refused or when the pattern library is missing ---
    bool StartECG(TECGLocationType ALocation, int ANumber, int AStartDelay = 0, int ATWaveDelay = 0,
                  int ABeat2Beat = 0, int APaceOrigin = 0);
    bool StartECG(TECGLocationType ALocation, TECGClassEvent AClass, int ANumber, int AStartDelay,
                  int ABeat2Beat, const TECGAmplitudeFunc& AAmplitude);
    // a on lead I and the SVC coil, b on lead II, c on the RV coil.
    void StartSurfaceSet(int A, int B, int C, int ATWaveDelay = 0, int ABeat2Beat = 0, int APaceOrigin = 0);
    // Ends the T waves running on the locations (a new QRS takes over).
    void StopTWaves(TECGLocationTypes ALocations);

    // --- Surface leads and shock channels ---
    void StartECGLimbLeadPAntegrade(bool AForce);
    void StartECGLimbLeadPRetrograde();
    void StartECGLimbLeadPPaced();
    void StartECGLimbLeadAFlutter();
    void StartECGLimbLeadAFib();
    void StartECGLimbLeadQRS();
    void StartECGLimbLeadQRSDelta();
    void StartECGLimbLeadQRSRSB();
    // AConductionSystemPath: the action path contains element 40; ABeat2Beat the element's BB.
    void StartECGLimbLeadQRSLSB(bool AConductionSystemPath, int ABeat2Beat);
    bool StartECGLimbLeadQRSlvES();
    bool StartECGLimbLeadQRSrvES();
    void StartECGLimbLeadQRSlvPaced(int APaceOrigin);
    void StartECGLimbLeadQRSrvPaced(int APaceOrigin);
    void StartECGLimbLeadTWave(int ABeat2Beat);
    void StartECGLimbLeadTWaveLSB(int ABeat2Beat);
    void StartECGLimbLeadTWaveRSB(int ABeat2Beat);
    void StartECGLimbLeadTWavelvES(int ABeat2Beat);
    void StartECGLimbLeadTWavervES(int ABeat2Beat);
    void StartECGLimbLeadTWavePaced(int ABeat2Beat, int APaceOrigin);
    void StartECGLimbLeadTorsade();
    void StartECGLimbLeadVFlutter();
    void StartECGLimbLeadVFib(bool ALeft);
    void StartECGLimbLeadPolyVT(bool ALeft);

    // --- Intracardiac ---
    void StartECGFarfieldNorm();
    void StartECGFarfieldTachy();
    void StartECGFarfieldPaced();
    // The right atrium's electrogram; AInitiator and APathStart of element 2's excitation.
    void StartECGIntraAtrial(bool APaced, int AInitiator, int APathStart);
    // The right ventricular lead site's electrogram; AAuto the element's own rhythm.
    void StartECGIntraRV(bool APaced, bool AAuto, int APathStart, int ABeat2Beat);
    void StartECGIntraRVNorm();
    bool StartECGIntraRVEctopic();
    void StartECGIntraRVPaced(int ABeat2Beat);
    void StartECGIntraRVTWave(int ATWaveDelay, int ABeat2Beat);
    void StartECGIntraRVTWavePaced(int ABeat2Beat);
    void StartECGIntraLV(bool APaced, bool AAuto, int APathStart, int ABeat2Beat);
    void StartECGIntraLVNorm();
    bool StartECGIntraLVEctopic();
    void StartECGIntraLVPaced(int ABeat2Beat);
    void StartECGIntraLVTWave(int ABeat2Beat);
    void StartECGIntraLVTWavePaced(int ABeat2Beat);
    void StartECGIntraAtrialCSPKordavex(int ABeat2Beat);
    bool StartECGIntraCSPKordavex(bool APaced, int ABeat2Beat);
    void StartECGIntraQRSCSPKordavex(int ABeat2Beat);
    // The ventricular channels' view of an atrial pace.
    void StartECGCrossTalk();

private:
    // The LV delay difference of a left ventricular location.
    int LVDelayDiff(TECGLocationType ALocation) const;

    IElementList& FList;
    TMessagePtr FEmptyAtrialEvent;
    TMessagePtr FEmptyRightVentricularEvent;
    TRecycledMessages<TAtrialEventMessage> FAtrialEvents;
    TRecycledMessages<TRightVentricularEventMessage> FRightVentricularEvents;
    TRecycledMessages<TLeftVentricularEventMessage> FLeftVentricularEvents;
    TRecycledMessages<TMPPaceMessage> FMPPaces;
    std::shared_ptr<IATPChances> FATPChances;
    std::shared_ptr<IAtrialDriveTrain> FAtrialDriveTrain;
    std::shared_ptr<IVentricularLeftDriveTrain> FLeftDriveTrain;
    std::shared_ptr<IVentricularRightDriveTrain> FRightDriveTrain;
    std::shared_ptr<IAutoList> FAutoList;
    std::shared_ptr<IHeartBlock> FBlock;
    std::shared_ptr<IECGContainer> FContainer;
    std::shared_ptr<IDeviceType> FDeviceType;
    std::shared_ptr<IECGFactory> FECGFactory;
    std::shared_ptr<IECGSettings> FECGSettings;
    std::shared_ptr<IHeartRhythm> FHeartRhythm;
    std::shared_ptr<IElementListSettings> FListSettings;
    std::shared_ptr<IPaceMaker> FPaceMaker;
    std::shared_ptr<ISimState> FSimState;
    std::shared_ptr<IAmplitude> FCSPPWave, FCSPConductionSystem, FCSPQRS;
};

// The early recurrence of a fibrillation in the first tens of seconds after it ended: the right
// atrium watches atrial fibrillation, the right ventricular lead site ventricular fibrillation.
class TEarlyRecurrence {
public:
    explicit TEarlyRecurrence(THeartRhythmType AFibrillation) : FFibrillation(AFibrillation) {}
    // Every cycle, acting at most once a second: a fibrillation that has just ended opens a
    // window from 15..24 s to twice that (only while AEnabled).
    void Watch(TKordavexTime ANow, THeartRhythms ARhythms, bool AEnabled);
    // On each excitation: true when the fibrillation recurs now (the window then closes).
    // AOverdrive: the beat was paced fast enough to keep it away.
    bool Test(TKordavexTime ANow, bool AEnabled, bool AOverdrive);

    bool InProcess() const { return FInProcess; }
    // The first time at which Watch does anything.
    TKordavexTime NextWatch() const { return FNextTime + 1; }
    TKordavexTime Threshold1() const { return FThreshold1; }
    TKordavexTime Threshold2() const { return FThreshold2; }

private:
    THeartRhythmType FFibrillation;
    bool FInProcess = false;
    TKordavexTime FThreshold1 = 0;
    TKordavexTime FThreshold2 = 0;
    TKordavexTime FNextTime = 1000;
    THeartRhythms FOldRhythm{hrSinus};
};
