#include "ElementEvents.h"

#include "core/HeartModelMessages.h"
#include "core/Random.h"

#include <cmath>

namespace {
// Initial conduction-system amplitudes as scales of their 10 mV reference patterns.
constexpr double CCSPPWaveScaleInit = 0.0;
constexpr double CCSPConductionSystemScaleInit = 0.1;
constexpr double CCSPQRSScaleInit = 0.6;

template <class I> std::shared_ptr<IAmplitude> AmplitudeOf() {
    return std::dynamic_pointer_cast<IAmplitude>(TKordavexFactory::GetInterface<I>(false));
}

TECGAmplitudeFunc ScaleOf(const std::shared_ptr<IAmplitude>& A, double AInitialScale) {
    IAmplitude* P = A.get();
    return [P, AInitialScale] { return P ? P->GetScale() : AInitialScale; };
}
} // namespace

TElementEvents::TElementEvents(IElementList& AList)
    : FList(AList), FEmptyAtrialEvent(std::make_shared<const TAtrialEventMessage>(0, 0)),
      FEmptyRightVentricularEvent(std::make_shared<const TRightVentricularEventMessage>(0, 0)) {}

void TElementEvents::InitializeInterfaceLinks() {
    FATPChances = TKordavexFactory::GetInterface<IATPChances>(false);
    FAtrialDriveTrain = TKordavexFactory::GetInterface<IAtrialDriveTrain>(false);
    FLeftDriveTrain = TKordavexFactory::GetInterface<IVentricularLeftDriveTrain>(false);
    FRightDriveTrain = TKordavexFactory::GetInterface<IVentricularRightDriveTrain>(false);
    FAutoList = TKordavexFactory::GetInterface<IAutoList>(false);
    FBlock = TKordavexFactory::GetInterface<IHeartBlock>(false);
    FContainer = TKordavexFactory::GetInterface<IECGContainer>(false);
    FDeviceType = TKordavexFactory::GetInterface<IDeviceType>(false);
    FECGFactory = TKordavexFactory::GetInterface<IECGFactory>(false);
    FECGSettings = TKordavexFactory::GetInterface<IECGSettings>(false);
    FHeartRhythm = TKordavexFactory::GetInterface<IHeartRhythm>(false);
    FListSettings = TKordavexFactory::GetInterface<IElementListSettings>(false);
    FPaceMaker = TKordavexFactory::GetInterface<IPaceMaker>(false);
    FSimState = TKordavexFactory::GetInterface<ISimState>(false);
    FCSPPWave = AmplitudeOf<ICSPPWaveAmplitude>();
    FCSPConductionSystem = AmplitudeOf<ICSPConductionSystemAmplitude>();
    FCSPQRS = AmplitudeOf<ICSPQRSAmplitude>();
}

void TElementEvents::FinalizeInterfaceLinks() {
    FATPChances.reset();
    FAtrialDriveTrain.reset();
    FLeftDriveTrain.reset();
    FRightDriveTrain.reset();
    FAutoList.reset();
    FBlock.reset();
    FContainer.reset();
    FDeviceType.reset();
    FECGFactory.reset();
    FECGSettings.reset();
    FHeartRhythm.reset();
    FListSettings.reset();
    FPaceMaker.reset();
    FSimState.reset();
    FCSPPWave.reset();
    FCSPConductionSystem.reset();
    FCSPQRS.reset();
}

int TElementEvents::SinusIntInterval() const {
    auto S = FAutoList ? FAutoList->GetAutoSinus() : nullptr;
    return S ? S->GetIntInterval() : 0;
}

std::shared_ptr<IAutoVentricle> TElementEvents::VentricleCentre(bool ALeft) const {
    if (!FAutoList) return nullptr;
    if (ALeft) return FAutoList->GetAutoLeftVentricle();
    return FAutoList->GetAutoRightVentricle();
}

int TElementEvents::VentricleIntInterval(bool ALeft) const {
    auto C = VentricleCentre(ALeft);
    return C ? C->GetIntInterval() : 0;
}

