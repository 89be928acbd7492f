#include "KordavexDevice.h"

#include "../core/MainThread.h"
#include "../core/Subject.h"
#include "../interfaces/DeviceType.h"
#include "BankDecision.h"
#include "CypressDeviceWrapper.h"
#include "LockstepSettle.h"

#include <chrono>
#include <thread>

namespace {
int64_t SystemMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
void Journal(const std::string& S, int ALevel) {
    if (auto& J = TKordavexFactory::Journal()) J->Write(S, ALevel);
}
// A close waits at most this long for the packets in flight.
constexpr auto KDrainLimit = std::chrono::milliseconds(100);

} // namespace

TKordavexDevice::TKordavexDevice() : FOnKordavexChanged(MakeCombinedSubject()) {
    FRequests.reserve(16);
    FRequestsWork.reserve(16);
}

TKordavexDevice::~TKordavexDevice() {
    if (auto T = FThreads.exchange(nullptr)) T->Stop();
}

void TKordavexDevice::InitializeInterfaceLinks() {
    FUSB = TKordavexFactory::GetInterface<ICypressDeviceWrapper>(false);
    FSimState = TKordavexFactory::GetInterface<ISimState>(false);
    FDeviceType = TKordavexFactory::GetInterface<IDeviceType>(false);
}

void TKordavexDevice::Initialize() {
    if (!FUSB) return;
    // Arrival opens, removal closes; the callback runs on the layer's thread and only posts.
    try {
        FUSB->RegisterForPnpDevice([this](uint32_t AEvent) {
            if (AEvent == KDVX_DEVICE_ARRIVAL)
                Open();
            else if (AEvent == KDVX_DEVICE_REMOVE_COMPLETE)
                // The removal belongs to the connection open now, not to one an arrival opens
                // before this close is carried out.
                CloseConnection(FConnection.load(), false);
        });
        FRegistered = true;
    } catch (const std::exception& E) {
        Journal(std::string("TKordavexDevice.Initialize: ") + E.what(), 0);
    }
}

void TKordavexDevice::Finalize() {
    {
        std::lock_guard Lock(FStateLock);
        StopTimer();
        if (FDeviceState.load() != dsClosed) FDeviceState = dsAbort;
        CloseDevice();
    }
    if (FUSB && FRegistered) FUSB->RegisterForPnpDevice({});
    FRegistered = false;
}

void TKordavexDevice::FinalizeInterfaceLinks() {
    FVirtualBox.reset();
    FSimState.reset();
    FDeviceType.reset();
    FUSB.reset();
}

TKordavexTime TKordavexDevice::Now() const { return FSimState ? FSimState->GetSimulationTime() : 0; }

TDeviceTypeEnum TKordavexDevice::DeviceType() const {
    return FDeviceType ? FDeviceType->GetValue() : dtStandard;
}

bool TKordavexDevice::HasTransferThreads() const { return Threads() != nullptr; }

TDeviceInfo TKordavexDevice::GetDeviceInfo() const {
    std::lock_guard Lock(FInfoLock);
    return FDeviceInfo;
}

TDHFInfo TKordavexDevice::GetDHFInfo() const {
    auto A = Adapter();
    if (A) return A->DHFInfo();
    TDHFInfo I;
    return I;
}

bool TKordavexDevice::HighTimingAccuracyRequired() const {
    auto A = Adapter();
    return A && A->HighTimingAccuracyRequired();
}

void TKordavexDevice::SetDeviceIdentity(const std::string& ASerial, uint32_t AHWRevision) {
    std::lock_guard Lock(FInfoLock);
    FDeviceInfo.Serial = ASerial;
    FDeviceInfo.HW_Revision = AHWRevision;
}

void TKordavexDevice::SetOpenTarget(TOpenTarget AValue, int ADeviceNo) {
    std::lock_guard Lock(FStateLock);
    FOpenTarget = AValue;
    FDeviceNo = ADeviceNo;
    FOpenAttempts = 0;
    FLastBank = -1;
    FSetOpenAttempsTime = SystemMs();
}

// ---- requests ------------------------------------------------------------------------------

void TKordavexDevice::Open() { Request({rqOpen}); }

void TKordavexDevice::Close(bool AKeepOpenTimer) {
    // Lock-free as to the state machine: the transfer threads and the layer's notifications call
    // this while the state machine may be waiting for them. The request stops the timer unless it
    // is kept.
    TDeviceState S = FDeviceState.load();
    while (S != dsClosed && !FDeviceState.compare_exchange_weak(S, dsAbort))
        ;
    Request({rqClose, 0, AKeepOpenTimer});
}

