/*
 * Holds one trace object per channel and, in Action, evaluates the traces that have running
 * patterns at the current simulated millisecond. It then derives lead III, applies the
 * device-specific channel mapping and hands the record to storage, record file and observer. After
 * that it converts the limb leads to electrode drive values, adds any pace spike and sends the
 * record to the hardware adapter. Pace calls made during the millisecond fill the record's Pace
 * part, which Action consumes and clears at its end. Each missing interface link is either skipped
 * or replaced by a default.
 */
#include "ECGContainer.h"

#include "core/KordavexError.h"

#include <string>

namespace {
// Channels 19 and 20 hold the conduction-system tip and ring traces; Action shows their values
// only through the dtCSP mapping.
constexpr int KCSPTip = 19;
constexpr int KCSPRing = 20;

// The channel of each location (table order of TECGLocationType).
constexpr std::array<int, KECGLocationCount> KLocationChannel = {
    hcAtrialTip, hcAtrialRing, hcRVTip,   hcRVRing, hcLVTip,   hcLVRing2, hcLVRing3, hcLVRing4,
    hcLeadI,     hcLeadII,     hcLeadIII, hcRVCoil, hcSVCCoil, KCSPTip,   KCSPRing};

} // namespace

// Each trace is created with a pointer back to the container and stored at its channel, and
// channels not listed stay empty, which HasPatterns and the abort loops test for. All traces then
// share the single FPassValues object.
TECGContainer::TECGContainer() {
    // Creation order: atrial, right and left ventricular electrodes, shock coils, surface
    // leads, conduction system.
    auto Make = [this]<class T>(int AChannel) { FECGs[size_t(AChannel)] = std::make_shared<T>(this); };
    Make.operator()<TECGATip>(hcAtrialTip);
    Make.operator()<TECGARing>(hcAtrialRing);
    Make.operator()<TECGRVTip>(hcRVTip);
    Make.operator()<TECGRVRing>(hcRVRing);
    Make.operator()<TECGLVTip>(hcLVTip);
    Make.operator()<TECGLVRing2>(hcLVRing2);
    Make.operator()<TECGLVRing3>(hcLVRing3);
    Make.operator()<TECGLVRing4>(hcLVRing4);
    Make.operator()<TECGDefRV>(hcRVCoil);
    Make.operator()<TECGDefSVC>(hcSVCCoil);
    Make.operator()<TECGI>(hcLeadI);
    Make.operator()<TECGII>(hcLeadII);
    Make.operator()<TECGIII>(hcLeadIII);
    Make.operator()<TECGCSPTip>(KCSPTip);
    Make.operator()<TECGCSPRing>(KCSPRing);
    for (auto& T : FECGs)
        if (T) T->SetPassValues(&FPassValues);
}

void TECGContainer::InitializeInterfaceLinks() {
    FSimState = TKordavexFactory::GetInterface<ISimState>(false);
    FRhythm = TKordavexFactory::GetInterface<IHeartRhythm>(false);
    FECGStorage = TKordavexFactory::GetInterface<IECGStorage>(false);
    FDeviceType = TKordavexFactory::GetInterface<IDeviceType>(false);
    // The device component is linked only if it also implements IHWAdapter; otherwise FHWAdapter
    // stays empty and Action sends nothing to the box.
    FHWAdapter =
        std::dynamic_pointer_cast<IHWAdapter>(TKordavexFactory::GetInterface<IKordavexDevice>(false));
    FRecordFile = TKordavexFactory::GetInterface<IRecordFile>(false);
    for (auto& T : FECGs)
        if (T) T->InitializeInterfaceLinks();
}

// Traces drop their links before the container releases its own.
void TECGContainer::FinalizeInterfaceLinks() {
    for (auto& T : FECGs)
        if (T) T->FinalizeInterfaceLinks();
    FSimState.reset();
    FRhythm.reset();
    FECGStorage.reset();
    FDeviceType.reset();
    FHWAdapter.reset();
    FRecordFile.reset();
    FRecordObserver.reset();
}

// Ends any pace spike in progress and restores the start weight divisor.
void TECGContainer::Reset() {
    FRepeat = 0;
    FStartRepeatValue = 1;
    FBipolar = false;
}

TECGPtr TECGContainer::GetECG(TECGLocationType AECGLocationType) const {
    const int L = int(AECGLocationType);
    // An out-of-range location gives nullptr; KLocationChannel maps the enum order to channel
    // numbers.
    if (L < 0 || L >= KECGLocationCount) return nullptr;
    return FECGs[size_t(KLocationChannel[size_t(L)])];
}