bool TElementEvents::StartECG(TECGLocationType ALocation, int ANumber, int AStartDelay, int ATWaveDelay,
                              int ABeat2Beat, int APaceOrigin) {
    return FECGFactory &&
           FECGFactory->StartECG(ALocation, ANumber, AStartDelay, ATWaveDelay, ABeat2Beat, APaceOrigin);
}

bool TElementEvents::StartECG(TECGLocationType ALocation, TECGClassEvent AClass, int ANumber, int AStartDelay,
                              int ABeat2Beat, const TECGAmplitudeFunc& AAmplitude) {
    return FECGFactory &&
           FECGFactory->StartECG(ALocation, AClass, ANumber, AStartDelay, ABeat2Beat, AAmplitude);
}

void TElementEvents::StartSurfaceSet(int A, int B, int C, int ATWaveDelay, int ABeat2Beat, int APaceOrigin) {
    StartECG(ltECGI, A, 0, ATWaveDelay, ABeat2Beat, APaceOrigin);
    StartECG(ltECGII, B, 0, ATWaveDelay, ABeat2Beat, APaceOrigin);
    StartECG(ltDEFRV, C, 0, ATWaveDelay, ABeat2Beat, APaceOrigin);
    StartECG(ltDEFSVC, A, 0, ATWaveDelay, ABeat2Beat, APaceOrigin);
}

void TElementEvents::StopTWaves(TECGLocationTypes ALocations) {
    if (FContainer) FContainer->AbortECG(ALocations, ceTWave);
}

int TElementEvents::LVDelayDiff(TECGLocationType ALocation) const {
    switch (ALocation) {
    case ltVentricularLeftTip:
        return FList.GetLVTipDelayDiff();
    case ltVentricularLeftRing2:
        return FList.GetLVRing2DelayDiff();
    case ltVentricularLeftRing3:
        return FList.GetLVRing3DelayDiff();
    case ltVentricularLeftRing4:
        return FList.GetLVRing4DelayDiff();
    default:
        return 0;
    }
}

// --- Surface leads ---

void TElementEvents::StartECGLimbLeadPAntegrade(bool AForce) {
    if (RhythmInSet(CChaoticRhythms)) return;
    if (!AForce && RhythmInSet({hrAtrialFlutter, hrAtrialFibrillation})) return;
    if (!StartECG(ltECGI, 26)) return;
    StartECG(ltECGII, 73);
    if (IsSICD()) return;
    StartECG(ltDEFRV, 283);
    StartECG(ltDEFSVC, 284);
}

void TElementEvents::StartECGLimbLeadPRetrograde() {
    if (RhythmInSet(CChaoticRhythms) || RhythmInSet({hrAtrialFlutter, hrAtrialFibrillation})) return;
    if (DisplayRhythmInSet({hrAtrialBradyTachySyndrom, hrParoxysmalAtrialTachy})) return;
    if (!StartECG(ltECGI, 28)) return;
    StartECG(ltECGII, 74);
    if (IsSICD()) return;
    StartECG(ltDEFRV, 283);
    StartECG(ltDEFSVC, 284);
}

void TElementEvents::StartECGLimbLeadPPaced() {
    if (RhythmInSet(CChaoticRhythms)) return;
    if (!StartECG(ltECGI, 30)) return;
    StartECG(ltECGII, 75);
    if (IsSICD()) return;
    StartECG(ltDEFRV, 283);
    StartECG(ltDEFSVC, 284);
}

void TElementEvents::StartECGLimbLeadAFlutter() {
    if (!ContainsRhythm(hrAtrialFlutter) || RhythmInSet(CChaoticRhythms)) return;
    const int B = SinusIntInterval();
    if (!StartECG(ltECGI, 68, 0, 0, B)) return;
    StartECG(ltECGII, 94, 0, 0, B);
    if (IsSICD()) return;
    StartECG(ltDEFRV, 283);
    StartECG(ltDEFSVC, 284);
}

