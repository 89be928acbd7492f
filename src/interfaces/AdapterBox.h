#pragma once
// The adapter box's wire records and the enumerations shared by the USB layer, the box device and
// the messages it publishes. Packets are little-endian and packed; strings are 8-bit characters
// padded with zero bytes.
#include "Types.h"

#include <bit>
#include <cstdint>
#include <string>

static_assert(std::endian::native == std::endian::little, "the box's packets are read in place");

enum TDeviceState { dsClosed, dsOpening, dsOpen, dsWhoAmI, dsIntermediate, dsUpdating, dsAbort };
KX_ENUM_NAMES(TDeviceState, "dsClosed"sv, "dsOpening"sv, "dsOpen"sv, "dsWhoAmI"sv, "dsIntermediate"sv,
              "dsUpdating"sv, "dsAbort"sv);

enum TAdapterBoxTypes { btNone, btStandard, btTemporary, btMicra, btAtrialMicra, btEVICD, btQuad };
KX_ENUM_NAMES(TAdapterBoxTypes, "btNone"sv, "btStandard"sv, "btTemporary"sv, "btMicra"sv, "btAtrialMicra"sv,
              "btEVICD"sv, "btQuad"sv);

enum TShockType { stUnknown, stRV_Can, stRV_CanSVC, stRV_SVC, stRVSVC_CAN };
KX_ENUM_NAMES(TShockType, "stUnknown"sv, "stRV_Can"sv, "stRV_CanSVC"sv, "stRV_SVC"sv, "stRVSVC_CAN"sv);

enum TDefiWaveType { dwMonophasic, dwBiphasic };
KX_ENUM_NAMES(TDefiWaveType, "dwMonophasic"sv, "dwBiphasic"sv);

// Electrode (hardware channel) numbers of pace vectors and electrode configurations.
enum TBoxElectrode : int {
    beNone = -1,
    beRVC = 0,
    beSVC = 1,
    beATip = 2,
    beARing = 3,
    beRVTip = 4,
    beRVRing = 5,
    beLVTip1 = 6,
    beLVRing2 = 7,
    beLVRing3 = 8,
    beLVRing4 = 9,
    beCAN = 10
};
// The box's USB product id (0x05AD); a device with another one is not the box.
inline constexpr uint16_t KDVX_PRODUCT_ID = 1453;
inline constexpr int KX_VECTOR_ELECTRODES = 10; // electrodes 0..9 have a field in a pace vector
inline constexpr int KX_WAVE_CHANNELS = 19;

// Host-to-box command codes.
inline constexpr uint8_t KXCMD_HTS_RESET = 1;
inline constexpr uint8_t KXCMD_HTS_ID = 2;
inline constexpr uint8_t KXCMD_HTS_PING = 8;
inline constexpr uint8_t KXCMD_HTS_WAVE = 21;
inline constexpr uint8_t KXCMD_HTS_IMPEDANCE = 22;
inline constexpr uint8_t KXCMD_HTS_UPDATE = 23;
inline constexpr uint8_t KXCMD_HTS_READ_DHF_EEPROM = 24;
inline constexpr uint8_t KXCMD_HTS_START_FW = 32;
inline constexpr uint8_t KXCMD_HTS_FLIP_BANK = 33;
inline constexpr uint8_t KXCMD_HTS_WHO_AM_I = 34;
inline constexpr uint8_t KXCMD_HTS_CALIBRATE = 36;
inline constexpr uint8_t KXCMD_HTS_CONSOLE = 37;
inline constexpr uint8_t KXCMD_HTS_DHF_STATUS = 38;
inline constexpr uint8_t KXCMD_HTS_TEMPERATURE = 40;
inline constexpr uint8_t KXCMD_HTS_ELECTRODE_CONFIG = 42;
inline constexpr uint8_t KXCMD_HTS_PIGTAIL_VERSION = 43;
inline constexpr uint8_t KXCMD_HTS_UPDATE200 = 48;

