/*
 * The virtual adapter box as a USB backend. Host sends go straight into the box's Receive; posted
 * receive slots are filled from the box's outbox as entries fall due; an outbox entry that reboots
 * the box bumps a generation counter, which makes the open handle stale until the host reopens it.
 * FMutex guards all state. In real time the worker thread Run steps the box each millisecond; in
 * lockstep the caller drives AdvanceTo and EndStep, and FHold keeps answers back between steps.
 * Plug-and-play events are queued under the lock and handed out with it released, and scheduled
 * faults are kept sorted by time.
 */
#include "VirtualBoxBackend.h"

#include "core/Factory.h"
#include "interfaces/RecordFile.h"

#include <algorithm>
#include <pthread.h>

namespace {
// Catching up after a stall: the box steps at most this many milliseconds at once.
constexpr TKordavexTime KMaxCatchUp = 100;

// The implant's markers in the journal: episode markers with the outcome lines, beat markers at a
// level of their own.
void WriteImplantMarker(const TImplantMarker& AMarker, const std::shared_ptr<IRecordFile>& ARecorder) {
    const auto& Journal = TKordavexFactory::Journal();
    // Episode markers and beat markers go to different journal levels, so beats can be filtered
    // out without losing episodes.
    const int Level = IsEpisodeMarker(AMarker.Kind) ? KEpisodeMarkerLevel : KBeatMarkerLevel;
    char Text[48];
    ImplantMarkerText(AMarker, Text, sizeof Text);
    // WillWrite is checked first, so a disabled level costs no formatting.
    if (Journal && Journal->WillWrite(Level))
        Journal->WriteFormat(Level, "Implant %lld %s", (long long)AMarker.Time, Text);
    // A recording carries them as its device marker channel.
    if (ARecorder && ARecorder->GetRecording())
        ARecorder->AddAnnotation(AMarker.Time, std::string("Implant ") + Text);
}
} // namespace

// FEpoch is the zero of real-time NowUs. Until SetImplant installs a recorder-aware sink, markers
// go only to the journal. The thread starts last, so Run sees every member initialised.
TVirtualBoxBackend::TVirtualBoxBackend() : FEpoch(std::chrono::steady_clock::now()) {
    FPnpQueue.reserve(16);
    FBox.Implant().SetMarkerSink([](const TImplantMarker& M) { WriteImplantMarker(M, nullptr); });
    FThread = std::thread([this] { Run(); });
}

// FStop is set under the lock so that Run, which checks it after every wait, cannot miss it. The
// thread is joined before any member is destroyed.
TVirtualBoxBackend::~TVirtualBoxBackend() {
    {
        std::lock_guard Lock(FMutex);
        FStop = true;
    }
    FWake.notify_all();
    FThread.join();
}

// In lockstep, time is the simulated millisecond scaled to microseconds (FSimMs 250 gives 250000),
// so box times fall on whole milliseconds.
int64_t TVirtualBoxBackend::NowUs() const {
    if (FLockstep) return FSimMs * 1000;
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - FEpoch)
        .count();
}

int TVirtualBoxBackend::DeviceCount() {
    std::lock_guard Lock(FMutex);
    return FPlugged ? 1 : 0;
}

uint32_t TVirtualBoxBackend::OpenDevice(int AIndex, TUSBEndpoints& AEndpoints, KDVX_DEVICE_INFO& AInfo,
                                        std::string& AFriendlyName) {
    {
        std::lock_guard Lock(FMutex);
        if (!FPlugged || AIndex != 0) return KDVX_ERROR_DEVICE_NOT_CONNECTED;
        FOpened = true;
        // Reboots and replugs increment FGeneration, so HandleValid fails for this open until the
        // host opens again.
        FOpenGeneration = FGeneration;
        FPostedCount = 0;
        // Stepping resumes from now, so the time spent closed is not caught up.
        FLastStep = NowUs() / 1000;
        AEndpoints = {KEndpointIn, KEndpointOut};
        AInfo = {FBox.Identity().VendorId, FBox.Identity().ProductId};
        AFriendlyName = FBox.Identity().FriendlyName;
    }
    // Run may be waiting without a timeout while not ticking; opening makes it tick.
    FWake.notify_all();
    return KDVX_SUCCESS;
}