void TElementEvents::StartECGLimbLeadAFib() {
    if (!ContainsRhythm(hrAtrialFibrillation) || RhythmInSet(CChaoticRhythms)) return;
    const int B = SinusIntInterval();
    if (!StartECG(ltECGI, 70, 0, 0, B)) return;
    StartECG(ltECGII, 95, 0, 0, B);
    if (IsSICD()) return;
    StartECG(ltDEFRV, 283);
    StartECG(ltDEFSVC, 284);
}

void TElementEvents::StartECGLimbLeadQRS() {
    StartSurfaceSet(32, 76, 100);
}
void TElementEvents::StartECGLimbLeadQRSDelta() {
    StartSurfaceSet(34, 77, 101);
}
void TElementEvents::StartECGLimbLeadQRSRSB() {
    StartSurfaceSet(38, 79, 103);
}

void TElementEvents::StartECGLimbLeadQRSLSB(bool AConductionSystemPath, int ABeat2Beat) {
    if (IsCSP() && AConductionSystemPath) {
        // Selective conduction-system capture: the bundle branch block is bypassed.
        StartECGLimbLeadQRS();
        return;
    }
    auto E41 = FList.GetItem(41);
    if (IsCSP() && E41 && E41->GetRefractory() && Now() - E41->GetBeginOfRefractoryPeriod() < 55) {
        // Non-selective capture through the conduction-system site: the intermediate QRS.
        auto Fixed = [](double A) { return TECGAmplitudeFunc([A] { return A; }); };
        StartECG(ltECGI, ceQRS, 421, 0, ABeat2Beat, Fixed(0.07));
        StartECG(ltECGII, ceQRS, 422, 0, ABeat2Beat, Fixed(0.08));
        StartECG(ltDEFRV, ceQRS, 423, 0, ABeat2Beat, Fixed(0.0378));
        StartECG(ltDEFSVC, ceQRS, 422, 0, ABeat2Beat, Fixed(0.072));
    } else {
        StartECG(ltECGI, 36);
        StartECG(ltECGII, 78);
    }
    StartECG(ltDEFRV, 102);
    StartECG(ltDEFSVC, 36);
}

bool TElementEvents::StartECGLimbLeadQRSlvES() {
    if (!StartECG(ltECGI, 40)) return false;
    StartECG(ltECGII, 80);
    StartECG(ltDEFRV, 104);
    StartECG(ltDEFSVC, 40);
    return true;
}

bool TElementEvents::StartECGLimbLeadQRSrvES() {
    if (!StartECG(ltECGI, 42)) return false;
    StartECG(ltECGII, 81);
    StartECG(ltDEFRV, 105);
    StartECG(ltDEFSVC, 42);
    return true;
}

// The paced QRS patterns take the pacing element as their first pace event in the
// beat-to-beat argument as well.
void TElementEvents::StartECGLimbLeadQRSlvPaced(int APaceOrigin) {
    StartSurfaceSet(44, 82, 106, 0, APaceOrigin, APaceOrigin);
}

void TElementEvents::StartECGLimbLeadQRSrvPaced(int APaceOrigin) {
    // The anodal capture site paces as the right ventricular electrode.
    const int Origin = APaceOrigin == 34 ? 28 : APaceOrigin;
    StartSurfaceSet(46, 83, 107, 0, Origin, Origin);
}

void TElementEvents::StartECGLimbLeadTWave(int ABeat2Beat) {
    int Delay = 144;
    if (IsSICD()) Delay = FECGSettings && FECGSettings->GetTWaveAmplitudeType() == twHighAngle ? 90 : 200;
    StartSurfaceSet(48, 84, 108, Delay, ABeat2Beat);
}

void TElementEvents::StartECGLimbLeadTWaveLSB(int ABeat2Beat) {
    int Width = FECGSettings ? FECGSettings->GetBBBQRSWidth() : 160;
    if (Width <= 170) Width = 171;
    StartECG(ltECGI, 56, 0, Width, ABeat2Beat);
    StartECG(ltECGII, 88, 0, Width, ABeat2Beat);
    StartECG(ltDEFRV, 112, 0, 171, ABeat2Beat);
    StartECG(ltDEFSVC, 56, 0, 171, ABeat2Beat);
}