// Box-to-host command codes.
inline constexpr uint8_t KXCMD_STH_ID = 0x81;
inline constexpr uint8_t KXCMD_STH_ACK = 0x85;
inline constexpr uint8_t KXCMD_STH_WHO_AM_I = 0x86;
inline constexpr uint8_t KXCMD_STH_DHF_STATUS = 0x87;
inline constexpr uint8_t KXCMD_STH_READ_DHF_EEPROM = 0x88;
inline constexpr uint8_t KXCMD_STH_PACE = 0x89;
inline constexpr uint8_t KXCMD_STH_MESSAGE = 0x8A;
inline constexpr uint8_t KXCMD_STH_SHOCK = 0x8B;
inline constexpr uint8_t KXCMD_STH_TEMPERATURE = 0x8C;
inline constexpr uint8_t KXCMD_STH_ALERT = 0x8D;
inline constexpr uint8_t KXCMD_STH_ELECTRODE_CONFIG = 0x8F;
inline constexpr uint8_t KXCMD_STH_PIGTAIL_VERSION = 0x90;
// A packet whose transfer failed counts as this code.
inline constexpr uint8_t KXCMD_TRANSFER_ERROR = 127;

// Acknowledgement codes.
inline constexpr uint32_t KX_ACK = 0;
inline constexpr uint32_t KX_INVALID_CMD = 1;
inline constexpr uint32_t KX_INVALID_FORMAT = 2;
inline constexpr uint32_t KX_INVALID_PARAM = 3;
inline constexpr uint32_t KX_NOMEM = 4;
inline constexpr uint32_t KX_FAILED = 5;

inline constexpr int KX_HTS_PACKET_SIZE = 128;
inline constexpr int KX_STH_PACKET_SIZE = 64;
inline constexpr int KX_HEADER_SIZE = 8;
inline constexpr int KX_TEXT_SIZE = 52;
inline constexpr int KX_EEPROM_BLOCKS = 11;
inline constexpr int KX_EEPROM_BLOCK_SIZE = 52;
inline constexpr uint8_t KX_FILL_BYTE = 0xAA;

#pragma pack(push, 1)

struct CMD_HEADER32 {
    uint8_t CMD;
    uint8_t LenUSB;
    uint8_t Dummy;
    uint8_t Len; // header plus payload
    uint32_t Id;
};

// Host-to-box packet: header and payload; bytes not written are 0xAA.
struct CMD_HTS32 {
    CMD_HEADER32 Header;
    uint8_t Data[KX_HTS_PACKET_SIZE - KX_HEADER_SIZE];
};

// Box-to-host packet.
struct CMD_STH32 {
    CMD_HEADER32 Header;
    uint8_t Data[KX_STH_PACKET_SIZE - KX_HEADER_SIZE];
};

struct GCSWaveParam32 {
    float Channel[KX_WAVE_CHANNELS];
};

struct CMD_HTS_IMPEDANCE_PARAM32 {
    int32_t Channel;
    int32_t Switch;
    float Impedance; // ohms
};

struct CMD_HTS_UPDATE_PARAM32 {
    uint32_t UPdId;
    uint8_t Data[64];
};

struct CMD_HTS_CONSOLE_PARAM32 {
    char Msg[KX_TEXT_SIZE];
};

struct CMD_GCSTH_ID_PARAM32 {
    char Serial[32];
    uint32_t HW_Revision;
};

struct CMD_STH_ACK_PARAM32 {
    uint32_t AckCmd;
    uint32_t AckCode;
    uint32_t Id;
};

struct CMD_GCSTH_WHO_AM_I_PARAM32 {
    int32_t Bank;
    int32_t Identifier;
    int32_t FW0Version;
    int32_t FW1Version;
    int32_t BL0Version; // absent when the header's Len is below 32
    int32_t BL1Version;
};

struct CMD_GCSTH_DHF_STATUS_PARAM32 {
    int32_t ConnectState; // 0 not connected, 1 connected, 2 connection failed
};