void TVirtualBoxBackend::CloseDevice() {
    std::lock_guard Lock(FMutex);
    FailPosted(KDVX_USBD_STATUS_CANCELED);
    FOpened = false;
}

// Posted slots complete in posting order with zero bytes. This runs with FMutex held, so Complete
// must not call back into the backend.
void TVirtualBoxBackend::FailPosted(uint32_t AUsbdStatus) {
    while (FPostedCount > 0) {
        FPosted[FPostedRead]->Complete(0, AUsbdStatus, 0);
        FPostedRead = (FPostedRead + 1) % KDVX_IN_SLOTS;
        --FPostedCount;
    }
}

void TVirtualBoxBackend::QueuePnp(uint32_t AEvent) {
    FPnpQueue.push_back(AEvent);
    FWake.notify_all();
}

// The queue is swapped out, so events queued by a callback wait for the next round. FMutex is
// released before FCallbackLock is taken because SetPnpCallback takes them in the opposite order.
void TVirtualBoxBackend::RunPnp(std::unique_lock<std::mutex>& ALock) {
    std::vector<uint32_t> Events;
    Events.swap(FPnpQueue);
    ALock.unlock();
    {
        std::lock_guard CallbackLock(FCallbackLock);
        for (uint32_t E : Events)
            if (FPnpCallback) FPnpCallback(E);
    }
    ALock.lock();
}

// The packet and its After value are copied before PopFront, because E refers to an outbox slot
// that PopFront frees.
bool TVirtualBoxBackend::TakeFront(CMD_STH32& APacket, int64_t ANowUs) {
    const TVirtualAdapterBox::TOutEntry& E = FBox.Front();
    const auto After = E.After;
    std::memcpy(&APacket, &E.Packet, sizeof E.Packet);
    FBox.PopFront();
    ++FActivity;
    if (After == TVirtualAdapterBox::asNothing) return false;
    // The box restarts once its acknowledgement is out: it leaves the bus and comes back.
    ++FGeneration;
    // The reboot runs at box time in milliseconds. FLastStep follows it so that no steps are
    // replayed across the restart.
    FBox.Reboot(After, ANowUs / 1000);
    FLastStep = ANowUs / 1000;
    // Removal before arrival: the host sees the box leave the bus and return.
    QueuePnp(KDVX_DEVICE_REMOVE_COMPLETE);
    QueuePnp(KDVX_DEVICE_ARRIVAL);
    return true;
}

// Each due packet goes to the oldest posted slot, and the loop stops when either the slots or the
// due packets run out. While FHold is set in lockstep, nothing is delivered.
void TVirtualBoxBackend::Deliver(int64_t ANowUs) {
    if (FHold) return;
    while (FPostedCount > 0 && FBox.HasDue(ANowUs)) {
        TUSBData* Slot = FPosted[FPostedRead];
        FPostedRead = (FPostedRead + 1) % KDVX_IN_SLOTS;
        --FPostedCount;
        const bool Restarted = TakeFront(Slot->InData, ANowUs);
        Slot->Complete(KX_STH_PACKET_SIZE, 0, 0);
        // After a restart HandleValid is false, so the rest of the slots fail and delivery stops.
        if (Restarted) {
            // The handle went stale with the restart: what else was posted fails.
            FailPosted(KDVX_USBD_STATUS_ERROR);
            return;
        }
    }
}

uint32_t TVirtualBoxBackend::SendDirect(const CMD_HTS32& APacket) {
    std::lock_guard Lock(FMutex);
    if (!HandleValid()) return KDVX_ERROR_DEVICE_NOT_CONNECTED;
    const int Length = APacket.Header.LenUSB;
    // LenUSB comes from the caller's header and must lie between the header size and a full
    // host-to-box packet before it is used as a byte count.
    if (Length < KX_HEADER_SIZE || Length > KX_HTS_PACKET_SIZE) return KDVX_ERROR_INVALID_PARAMETER;
    if (FStallOut) return KDVX_ERROR_NO_MORE_ITEMS;
    FBox.Receive(reinterpret_cast<const uint8_t*>(&APacket), Length, NowUs());
    ++FActivity;
    return KDVX_SUCCESS;
}

