/*
 * Builds the fixed-size host-to-box packets, and passes each packet the box sends through the
 * decoder and then by its command code, journaling it and publishing the decoded message through
 * the owner. The DHF record in FDHFInfo is the shared state. Inspect fills it from what the owner
 * publishes (connect times, electrode configuration, serial), and the pigtail handler writes it
 * directly. The pace, shock, ECG and calibration code read snapshots of it under FInfoLock. A
 * connected DHF status opens a calibration window that HandleCalibration drives tick by tick, and
 * allowed device types come from the EEPROM or from electrodes plus pigtail.
 */
#include "HardwareAdapter.h"

#include "../core/Factory.h"
#include "../core/Random.h"

#include "../interfaces/DeviceType.h"
#include "../interfaces/Impedance.h"
#include "../interfaces/Threshold.h"
#include "AllowedDeviceTypes.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
// The impedance a temporary pacemaker's current is computed over: the strand impedance of the
// atrial and RV electrodes (a lead defect included), and only while the device is temporary
// and its thresholds are in mA; 0 otherwise (no current).
double TemporaryStrandImpedance(int AElectrode) {
    // Either interface missing counts like a non-temporary device, so the decoder gets 0.
    auto Type = TKordavexFactory::GetInterface<IDeviceType>(false);
    auto Settings = TKordavexFactory::GetInterface<IThresholdSettings>(false);
    if (!Type || Type->GetValue() != dtTemporary || !Settings || !Settings->GetUsemAforTemporaryThresholds())
        return 0;
    std::shared_ptr<IExtImpedance> I;
    switch (AElectrode) {
    case beATip:
        I = TKordavexFactory::GetInterface<IImpedanceATip>(false);
        break;
    case beARing:
        I = TKordavexFactory::GetInterface<IImpedanceARing>(false);
        break;
    case beRVTip:
        I = TKordavexFactory::GetInterface<IImpedanceRVTip>(false);
        break;
    case beRVRing:
        I = TKordavexFactory::GetInterface<IImpedanceRVRing>(false);
        break;
    default:
        break;
    }
    // Electrodes other than the four listed, and an impedance interface that is not registered,
    // also give 0.
    return I ? I->GetStrandImpedance() : 0;
}
} // namespace

THardwareAdapter::THardwareAdapter(IHardwareAdapterOwner& AOwner, uint64_t AConnection)
    : FOwner(AOwner), FConnection(AConnection) {
    // The decoder gets the function, not a value, so each call looks up device type, setting and
    // impedance anew and follows later changes to them.
    FDecoder.SetStrandImpedance(&TemporaryStrandImpedance);
}

void THardwareAdapter::Journal(const std::string& S, int ALevel) const {
    // Without a journal in the factory the line is dropped.
    if (auto& J = TKordavexFactory::Journal()) J->Write(S, ALevel);
}

CMD_HTS32 THardwareAdapter::MakePacket(uint8_t ACode, uint8_t ALen) {
    CMD_HTS32 P;
    // Every byte starts as the fill byte, so data bytes a command does not use carry KX_FILL_BYTE;
    // the header then takes the code, the fixed packet size and ALen as the used length.
    std::memset(&P, KX_FILL_BYTE, sizeof P);
    P.Header = {ACode, KX_HTS_PACKET_SIZE, 0, ALen, 0};
    return P;
}

void THardwareAdapter::SendSimple(uint8_t ACode, bool AInternal, const char* AJournalName) {
    if (AJournalName) Journal(AJournalName, 2);
    // Only the header is used; the rest of the packet stays fill bytes.
    CMD_HTS32 P = MakePacket(ACode, KX_HEADER_SIZE);
    FOwner.Send(P, AInternal);
}

void THardwareAdapter::SendImpedance(int AChannel, int ASwitch, float AImpedance) {
    CMD_HTS32 P = MakePacket(KXCMD_HTS_IMPEDANCE, 20);
    const CMD_HTS_IMPEDANCE_PARAM32 I{AChannel, ASwitch, AImpedance};
    // The parameter record is copied bytewise into the data area over the fill bytes.
    std::memcpy(P.Data, &I, sizeof I);
    FOwner.Send(P, false);
}

