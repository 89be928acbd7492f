/*
 * Checks raw packets from the box and turns the accepted ones into typed messages. CheckBoxPacket
 * validates the header length, the command code and the code's minimum payload against KCodes.
 * TBoxPacketDecoder::Decode runs that check first and reports a refusal through FOnRefused;
 * otherwise it copies the payload into the command's parameter struct and builds the message. The
 * decoder collects EEPROM blocks across calls until blocks 0 to 10 have all arrived, so it carries
 * state between packets, and ClearEEprom starts a fresh collection.
 */
#include "BoxPackets.h"

#include <cstring>

namespace {

// One known command: its code, the name used in journal lines, and the fewest payload bytes
// accepted.
struct TCodeInfo {
    int Code;
    const char* Name;
    size_t Payload; // bytes the code needs after the header
};

// Used both to name codes and to size-check payloads. A payload of 0 means any length passes.
constexpr TCodeInfo KCodes[] = {
    {KXCMD_HTS_RESET, "KXCMD_HTS_RESET", 0},
    {KXCMD_HTS_ID, "KXCMD_HTS_ID", 0},
    {KXCMD_HTS_PING, "KXCMD_HTS_PING", 0},
    {KXCMD_HTS_WAVE, "KXCMD_HTS_WAVE", 0},
    {KXCMD_HTS_IMPEDANCE, "KXCMD_HTS_IMPEDANCE", 0},
    {KXCMD_HTS_UPDATE, "KXCMD_HTS_UPDATE", 0},
    {KXCMD_HTS_READ_DHF_EEPROM, "KXCMD_HTS_READ_DHF_EEPROM", 0},
    {KXCMD_HTS_START_FW, "KXCMD_HTS_START_FW", 0},
    {KXCMD_HTS_FLIP_BANK, "KXCMD_HTS_FLIP_BANK", 0},
    {KXCMD_HTS_WHO_AM_I, "KXCMD_HTS_WHO_AM_I", 0},
    {KXCMD_HTS_CALIBRATE, "KXCMD_HTS_CALIBRATE", 0},
    {KXCMD_HTS_CONSOLE, "KXCMD_HTS_CONSOLE", 0},
    {KXCMD_HTS_DHF_STATUS, "KXCMD_HTS_DHF_STATUS", 0},
    {KXCMD_HTS_TEMPERATURE, "KXCMD_HTS_TEMPERATURE", 0},
    {KXCMD_HTS_ELECTRODE_CONFIG, "KXCMD_HTS_ELECTRODE_CONFIG", 0},
    {KXCMD_HTS_PIGTAIL_VERSION, "KXCMD_HTS_PIGTAIL_VERSION", 0},
    {KXCMD_TRANSFER_ERROR, "Transfer error", 0},
    {KXCMD_STH_ID, "KXCMD_STH_ID", sizeof(CMD_GCSTH_ID_PARAM32)},
    {KXCMD_STH_ACK, "KXCMD_STH_ACK", sizeof(CMD_STH_ACK_PARAM32)},
    // Boot-loader versions may be absent.
    {KXCMD_STH_WHO_AM_I, "KXCMD_STH_WHO_AM_I", 4 * sizeof(int32_t)},
    {KXCMD_STH_DHF_STATUS, "KXCMD_STH_DHF_STATUS", sizeof(CMD_GCSTH_DHF_STATUS_PARAM32)},
    {KXCMD_STH_READ_DHF_EEPROM, "KXCMD_STH_READ_DHF_EEPROM", sizeof(CMD_GCSTH_READ_DHF_EEPROM_PARAM32)},
    {KXCMD_STH_PACE, "KXCMD_STH_PACE", sizeof(CMD_GCSTH_PACE_PARAM32)},
    {KXCMD_STH_MESSAGE, "KXCMD_STH_MESSAGE", 0},
    {KXCMD_STH_SHOCK, "KXCMD_STH_SHOCK", sizeof(CMD_GCSTH_SHOCK_PARAM32)},
    {KXCMD_STH_TEMPERATURE, "KXCMD_STH_TEMPERATURE", sizeof(CMD_GCSTH_TEMPERATURE_PARAM32)},
    {KXCMD_STH_ALERT, "KXCMD_STH_ALERT", 0},
    {KXCMD_STH_ELECTRODE_CONFIG, "KXCMD_STH_ELECTRODE_CONFIG", sizeof(DHF_ELECTRODE_CONFIG)},
    {KXCMD_STH_PIGTAIL_VERSION, "KXCMD_STH_PIGTAIL_VERSION", sizeof(DHF_PIGTAIL_VERSION32)},
};

// Linear search that returns null for a code not in the table.
const TCodeInfo* FindCode(int ACode) {
    for (const auto& C : KCodes)
        if (C.Code == ACode) return &C;
    return nullptr;
}

// Copies no more than sizeof T and no more than the payload, and the rest of V stays zero.
// Example: 8 payload bytes read into a 16-byte struct leave its last 8 bytes zero.
template <class T> T PayloadAs(const uint8_t* AData, size_t APayloadBytes) {
    T V{};
    std::memcpy(&V, AData + KX_HEADER_SIZE, std::min(sizeof V, APayloadBytes));
    return V;
}

// The text after the header, limited to KX_TEXT_SIZE bytes, or to the payload when that is
// shorter.
std::string Text(const uint8_t* AData, size_t APayloadBytes) {
    return FieldText(reinterpret_cast<const char*>(AData + KX_HEADER_SIZE),
                     std::min<size_t>(KX_TEXT_SIZE, APayloadBytes));
}

} // namespace

