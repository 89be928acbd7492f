#pragma once
// The adapter box device (IKordavexDevice, IHWAdapter, IReset): the open/close state machine with
// its timer, the queues and transfer threads, the per-tick distribution of received packets.
// Real time: requests and the timer run on the main thread. Lockstep: on the heart thread, on
// simulated time, so that a run repeats exactly.
#include "../core/Factory.h"
#include "../interfaces/CypressDeviceWrapper.h"
#include "../interfaces/DeviceType.h"
#include "../interfaces/HeartModel.h"
#include "../interfaces/VirtualAdapterBox.h"
#include "AckWatchdog.h"
#include "HardwareAdapter.h"
#include "TransferThreads.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

// Firmware images (FirmwareUpdate.cpp).
inline constexpr size_t KX_FIRMWARE_IMAGE_SIZE_100 = 524288;
inline constexpr size_t KX_FIRMWARE_IMAGE_SIZE_200 = 589824;
inline constexpr size_t KX_FIRMWARE_SENT_SIZE = 524288; // both generations get this much
inline constexpr size_t KX_FIRMWARE_BLOCK_SIZE = 64;
// 1..511 hwv100, 512 and above hwv200, 0 unknown.
THardwareVersion HardwareVersionOf(uint32_t AHWRevision);
// 0 for hwvNotApplicable.
size_t FirmwareImageSize(THardwareVersion AVersion);

