#pragma once
// The virtual adapter box: an emulation of the box's firmware behind the USB layer, with a small
// implant plugged into it. Its identity, the implant and the injected faults are chosen here.
// Main thread or a test thread; AdvanceTo from the heart loop thread in lockstep.
#include "AdapterBox.h"
#include "Interface.h"

#include <array>
#include <vector>
#include <functional>

// Who the box and its DHF say they are. Takes effect when the box powers on (Replug, or a reset).
struct TVirtualBoxIdentity {
    uint16_t VendorId = 0x04B4;
    uint16_t ProductId = KDVX_PRODUCT_ID;
    std::string FriendlyName = "Kordavex III Interface";
    std::string Serial = "KX3-100042";
    uint32_t HWRevision = 600; // 512 and above: the larger firmware generation
    int32_t Bank = 0;              // active firmware bank
    bool PowerOnInFirmware = true; // a reset always restarts in the boot loader
    int32_t FWVersion0 = 0x0210;
    int32_t FWVersion1 = 0x0200;
    int32_t BLVersion0 = 0x0103;
    int32_t BLVersion1 = 0x0103;
    bool ShortWhoAmI = false; // answer without the boot-loader versions
    int32_t DHFConnectState = 1;
    // "KV3ATP..." makes a temporary adapter.
    std::string DHFSerial = "KV3STD123";
    std::string DHFHWRevision = "1002";
    std::string ProductType = "DHF-STD";
    uint32_t ElectrodeHWRevision = 0x1002;
    // Flag words of electrodes 0..9 (a standard DF1 set: RV coil, SVC, atrial and RV leads).
    std::array<uint16_t, KX_VECTOR_ELECTRODES> Equipped{0x0040, 0x0001, 0x0001, 0x0001, 0x0001,
                                                        0x0001, 0,      0,      0,      0};
    uint8_t Pigtail = 1; // DF1
    float Temperature = 308.15f;
};

// The implant's modes. Values keep their numbers: they are stored.
enum TImplantMode { imOff, imVVI, imDDD, imICD, imAAI, imDDI, imVDD, imCRT, imCRTD };
KX_ENUM_NAMES(TImplantMode, "imOff"sv, "imVVI"sv, "imDDD"sv, "imICD"sv, "imAAI"sv, "imDDI"sv, "imVDD"sv,
              "imCRT"sv, "imCRTD"sv);

enum TATPScheme { atpOff, atpBurst, atpRamp };

// The programmable values of the virtual box's implant, with the nominal values of current
// devices (see docs/virtual-implant.md). A plain record: "--implant" and the settings file write
// and read it as "MODE,key=value,..." text (ImplantOptions.h).
struct TVirtualImplantSettings {
    TImplantMode Mode = imOff;
    // Bradycardia timing (ms, per minute).
    int Rate = 60;            // lower rate
    int UpperRate = 130;      // upper tracking rate
    int HysteresisRate = 0;   // 0: off; else the escape rate after a sensed beat
    int AVDelay = 150;        // paced AV delay
    int SensedAVDelay = 120;  // sensed AV delay
    int PVARP = 250;          // post-ventricular atrial refractory period
    int VBlank = 28;          // ventricular blanking after an atrial pace
    int ARefractory = 250;    // AAI: atrial refractory period after an atrial event
    int VRefractory = 250;    // ventricular refractory period after a ventricular event
    int ModeSwitchRate = 170; // atrial rate above which DDD/VDD stop tracking; 0: never
    // Outputs.
    double Amplitude = 2.5;   // V, atrial and RV
    double Width = 0.4;       // ms
    double LVAmplitude = 2.5; // V
    bool Bipolar = true;
    // Sensitivity (mV on the bipolar electrogram; for the ICD the floor of its threshold).
    double AtrialSense = 0.5;
    double VentricularSense = 2.5;
    // CRT.
    int VVDelay = 0;           // ms; > 0: LV first, < 0: RV first
    int LVCathode = beLVTip1;  // LV vector: cathode 6..9
    int LVAnode = beLVRing2;   // anode: 7..9, beRVRing, beRVC or beCAN
    bool LVQuadripolar = true; // the LV lead the box reports
    bool LVOnly = false;       // pace the LV alone
    bool Trigger = true;       // pace after a sensed RV event (keeps CRT on during PVCs and AF)
    // ICD.
    int VTRate = 150;     // VT zone from this rate; VTRate >= VFRate: no VT zone
    int VFRate = 188;     // VF zone from this rate
    int VTIntervals = 16; // consecutive VT-zone intervals that detect VT
    int VFIntervals = 12; // of the last VFWindow intervals inside the VF zone detect VF
    int VFWindow = 16;
    TATPScheme ATP = atpBurst;
    int ATPPulses = 8;
    int ATPSequences = 2;       // ATP sequences in the VT zone before the shocks
    int ATPCoupling = 84;       // % of the tachycardia cycle: coupling and burst cycle
    int ATPDecrement = 10;      // ms per pulse of a ramp
    double ShockEnergy = 30;    // J, first shock
    double ShockEnergyMax = 40; // J, the later shocks rise to this
    int Shocks = 6;             // per episode
    int EpisodeEnd = 8;         // consecutive slow intervals that end an episode
    int PostShockPause = 2000;  // ms before post-shock pacing
    int PostShockTime = 30000;  // ms of post-shock pacing
};