bool TECGContainer::IsQRSActive(TKordavexTime ATime) {
    // Only lead I's QRS pattern is consulted; active means ATime lies between its start and stop,
    // both inclusive.
    TECGPatternPtr Q = FECGs[hcLeadI]->GetQRSPattern(ATime);
    return Q && Q->GetStartTime() <= ATime && ATime <= Q->GetStopTime();
}

void TECGContainer::AbortAtrialECG() {
    FECGs[hcAtrialTip]->AbortECG(false);
}

void TECGContainer::AbortECG(TECGLocationTypes AAECGLocationTyps, TECGClassEvent AECGClassEvent) {
    for (int L = 0; L < KECGLocationCount; ++L)
        if (AAECGLocationTyps.Contains(TECGLocationType(L)))
            GetECG(TECGLocationType(L))->AbortECG(AECGClassEvent);
}

void TECGContainer::AbortLimbAndChestECG(TECGClassEvent AECGClassEvent) {
    // The list leaves out channels 2 to 9, and the null checks pass over empty channels.
    for (int C : {0, 1, 10, 11, 12, 13, 14, 15, 16, 17, 18})
        if (FECGs[size_t(C)]) FECGs[size_t(C)]->AbortECG(AECGClassEvent);
}

void TECGContainer::AbortECG() {
    AbortAtrialECG();
    AbortVentricularECG();
}

void TECGContainer::AbortEmi(int AHWChannel) {
    // Channels outside 0..KExtHWChannelCount-1 are ignored.
    if (AHWChannel < 0 || AHWChannel >= KExtHWChannelCount) return;
    if (auto& T = FECGs[size_t(AHWChannel)]) T->AbortEmi();
}

void TECGContainer::AbortVentricularECG() {
    // Covers every occupied channel from 4 to 18; the conduction-system channels 19 and 20 are not
    // included.
    for (int C = 4; C <= 18; ++C)
        if (FECGs[size_t(C)]) FECGs[size_t(C)]->AbortECG(false);
}

void TECGContainer::Pace(int AEventType, TPaceOriginType APaceOriginType, bool ABipolar) {
    TPace& P = FECGNewValues.Pace;
    // Event types 1..10 record their origin at index type minus one. Types 1..3 and 10 with an
    // origin other than psNone turn the spike on, while types 4..9 set Active false. Out-of-range
    // types change only Bipolar.
    if (AEventType >= 1 && AEventType <= 10) {
        P.PaceOriginTypes[size_t(AEventType - 1)] = APaceOriginType;
        P.Active = APaceOriginType != psNone && (AEventType <= 3 || AEventType == 10);
    }
    P.Bipolar = ABipolar;
}

void TECGContainer::LogTraceError(int AChannel, TKordavexTime ATime, const std::exception& E) {
    const auto& Log = TKordavexFactory::ErrorLog();
    Log->Write(*FECGs[size_t(AChannel)], E);
    Log->Write("SimulationTime: " + std::to_string(ATime) + " Channel: " + std::to_string(AChannel), 0);
    Log->Write("Rhythm: " + (FRhythm ? FRhythm->GetDescription() : std::string()), 0);
}

float TECGContainer::TraceValue(int AChannel, TKordavexTime ATime) {
    try {
        // The trace result is divided by 1000 to give volts.
        return float(FECGs[size_t(AChannel)]->GetECGNewValue(ATime, false) / 1000.0);
    } catch (const std::exception& E) {
        // Any exception is logged with channel, time and rhythm, and the channel reads 0 for this
        // millisecond, so one failing trace does not stop the others.
        LogTraceError(AChannel, ATime, E);
    } catch (...) {
        LogTraceError(AChannel, ATime, EKordavexError("unknown error"));
    }
    return 0.0f;
}