void THardwareAdapter::SendMessage(const std::string& AMessage) {
    CMD_HTS32 P = MakePacket(KXCMD_HTS_CONSOLE, 64);
    // M starts zeroed, so a shorter text is padded with zero bytes; a text of sizeof M.Msg bytes
    // or longer is cut to that size and carries no terminating zero.
    CMD_HTS_CONSOLE_PARAM32 M{};
    std::memcpy(M.Msg, AMessage.data(), std::min(AMessage.size(), sizeof M.Msg));
    std::memcpy(P.Data, &M, sizeof M);
    FOwner.Send(P, false);
}

void THardwareAdapter::SendReadDHFEprom() {
    // The decoder's stored EEPROM is cleared before the request goes out, so the answer is
    // collected anew.
    FDecoder.ClearEEprom();
    SendSimple(KXCMD_HTS_READ_DHF_EEPROM, false, "THardwareAdapter.SendReadDHFEprom");
}

void THardwareAdapter::SendCalibrate() {
    Journal("THardwareAdapter.SendCalibrate (cali)", 2);
    // Two separate console packets, in this order.
    SendMessage("cali defi");
    SendMessage("cali pace 0x3");
}

void THardwareAdapter::SoftReset() {
    // A default-constructed wave; if it is silent and the previous wave was too, SendECG may only
    // count down its repeat counter and send nothing.
    TECGNewValues Zero;
    SendECG(Zero);
    // Channel and impedance in ohms for channels 2 to 10, each sent with switch 0 in its own
    // packet.
    static constexpr std::pair<int, float> KDefaults[] = {{2, 400}, {3, 150}, {4, 400}, {5, 150}, {6, 400},
                                                          {7, 400}, {8, 400}, {9, 400}, {10, 35}};
    for (auto [Channel, Ohm] : KDefaults)
        SendImpedance(Channel, 0, Ohm);
}

void THardwareAdapter::SendECG(const TECGNewValues& AValues) {
    GCSWaveParam32 W;
    bool InCalibration;
    {
        std::lock_guard Lock(FInfoLock);
        InCalibration = FDHFInfo.InCalibration;
    }
    bool AllNull = true;
    // During calibration every channel is forced to 0.0, so the box gets a silent wave whatever
    // the ECG values are.
    for (int C = 0; C < KX_WAVE_CHANNELS; ++C) {
        W.Channel[C] = InCalibration ? 0.0f : AValues.WaveData[size_t(C)];
        AllNull = AllNull && W.Channel[C] == 0.0f;
    }
    // Any nonzero channel asks for high timing accuracy; a silent wave releases it.
    FHighTiming.store(!AllNull, std::memory_order_relaxed);
    // A silent signal is repeated only every 101st tick.
    if (AllNull && FLastAllChannelsNull && FTimeOutCounter > 0) {
        // Trace: a send sets the counter to 100, the next 100 silent ticks lower it to 0 without
        // sending, and the 101st sends again. The first silent tick after a non-silent one is
        // always sent, since FLastAllChannelsNull is still false then.
        --FTimeOutCounter;
        return;
    }
    FLastAllChannelsNull = AllNull;
    CMD_HTS32 P = MakePacket(KXCMD_HTS_WAVE, KX_HEADER_SIZE + sizeof W);
    std::memcpy(P.Data, &W, sizeof W);
    FOwner.Send(P, false);
    FTimeOutCounter = 100;
}

TDHFInfo THardwareAdapter::DHFInfo() const {
    std::lock_guard Lock(FInfoLock);
    return FDHFInfo;
}

TDeviceTypeSet THardwareAdapter::AllowedDeviceTypes() const {
    std::lock_guard Lock(FInfoLock);
    return FAllowed;
}