uint32_t TVirtualBoxBackend::ReceiveDirect(CMD_STH32& APacket) {
    std::lock_guard Lock(FMutex);
    if (!HandleValid()) return KDVX_ERROR_DEVICE_NOT_CONNECTED;
    if (FStallIn) return KDVX_ERROR_NO_MORE_ITEMS;
    const int64_t Now = NowUs();
    // Polling counterpart of SubmitIn. A restart signalled by TakeFront is not reported here; the
    // next call finds the handle stale.
    if (FHold || !FBox.HasDue(Now)) return KDVX_ERROR_IO_PENDING;
    TakeFront(APacket, Now);
    return KDVX_SUCCESS;
}

// Every result arrives through Complete. A stalled endpoint completes the slot at once with STALL
// but still returns IO_PENDING, and a full ring returns BUSY.
uint32_t TVirtualBoxBackend::SubmitIn(TUSBData& ASlot) {
    std::lock_guard Lock(FMutex);
    if (!HandleValid()) return KDVX_ERROR_DEVICE_NOT_CONNECTED;
    if (FStallIn) {
        ASlot.Complete(0, KDVX_USBD_STATUS_STALL, 0);
        return KDVX_ERROR_IO_PENDING;
    }
    if (FPostedCount == KDVX_IN_SLOTS) return KDVX_ERROR_BUSY;
    // The tail is read + count modulo the ring size: with read at the last index and count 2, the
    // new slot goes to index 1.
    FPosted[(FPostedRead + FPostedCount) % KDVX_IN_SLOTS] = &ASlot;
    ++FPostedCount;
    ++FActivity;
    Deliver(NowUs());
    return KDVX_ERROR_IO_PENDING;
}

// A send completes at once with its full length. Deliver then runs, so an answer already due (no
// ack delay) fills a posted slot in the same call.
uint32_t TVirtualBoxBackend::SubmitOut(TUSBData& ASlot, int ALength) {
    std::lock_guard Lock(FMutex);
    if (!HandleValid()) return KDVX_ERROR_DEVICE_NOT_CONNECTED;
    if (FStallOut) {
        ASlot.Complete(0, KDVX_USBD_STATUS_STALL, 0);
        return KDVX_ERROR_IO_PENDING;
    }
    const int64_t Now = NowUs();
    FBox.Receive(ASlot.Bytes, ALength, Now);
    ++FActivity;
    ASlot.Complete(uint32_t(ALength), 0, 0);
    Deliver(Now);
    return KDVX_ERROR_IO_PENDING;
}

void TVirtualBoxBackend::AbortEndpoint(uint8_t AEndpoint) {
    std::lock_guard Lock(FMutex);
    // Sends complete when submitted; only receives can be waiting.
    if (AEndpoint == KEndpointIn) FailPosted(KDVX_USBD_STATUS_CANCELED);
}

void TVirtualBoxBackend::SetPnpCallback(TPnpCallback ACallback) {
    std::lock_guard CallbackLock(FCallbackLock);
    // The lock order here is FCallbackLock, then FMutex, the same order RunPnp follows.
    std::lock_guard Lock(FMutex);
    FPnpCallback = std::move(ACallback);
}

// Each millisecond after FLastStep up to AMs is stepped: FLastStep 10 and AMs 13 step 11, 12 and
// 13 at 11000, 12000 and 13000 µs. A smaller AMs restarts the implant and the outbox clock
// instead, with no step.
void TVirtualBoxBackend::StepTo(TKordavexTime AMs) {
    if (AMs < FLastStep) {
        // Time went back (a model reset): the implant starts over.
        FLastStep = AMs;
        FBox.Implant().Restart(AMs);
        FBox.RestartClock(AMs * 1000);
        return;
    }
    for (TKordavexTime T = FLastStep + 1; T <= AMs; ++T)
        FBox.Step(T, T * 1000);
    FLastStep = AMs;
}