// An unknown code still gets a readable line that carries its number.
std::string CommandName(int ACode) {
    if (const TCodeInfo* C = FindCode(ACode)) return C->Name;
    return "Command " + std::to_string(ACode) + " unknown";
}

// Indexed by the code's value; any code past the six names is reported with its number.
std::string AckCodeName(uint32_t ACode) {
    static const char* const KNames[] = {"KX_ACK",           "KX_INVALID_CMD", "KX_INVALID_FORMAT",
                                         "KX_INVALID_PARAM", "KX_NOMEM",       "KX_FAILED"};
    if (ACode < std::size(KNames)) return KNames[ACode];
    return "AckCode " + std::to_string(ACode) + " unknown";
}

// Empty for any number outside the eleven names, negatives included.
std::string ElectrodeName(int AElectrode) {
    static const char* const KNames[] = {"RVC",    "SVC",     "ATip",    "ARing",   "RVTip", "RVRing",
                                         "LVTip1", "LVRing2", "LVRing3", "LVRing4", "CAN"};
    if (AElectrode >= 0 && AElectrode < int(std::size(KNames))) return KNames[AElectrode];
    return std::string();
}

// Any version past the table reads Error.
std::string PigtailName(uint8_t AVersion) {
    static const char* const KNames[] = {"Short", "DF1", "DF4", "SICD", "EV ICD", "Reserved", "Open"};
    if (AVersion < std::size(KNames)) return KNames[AVersion];
    return "Error";
}

// Codes 1 to 6 have a text; anything else, 0 included, is unknown.
std::string ShockTypeText(int32_t AShockType) {
    switch (AShockType) {
    case 1:
        return "RV to SVC";
    case 2:
        return "RV to CAN";
    case 3:
        return "RV to CAN||SVC";
    case 4:
        return "Failure";
    case 5:
        return "Misuse";
    case 6:
        return "RV||SVC to CAN";
    default:
        return "Shocktype unknown";
    }
}