void THardwareAdapter::BoxTypeFromSerial(const std::string& ASerial, TDHFInfo& AInfo) {
    // Defaults: a standard box whose serial number is the whole serial.
    AInfo.FSerial = ASerial;
    AInfo.FSerialNumber = ASerial;
    AInfo.FBoxType = btStandard;
    AInfo.FBoxTypeString = "Standard Adapter Box";
    // The size check keeps both compares inside the string.
    if (ASerial.size() >= 6 && ASerial.compare(0, 3, "KV3") == 0 &&
        (ASerial.compare(3, 3, "ATP") == 0 || ASerial.compare(3, 3, "APT") == 0)) {
        AInfo.FBoxType = btTemporary;
        AInfo.FBoxTypeString = "Temporary Adapter";
        // Up to three characters after the sixth: "KV3ATP042X" gives "042", "KV3ATP7" gives "7",
        // and a six-character serial gives an empty text.
        AInfo.FSerialNumber = ASerial.size() > 6 ? ASerial.substr(6, 3) : std::string();
        const bool Number = !AInfo.FSerialNumber.empty() &&
                            AInfo.FSerialNumber.find_first_not_of("0123456789") == std::string::npos;
        // An empty or non-digit part such as "4A" falls back to the whole serial as the number.
        if (!Number) AInfo.FSerialNumber = ASerial;
    }
}

void THardwareAdapter::SystemLogLine(const std::string& S) const {
    // Like Journal, dropped when the factory has no system log.
    if (auto& L = TKordavexFactory::SystemLog()) L->Write(S, 0);
}

void THardwareAdapter::PublishAllowed(TDeviceTypeSet ATypes) {
    {
        std::lock_guard Lock(FInfoLock);
        FAllowed = ATypes;
    }
    // The lock is released before the owner's Publish call, so FInfoLock is never held across it.
    FOwner.Publish(nkCompatibleDeviceTypesMessage,
                   std::make_shared<const TCompatibleDeviceTypesMessage>(ATypes, true));
}

void THardwareAdapter::DeriveFromElectrodes() {
    DHF_ELECTRODE_CONFIG Electrodes;
    uint16_t Pigtail;
    TAdapterBoxTypes BoxType;
    {
        std::lock_guard Lock(FInfoLock);
        // Snapshot under the lock; the derivation and publishing run without it.
        Electrodes = FDHFInfo.ElectrodeConfig;
        Pigtail = FDHFInfo.PigTail;
        BoxType = FDHFInfo.FBoxType;
    }
    bool Any = false;
    // Any nonzero Equipped word counts as a received configuration.
    for (uint16_t W : Electrodes.Equipped)
        Any = Any || W != 0;
    // Nothing to derive from before the electrode configuration arrived.
    if (!Any) return;
    Journal("IdentifyAllowedDeviceTypes", 2);
    // Called both after an electrode configuration and after a pigtail version, so whichever
    // arrives second derives with both.
    PublishAllowed(DeviceTypesFromElectrodes(Electrodes, Pigtail, BoxType));
}