void TElementEvents::StartECGLimbLeadTWaveRSB(int ABeat2Beat) {
    StartSurfaceSet(50, 85, 109, 171, ABeat2Beat);
}
void TElementEvents::StartECGLimbLeadTWavelvES(int ABeat2Beat) {
    StartSurfaceSet(52, 86, 110, 135, ABeat2Beat);
}
void TElementEvents::StartECGLimbLeadTWavervES(int ABeat2Beat) {
    StartSurfaceSet(58, 89, 113, 171, ABeat2Beat);
}

void TElementEvents::StartECGLimbLeadTWavePaced(int ABeat2Beat, int APaceOrigin) {
    StartSurfaceSet(54, 87, 111, 171, ABeat2Beat, APaceOrigin == 34 ? 28 : APaceOrigin);
}

void TElementEvents::StartECGLimbLeadTorsade() {
    if (!ContainsRhythm(hrTorsadeDePointes)) return;
    StartSurfaceSet(60, 90, 114, 0, VentricleIntInterval(true));
}

void TElementEvents::StartECGLimbLeadVFlutter() {
    if (!ContainsRhythm(hrVentricularFlutter)) return;
    const int B = VentricleIntInterval(true);
    if (!StartECG(ltECGI, 62, 0, 0, B)) return;
    StartECG(ltECGII, 91, 0, 0, B);
    StartECG(ltDEFRV, 115, 0, 0, B);
    StartECG(ltDEFSVC, 62, 0, 0, B);
}

void TElementEvents::StartECGLimbLeadVFib(bool ALeft) {
    if (!ContainsRhythm(hrVentricularFibrillation)) return;
    const int I = FAutoList ? FAutoList->CalculateVFibInterval() : 0;
    if (auto C = VentricleCentre(ALeft)) C->SetInterval(I);
    if (!StartECG(ltECGI, 66, 0, 0, I)) return;
    StartECG(ltECGII, 93, 0, 0, I);
    StartECG(ltDEFRV, 117, 0, 0, I);
    StartECG(ltDEFSVC, 66, 0, 0, I);
}

void TElementEvents::StartECGLimbLeadPolyVT(bool ALeft) {
    if (!ContainsRhythm(hrPolymorphousVT)) return;
    auto C = VentricleCentre(ALeft);
    const int B = C ? int(std::lround(C->GetInterval())) : 0;
    if (!StartECG(ltECGI, 64, 0, 0, B)) return;
    StartECG(ltECGII, 92, 0, 0, B);
    StartECG(ltDEFRV, 116, 0, 0, B);
    StartECG(ltDEFSVC, 64, 0, 0, B);
}

// --- Intracardiac ---

void TElementEvents::StartECGFarfieldNorm() {
    StartECG(ltAtrialTip, 4, FList.GetIntrinsicFarfieldInterval());
}
void TElementEvents::StartECGFarfieldTachy() {
    StartECG(ltAtrialTip, 5, FList.GetIntrinsicFarfieldInterval());
}
void TElementEvents::StartECGFarfieldPaced() {
    StartECG(ltAtrialTip, 6, FList.GetPacedFarfieldInterval() - 55);
}

void TElementEvents::StartECGIntraAtrial(bool APaced, int AInitiator, int APathStart) {
    if (ContainsRhythm(hrAtrialFlutter) && AInitiator != 27) {
        StartECG(ltAtrialTip, 3);
    } else if (APathStart == 1 || APathStart == 27 || APathStart == 29) {
        StartECG(ltAtrialTip, 0);
        if (AInitiator == 27) StartECG(ltAtrialRing, 278);
    } else {
        StartECG(ltAtrialTip, 2);
    }
    const TDeviceTypeEnum D = DeviceType();
    if (D == dtStandard || D == dtBiventricular || D == dtQuadripolar) {
        int Ring = APaced ? 413 : 412;
        if (RhythmInSet({hrAtrialFlutter, hrAtrialFibrillation}) && AInitiator != 27) Ring = 414;
        StartECG(ltVentricularRightRing, Ring);
    }
    StartECG(ltAtrialTip, 409);
}