void TVirtualBoxBackend::Run() {
    pthread_setname_np(pthread_self(), "Virtual AB");
    std::unique_lock Lock(FMutex);
    auto Next = std::chrono::steady_clock::now();
    while (!FStop) {
        // In lockstep the notifications wait for EndStep.
        if (!FPnpQueue.empty() && !FLockstep) {
            RunPnp(Lock);
            continue;
        }
        // Scheduled faults follow the external fault clock, not box time.
        if (!FLockstep && FFaultClock && !FFaults.empty()) RunDueFaults(FFaultClock());
        const bool Ticking = FOpened && FPlugged && !FLockstep;
        if (!Ticking) {
            // Scheduled faults (a replug) are looked at every millisecond.
            if (!FLockstep && FFaultClock && !FFaults.empty())
                FWake.wait_for(Lock, std::chrono::milliseconds(1));
            else
                FWake.wait(Lock);
            Next = std::chrono::steady_clock::now();
            continue;
        }
        // The deadline advances by a fixed millisecond rather than from now, so pacing does not
        // drift. An early wake by notify finds no new millisecond, and StepTo does nothing.
        Next += std::chrono::milliseconds(1);
        FWake.wait_until(Lock, Next);
        // These are rechecked because the wait released the lock.
        if (FStop || FLockstep || !FOpened) continue;
        const int64_t Now = NowUs();
        const TKordavexTime Ms = Now / 1000;
        // Catch-up is capped: FLastStep 1000 and Ms 1500 move FLastStep to 1400, so only 100 steps
        // run and the skipped 400 ms are never simulated.
        if (Ms - FLastStep > KMaxCatchUp) FLastStep = Ms - KMaxCatchUp;
        StepTo(Ms);
        Deliver(Now);
        // After a long stall start the pacing afresh rather than firing ticks back to back.
        if (std::chrono::steady_clock::now() - Next > std::chrono::milliseconds(KMaxCatchUp))
            Next = std::chrono::steady_clock::now();
    }
}

// Faults run while FSimMs still holds the previous step. StepTo passes its own times, and FSimMs
// is set before Deliver, so answers due by AMs go out in this call.
void TVirtualBoxBackend::AdvanceTo(TKordavexTime AMs) {
    std::lock_guard Lock(FMutex);
    if (!FLockstep) return;
    FHold = false;
    RunDueFaults(FFaultClock ? FFaultClock() : AMs);
    StepTo(AMs);
    FSimMs = AMs;
    Deliver(NowUs());
}

// True when nothing more can reach the host now: the handle is unusable, the inbound endpoint is
// stalled, or every slot is posted and nothing is deliverable. AActivity lets the caller see
// whether anything moved between calls.
bool TVirtualBoxBackend::HostCaughtUp(int64_t& AActivity) const {
    std::lock_guard Lock(FMutex);
    AActivity = FActivity;
    if (!HandleValid() || FStallIn) return true;
    return FPostedCount == KDVX_IN_SLOTS && (FHold || !FBox.HasDue(NowUs()));
}

void TVirtualBoxBackend::DeliverNotifications() {
    std::unique_lock Lock(FMutex);
    DeliverNotificationsLocked(Lock);
}

void TVirtualBoxBackend::DeliverNotificationsLocked(std::unique_lock<std::mutex>& ALock) {
    if (FLockstep && !FFaults.empty()) RunDueFaults(FFaultClock ? FFaultClock() : FSimMs);
    if (FLockstep && !FPnpQueue.empty()) RunPnp(ALock);
}

// From here until the next AdvanceTo, answers wait in the outbox, so they go out on a fixed step.
// Faults and notifications are handed out here.
void TVirtualBoxBackend::EndStep() {
    std::unique_lock Lock(FMutex);
    if (!FLockstep) return;
    FHold = true;
    DeliverNotificationsLocked(Lock);
}

TVirtualBoxIdentity TVirtualBoxBackend::GetIdentity() const {
    std::lock_guard Lock(FMutex);
    return FBox.Identity();
}