void TKordavexDevice::CloseConnection(uint64_t AConnection, bool AKeepOpenTimer) {
    {
        // Only the short lock an open takes to number its connection, never the state machine's.
        std::lock_guard Lock(FCloseLock);
        if (AConnection != FConnection.load()) return;
        TDeviceState S = FDeviceState.load();
        while (S != dsClosed && !FDeviceState.compare_exchange_weak(S, dsAbort))
            ;
    }
    Request({rqClose, AConnection, AKeepOpenTimer});
}

void TKordavexDevice::Request(TRequest ARequest) {
    if (FLockstep) {
        std::lock_guard Lock(FRequestLock);
        FRequests.push_back(ARequest);
        FRequestsQueued.store(true, std::memory_order_release);
        return;
    }
    MainThreadDispatcher()->Post([this, Alive = std::weak_ptr<int>(FAlive), ARequest] {
        if (!Alive.lock()) return;
        std::lock_guard Lock(FStateLock);
        RunRequest(ARequest);
    });
}

void TKordavexDevice::RunRequest(const TRequest& ARequest) {
    if (ARequest.Kind == rqOpen)
        OpenDevice();
    else
        CloseDevice(ARequest.Connection, ARequest.KeepTimer);
}

void TKordavexDevice::OpenDevice() {
    if (SystemMs() - FSetOpenAttempsTime > 30000) {
        FOpenAttempts = 0;
        FLastBank = -1;
        FSetOpenAttempsTime = SystemMs();
    }
    Journal("TKordavexDevice.OpenDevice", 1);
    FCommandReceived = false;
    FLastCommand = 0;
    FPackageNo = 0;
    SetWhoAmI({});
    if (FDeviceState.load() != dsClosed || !FUSB) return;
    uint64_t Connection = 0;
    {
        // From here on a close of an earlier connection is stale.
        std::lock_guard Lock(FCloseLock);
        Connection = FConnection.load() + 1;
        FConnection.store(Connection);
    }
    {
        std::lock_guard Lock(FInfoLock);
        FDeviceInfo = {};
    }
    FProtocol.Clear();
    // The backend may have changed since the last open.
    if (auto Setting = std::dynamic_pointer_cast<IUSBBackendSetting>(FUSB)) FVirtualBox = Setting->GetVirtualBox();
    if (FUSB->GetDeviceCount() > 0 && FUSB->Open(uint16_t(FDeviceNo))) {
        KDVX_DEVICE_INFO Ids;
        FUSB->GetDeviceInfo(Ids);
        std::string Name;
        FUSB->GetFriendlyName(Name);
        if (Ids.ProductId != KDVX_PRODUCT_ID) {
            Journal("TKordavexDevice.OpenDevice - wrong product id " + std::to_string(Ids.ProductId), 0);
            FUSB->Close();
            return;
        }
        ClearQueues();
        {
            std::lock_guard Lock(FInfoLock);
            FDeviceInfo.DeviceName = Name;
            FDeviceInfo.VendorId = Ids.VendorId;
            FDeviceInfo.ProductId = Ids.ProductId;
        }
        FHardwareAdapter.store(std::make_shared<THardwareAdapter>(*this, Connection), std::memory_order_release);
        TTransferLinks L{FUSB.get(), &FSendCommandList, &FReceiveCommandList, &FProtocol,
                         [this] { return Now(); }, [this, Connection] { CloseConnection(Connection, false); }};
        auto T = std::make_shared<TTransferThreads>(std::move(L));
        // In lockstep with the virtual box the heart thread moves the packets itself.
        if (FLockstep && FVirtualBox)
            T->StartDirect(*FVirtualBox);
        else
            T->Start();
        FThreads.store(std::move(T), std::memory_order_release);
        SetState(dsOpening);
        StartTimer(1000);
        Journal("TKordavexDevice.OpenDevice - Device opened", 1);
    } else {
        Journal("TKordavexDevice.OpenDevice - Open failed", 1);
        SetState(dsClosed);
    }
}