void TElementEvents::StartECGIntraRV(bool APaced, bool AAuto, int APathStart, int ABeat2Beat) {
    if (APaced) {
        StartECGIntraRVPaced(ABeat2Beat);
        StartECGIntraRVTWavePaced(ABeat2Beat);
        StartECGFarfieldPaced();
    } else if (!AAuto && APathStart != 24 && APathStart != 38) {
        // A conducted beat.
        StartECGIntraRVNorm();
        StartECGIntraRVTWave(144, ABeat2Beat);
    } else if (StartECGIntraRVEctopic() && !IsCSP()) {
        StopTWaves({ltVentricularRightTip, ltVentricularRightRing});
        StartECGIntraRVTWave(180, ABeat2Beat);
    }
}

void TElementEvents::StartECGIntraRVNorm() {
    if (IsCSP()) return;
    StartECG(ltVentricularRightTip, 7);
    StartECG(ltVentricularRightRing, 411, 18);
    StartECG(ltVentricularRightTip, 406);
}

bool TElementEvents::StartECGIntraRVEctopic() {
    if (IsCSP()) return false;
    const bool Started = StartECG(ltVentricularRightTip, 13);
    StartECG(ltVentricularRightRing, 411, 18);
    StartECG(ltVentricularRightTip, 408);
    return Started;
}

void TElementEvents::StartECGIntraRVPaced(int ABeat2Beat) {
    if (!IsCSP()) {
        if (ABeat2Beat > 300) {
            StartECG(ltVentricularRightTip, 15);
            StartECG(ltVentricularRightTip, 407);
        } else {
            StartECG(ltVentricularRightTip, 17);
        }
    }
    const TDeviceTypeEnum D = DeviceType();
    if (D != dtTemporary && D != dtCSP) StartECG(ltVentricularRightRing, 279);
}

void TElementEvents::StartECGIntraRVTWave(int ATWaveDelay, int ABeat2Beat) {
    if (ABeat2Beat > 300 && !IsCSP()) StartECG(ltVentricularRightTip, 21, 0, ATWaveDelay, ABeat2Beat);
}

void TElementEvents::StartECGIntraRVTWavePaced(int ABeat2Beat) {
    if (ABeat2Beat > 300 && !IsCSP()) StartECG(ltVentricularRightTip, 23, 0, 0, ABeat2Beat);
}

void TElementEvents::StartECGIntraLV(bool APaced, bool AAuto, int APathStart, int ABeat2Beat) {
    if (APaced) {
        StartECGIntraLVPaced(ABeat2Beat);
        StartECGIntraLVTWavePaced(ABeat2Beat);
        StartECGFarfieldPaced();
        return;
    }
    if (AAuto || APathStart == 25 || APathStart == 26 || APathStart == 39) {
        if (!StartECGIntraLVEctopic()) return;
        StopTWaves(CLVLocations);
    } else {
        StartECGIntraLVNorm();
    }
    StartECGIntraLVTWave(ABeat2Beat);
}

void TElementEvents::StartECGIntraLVNorm() {
    for (TECGLocationType L :
         {ltVentricularLeftTip, ltVentricularLeftRing2, ltVentricularLeftRing3, ltVentricularLeftRing4})
        StartECG(L, 12, LVDelayDiff(L));
}

bool TElementEvents::StartECGIntraLVEctopic() {
    if (!StartECG(ltVentricularLeftTip, 14, LVDelayDiff(ltVentricularLeftTip))) return false;
    for (TECGLocationType L : {ltVentricularLeftRing2, ltVentricularLeftRing3, ltVentricularLeftRing4})
        StartECG(L, 14, LVDelayDiff(L));
    return true;
}

void TElementEvents::StartECGIntraLVPaced(int ABeat2Beat) {
    const int N = ABeat2Beat > 300 ? 16 : 18;
    for (TECGLocationType L :
         {ltVentricularLeftTip, ltVentricularLeftRing2, ltVentricularLeftRing3, ltVentricularLeftRing4})
        StartECG(L, N, LVDelayDiff(L));
}