void TVirtualBoxBackend::SetIdentity(const TVirtualBoxIdentity& AIdentity) {
    std::lock_guard Lock(FMutex);
    FBox.SetIdentity(AIdentity);
}

TVirtualImplantSettings TVirtualBoxBackend::GetImplant() const {
    std::lock_guard Lock(FMutex);
    return FBox.Implant().Settings();
}

void TVirtualBoxBackend::SetImplant(const TVirtualImplantSettings& ASettings) {
    std::lock_guard Lock(FMutex);
    // With imOff the reported leads stay as they were.
    if (ASettings.Mode != imOff) {
        // The box reports the leads of its implant, so that the model offers the fitting types.
        TVirtualBoxIdentity Identity = FBox.Identity();
        Identity.Equipped = TVirtualImplant::Electrodes(ASettings);
        FBox.SetIdentity(Identity);
    }
    FBox.Implant().SetSettings(ASettings);
    FBox.Implant().Restart(FLastStep);
    // The recorder is looked up here, on the thread that sets the implant up, not by the thread
    // that steps it.
    std::weak_ptr<IRecordFile> Recorder = TKordavexFactory::GetInterface<IRecordFile>(false);
    FBox.Implant().SetMarkerSink(
        [Recorder](const TImplantMarker& M) { WriteImplantMarker(M, Recorder.lock()); });
}

bool TVirtualBoxBackend::GetLockstep() const {
    std::lock_guard Lock(FMutex);
    return FLockstep;
}

void TVirtualBoxBackend::SetLockstep(bool AValue) {
    {
        std::lock_guard Lock(FMutex);
        if (AValue == FLockstep) return;
        FLockstep = AValue;
        FHold = false;
        // Each clock starts where the other left off from the implant's point of view.
        FSimMs = FLastStep;
        // Leaving lockstep jumps FLastStep to real time and restarts the implant rather than
        // stepping the gap.
        if (!AValue) FLastStep = NowUs() / 1000, FBox.Implant().Restart(FLastStep);
    }
    FWake.notify_all();
}

int TVirtualBoxBackend::PendingToHost() const {
    std::lock_guard Lock(FMutex);
    return FBox.OutboxCount();
}

TVirtualBoxCounters TVirtualBoxBackend::GetCounters() const {
    std::lock_guard Lock(FMutex);
    return FBox.Counters();
}

bool TVirtualBoxBackend::IsPlugged() const {
    std::lock_guard Lock(FMutex);
    return FPlugged;
}

void TVirtualBoxBackend::Unplug() {
    std::lock_guard Lock(FMutex);
    UnplugLocked();
}

// Unplugging twice is a no-op. Posted receives fail, queued answers are discarded, and one removal
// is announced.
void TVirtualBoxBackend::UnplugLocked() {
    if (!FPlugged) return;
    FPlugged = false;
    FailPosted(KDVX_USBD_STATUS_ERROR);
    FBox.ClearOutbox();
    QueuePnp(KDVX_DEVICE_REMOVE_COMPLETE);
}

void TVirtualBoxBackend::Replug() {
    std::lock_guard Lock(FMutex);
    ReplugLocked();
}

void TVirtualBoxBackend::ReplugLocked() {
    if (FPlugged) return;
    FPlugged = true;
    // The bump invalidates the handle opened before the unplug, even though FOpened may still be
    // true.
    ++FGeneration;
    FBox.PowerOn(FBox.Identity().PowerOnInFirmware, NowUs() / 1000);
    FLastStep = NowUs() / 1000;
    QueuePnp(KDVX_DEVICE_ARRIVAL);
}

void TVirtualBoxBackend::SetAckDelay(int64_t AMicroseconds) {
    std::lock_guard Lock(FMutex);
    FBox.SetAckDelay(AMicroseconds);
}

void TVirtualBoxBackend::DropAcks(int ACount) {
    std::lock_guard Lock(FMutex);
    FBox.DropAcks(ACount);
}

void TVirtualBoxBackend::NackOutOfMemory(int ACount) {
    std::lock_guard Lock(FMutex);
    FBox.NackOutOfMemory(ACount);
}