void TECGContainer::Action() {
    const TDeviceTypeEnum DeviceType = FDeviceType ? FDeviceType->GetValue() : dtStandard;
    const TKordavexTime T = FSimState ? FSimState->GetSimulationTime() : 0;
    TECGNewValues& R = FECGNewValues;
    TWaveData& W = R.WaveData;
    // The Pace part keeps what the electrodes reported during this millisecond.
    W.fill(0.0f);
    R.SimulationTime = T;

    // Nothing the amplitude factors read changes while the traces are summed: the rhythm,
    // device type and breathing are fetched once for all of them.
    FPassValues.Begin(T);
    // Lead III is skipped because it is derived below; channels without running patterns keep the
    // 0 from the fill.
    for (int C = 0; C < KHWChannelCount; ++C)
        if (C != hcLeadIII && HasPatterns(C)) W[size_t(C)] = TraceValue(C, T);
    // The conduction-system traces run every millisecond so that their patterns end on time;
    // their values are shown only with a conduction-system pacing device.
    const float CSPTip = HasPatterns(KCSPTip) ? TraceValue(KCSPTip, T) : 0.0f;
    const float CSPRing = HasPatterns(KCSPRing) ? TraceValue(KCSPRing, T) : 0.0f;
    // Closes the shared pass opened by Begin; every TraceValue call of this millisecond lies
    // between the two.
    FPassValues.End();

    // Example: lead I 0.5 and lead II 1.2 give lead III 0.7.
    W[hcLeadIII] = W[hcLeadII] - W[hcLeadI];

    // The mapping applies before storage: SICD shows the coil traces on the RV channels, temporary
    // devices blank the ring channels, and CSP shows the conduction-system traces on the RV
    // channels.
    switch (DeviceType) {
    case dtSICD:
        W[hcRVRing] = W[hcSVCCoil];
        W[hcRVTip] = W[hcRVCoil];
        break;
    case dtTemporary:
        W[hcAtrialRing] = 0.0f;
        W[hcRVRing] = 0.0f;
        break;
    case dtCSP:
        W[hcRVTip] = CSPTip;
        W[hcRVRing] = CSPRing;
        break;
    default:
        break;
    }

    // Storage, record file and observer get the lead values and Pace part as computed so far;
    // everything after this changes only what the box receives.
    if (FECGStorage) FECGStorage->PutECG(R);
    if (FRecordFile) FRecordFile->PutECG(R);
    if (FRecordObserver) FRecordObserver->RecordStored(R);

    // The box drives the limb electrodes: the negated potentials of left leg, right arm and left
    // arm against the mean of the three.
    const float I = W[hcLeadI], II = W[hcLeadII], III = W[hcLeadIII];
    // Continuing the example 0.5, 1.2, 0.7, the box gets -0.633, 0.567 and 0.067. The saved copies
    // make the order of the three assignments irrelevant.
    W[hcLeadI] = -(II + III) / 3.0f;
    W[hcLeadII] = (I + II) / 3.0f;
    W[hcLeadIII] = (III - I) / 3.0f;

    // For an SICD the box gets the coil traces negated, and channels 0..3 and 6..9 are silenced.
    if (DeviceType == dtSICD) {
        W[hcRVRing] = -W[hcSVCCoil];
        W[hcRVTip] = -W[hcRVCoil];
        for (int C : {0, 1, 2, 3, 6, 7, 8, 9})
            W[size_t(C)] = 0.0f;
    }

    // Each active pace restarts the spike at three repeats, even while one is running.
    if (R.Pace.Active) {
        // A second pace during a running spike keeps it bipolar only if both were.
        FBipolar = FRepeat > 0 ? FBipolar && R.Pace.Bipolar : R.Pace.Bipolar;
        FStartRepeatValue = 3;
        FRepeat = 3;
    }
    if (FRepeat > 0) {
        // A 3 ms biphasic spike on the limb electrodes.
        const double Weight = FRepeat == FStartRepeatValue ? 1.0 : -double(FRepeat) / FStartRepeatValue;
        // The spike replaces the limb values rather than adding to them; temporary devices always
        // use the larger unipolar amplitudes.
        if (FBipolar && DeviceType != dtTemporary) {
            W[hcLeadIII] = float(Weight * 0.00065);
            W[hcLeadII] = float(Weight * -0.00055);
            W[hcLeadI] = float(Weight * -0.0001);
        } else {
            W[hcLeadIII] = float(Weight * 0.004);
            W[hcLeadII] = float(Weight * -0.013);
            W[hcLeadI] = float(Weight * 0.009);
        }
        --FRepeat;
    }

    if (FHWAdapter) FHWAdapter->SendECG(R);
    if (FRecordObserver) FRecordObserver->RecordForBox(R);
    // The next millisecond starts without an active pace unless Pace is called again, which is why
    // LastBoxRecord shows the Pace part cleared.
    R.Pace.Clear();
}