void THardwareAdapter::Handle(const TReceiveCommand& C, int64_t AHighResNow) {
    const auto* Bytes = reinterpret_cast<const uint8_t*>(&C.Packet);
    const auto R = FDecoder.Decode(Bytes, sizeof C.Packet, C.FCreationTime, C.FKordavexCreationTime);
    // Packets the decoder refuses are neither journaled nor published.
    if (R.Refused) return;
    const uint8_t Code = C.Packet.Header.CMD;
    switch (Code) {
    case KXCMD_STH_ID: {
        auto Id = std::dynamic_pointer_cast<const IIdMessage>(R.Message);
        // The identity goes to the owner before the message is published, so observers of the
        // message find serial and revision already set.
        FOwner.SetDeviceIdentity(Id->SerialStr(), Id->HW_Revision());
        FOwner.Publish(R.Kind, R.Message);
        // Bank versions and active bank come from the owner's DeviceInfo, read after publishing;
        // serial and revision come from the message itself.
        const TDeviceInfo I = FOwner.DeviceInfo();
        const std::string FW0 = "FW version Bank 0: " + RevisionText(I.SW_Version0);
        const std::string FW1 = "FW version Bank 1: " + RevisionText(I.SW_Version1);
        Journal(">Hardwareinfo", 1);
        Journal("Device No.: " + Id->SerialStr(), 1);
        Journal(FW0, 1);
        Journal(FW1, 1);
        Journal("Active Bank: " + std::to_string(I.ActiveBank), 1);
        Journal("HW Revision: " + Id->HW_RevisionStr(), 1);
        Journal("<Hardwareinfo", 1);
        SystemLogLine(FW0);
        SystemLogLine(FW1);
        return;
    }
    case KXCMD_STH_ACK:
        // The raw acknowledgement is kept for AckParam; only an acknowledged reset acts.
        std::memcpy(&FAckParam, C.Packet.Data, sizeof FAckParam);
        if (FAckParam.AckCmd == KXCMD_HTS_RESET) {
            Journal("THardwareAdapter.ReceiveReset", 2);
            // Closes only the connection this adapter was made for, so a late acknowledgement
            // leaves a newer connection open.
            FOwner.CloseKeepTimer(FConnection);
        }
        return;
    case KXCMD_STH_DHF_STATUS: {
        auto S = std::dynamic_pointer_cast<const IDHFStatusMessage>(R.Message);
        static const char* const KStates[] = {"AB not connected", "AB connected", "AB connection failed"};
        const uint8_t State = S->ConnectedState();
        const std::string Line = std::string("THardwareAdapter.ReceiveDHFStatus = ") +
                                 (State < 3 ? KStates[State] : "AB connection unknown");
        Journal(Line, 0);
        if (auto& L = TKordavexFactory::SystemLog()) L->Write(Line, 0);
        FOwner.Publish(R.Kind, R.Message);
        // Every state but connected (1) publishes an empty compatible set flagged false, after the
        // status message itself.
        if (State != 1)
            FOwner.Publish(nkCompatibleDeviceTypesMessage,
                           std::make_shared<const TCompatibleDeviceTypesMessage>(TDeviceTypeSet{}, false));
        return;
    }
    case KXCMD_STH_READ_DHF_EEPROM: {
        auto E = std::dynamic_pointer_cast<const IDHFEEpromMessage>(R.Message);
        if (!E) return; // blocks still missing
        Journal("THardwareAdapter.ReceiveReadDHFEprom", 1);
        FOwner.Publish(R.Kind, R.Message); // Inspect stores the product type
        const DHF_EEPROM_PARAM32& P = E->DHFEEprom();
        // An EEPROM that names no fitted channel leaves the electrodes' derivation alone.
        if (const TDeviceTypeSet Types = DeviceTypesFromEEprom(P); !Types.Empty()) {
            Journal("IdentifyAllowedDeviceTypes", 2);
            PublishAllowed(Types);
        }
        const std::string Serial = FieldText(P.Serial, sizeof P.Serial);
        SystemLogLine("AB serial no.: " + Serial);
        Journal(">AB info", 1);
        Journal("Serial no.: " + Serial, 1);
        Journal("Product type: " + FieldText(P.ProductType, sizeof P.ProductType), 1);
        Journal("HW revision: " + E->HWRevisionStr(), 1);
        Journal("<AB info", 1);
        return;
    }
    case KXCMD_STH_PACE:
        HandlePace(C, R.Message);
        return;
    case KXCMD_STH_SHOCK:
        HandleShock(C, R.Message, AHighResNow);
        return;
    case KXCMD_STH_MESSAGE:
    case KXCMD_STH_ALERT: {
        auto T = std::dynamic_pointer_cast<const IBaseMessage>(R.Message);
        if (auto& J = TKordavexFactory::Journal())
            J->Write(Code == KXCMD_STH_MESSAGE ? "Msg" : "Alert", T->DebugMessage(), 1);
        FOwner.Publish(R.Kind, R.Message);
        return;
    }
    case KXCMD_STH_TEMPERATURE: {
        auto T = std::dynamic_pointer_cast<const ITemperatureMessage>(R.Message);
        char B[48];
        // Journaled in kelvin with two decimals.
        std::snprintf(B, sizeof B, "Temp %.2f", double(T->AsKelvin()));
        Journal(B, 1);
        FOwner.Publish(R.Kind, R.Message);
        return;
    }
    case KXCMD_STH_ELECTRODE_CONFIG: {
        auto E = std::dynamic_pointer_cast<const IElectrodeMessage>(R.Message);
        // The order matters: Inspect stores the configuration in FDHFInfo and DeriveFromElectrodes
        // below reads it from there; called first, it would derive from the previous
        // configuration.
        FOwner.Publish(R.Kind, R.Message); // Inspect stores it
        SystemLogLine("AB serial no.: " + E->SerialStr());
        Journal(">AB info", 1);
        Journal("Serial no.: " + E->SerialStr(), 1);
        Journal("HW revision: " + E->HWRevisionStr(), 1);
        Journal("Electrodes configuration:", 1);
        for (int N = 0; N < KX_VECTOR_ELECTRODES; ++N) {
            char B[48];
            // Name right-aligned in seven columns, the equipped word as four hex digits: 0x12
            // prints as 0012.
            std::snprintf(B, sizeof B, "%7s %04X", ElectrodeName(N).c_str(),
                          unsigned(E->Electrode().Equipped[N]));
            Journal(B, 1);
        }
        Journal("<AB info", 1);
        DeriveFromElectrodes();
        return;
    }
    case KXCMD_STH_PIGTAIL_VERSION: {
        auto P = std::dynamic_pointer_cast<const IPigtailMessage>(R.Message);
        {
            std::lock_guard Lock(FInfoLock);
            // Stored here directly, not through Inspect, so DeriveFromElectrodes right after sees
            // the new pigtail.
            FDHFInfo.PigTail = P->GetPigtail();
        }
        FOwner.Publish(R.Kind, R.Message);
        // The pigtail takes part in the derivation (an S-ICD pigtail allows the S-ICD alone).
        DeriveFromElectrodes();
        Journal("Pigtail version: " + PigtailName(P->GetPigtail()), 1);
        return;
    }
    default:
        FOwner.Publish(R.Kind, R.Message); // who-am-I: the device inspects it
        return;
    }
}