struct CMD_GCSTH_READ_DHF_EEPROM_PARAM32 {
    uint32_t EEpromHdrId; // block 0..10
    uint8_t EEpromData[KX_EEPROM_BLOCK_SIZE];
};

// Two bits per electrode n at bit 2n: 1 marks a negative pole, 2 the positive pole.
using TVectorBitField = uint32_t;

struct CMD_GCSTH_PACE_PARAM32 {
    float Duration;                      // seconds
    float Voltage[KX_VECTOR_ELECTRODES]; // volts measured at electrodes 0..9
    TVectorBitField Vector;
    float VoltageAVGOrigin;
    float VoltageAVGDestination;
};

struct CMD_GCSTH_MESSAGE_PARAM32 {
    char Msg[KX_TEXT_SIZE];
};

struct CMD_GCSTH_SHOCK_PARAM32 {
    float Duration1, Duration2; // seconds
    float Voltage1_RV, Voltage1_SVC, Voltage2_RV, Voltage2_SVC;
    float Energy1, Energy2; // joules
    int32_t ShockType;
};

struct CMD_GCSTH_TEMPERATURE_PARAM32 {
    float Temperature; // kelvin
};

struct DHF_ELECTRODE_CONFIG {
    char Serial[32];
    uint32_t HWRevision;
    uint16_t Equipped[KX_VECTOR_ELECTRODES]; // flag word per electrode 0..9
};

struct DHF_PIGTAIL_VERSION32 {
    uint8_t Version; // 0 Short .. 6 Open, 255 Error
};

// The EEPROM's calibration sections hold one 32-byte record per channel, starting with its gain
// (32-bit float; 0 = channel not fitted). Defi records below; Pace records are electrodes 0..9.
inline constexpr int KX_EEPROM_RECORD_SIZE = 32;
enum TEEpromDefiRecord { edRVCoil, edSVCCoil, edSubcutaneous };

// The eleven EEPROM blocks assembled (52 bytes each, cut at 524).
struct DHF_EEPROM_PARAM32 {
    uint32_t HeaderVersion;
    char HWRevision[32];
    char ProductType[32];
    char Serial[32];
    uint8_t Defi[96];
    uint8_t Pace[320];
    float RShuntCAN;
    uint32_t CRC16;
};

struct GCS_EEPROM_PARAM32 {
    uint32_t HeaderVersion;
    char HWRevision[32];
    char ProductType[32];
    char Serial[32];
    uint8_t Defi[40];
    uint8_t Pace[256];
    uint8_t ECG[72];
    float RPotiSeriesCAN;
    float RPotiParallelCAN;
    uint32_t CRC16;
};

#pragma pack(pop)

static_assert(sizeof(CMD_HEADER32) == 8);
static_assert(sizeof(CMD_HTS32) == 128);
static_assert(sizeof(CMD_STH32) == 64);
static_assert(sizeof(CMD_GCSTH_PACE_PARAM32) == 56);
static_assert(sizeof(DHF_ELECTRODE_CONFIG) == 56);
static_assert(sizeof(CMD_GCSTH_READ_DHF_EEPROM_PARAM32) == 56);
static_assert(sizeof(DHF_EEPROM_PARAM32) == 524);
static_assert(sizeof(GCS_EEPROM_PARAM32) == 480);
static_assert(sizeof(CMD_GCSTH_SHOCK_PARAM32) == 36);

// What the PC knows about the box.
struct TDeviceInfo {
    int64_t FDeviceConnectTime = -1; // simulation time when the box reached dsOpen
    uint16_t VendorId = 0;
    uint16_t ProductId = 0;
    uint16_t DeviceId = 0;
    std::string DeviceName; // the driver's friendly name
    uint32_t HW_Revision = 0;
    std::string Serial;
    uint16_t SW_Version = 0;
    uint16_t SW_Version0 = 0;
    uint16_t SW_Version1 = 0;
    int16_t ActiveBank = -1;
    bool IsFirmware = false;
};
