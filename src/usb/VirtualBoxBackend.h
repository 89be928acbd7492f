#pragma once
// The virtual adapter box as a USB backend: posted receive transfers are filled from the box's
// outbox, sends go straight into the box. Real time runs on the thread "Virtual Adapter Box"
// (one step per millisecond); lockstep runs on AdvanceTo. Notifications come from that thread in
// real time; in lockstep from DeliverNotifications (EndStep), so that they fall on a fixed step.
#include "USBBackend.h"
#include "VirtualAdapterBox.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class TVirtualBoxBackend final : public TUSBBackend, public virtual IVirtualAdapterBox {
public:
    TVirtualBoxBackend();
    ~TVirtualBoxBackend() override;

    // TUSBBackend
    int DeviceCount() override;
    uint32_t OpenDevice(int AIndex, TUSBEndpoints& AEndpoints, KDVX_DEVICE_INFO& AInfo,
                        std::string& AFriendlyName) override;
    void CloseDevice() override;
    uint32_t SubmitIn(TUSBData& ASlot) override;
    uint32_t SubmitOut(TUSBData& ASlot, int ALength) override;
    void AbortEndpoint(uint8_t AEndpoint) override;
    void SetPnpCallback(TPnpCallback ACallback) override;

    // IVirtualAdapterBox
    TVirtualBoxIdentity GetIdentity() const override;
    void SetIdentity(const TVirtualBoxIdentity& AIdentity) override;
    TVirtualImplantSettings GetImplant() const override;
    void SetImplant(const TVirtualImplantSettings& ASettings) override;
    bool GetLockstep() const override;
    void SetLockstep(bool AValue) override;
    void AdvanceTo(TKordavexTime AMs) override;
    int PendingToHost() const override;
    bool HostCaughtUp(int64_t& AActivity) const override;
    void DeliverNotifications() override;
    void EndStep() override;
    TVirtualBoxCounters GetCounters() const override;
    uint32_t SendDirect(const CMD_HTS32& APacket) override;
    uint32_t ReceiveDirect(CMD_STH32& APacket) override;
    bool IsPlugged() const override;
    void Unplug() override;
    void Replug() override;
    void SetAckDelay(int64_t AMicroseconds) override;
    void DropAcks(int ACount) override;
    void NackOutOfMemory(int ACount) override;
    void InjectMalformed(TMalformedKind AKind) override;
    // Any bytes as the box's next packet (the host side's fuzz target).
    void InjectPacket(const CMD_STH32& APacket);
    void StallEndpoint(bool AInbound, bool AStalled) override;
    void InjectUpdateFault(const TUpdateFault& AFault) override;
    std::vector<uint8_t> GetBankImage(int ABank) const override;
    void RefuseFlips(int ACount) override;
    void Fault(TVirtualBoxFaultKind AKind, int AValue) override;
    void ScheduleFault(const TVirtualBoxFault& AFault) override;
    void SetFaultClock(std::function<TKordavexTime()> AClock) override;

    static constexpr uint8_t KEndpointIn = 0x81;
    static constexpr uint8_t KEndpointOut = 0x01;

private:
    int64_t NowUs() const;
    bool HandleValid() const { return FPlugged && FOpened && FOpenGeneration == FGeneration; }
    void StepTo(TKordavexTime AMs);
    void Deliver(int64_t ANowUs);
    // Takes the outbox's front packet (due at ANowUs) into APacket; a packet the box restarts
    // after (its acknowledgement of a reset or a start) restarts it. True when it restarted.
    bool TakeFront(CMD_STH32& APacket, int64_t ANowUs);
    void FailPosted(uint32_t AUsbdStatus);
    void QueuePnp(uint32_t AEvent);
    void RunPnp(std::unique_lock<std::mutex>& ALock);
    void DeliverNotificationsLocked(std::unique_lock<std::mutex>& ALock);
    void Run();
    void UnplugLocked();
    void ReplugLocked();
    void FaultLocked(TVirtualBoxFaultKind AKind, int AValue);
    // Applies the scheduled faults due at AMs.
    void RunDueFaults(TKordavexTime AMs);

    mutable std::mutex FMutex;
    std::condition_variable FWake;
    TVirtualAdapterBox FBox;
    std::chrono::steady_clock::time_point FEpoch;
    bool FLockstep = false;
    bool FHold = false;    // lockstep between steps: answers wait for the next AdvanceTo
    int64_t FActivity = 0; // transfers and deliveries, for HostCaughtUp
    TKordavexTime FSimMs = 0;
    TKordavexTime FLastStep = 0;
    bool FPlugged = true;
    bool FOpened = false;
    int FGeneration = 0, FOpenGeneration = -1;
    bool FStallIn = false, FStallOut = false;
    TUSBData* FPosted[KDVX_IN_SLOTS]{};
    int FPostedRead = 0, FPostedCount = 0;
    std::vector<uint32_t> FPnpQueue;
    TPnpCallback FPnpCallback;
    std::mutex FCallbackLock;              // held while a notification runs, so unregistering waits for it
    std::vector<TVirtualBoxFault> FFaults; // scheduled, in time order
    std::function<TKordavexTime()> FFaultClock;
    bool FStop = false;
    std::thread FThread;
};