void TKordavexDevice::CloseDevice(uint64_t AConnection, bool AKeepOpenTimer) {
    if (AConnection != 0 && AConnection != FConnection.load()) {
        // Its connection is gone and a newer one was opened meanwhile (a box's restart notifies
        // the removal and the arrival, and the restart's acknowledgement may be handled after
        // both): that one and its open timer stay.
        Journal("TKordavexDevice.CloseDevice - an earlier connection's close, ignored", 2);
        return;
    }
    Journal("TKordavexDevice.CloseDevice", 1);
    if (!AKeepOpenTimer) StopTimer();
    PublishState(); // the request's dsAbort
    if (FDeviceState.load() == dsClosed && !Threads()) return;
    SetState(dsClosed);
    Publish(nkIdMessage, std::make_shared<const TIdMessage>(0, std::string(), 0));
    Publish(nkInterfaceLoopMessage, std::make_shared<const TInterfaceLoopMessage>(TInterfaceLoopValues{}));
    Publish(nkCompatibleDeviceTypesMessage,
            std::make_shared<const TCompatibleDeviceTypesMessage>(TDeviceTypeSet{}, false));
    WaitForDrain();
    // Out of reach of the heart thread's sends first; a send that still holds the threads finds
    // them stopped and its packet in a queue nobody reads (cleared on the next open).
    if (auto T = FThreads.exchange(nullptr)) T->Stop();
    if (FUSB) FUSB->Close();
    {
        std::lock_guard Lock(FInfoLock);
        FDeviceInfo = {};
    }
    Publish(nkCalibrationMessage, std::make_shared<const TCalibrationMessage>(false, 0));
    FHardwareAdapter.store(nullptr, std::memory_order_release);
}

void TKordavexDevice::SetState(TDeviceState AState) {
    FDeviceState.store(AState);
    PublishState();
}

void TKordavexDevice::PublishState() {
    const TDeviceState AState = FDeviceState.load();
    const TDeviceState Old = FPublishedState;
    if (Old == AState) return;
    FPublishedState = AState;
    TDeviceInfo Info = GetDeviceInfo();
    if (AState == dsOpen) {
        Info.FDeviceConnectTime = Now();
        std::lock_guard Lock(FInfoLock);
        FDeviceInfo.FDeviceConnectTime = Info.FDeviceConnectTime;
    }
    Publish(nkDeviceMessage, std::make_shared<const TDeviceMessage>(Info.DeviceName, AState, Info.IsFirmware,
                                                                     Info.ProductId, Info.VendorId, Info));
    if (AState == dsOpen && Old != dsUpdating) {
        SendId(false);
        if (FOpenTarget == otNewFirmware || FOpenTarget == otOldFirmware) SendDHFStatus();
    }
}

// ---- open timer ------------------------------------------------------------------------------

void TKordavexDevice::StartTimer(int AIntervalMs) {
    StopTimer();
    FTimerInterval = AIntervalMs;
    FTimerOn = true;
    if (FLockstep) {
        FTimerDue = Now() + AIntervalMs;
        return;
    }
    FTimerId = MainThreadDispatcher()->StartTimer(AIntervalMs, [this, Alive = std::weak_ptr<int>(FAlive)] {
        if (!Alive.lock()) return;
        std::lock_guard Lock(FStateLock);
        TimerTick();
    });
}

void TKordavexDevice::StopTimer() {
    FTimerOn = false;
    FTimerDue = -1;
    if (FTimerId) MainThreadDispatcher()->StopTimer(FTimerId);
    FTimerId = 0;
}