void THardwareAdapter::Inspect(const TGUID& AKind, const TMessagePtr& AMessage) {
    if (AKind == nkDHFStatusMessage) {
        auto S = std::dynamic_pointer_cast<const IDHFStatusMessage>(AMessage);
        const TKordavexTime Now = FOwner.Now();
        // Connected (1), times in ms of the owner's clock: with Now 1000, pulses up to 1500 are
        // dropped, the first calibration commands go out after 3000 and calibration ends at 11000.
        if (S->ConnectedState() == 1) {
            {
                std::lock_guard Lock(FInfoLock);
                FDHFInfo.ConnectState = 1;
                FDHFInfo.InCalibration = true;
                FDHFInfo.CaliDefiSent = false;
                FDHFInfo.FConnectTime = Now;
                FDHFInfo.FConnectTimePlus500 = Now + 500;
                FDHFInfo.FCalibrationTime = Now + 2000;
                FDHFInfo.FCalibrationEndTime = Now + 10000;
            }
            // Reset so the next ECG goes out even if silent and HandleCalibration publishes its
            // first progress at once.
            FLastAllChannelsNull = false;
            FLastProgress = -1;
            // Both answers meet in DeriveFromElectrodes, in whichever order they arrive.
            SendSimple(KXCMD_HTS_PIGTAIL_VERSION, false, "THardwareAdapter.SendReadPigtail");
            SendSimple(KXCMD_HTS_ELECTRODE_CONFIG, false, "THardwareAdapter.SendReadElectrodeConfig");
        } else {
            {
                std::lock_guard Lock(FInfoLock);
                // Any other state wipes the whole record, calibration and electrode configuration
                // included, keeping only the state.
                FDHFInfo = TDHFInfo{};
                FDHFInfo.ConnectState = S->ConnectedState();
            }
            // A stopped calibration at 0 ms tells observers that no calibration runs.
            FOwner.Publish(nkCalibrationMessage, std::make_shared<const TCalibrationMessage>(false, 0));
        }
    } else if (AKind == nkElectrodeMessage) {
        auto E = std::dynamic_pointer_cast<const IElectrodeMessage>(AMessage);
        std::lock_guard Lock(FInfoLock);
        FDHFInfo.ElectrodeConfig = E->Electrode();
        FDHFInfo.HWRevision = E->HWRevision();
        // Box type and number come from the electrode message's serial, under the same lock.
        BoxTypeFromSerial(E->SerialStr(), FDHFInfo);
    } else if (AKind == nkDHFEEpromMessage) {
        auto E = std::dynamic_pointer_cast<const IDHFEEpromMessage>(AMessage);
        std::lock_guard Lock(FInfoLock);
        FDHFInfo.ProductType = FieldText(E->DHFEEprom().ProductType, sizeof E->DHFEEprom().ProductType);
    }
}