void TElementEvents::StartECGIntraLVTWave(int ABeat2Beat) {
    if (ABeat2Beat <= 300) return;
    for (TECGLocationType L :
         {ltVentricularLeftTip, ltVentricularLeftRing2, ltVentricularLeftRing3, ltVentricularLeftRing4})
        StartECG(L, 22, LVDelayDiff(L), 144, ABeat2Beat);
}

void TElementEvents::StartECGIntraLVTWavePaced(int ABeat2Beat) {
    if (ABeat2Beat <= 300) return;
    for (TECGLocationType L :
         {ltVentricularLeftTip, ltVentricularLeftRing2, ltVentricularLeftRing3, ltVentricularLeftRing4})
        StartECG(L, 24, LVDelayDiff(L), 0, ABeat2Beat);
}

void TElementEvents::StartECGIntraAtrialCSPKordavex(int ABeat2Beat) {
    if (!IsCSP()) return;
    StartECG(ltCSPTip, cePWave, 416, 20, ABeat2Beat, ScaleOf(FCSPPWave, CCSPPWaveScaleInit));
}

bool TElementEvents::StartECGIntraCSPKordavex(bool APaced, int ABeat2Beat) {
    if (!IsCSP()) return false;
    const double A = FCSPConductionSystem ? FCSPConductionSystem->GetScale() : CCSPConductionSystemScaleInit;
    auto Times = [A](double AFactor) { return TECGAmplitudeFunc([V = A * AFactor] { return V; }); };
    if (APaced) {
        if (!StartECG(ltCSPTip, ceCSP, 419, 0, ABeat2Beat, Times(0.7))) return false;
        StartECG(ltCSPRing, ceCSP, 420, 0, ABeat2Beat, Times(0.21));
        return true;
    }
    if (!StartECG(ltCSPTip, ceCSP, 417, 0, ABeat2Beat, Times(-1.0))) return false;
    StartECG(ltCSPRing, ceCSP, 418, 0, ABeat2Beat, Times(-0.3));
    StartECG(ltCSPTip, 410, 0, 0, ABeat2Beat);
    return true;
}

void TElementEvents::StartECGIntraQRSCSPKordavex(int ABeat2Beat) {
    if (!IsCSP()) return;
    StartECG(ltCSPTip, ceQRS, 415, 0, ABeat2Beat, ScaleOf(FCSPQRS, CCSPQRSScaleInit));
}

void TElementEvents::StartECGCrossTalk() {
    if (!FListSettings || !FListSettings->GetAPaceCrossTalk()) return;
    const int Latency = FListSettings->GetAPaceCrossTalkLatency();
    StartECG(IsCSP() ? ltCSPTip : ltVentricularRightTip, 19, Latency);
    for (TECGLocationType L :
         {ltVentricularLeftTip, ltVentricularLeftRing2, ltVentricularLeftRing3, ltVentricularLeftRing4})
        StartECG(L, 20, LVDelayDiff(L) + Latency);
}

// --- Early recurrence ---

void TEarlyRecurrence::Watch(TKordavexTime ANow, THeartRhythms ARhythms, bool AEnabled) {
    if (ANow <= FNextTime) return;
    if (AEnabled && FOldRhythm.Contains(FFibrillation) && !ARhythms.Contains(FFibrillation)) {
        const TKordavexTime Seconds = 15 + KordavexRandom().NextInt(10);
        FThreshold1 = ANow + Seconds * 1000;
        FThreshold2 = ANow + 2 * Seconds * 1000;
        FInProcess = true;
    }
    FOldRhythm = ARhythms;
    FNextTime = ANow + 1000;
}

bool TEarlyRecurrence::Test(TKordavexTime ANow, bool AEnabled, bool AOverdrive) {
    if (!AEnabled || !FInProcess) return false;
    if (ANow > FThreshold2) {
        FInProcess = false;
        return false;
    }
    if (ANow < FThreshold1 || AOverdrive) return false;
    FInProcess = false;
    return true;
}