void TKordavexDevice::WaitForSendQueue() {
    for (int I = 0; I < 100 && FSendCommandList.Count() > 0; ++I)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void TKordavexDevice::WaitForDrain() {
    // Packets in flight go out (and, in real time, come back acknowledged) before the threads stop.
    // Bounded: a gone box answers nothing. In lockstep acknowledgements come only with the next
    // step, so the sends settling is all there is to wait for.
    const auto T = Threads();
    if (!T) return;
    if (T->Direct()) T->PumpSends();
    const auto Drained = [&] {
        if (T->ReceiveEnded()) return true; // the box restarts: nothing more comes
        if (FLockstep || T->Direct()) return SendsSettled(FSendCommandList, *T);
        return FSendCommandList.Count() == 0 && T->SendIdle() && T->Unacknowledged() == 0;
    };
    const auto Limit = std::chrono::steady_clock::now() + KDrainLimit;
    while (!Drained() && std::chrono::steady_clock::now() < Limit)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void TKordavexDevice::TimerTick() {
    StopTimer();
    PublishState(); // the who-am-I answer's dsWhoAmI
    if (FOpenAttempts.load() > 4) return;
    // Every tick arms the next one, 3 s on, until the attempts run out.
    StartTimer(3000);
    switch (FDeviceState.load()) {
    case dsClosed:
        if (FOpenTarget != otCurrent) Request({rqOpen});
        break;
    case dsOpening:
        SetWhoAmI({});
        // The state first: the answer may be distributed on the heart thread at once.
        SetState(dsIntermediate);
        SendWhoAmI(true);
        return;
    case dsOpen:
    case dsAbort:
    case dsUpdating:
        return;
    case dsWhoAmI:
        if (FOpenTarget == otCurrent) {
            SetWhoAmI({});
            SetState(dsOpen);
            return;
        }
        BankDecision();
        break;
    case dsIntermediate:
        // No answer within 3 s: close and open again.
        Journal("TKordavexDevice: no answer to who-am-I, reopening", 1);
        Close(false);
        if (!FLockstep) CloseDevice();
        WaitForSendQueue();
        Request({rqOpen});
        // The close stopped the timer: the reopening is watched as well.
        StartTimer(3000);
        break;
    }
    FOpenAttempts.fetch_add(1);
    // An open that succeeded ends its run of attempts: the five count against a box that does
    // not come up, not against a box replugged five times within 30 s.
    if (FDeviceState.load() == dsOpen) FOpenAttempts = 0;
}

void TKordavexDevice::BankDecision() {
    const TWhoAmI W = GetWhoAmI();
    if (FLastBank >= 0) {
        const bool Same = W.Bank == FLastBank;
        FLastBank = -1;
        // A flip that did not take effect is not repeated: aim at the partner target.
        if (Same) FOpenTarget = PartnerTarget(FOpenTarget);
    }
    const TBankAction Act = BankAction(W, FOpenTarget);
    SetWhoAmI({});
    switch (Act) {
    case baNone: break;
    case baFinish: SetState(dsOpen); break;
    case baReset:
        SetState(dsIntermediate);
        SendReset();
        break;
    case baStart:
        SetState(dsIntermediate);
        SendStartFirmware(true);
        break;
    case baFlip:
        FLastBank = W.Bank;
        SetState(dsIntermediate);
        SendFlipBank(true);
        if (!FLockstep) WaitForSendQueue();
        {
            CMD_HTS32 P = THardwareAdapter::MakePacket(KXCMD_HTS_RESET, KX_HEADER_SIZE);
            Send(P, true);
        }
        break;
    }
}

void TKordavexDevice::SetWhoAmI(const TWhoAmI& AValue) {
    std::lock_guard Lock(FInfoLock);
    FWhoAmI = AValue;
}

TWhoAmI TKordavexDevice::GetWhoAmI() const {
    std::lock_guard Lock(FInfoLock);
    return FWhoAmI;
}

void TKordavexDevice::InspectWhoAmI(const IWhoAmIMessage& M) {
    // Heart thread in real time: it never waits for the state machine, which may be busy closing
    // (the drain, the threads' end) or waiting for the send queue. Only FInfoLock, held briefly.
    {
        std::lock_guard InfoLock(FInfoLock);
        FWhoAmI = {int16_t(M.Bank()), int16_t(M.Identifier()), M.FWVersion0(), M.FWVersion1(), M.BLVersion0(),
                   M.BLVersion1()};
        FDeviceInfo.IsFirmware = M.Identifier() == 1;
        if (M.Identifier() == 1) {
            FDeviceInfo.SW_Version = M.Bank() == 0 ? M.FWVersion0() : M.FWVersion1();
            FDeviceInfo.SW_Version0 = M.FWVersion0();
            FDeviceInfo.SW_Version1 = M.FWVersion1();
            FDeviceInfo.ActiveBank = int16_t(M.Bank());
        }
    }
    // Published by the step below.
    TDeviceState Expected = dsIntermediate;
    if (!FDeviceState.compare_exchange_strong(Expected, dsWhoAmI)) return;
    if (FLockstep) {
        std::lock_guard Lock(FStateLock);
        TimerTick();
    } else {
        // The step may wait for the send queue: not on the heart thread.
        MainThreadDispatcher()->Post([this, Alive = std::weak_ptr<int>(FAlive)] {
            if (!Alive.lock()) return;
            std::lock_guard L(FStateLock);
            if (FDeviceState.load() == dsWhoAmI) TimerTick();
        });
    }
}

// ---- sending ---------------------------------------------------------------------------------

void TKordavexDevice::Send(CMD_HTS32& APacket, bool AInternal) {
    const uint8_t Code = APacket.Header.CMD;
    const TDeviceState S = FDeviceState.load();
    const bool Update = Code == KXCMD_HTS_UPDATE || Code == KXCMD_HTS_UPDATE200;
    if (!AInternal && !((S == dsOpen && !Update) || (S == dsUpdating && Update))) return;
    const auto T = Threads();
    if (!T) return;
    APacket.Header.Id = FCommandId.fetch_add(1);
    TSendCommand C{APacket, Now(), HighResolutionMicroseconds()};
    if (FSendCommandList.Push(C)) T->SignalWrite();
}

void TKordavexDevice::ClearQueues() {
    FSendCommandList.Clear();
    FReceiveCommandList.Clear();
    FProtocol.Clear();
}

#define KX_WITH_ADAPTER(CALL)                                                                                       \
    if (auto A = Adapter()) A->CALL

bool TKordavexDevice::HandleCalibration() {
    auto A = Adapter();
    return A && A->HandleCalibration();
}
void TKordavexDevice::SendCalibrate() { KX_WITH_ADAPTER(SendCalibrate()); }
void TKordavexDevice::SendDHFStatus() {
    KX_WITH_ADAPTER(SendSimple(KXCMD_HTS_DHF_STATUS, false, "THardwareAdapter.SendDHFStatus"));
}
void TKordavexDevice::SendECG(const TECGNewValues& AValues) {
    KX_WITH_ADAPTER(SendECG(AValues));
    if (!FLockstep || !FVirtualBox) return;
    const auto T = Threads();
    if (T && T->Direct())
        SettleDirect(*FVirtualBox, *T, Now());
    else
        SettleLockstep(*FVirtualBox, FSendCommandList, T.get(), Now());
}
void TKordavexDevice::SendFlipBank(bool AInternal) {
    KX_WITH_ADAPTER(SendSimple(KXCMD_HTS_FLIP_BANK, AInternal, "THardwareAdapter.SendFlipBank"));
}
void TKordavexDevice::SendId(bool AInternal) { KX_WITH_ADAPTER(SendSimple(KXCMD_HTS_ID, AInternal, "THardwareAdapter.SendID")); }
void TKordavexDevice::SendImpedance(int AChannel, int ASwitch, float AImpedance) {
    KX_WITH_ADAPTER(SendImpedance(AChannel, ASwitch, AImpedance));
}
void TKordavexDevice::SendMessage(const std::string& AMessage) { KX_WITH_ADAPTER(SendMessage(AMessage)); }
void TKordavexDevice::SendPing() { KX_WITH_ADAPTER(SendSimple(KXCMD_HTS_PING, false, nullptr)); }
void TKordavexDevice::SendReadDHFEprom() { KX_WITH_ADAPTER(SendReadDHFEprom()); }
void TKordavexDevice::SendReadElectrodeConfig() {
    KX_WITH_ADAPTER(SendSimple(KXCMD_HTS_ELECTRODE_CONFIG, false, "THardwareAdapter.SendReadElectrodeConfig"));
}
void TKordavexDevice::SendReadPigtail() {
    KX_WITH_ADAPTER(SendSimple(KXCMD_HTS_PIGTAIL_VERSION, false, "THardwareAdapter.SendReadPigtail"));
}
void TKordavexDevice::SendReadTemperature() { KX_WITH_ADAPTER(SendSimple(KXCMD_HTS_TEMPERATURE, false, nullptr)); }
void TKordavexDevice::SendReset() { KX_WITH_ADAPTER(SendSimple(KXCMD_HTS_RESET, true, nullptr)); }
void TKordavexDevice::SendStartFirmware(bool AInternal) {
    KX_WITH_ADAPTER(SendSimple(KXCMD_HTS_START_FW, AInternal, "THardwareAdapter.SendStartFirmware"));
}
void TKordavexDevice::SendWhoAmI(bool AInternal) {
    KX_WITH_ADAPTER(SendSimple(KXCMD_HTS_WHO_AM_I, AInternal, "THardwareAdapter.SendWhoAmI"));
}
void TKordavexDevice::SoftReset() { KX_WITH_ADAPTER(SoftReset()); }
#undef KX_WITH_ADAPTER

void TKordavexDevice::Reset() {
    if (auto A = Adapter()) A->SendSimple(KXCMD_HTS_RESET, false, nullptr);
}

// ---- heart thread ----------------------------------------------------------------------------

void TKordavexDevice::Publish(const TGUID& AKind, const TMessagePtr& AMessage) {
    if (!AMessage) return;
    // The device looks at what it publishes before anyone else.
    if (AKind == nkWhoAmIMessage) {
        if (auto W = std::dynamic_pointer_cast<const IWhoAmIMessage>(AMessage)) InspectWhoAmI(*W);
    } else if (auto A = Adapter()) {
        A->Inspect(AKind, AMessage);
    }
    FOnKordavexChanged->Notify(AKind, AMessage);
}

void TKordavexDevice::RunLockstepWork() {
    // Nearly every tick has nothing to do: no request queued, the open timer not due.
    const TKordavexTime Due = FTimerDue.load(std::memory_order_relaxed);
    if (!FRequestsQueued.load(std::memory_order_acquire) && (Due < 0 || Now() < Due)) return;
    {
        std::lock_guard Lock(FRequestLock);
        FRequestsWork.swap(FRequests);
        FRequestsQueued.store(false, std::memory_order_release);
    }
    std::lock_guard Lock(FStateLock);
    for (const TRequest& R : FRequestsWork)
        RunRequest(R);
    FRequestsWork.clear();
    if (FTimerOn && FTimerDue >= 0 && Now() >= FTimerDue) TimerTick();
}

void TKordavexDevice::SetLockstep(bool AValue) {
    FLockstep = AValue;
    // The box's plug notifications wait for the steps, also while no device is open.
    if (auto Setting = std::dynamic_pointer_cast<IUSBBackendSetting>(FUSB)) FVirtualBox = Setting->GetVirtualBox();
}

void TKordavexDevice::Distribute() {
    if (FLockstep) RunLockstepWork();
    FCommandReceived = false;
    FLastCommand = 0;
    auto A = Adapter();
    const int64_t HighRes = HighResolutionMicroseconds();
    while (auto C = FReceiveCommandList.Pop()) {
        FCommandReceived = true;
        if (C->Error != 0) {
            FLastCommand = KXCMD_TRANSFER_ERROR;
            continue;
        }
        FPackageNo = C->Packet.Header.Id;
        FLastCommand = C->Packet.Header.CMD;
        // Packets that arrive while no adapter exists are ignored.
        if (A) A->Handle(*C, HighRes);
        if (C->Packet.Header.CMD == KXCMD_STH_ACK && C->Packet.Header.Len >= KX_HEADER_SIZE + 12) {
            CMD_STH_ACK_PARAM32 Ack;
            std::memcpy(&Ack, C->Packet.Data, sizeof Ack);
            std::string LongLoop;
            if (auto V = FProtocol.Acknowledge(Ack.Id, Ack.AckCode, C->FCreationTime, &LongLoop))
                Publish(nkInterfaceLoopMessage, std::make_shared<const TInterfaceLoopMessage>(*V));
            if (!LongLoop.empty()) Journal(LongLoop, 1);
        }
    }
}

void TKordavexDevice::Action() {
    CheckAcknowledgements();
    if (FDeviceState.load() == dsOpen) HandleCalibration();
}

void TKordavexDevice::CheckAcknowledgements() {
    const auto T = Threads();
    if (!T) return;
    // The box's clock: simulated time in lockstep, the monotonic clock otherwise.
    const int64_t NowMs = FLockstep ? Now() : HighResolutionMicroseconds() / 1000;
    if (!FAckWatchdog.Check(NowMs, T->Unacknowledged(), T->Acknowledgements())) return;
    // The signal that piled up meanwhile is a second old: it goes, the rest is sent.
    const int Stale = FSendCommandList.RemoveIf(
        [](const TSendCommand& C) { return C.Packet.Header.CMD == KXCMD_HTS_WAVE; });
    const int Lost = FProtocol.ForgetWaiting();
    T->ForgetUnacknowledged();
    if (FUSB) FUSB->ForgetUnacknowledged();
    FLostPackets.fetch_add(Lost, std::memory_order_relaxed);
    Journal("TKordavexDevice: no acknowledgement for " + std::to_string(TAckWatchdog::KLimitMs) + " ms, " +
                std::to_string(Lost) + " packets counted as lost, " + std::to_string(Stale) +
                " waiting waves dropped",
            0);
}

int64_t TKordavexDevice::DroppedPackets() const {
    auto T = Threads();
    return T ? T->Dropped() : 0;
}

void TKordavexDevice::LogDelays() {
    std::vector<std::string> L;
    LogDelays(L);
    for (auto& S : L)
        Journal(S, 0);
}

void TKordavexDevice::LogDelays(std::vector<std::string>& AList) { FProtocol.LogLines(AList); }