void THardwareAdapter::HandlePace(const TReceiveCommand& C, const TMessagePtr& AMessage) {
    auto P = std::dynamic_pointer_cast<const IPacePulseMessage>(AMessage);
    bool Connected;
    TKordavexTime ConnectTimePlus500;
    {
        std::lock_guard Lock(FInfoLock);
        Connected = FDHFInfo.ConnectState == 1;
        ConnectTimePlus500 = FDHFInfo.FConnectTimePlus500;
    }
    const TKordavexTime T = C.FKordavexCreationTime;
    const int Positive = P->PositiveDestination();
    // A pulse toward RVC or SVC counts as a defibrillation-electrode event even if it is
    // suppressed later; HandleCalibration compares this time with its schedule.
    if (Positive == beRVC || Positive == beSVC) FLastDefiElectrodeEvent = T;
    // Delivery needs a connected DHF and a nonzero vector.
    bool Deliver = Connected && P->Vector() != 0;
    // Pulses in the first 500 ms after the DHF connected are dropped without a word.
    if (Deliver && T <= ConnectTimePlus500) return;
    if (Deliver && FOwner.DeviceType() == dtTemporary) {
        const int Negative = P->NegativeOrigin1();
        const bool TipRing =
            (Positive == beRVTip && Negative == beRVRing) || (Positive == beATip && Negative == beARing);
        // Temporary pacemaker: a tip-to-ring pulse within the atrium or the RV is suppressed below
        // 1 V or above 5 ms, yet still journaled.
        if (TipRing && (P->Voltage() < 1.0 || P->PulseWidth() > 5.0)) Deliver = false;
    }
    char B[160];
    std::snprintf(B, sizeof B, "Pace %14lld %8s %8s %.3f ms %.3f V %s", (long long)T,
                  ElectrodeName(P->NegativeOrigin1()).c_str(), ElectrodeName(Positive).c_str(),
                  P->PulseWidth(), P->Voltage(), Deliver ? "delivered" : "suppressed");
    Journal(B, 0);
    // Only delivered pulses are published; suppressed ones appear in the journal alone.
    if (Deliver) FOwner.Publish(nkPacePulseMessage, AMessage);
}

void THardwareAdapter::HandleShock(const TReceiveCommand& C, const TMessagePtr& AMessage,
                                   int64_t AHighResNow) {
    auto S = std::dynamic_pointer_cast<const IShockMessage>(AMessage);
    // A copy of the whole record, taken under the lock by DHFInfo.
    const TDHFInfo I = DHFInfo();
    const char* Reason = nullptr;
    // The first reason found wins: not connected, the DC Fibber window, shock type 4, a total
    // width under 0.001 (1 ms, as the journal shows durations times 1000 in ms), then the 500 ms
    // after connecting.
    if (I.ConnectState != 1)
        Reason = "not connected";
    else {
        // Only shocks while connected update the defibrillation-electrode time, including those
        // refused below.
        FLastDefiElectrodeEvent = C.FKordavexCreationTime;
        if (AHighResNow <= FEndDCFibber)
            Reason = "DC Fibber";
        else if (S->ShockType() == 4)
            Reason = "Shock type";
        else if (S->Duration1() + S->Duration2() < 0.001f)
            Reason = "Shock width";
        else if (C.FKordavexCreationTime <= I.FConnectTimePlus500)
            Reason = "Connected time";
    }
    if (!Reason) {
        FOwner.Publish(nkShockMessage, AMessage);
        // A delivered shock with Energy2 of -1 opens a window of 2,000,000 µs (2 s) on the
        // high-resolution clock, in which later shocks are refused as DC Fibber.
        if (S->Energy2() == -1.0f) FEndDCFibber = AHighResNow + 2000000;
    }
    const std::string Type = ShockTypeText(S->ShockType());
    const char* Result = Reason ? Reason : "delivered";
    char B[200];
    // Below 0.5 J and 50 V the line shows voltage and phase durations in ms instead of energies.
    if (S->TotalEnergy() < 0.5f && S->TotalVoltage() < 50.0f)
        std::snprintf(B, sizeof B, "Shock %c %-13s tot. %.0f V D1 %.1f ms D2 %.1f ms  %s", S->ShockPolarity(),
                      Type.c_str(), double(S->TotalVoltage()), double(S->Duration1()) * 1000,
                      double(S->Duration2()) * 1000, Result);
    else
        std::snprintf(B, sizeof B, "Shock %c %-13s E1 %.3f J E2 %.3f J EG %.3f J  %s", S->ShockPolarity(),
                      Type.c_str(), double(S->Energy1()), double(S->Energy2()), double(S->TotalEnergy()),
                      Result);
    Journal(B, 0);
}