class TKordavexDevice : public TKordavexObject,
                        public virtual IKordavexDevice,
                        public virtual IHWAdapter,
                        public virtual IReset,
                        public virtual IFactoryManaged,
                        public IHardwareAdapterOwner {
public:
    TKordavexDevice();
    ~TKordavexDevice() override;

    // IFactoryManaged
    void InitializeInterfaceLinks() override;
    void Initialize() override;
    void Finalize() override;
    void FinalizeInterfaceLinks() override;

    // IKordavexDevice
    bool GetDeviceOpened() const override { return FDeviceState.load() == dsOpen; }
    TDeviceState GetDeviceState() const override { return FDeviceState.load(); }
    TCombinedSubjectPtr GetOnKordavexChanged() const override { return FOnKordavexChanged; }
    int GetOpenAttemtps() const override { return FOpenAttempts.load(); }
    int GetReceiveCommandListCount() const override { return FReceiveCommandList.Count(); }
    int GetSendCommandListCount() const override { return FSendCommandList.Count(); }
    bool HasTransferThreads() const override;
    int GetTransferListCount() const override { return FProtocol.Count(); }
    TTransferControl GetTransferCommand(int AIdx) const override { return FProtocol.Get(AIdx); }
    TDeviceInfo GetDeviceInfo() const override;
    TDHFInfo GetDHFInfo() const override;
    bool HighTimingAccuracyRequired() const override;
    void SetHighthroughput(bool AValue) override { FHighthroughput = AValue; }
    void SetOpenTarget(TOpenTarget AValue, int ADeviceNo) override;
    bool UpdateFirmware(std::span<const uint8_t> AImage, const TUpdateProc& AUpdateProc, uint8_t& AError,
                        THardwareVersion AHardwareVersion) override; // FirmwareUpdate.cpp
    void Action() override;
    void ClearQueues() override;
    void Close(bool AKeepOpenTimer) override;
    void Distribute() override;
    void LogDelays() override;
    void LogDelays(std::vector<std::string>& AList) override;
    void Open() override;
    void SetLockstep(bool AValue) override;
    bool GetLockstep() const override { return FLockstep; }

    // IHWAdapter
    bool HandleCalibration() override;
    void SendCalibrate() override;
    void SendDHFStatus() override;
    void SendECG(const TECGNewValues& AECGNewValues) override;
    void SendFlipBank(bool AInternal) override;
    void SendId(bool AInternal) override;
    void SendImpedance(int AChannel, int ASwitch, float AImpedance) override;
    void SendMessage(const std::string& AMessage) override;
    void SendPing() override;
    void SendReadDHFEprom() override;
    void SendReadElectrodeConfig() override;
    void SendReadPigtail() override;
    void SendReadTemperature() override;
    void SendReset() override;
    void SendStartFirmware(bool AInternal) override;
    void SendWhoAmI(bool AInternal) override;
    void SoftReset() override;

    // IReset: a reset packet to the box.
    void Reset() override;

    // IHardwareAdapterOwner
    void Send(CMD_HTS32& APacket, bool AInternal) override;
    void Publish(const TGUID& AKind, const TMessagePtr& AMessage) override;
    TKordavexTime Now() const override;
    TDeviceTypeEnum DeviceType() const override;
    void CloseKeepTimer(uint64_t AConnection) override { CloseConnection(AConnection, true); }
    void SetDeviceIdentity(const std::string& ASerial, uint32_t AHWRevision) override;
    TDeviceInfo DeviceInfo() const override { return GetDeviceInfo(); }

    // Packets the send thread dropped (tests, statistics).
    int64_t DroppedPackets() const;
    // Packets out on the wire and not yet acknowledged (at most four).
    int64_t UnacknowledgedPackets() const {
        auto T = Threads();
        return T ? T->Unacknowledged() : 0;
    }
    // Packets counted as lost because the box stopped acknowledging them (the watchdog).
    int64_t LostPackets() const { return FLostPackets.load(std::memory_order_relaxed); }
    // Tests: other time limits for the firmware update's blocks (first block, later blocks) and
    // another poll interval of the acknowledgement.
    void SetUpdateDeadlines(std::chrono::milliseconds AFirstBlock, std::chrono::milliseconds ALaterBlocks,
                            std::chrono::microseconds APoll = std::chrono::microseconds(100));
    TAckStatistics AckStatistics() const { return FProtocol.Statistics(); }
    void SetAckDelaySink(std::function<void(int64_t)> ASink) { FProtocol.SetDelaySink(std::move(ASink)); }

    // The number of the current connection: every open starts a new one.
    uint64_t Connection() const { return FConnection.load(); }

private:
    enum TRequestKind { rqOpen, rqClose };
    // Connection 0 (a close of the device's user): whatever connection is current when it runs;
    // connections are numbered from 1.
    struct TRequest {
        TRequestKind Kind;
        uint64_t Connection = 0;
        bool KeepTimer = false;
    };
    void Request(TRequest ARequest);
    void RunRequest(const TRequest& ARequest);
    // A close from within connection AConnection (its removal, the box's restart, its transfer
    // threads): it neither changes nor closes a newer connection, nor stops its open timer.
    void CloseConnection(uint64_t AConnection, bool AKeepOpenTimer);
    void OpenDevice();
    void CloseDevice(uint64_t AConnection = 0, bool AKeepOpenTimer = false);
    void SetState(TDeviceState AState);
    // Publishes the state once it changed (also a change made without the state machine: the
    // close request's dsAbort, the who-am-I answer's dsWhoAmI).
    void PublishState();
    void CheckAcknowledgements();
    void StartTimer(int AIntervalMs);
    void StopTimer();
    void TimerTick();
    void BankDecision();
    void WaitForSendQueue();
    void WaitForDrain();
    void InspectWhoAmI(const IWhoAmIMessage& AWhoAmI);
    void SetWhoAmI(const TWhoAmI& AValue);
    TWhoAmI GetWhoAmI() const;
    // Firmware update (FirmwareUpdate.cpp).
    bool InBootLoader();
    uint8_t SendUpdateBlock(THardwareVersion AVersion, uint32_t ABlock, const uint8_t* AData, int AAttempt,
                            const TUpdateProc& AReport);
    void RunLockstepWork();
    std::shared_ptr<TTransferThreads> Threads() const { return FThreads.load(std::memory_order_acquire); }
    std::shared_ptr<THardwareAdapter> Adapter() const {
        return FHardwareAdapter.load(std::memory_order_acquire);
    }

    std::recursive_mutex FStateLock; // the state machine (main thread, or heart thread in lockstep)
    std::atomic<TDeviceState> FDeviceState{dsClosed};
    TCombinedSubjectPtr FOnKordavexChanged;
    std::shared_ptr<ICypressDeviceWrapper> FUSB;
    std::shared_ptr<ISimState> FSimState;
    // Asked on the heart thread for every pace packet: linked once, not looked up each time.
    std::shared_ptr<IDeviceType> FDeviceType;
    std::shared_ptr<IVirtualAdapterBox> FVirtualBox;
    std::atomic<std::shared_ptr<THardwareAdapter>> FHardwareAdapter;
    // Read on the heart thread (Send) while the state machine closes: whoever holds it last frees it.
    std::atomic<std::shared_ptr<TTransferThreads>> FThreads;
    TTransferCommandList<TSendCommand> FSendCommandList;
    TTransferCommandList<TReceiveCommand> FReceiveCommandList;
    TTransferCommandProtocolList FProtocol;
    mutable std::mutex FInfoLock;
    TDeviceInfo FDeviceInfo; // FInfoLock
    TWhoAmI FWhoAmI;         // FInfoLock: written on the heart thread, read by the state machine
    std::atomic<uint32_t> FCommandId{1000};
    // Written by the heart thread (Distribute) and the state machine (open).
    std::atomic<bool> FCommandReceived{false};
    std::atomic<uint8_t> FLastCommand{0};
    std::atomic<uint32_t> FPackageNo{0};
    TDeviceState FPublishedState = dsClosed; // the state machine's thread
    TAckWatchdog FAckWatchdog;               // heart thread
    std::atomic<int64_t> FLostPackets{0};
    bool FHighthroughput = false;
    std::atomic<int> FOpenAttempts{0};
    int64_t FSetOpenAttempsTime = 0; // ms, system clock
    TOpenTarget FOpenTarget = otCurrent;
    int FDeviceNo = 0;
    int FLastBank = -1;
    // Open timer: a main-thread timer in real time; a simulated due time in lockstep.
    int FTimerId = 0;
    int FTimerInterval = 1000;
    bool FTimerOn = false;
    // Looked at without the state lock on every lockstep tick: -1 while the timer is off.
    std::atomic<TKordavexTime> FTimerDue{-1};
    bool FLockstep = false;
    // Connection numbers: raised by an open (state machine), compared by a close from any thread;
    // FCloseLock makes a close's look at the number and its move to dsAbort one step.
    std::atomic<uint64_t> FConnection{1};
    std::mutex FCloseLock;
    std::mutex FRequestLock;
    std::vector<TRequest> FRequests; // lockstep: carried out at the next tick
    std::atomic<bool> FRequestsQueued{false}; // FRequests is not empty (written under FRequestLock)
    std::vector<TRequest> FRequestsWork;
    bool FRegistered = false;
    // Firmware update: time limits per block and the poll of the acknowledgement.
    std::chrono::milliseconds FFirstBlockDeadline{10000}, FBlockDeadline{3000};
    std::chrono::microseconds FUpdatePoll{100};
    // Posted requests and timer ticks run only while the device lives.
    std::shared_ptr<int> FAlive = std::make_shared<int>(0);
};