// Returns an empty string when the packet is acceptable, otherwise the reason. The checks run in
// order, so each may rely on the ones before it.
std::string CheckBoxPacket(const uint8_t* AData, size_t ASize) {
    if (AData == nullptr || ASize < size_t(KX_HEADER_SIZE))
        return "packet of " + std::to_string(ASize) + " bytes is shorter than its header";
    CMD_HEADER32 H;
    std::memcpy(&H, AData, sizeof H);
    // Len must cover at least the header, lie within the bytes received and not exceed
    // KX_STH_PACKET_SIZE.
    if (H.Len < KX_HEADER_SIZE || H.Len > ASize || H.Len > KX_STH_PACKET_SIZE)
        return CommandName(H.CMD) + " with Len " + std::to_string(H.Len) + " outside the packet";
    const TCodeInfo* C = FindCode(H.CMD);
    // An unknown code, or a listed code below 0x80, is refused with only its name as the reason.
    if (C == nullptr || H.CMD < 0x80) return CommandName(H.CMD);
    // This subtraction cannot underflow, because Len is at least the header size by now. Example:
    // a Len that leaves 4 payload bytes for a code that needs 8 is too short.
    if (size_t(H.Len) - KX_HEADER_SIZE < C->Payload)
        return CommandName(H.CMD) + " with Len " + std::to_string(H.Len) + " is too short";
    // Decode uses the block number as a shift and as an offset into its EEPROM copy, so the number
    // must be below KX_EEPROM_BLOCKS.
    if (H.CMD == KXCMD_STH_READ_DHF_EEPROM) {
        const auto B = PayloadAs<CMD_GCSTH_READ_DHF_EEPROM_PARAM32>(AData, H.Len - KX_HEADER_SIZE);
        if (B.EEpromHdrId >= uint32_t(KX_EEPROM_BLOCKS))
            return "EEPROM block " + std::to_string(B.EEpromHdrId) + " out of range";
    }
    return std::string();
}

// Forgets the blocks collected so far, so the full image is announced again only after all blocks
// arrive anew.
void TBoxPacketDecoder::ClearEEprom() {
    FEEpromBitmask = 0;
    FGCSParam = {};
}