enum TMalformedKind { mkShortLen, mkUnknownCode, mkEEpromBlockId, mkZeroLength };
KX_ENUM_NAMES(TMalformedKind, "mkShortLen"sv, "mkUnknownCode"sv, "mkEEpromBlockId"sv, "mkZeroLength"sv);

// A fault of the boot loader's answer to one update block (codes 23 and 48), for Count sendings of it.
enum TUpdateFaultKind { ufRefuse, ufDrop, ufMisaddress, ufDelay };
KX_ENUM_NAMES(TUpdateFaultKind, "ufRefuse"sv, "ufDrop"sv, "ufMisaddress"sv, "ufDelay"sv);
struct TUpdateFault {
    TUpdateFaultKind Kind = ufRefuse;
    uint32_t Block = 0;
    int Count = 1;
    uint32_t AckCode = KX_INVALID_PARAM; // ufRefuse: the code of the refusal
    int64_t DelayUs = 0;                 // ufDelay
};

// Where the boot loader finds the version of a flashed image (32-bit little endian).
inline constexpr size_t KX_IMAGE_VERSION_OFFSET = 0x100;

// Faults a user can inject (the headless program's --box options, the macro routine
// VirtualBoxFault). Value: acknowledgements to drop (default 4), the malformed packet's kind
// (TMalformedKind; -1 all four), bank flips to refuse (default 1).
enum TVirtualBoxFaultKind { vfUnplug, vfReplug, vfDropAcks, vfMalformed, vfRefuseFlips };
KX_ENUM_NAMES(TVirtualBoxFaultKind, "vfUnplug"sv, "vfReplug"sv, "vfDropAcks"sv, "vfMalformed"sv,
              "vfRefuseFlips"sv);
// Their names on the command line and in macros, in enumeration order.
inline constexpr std::string_view KVirtualBoxFaultNames[] = {"unplug", "replug", "dropacks", "malformed",
                                                             "refuseflips"};
inline constexpr std::string_view KMalformedKindNames[] = {"shortlen", "unknown", "eeprom", "zerolength"};
struct TVirtualBoxFault {
    TVirtualBoxFaultKind Kind = vfUnplug;
    int Value = 0;          // 0: the kind's default
    TKordavexTime At = 0;   // simulated ms (scheduled faults)
};

struct TVirtualBoxCounters {
    int64_t Received = 0;     // host-to-box packets
    int64_t Waves = 0;        // wave packets among them
    int64_t Acknowledged = 0; // acknowledgements queued
    int64_t Dropped = 0;      // box-to-host packets lost (dropped acks, full outbox)
    int64_t Paces = 0;
    int64_t Shocks = 0;
    int64_t UpdateBlocks = 0;
    int64_t Reboots = 0;
    uint32_t LastUpdateBlock = 0;
    std::string LastConsole;
    std::array<float, 11> Impedance{}; // last impedance per channel
    std::array<int32_t, 11> Switch{};  // last switch per channel (0 normal, 1 leakage, 2 open)
};

