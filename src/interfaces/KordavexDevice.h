#pragma once
// The adapter box device: the open/close state machine, the transfer queues and threads, and the
// hardware adapter that builds host-to-box packets and handles box-to-host packets. Everything the
// box reports is published as a device message (DeviceMessages.h) on GetOnKordavexChanged.
#include "AdapterBox.h"
#include "ECGStorage.h"
#include "Subject.h"

#include <functional>
#include <span>

enum TOpenTarget {
    otBootLoader0,
    otBootLoader1,
    otNewBootLoader,
    otOldBootLoader,
    otFirmware0,
    otFirmware1,
    otNewFirmware,
    otOldFirmware,
    otCurrent
};
KX_ENUM_NAMES(TOpenTarget, "otBootLoader0"sv, "otBootLoader1"sv, "otNewBootLoader"sv, "otOldBootLoader"sv,
              "otFirmware0"sv, "otFirmware1"sv, "otNewFirmware"sv, "otOldFirmware"sv, "otCurrent"sv);

// The box's hardware generation, as its revision tells it: 1..511 hwv100, 512 and above hwv200.
enum THardwareVersion { hwvNotApplicable, hwv100, hwv200 };
KX_ENUM_NAMES(THardwareVersion, "hwvNotApplicable"sv, "hwv100"sv, "hwv200"sv);

// Progress and failures of a firmware transfer: the block number and a message (empty for progress).
using TUpdateProc = std::function<void(int ABlock, const std::string& AMessage)>;

struct TWhoAmI {
    int32_t Bank = -1;
    int32_t Identifier = -1; // 1 firmware running, 0 boot loader
    int32_t FWVersion0 = 0, FWVersion1 = 0, BLVersion0 = 0, BLVersion1 = 0;
};

struct TDHFInfo {
    std::string FBoxTypeString;
    TAdapterBoxTypes FBoxType = btNone;
    TKordavexTime FCalibrationEndTime = 0, FCalibrationTime = 0, FConnectTime = 0, FConnectTimePlus500 = 0;
    std::string FImplantName, FSerial, FSerialNumber;
    uint8_t ConnectState = 0; // 0 not connected, 1 connected, 2 connection failed
    uint32_t HWRevision = 0;
    std::string ProductType;
    bool CaliDefiSent = false, InCalibration = false;
    uint16_t PigTail = 255;
    DHF_ELECTRODE_CONFIG ElectrodeConfig{};
};

struct TTransferControl {
    int Command = 0;
    uint32_t CommandId = 0;
    int64_t CreationTime = 0; // µs
};

// Main thread unless noted.
struct IKordavexDevice : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{9A4B6D20-0000-4B00-A000-000000000200}");
    // Any thread.
    virtual bool GetDeviceOpened() const = 0;
    virtual TDeviceState GetDeviceState() const = 0;
    virtual TCombinedSubjectPtr GetOnKordavexChanged() const = 0;
    virtual int GetOpenAttemtps() const = 0;
    virtual int GetReceiveCommandListCount() const = 0;
    virtual int GetSendCommandListCount() const = 0;
    virtual bool HasTransferThreads() const = 0;
    virtual int GetTransferListCount() const = 0;
    virtual TTransferControl GetTransferCommand(int AIdx) const = 0;
    virtual TDeviceInfo GetDeviceInfo() const = 0;
    virtual TDHFInfo GetDHFInfo() const = 0;
    virtual bool HighTimingAccuracyRequired() const = 0;
    virtual void SetHighthroughput(bool AValue) = 0;
    virtual void SetOpenTarget(TOpenTarget AValue, int ADeviceNo) = 0;
    // The thread that drives Distribute (never while the heart loop runs): streams the image to
    // the box's boot loader in 64-byte blocks, each acknowledged. True when the whole image part was
    // sent and acknowledged; AError is the result code 0..7.
    virtual bool UpdateFirmware(std::span<const uint8_t> AImage, const TUpdateProc& AUpdateProc, uint8_t& AError,
                                THardwareVersion AHardwareVersion) = 0;
    // Heart thread: calibration step.
    virtual void Action() = 0;
    virtual void ClearQueues() = 0;
    // Any thread: posts a close request.
    virtual void Close(bool AKeepOpenTimer) = 0;
    // Heart thread, once per tick: every received packet to its handler.
    virtual void Distribute() = 0;
    virtual void LogDelays() = 0;
    virtual void LogDelays(std::vector<std::string>& AList) = 0;
    // Any thread: posts an open request.
    virtual void Open() = 0;
    // Lockstep with the virtual box: requests, the open timer and the box run on simulated time
    // on the heart thread, so a run repeats exactly. Set before the simulation starts.
    virtual void SetLockstep(bool AValue) = 0;
    virtual bool GetLockstep() const = 0;
};

// Sending to the box (heart thread, or the main thread for the state machine). AInternal sends
// whatever the device state.
struct IHWAdapter : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{9A4B6D20-0000-4B00-A000-000000000201}");
    virtual bool HandleCalibration() = 0;
    virtual void SendCalibrate() = 0;
    virtual void SendDHFStatus() = 0;
    virtual void SendECG(const TECGNewValues& AECGNewValues) = 0;
    virtual void SendFlipBank(bool AInternal) = 0;
    virtual void SendId(bool AInternal) = 0;
    virtual void SendImpedance(int AChannel, int ASwitch, float AImpedance) = 0;
    virtual void SendMessage(const std::string& AMessage) = 0;
    virtual void SendPing() = 0;
    virtual void SendReadDHFEprom() = 0;
    virtual void SendReadElectrodeConfig() = 0;
    virtual void SendReadPigtail() = 0;
    virtual void SendReadTemperature() = 0;
    virtual void SendReset() = 0;
    virtual void SendStartFirmware(bool AInternal) = 0;
    virtual void SendWhoAmI(bool AInternal) = 0;
    virtual void SoftReset() = 0;
};