// A refused packet gives Refused and no message, and a code without a message of its own leaves
// Message empty.
TBoxPacketDecoder::TResult TBoxPacketDecoder::Decode(const uint8_t* AData, size_t ASize,
                                                     int64_t ACreationTime, TKordavexTime AKordavexTime) {
    TResult R;
    const std::string Reason = CheckBoxPacket(AData, ASize);
    if (!Reason.empty()) {
        // The sink is optional; without it a refusal shows only in Refused.
        if (FOnRefused) FOnRefused("Box packet refused: " + Reason);
        R.Refused = true;
        return R;
    }
    CMD_HEADER32 H;
    std::memcpy(&H, AData, sizeof H);
    const size_t Payload = size_t(H.Len) - KX_HEADER_SIZE;
    // The header's Id is passed on in every message.
    const uint32_t No = H.Id;
    switch (H.CMD) {
    case KXCMD_STH_ID: {
        const auto P = PayloadAs<CMD_GCSTH_ID_PARAM32>(AData, Payload);
        R.Kind = nkIdMessage;
        R.Message =
            std::make_shared<const TIdMessage>(No, FieldText(P.Serial, sizeof P.Serial), P.HW_Revision);
        break;
    }
    case KXCMD_STH_WHO_AM_I: {
        // Without the boot-loader versions they read 0 (PayloadAs zero-fills).
        const auto P =
            PayloadAs<CMD_GCSTH_WHO_AM_I_PARAM32>(AData, H.Len < 32 ? 4 * sizeof(int32_t) : Payload);
        R.Kind = nkWhoAmIMessage;
        R.Message = std::make_shared<const TWhoAmIMessage>(No, uint16_t(P.Bank), uint16_t(P.BL0Version),
                                                           uint16_t(P.BL1Version), uint16_t(P.FW0Version),
                                                           uint16_t(P.FW1Version), uint16_t(P.Identifier));
        break;
    }
    case KXCMD_STH_DHF_STATUS: {
        const auto P = PayloadAs<CMD_GCSTH_DHF_STATUS_PARAM32>(AData, Payload);
        R.Kind = nkDHFStatusMessage;
        R.Message = std::make_shared<const TDHFStatusMessage>(No, uint8_t(P.ConnectState), AKordavexTime);
        break;
    }
    case KXCMD_STH_READ_DHF_EEPROM: {
        const auto P = PayloadAs<CMD_GCSTH_READ_DHF_EEPROM_PARAM32>(AData, Payload);
        // Each block is written at its number times the block size, and the copy is cut to what is
        // left of FGCSParam.
        const size_t Offset = size_t(P.EEpromHdrId) * KX_EEPROM_BLOCK_SIZE;
        const size_t N = std::min<size_t>(KX_EEPROM_BLOCK_SIZE, sizeof FGCSParam - Offset);
        std::memcpy(reinterpret_cast<uint8_t*>(&FGCSParam) + Offset, P.EEpromData, N);
        FEEpromBitmask |= 1u << P.EEpromHdrId;
        // The message goes out only when all eleven low bits are set, which means blocks 0 to 10.
        // The mask is not cleared afterwards, so each later block sends the whole image again
        // until ClearEEprom.
        if ((FEEpromBitmask & 0x7FF) == 0x7FF) {
            R.Kind = nkDHFEEpromMessage;
            R.Message = std::make_shared<const TDHFEEpromMessage>(No, FGCSParam);
        }
        break;
    }
    case KXCMD_STH_PACE: {
        const auto P = PayloadAs<CMD_GCSTH_PACE_PARAM32>(AData, Payload);
        R.Kind = nkPacePulseMessage;
        // The pace message carries both timestamps and FStrand.
        R.Message = std::make_shared<const TPacePulseMessage>(No, P, ACreationTime, AKordavexTime, FStrand);
        break;
    }
    case KXCMD_STH_MESSAGE:
        R.Kind = nkHWMessage;
        R.Message = std::make_shared<const THWMessage>(No, Text(AData, Payload));
        break;
    case KXCMD_STH_SHOCK: {
        const auto P = PayloadAs<CMD_GCSTH_SHOCK_PARAM32>(AData, Payload);
        // The two energies are added and, when FShockEnergy is set, passed through it before the
        // message is built.
        const float Sum = P.Energy1 + P.Energy2;
        R.Kind = nkShockMessage;
        R.Message = std::make_shared<const TShockMessage>(No, P, FShockEnergy ? FShockEnergy(Sum) : Sum,
                                                          ACreationTime, AKordavexTime);
        break;
    }
    case KXCMD_STH_TEMPERATURE: {
        const auto P = PayloadAs<CMD_GCSTH_TEMPERATURE_PARAM32>(AData, Payload);
        R.Kind = nkTemperatureMessage;
        R.Message = std::make_shared<const TTemperatureMessage>(No, P.Temperature);
        break;
    }
    case KXCMD_STH_ALERT:
        R.Kind = nkAlertMessage;
        R.Message = std::make_shared<const TAlertMessage>(No, Text(AData, Payload));
        break;
    case KXCMD_STH_ELECTRODE_CONFIG: {
        const auto P = PayloadAs<DHF_ELECTRODE_CONFIG>(AData, Payload);
        R.Kind = nkElectrodeMessage;
        R.Message = std::make_shared<const TELectrodeMessage>(No, P);
        break;
    }
    case KXCMD_STH_PIGTAIL_VERSION: {
        const auto P = PayloadAs<DHF_PIGTAIL_VERSION32>(AData, Payload);
        R.Kind = nkPigtailMessage;
        R.Message = std::make_shared<const TPigtailMessage>(No, P.Version);
        break;
    }
    default:
        break; // the acknowledgement carries no message of its own
    }
    return R;
}