void TVirtualBoxBackend::InjectMalformed(TMalformedKind AKind) {
    std::lock_guard Lock(FMutex);
    const int64_t Now = NowUs();
    FBox.InjectMalformed(AKind, Now);
    if (HandleValid()) Deliver(Now);
}

void TVirtualBoxBackend::InjectPacket(const CMD_STH32& APacket) {
    std::lock_guard Lock(FMutex);
    const int64_t Now = NowUs();
    FBox.InjectPacket(APacket, Now);
    if (HandleValid()) Deliver(Now);
}

// A zero or negative AValue picks defaults for vfDropAcks and vfRefuseFlips. For vfMalformed, a
// negative AValue injects every kind from mkShortLen to mkZeroLength; otherwise only the kind
// equal to AValue is injected.
void TVirtualBoxBackend::FaultLocked(TVirtualBoxFaultKind AKind, int AValue) {
    switch (AKind) {
    case vfUnplug: UnplugLocked(); break;
    case vfReplug: ReplugLocked(); break;
    case vfDropAcks: FBox.DropAcks(AValue > 0 ? AValue : KDVX_MAX_UNACKNOWLEDGED); break;
    case vfRefuseFlips: FBox.RefuseFlips(AValue > 0 ? AValue : 1); break;
    case vfMalformed: {
        const int64_t Now = NowUs();
        for (int K = mkShortLen; K <= mkZeroLength; ++K)
            if (AValue < 0 || AValue == K) FBox.InjectMalformed(TMalformedKind(K), Now);
        if (HandleValid()) Deliver(Now);
        break;
    }
    }
}

void TVirtualBoxBackend::Fault(TVirtualBoxFaultKind AKind, int AValue) {
    std::lock_guard Lock(FMutex);
    FaultLocked(AKind, AValue);
}

void TVirtualBoxBackend::ScheduleFault(const TVirtualBoxFault& AFault) {
    {
        std::lock_guard Lock(FMutex);
        // upper_bound keeps faults with equal times in the order they were scheduled: two faults
        // at 500 apply first-scheduled first.
        FFaults.insert(std::upper_bound(FFaults.begin(), FFaults.end(), AFault,
                                        [](const auto& A, const auto& B) { return A.At < B.At; }),
                       AFault);
    }
    // Waking Run lets it switch from waiting indefinitely to polling every millisecond.
    FWake.notify_all();
}

void TVirtualBoxBackend::SetFaultClock(std::function<TKordavexTime()> AClock) {
    {
        std::lock_guard Lock(FMutex);
        FFaultClock = std::move(AClock);
    }
    FWake.notify_all();
}

// The due prefix is counted, applied by index, then erased in one go. Faults scheduled at the same
// time apply in one call.
void TVirtualBoxBackend::RunDueFaults(TKordavexTime AMs) {
    size_t N = 0;
    while (N < FFaults.size() && FFaults[N].At <= AMs)
        ++N;
    for (size_t I = 0; I < N; ++I)
        FaultLocked(FFaults[I].Kind, FFaults[I].Value);
    FFaults.erase(FFaults.begin(), FFaults.begin() + ptrdiff_t(N));
}

void TVirtualBoxBackend::RefuseFlips(int ACount) {
    std::lock_guard Lock(FMutex);
    FBox.RefuseFlips(ACount);
}

void TVirtualBoxBackend::StallEndpoint(bool AInbound, bool AStalled) {
    std::lock_guard Lock(FMutex);
    (AInbound ? FStallIn : FStallOut) = AStalled;
    // Stalling inbound fails the posted receives; clearing the stall resubmits nothing.
    if (AInbound && AStalled) FailPosted(KDVX_USBD_STATUS_STALL);
}

void TVirtualBoxBackend::InjectUpdateFault(const TUpdateFault& AFault) {
    std::lock_guard Lock(FMutex);
    FBox.InjectUpdateFault(AFault);
}

std::vector<uint8_t> TVirtualBoxBackend::GetBankImage(int ABank) const {
    std::lock_guard Lock(FMutex);
    // The bank number is masked to 0 or 1 in the box, and the image is returned by value, copied
    // while the lock is held.
    return FBox.BankImage(ABank);
}