struct IVirtualAdapterBox : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{9A4B6D20-0000-4B00-A000-000000000102}");
    virtual TVirtualBoxIdentity GetIdentity() const = 0;
    virtual void SetIdentity(const TVirtualBoxIdentity& AIdentity) = 0;
    virtual TVirtualImplantSettings GetImplant() const = 0;
    virtual void SetImplant(const TVirtualImplantSettings& ASettings) = 0;

    // Lockstep: the box and implant run on simulated time, advanced by AdvanceTo (each wave packet
    // is answered within the same simulated millisecond). Otherwise on the monotonic clock.
    virtual bool GetLockstep() const = 0;
    virtual void SetLockstep(bool AValue) = 0;
    // Runs box and implant through every millisecond up to and including AMs (lockstep only).
    virtual void AdvanceTo(TKordavexTime AMs) = 0;
    // Box-to-host packets made but not yet in a posted receive transfer.
    virtual int PendingToHost() const = 0;
    // Lockstep: true when everything the box has handed out is in the host's hands (every receive
    // the host posted waits empty again, nothing is due) or nothing can reach the host (no valid
    // handle, a stalled endpoint). AActivity counts the box's transfers, so that two looks tell
    // whether anything moved between them.
    virtual bool HostCaughtUp(int64_t& AActivity) const = 0;
    // Lockstep: plug notifications (unplug, replug, the box's restarts) wait for this call and run
    // on the caller's thread, so that they fall on a fixed step.
    virtual void DeliverNotifications() = 0;
    // Lockstep: ends a step. The box holds its answers until the next AdvanceTo; the notifications
    // made during the step are delivered.
    virtual void EndStep() = 0;
    virtual TVirtualBoxCounters GetCounters() const = 0;
    // Lockstep direct path: the host's stepping thread hands a packet straight to the box and takes
    // the box's answers one by one, with no USB transfer and no thread in between. The results are
    // the USB layer's error codes: KDVX_SUCCESS when taken; KDVX_ERROR_IO_PENDING from
    // ReceiveDirect when nothing is due yet (or the box holds its answers between steps);
    // KDVX_ERROR_DEVICE_NOT_CONNECTED without a valid handle; KDVX_ERROR_NO_MORE_ITEMS on a stalled
    // endpoint; KDVX_ERROR_INVALID_PARAMETER for a packet length out of range. The box's restart
    // after an acknowledgement works as with posted transfers.
    virtual uint32_t SendDirect(const CMD_HTS32& APacket) = 0;
    virtual uint32_t ReceiveDirect(CMD_STH32& APacket) = 0;

    // Faults.
    virtual bool IsPlugged() const = 0;
    virtual void Unplug() = 0; // pending transfers fail, removal notified
    virtual void Replug() = 0; // the box powers on again, arrival notified
    virtual void SetAckDelay(int64_t AMicroseconds) = 0;
    virtual void DropAcks(int ACount) = 0;        // the next ACount acknowledgements are lost
    virtual void NackOutOfMemory(int ACount) = 0; // the next ACount packets are refused with AckCode 4
    virtual void InjectMalformed(TMalformedKind AKind) = 0;
    virtual void StallEndpoint(bool AInbound, bool AStalled) = 0;
    // Firmware update: faults of the boot loader's acknowledgements (cumulative; Count 0 clears
    // the block's faults), and what a bank holds (empty when never written).
    virtual void InjectUpdateFault(const TUpdateFault& AFault) = 0;
    virtual std::vector<uint8_t> GetBankImage(int ABank) const = 0;
    // The next ACount bank flips are acknowledged but do not take: the active bank stays.
    virtual void RefuseFlips(int ACount) = 0;
    // A fault now, by kind (any thread).
    virtual void Fault(TVirtualBoxFaultKind AKind, int AValue) = 0;
    // A fault at simulated time AFault.At. The box reads that time from AClock (the simulation
    // clock; in lockstep the steps' time when none is set).
    virtual void ScheduleFault(const TVirtualBoxFault& AFault) = 0;
    virtual void SetFaultClock(std::function<TKordavexTime()> AClock) = 0;
};