bool THardwareAdapter::HandleCalibration() {
    // Runs every tick while the box is open: only the calibration fields are read, the DHF
    // record with its texts is not copied.
    struct {
        TKordavexTime FCalibrationEndTime, FCalibrationTime, FConnectTime;
        bool CaliDefiSent;
    } I;
    {
        std::lock_guard Lock(FInfoLock);
        // Not connected, or calibration already over: nothing to do, false.
        if (FDHFInfo.ConnectState != 1 || !FDHFInfo.InCalibration) return false;
        I = {FDHFInfo.FCalibrationEndTime, FDHFInfo.FCalibrationTime, FDHFInfo.FConnectTime,
             FDHFInfo.CaliDefiSent};
    }
    const TKordavexTime Now = FOwner.Now();
    // The only path that returns true, on the tick the calibration ends; it publishes the stopped
    // state with the total time since connecting.
    if (Now >= I.FCalibrationEndTime) {
        {
            std::lock_guard Lock(FInfoLock);
            FDHFInfo.InCalibration = false;
        }
        FOwner.Publish(nkCalibrationMessage,
                       std::make_shared<const TCalibrationMessage>(false, Now - I.FConnectTime));
        return true;
    }
    const TKordavexTime Elapsed = Now - I.FConnectTime;
    // Progress goes out once per 100 ms step: elapsed 250 and 299 both give step 2, published
    // once.
    if (Elapsed / 100 != FLastProgress) {
        FLastProgress = Elapsed / 100;
        FOwner.Publish(nkCalibrationMessage, std::make_shared<const TCalibrationMessage>(true, Elapsed));
    }
    // Commands sent and a defibrillation-electrode event within 100 ms of the scheduled time: the
    // next round is planned.
    if (I.CaliDefiSent && std::llabs(FLastDefiElectrodeEvent - I.FCalibrationTime) < 100) {
        std::lock_guard Lock(FInfoLock);
        FDHFInfo.CaliDefiSent = false;
        // Example: scheduled at 3000 with NextInt giving 300 plans the next at 5800; a time later
        // than end minus 500 becomes end + 1, which the end check reaches first, so no further
        // round starts.
        const TKordavexTime Next = I.FCalibrationTime + 2500 + KordavexRandom().NextInt(1000);
        FDHFInfo.FCalibrationTime = Next <= I.FCalibrationEndTime - 500 ? Next : I.FCalibrationEndTime + 1;
    } else if (!I.CaliDefiSent && Now > I.FCalibrationTime) {
        SoftReset();
        SendMessage("x");
        SendMessage("pulse");
        SendCalibrate();
        SendMessage("x");
        SendMessage("pulse");
        std::lock_guard Lock(FInfoLock);
        // No round is resent until the event arrives; without it the window runs to its end.
        FDHFInfo.CaliDefiSent = true;
    }
    return false;
}
