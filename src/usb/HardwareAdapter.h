#pragma once
// The hardware adapter of the box device: builds the host-to-box packets and handles the
// box-to-host packets (pace pulse and shock checks, DHF status, calibration, electrode
// configuration, allowed device types). Heart thread, apart from the sends of the state machine.
#include "../interfaces/KordavexDevice.h"
#include "BoxPackets.h"
#include "TransferLists.h"

#include <mutex>

// What the adapter needs of its device.
class IHardwareAdapterOwner {
public:
    virtual ~IHardwareAdapterOwner() = default;
    // Queues a host-to-box packet (dropped unless forced or the state allows it).
    virtual void Send(CMD_HTS32& APacket, bool AInternal) = 0;
    virtual void Publish(const TGUID& AKind, const TMessagePtr& AMessage) = 0;
    virtual TKordavexTime Now() const = 0;
    virtual TDeviceTypeEnum DeviceType() const = 0;
    // Closes the connection AConnection (the one the adapter was made for) and keeps the open
    // timer; a newer connection is left alone.
    virtual void CloseKeepTimer(uint64_t AConnection) = 0;
    virtual void SetDeviceIdentity(const std::string& ASerial, uint32_t AHWRevision) = 0;
    // What the who-am-I answers told of the firmware banks.
    virtual TDeviceInfo DeviceInfo() const = 0;
};

class THardwareAdapter {
public:
    // AConnection: the owner's number of the connection this adapter serves.
    explicit THardwareAdapter(IHardwareAdapterOwner& AOwner, uint64_t AConnection = 0);

    // One received packet (Distribute). AHighResNow: µs of the high-resolution clock.
    void Handle(const TReceiveCommand& ACommand, int64_t AHighResNow);
    // The device inspects what it publishes: DHF status and electrode messages change the DHF
    // record here.
    void Inspect(const TGUID& AKind, const TMessagePtr& AMessage);

    bool HandleCalibration();
    void SendCalibrate();
    void SendECG(const TECGNewValues& AValues);
    void SendSimple(uint8_t ACode, bool AInternal, const char* AJournalName);
    void SendImpedance(int AChannel, int ASwitch, float AImpedance);
    void SendMessage(const std::string& AMessage);
    void SendReadDHFEprom();
    void SoftReset();

    TDHFInfo DHFInfo() const;
    bool HighTimingAccuracyRequired() const { return FHighTiming.load(std::memory_order_relaxed); }
    TDeviceTypeSet AllowedDeviceTypes() const;
    // Hardware-resolution time (µs) until which shocks are ignored.
    int64_t EndDCFibber() const { return FEndDCFibber; }
    TKordavexTime LastDefiElectrodeEvent() const { return FLastDefiElectrodeEvent; }
    // The last acknowledgement handled (thread of Distribute).
    const CMD_STH_ACK_PARAM32& AckParam() const { return FAckParam; }

    static CMD_HTS32 MakePacket(uint8_t ACode, uint8_t ALen);
    // Box type from a DHF serial (temporary adapters carry their number in characters 7-9).
    static void BoxTypeFromSerial(const std::string& ASerial, TDHFInfo& AInfo);

private:
    void HandlePace(const TReceiveCommand& C, const TMessagePtr& AMessage);
    void HandleShock(const TReceiveCommand& C, const TMessagePtr& AMessage, int64_t AHighResNow);
    void PublishAllowed(TDeviceTypeSet ATypes);
    // From the stored electrode configuration, pigtail and box type (once the configuration is in).
    void DeriveFromElectrodes();
    void SystemLogLine(const std::string& S) const;
    void Journal(const std::string& S, int ALevel) const;

    IHardwareAdapterOwner& FOwner;
    const uint64_t FConnection;
    TBoxPacketDecoder FDecoder;
    mutable std::mutex FInfoLock; // FDHFInfo: written on the heart thread, copied anywhere
    TDHFInfo FDHFInfo;
    TDeviceTypeSet FAllowed;
    CMD_STH_ACK_PARAM32 FAckParam{};
    bool FLastAllChannelsNull = false;
    std::atomic<bool> FHighTiming{false};
    int FTimeOutCounter = 0;
    TKordavexTime FLastDefiElectrodeEvent = -1000000;
    int64_t FEndDCFibber = 0;
    TKordavexTime FLastProgress = -1;
};
