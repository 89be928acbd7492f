/*
 * Runs the box's transfers either on two threads or, in direct mode, on the caller's stepping
 * thread. Start launches SendLoop and ReceiveLoop. The send loop wakes on FWrite, drains the send
 * list and passes each packet to SendOne, which waits while KDVX_MAX_UNACKNOWLEDGED packets are
 * out. The receive loop keeps every in-slot posted and pushes completed packets to the receive
 * list. Both paths share FUnacknowledged: Sending raises it before a packet goes, and NotSent or
 * an acknowledgement seen in Arrived lowers it. StartDirect replaces Start, and PumpSends and
 * PumpReceives then do the same moves against the virtual box.
 */
#include "TransferThreads.h"

#include "../core/Factory.h"
#include "CypressDeviceWrapper.h"

#include <chrono>
#include <poll.h>
#include <pthread.h>

// Microseconds on the monotonic steady clock, stamped on each arrival; only differences between
// values mean anything.
int64_t HighResolutionMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The events must exist before Start or StartDirect: WaitEither polls their descriptors, and Set
// on an event not yet created does nothing.
TTransferThreads::TTransferThreads(TTransferLinks ALinks) : F(std::move(ALinks)) {
    FWrite.Create();
    FTerminate.Create();
    FAckFreed.Create();
}

TTransferThreads::~TTransferThreads() {
    Stop();
}

void TTransferThreads::Start() {
    FTerminated.store(false);
    FUnacknowledged.store(0);
    FAcks.store(0);
    FSendThread = std::thread([this] { SendLoop(); });
    FReceiveThread = std::thread([this] { ReceiveLoop(); });
}

void TTransferThreads::Stop() {
    // The flag is stored before the event is set, so a thread woken by FTerminate finds
    // Terminated() true. The joinable checks let Stop run when the threads never started or
    // already ended, as the destructor calls it again.
    FTerminated.store(true, std::memory_order_release);
    FTerminate.Set();
    if (FSendThread.joinable()) FSendThread.join();
    if (FReceiveThread.joinable()) FReceiveThread.join();
}

// On a failed exchange Old is reloaded with the current value, so adds from the send side and
// releases from the receive side are not lost.
void TTransferThreads::AddUnacknowledged(int64_t ADelta) {
    int64_t Old = FUnacknowledged.load(std::memory_order_relaxed);
    while (!FUnacknowledged.compare_exchange_weak(Old, Old + ADelta, std::memory_order_acq_rel))
        ;
}

// With Old at 0 the loop exits without storing. Only the threaded SendOne waits on FAckFreed, so
// the wake is skipped in direct mode.
void TTransferThreads::ReleaseUnacknowledged() {
    int64_t Old = FUnacknowledged.load(std::memory_order_relaxed);
    while (Old > 0 && !FUnacknowledged.compare_exchange_weak(Old, Old - 1, std::memory_order_acq_rel))
        ;
    if (!FBox) FAckFreed.Set();
}

// Zeroes the count in one step and wakes SendOne, which then finds room at once; with 4 out it
// returns 4 and the next send goes without waiting.
int64_t TTransferThreads::ForgetUnacknowledged() {
    const int64_t N = FUnacknowledged.exchange(0, std::memory_order_acq_rel);
    FAckFreed.Set();
    return N;
}

void TTransferThreads::ErrorLine(uint32_t AError, const char* AOperation) {
    if (auto& Log = TKordavexFactory::ErrorLog()) Log->Write(USBErrorText(AError) + " " + AOperation, 0);
}

namespace {
// Waits on an event or the terminate event; true when AEvent is set.
bool WaitEither(const TSlotEvent& AEvent, const TSlotEvent& ATerminate, int ATimeoutMs) {
    // Entry 0 is the awaited event, entry 1 terminate. True needs AEvent readable and terminate
    // not, so termination wins when both are set. A time-out or any poll error other than EINTR
    // gives false; EINTR polls again with the full time-out.
    pollfd P[2] = {{AEvent.Fd(), POLLIN, 0}, {ATerminate.Fd(), POLLIN, 0}};
    for (;;) {
        int R = ::poll(P, 2, ATimeoutMs);
        if (R >= 0) return R > 0 && (P[0].revents & POLLIN) && !(P[1].revents & POLLIN);
        if (errno != EINTR) return false;
    }
}
} // namespace

bool TTransferThreads::SendOne(const TSendCommand& ACommand) {
    const uint32_t Id = ACommand.Packet.Header.Id;
    // Never more than four unacknowledged. The receive thread wakes the wait as soon as an
    // acknowledgement frees a place; the wait gives up when the device closes.
    for (;;) {
        FAckFreed.Reset(); // before the look at the count: a place freed after it still wakes us
        if (FUnacknowledged.load(std::memory_order_acquire) < KDVX_MAX_UNACKNOWLEDGED) break;
        if (Terminated()) return false;
        // The wait is capped at KAckWaitStepMs, so a missed wake only delays the next look at the
        // count; its result is ignored because the loop checks the count and termination itself.
        WaitEither(FAckFreed, FTerminate, KAckWaitStepMs);
    }
    PUSBOutData Out = F.Wrapper->GetOutData();
    std::memcpy(&Out->OutData, &ACommand.Packet, sizeof ACommand.Packet);
    Sending(ACommand);
    int Overruns = 0, Others = 0;
    for (;;) {
        if (F.Wrapper->SendAsync()) break;
        const uint32_t E = F.Wrapper->GetLastError();
        bool Retry = false;
        // An overrun is retried after 1 ms, up to KMaxOverrunRetries times; the wait on FTerminate
        // returns early once Stop sets it.
        if (E == KDVX_ERROR_OVERRUN) {
            Retry = ++Overruns <= KMaxOverrunRetries;
            if (Retry) FTerminate.Wait(1);
        } else if (E != KDVX_ERROR_INVALID_PARAMETER && E != KDVX_ERROR_OPERATION_ABORTED &&
                   E != KDVX_ERROR_IO_INCOMPLETE && E != KDVX_ERROR_IO_PENDING &&
                   E != KDVX_ERROR_UNEXPECTED) {
            // Bounded, with a growing pause: a gone device must not keep this thread spinning.
            Retry = ++Others <= KMaxOtherRetries;
            // Others is capped at 6, so the pause is 2, 4, 8, 16, 32, then 64 ms; the seventh and
            // eighth retries also wait 64 ms, and the ninth failure gives up.
            if (Retry) FTerminate.Wait(1 << std::min(Others, 6));
        }
        // Invalid parameter, aborted, incomplete, pending and unexpected leave Retry false and
        // fail at once. NotSent then undoes the count and protocol entry that Sending made.
        if (!Retry || Terminated()) {
            ErrorLine(E, "kdvxSendAsync");
            NotSent(Id);
            return false;
        }
    }
    // Waits at most ten steps of 20 ms, about 200 ms, for the completion event; the result is read
    // whether or not the event came.
    for (int Step = 0; Step < 10; ++Step)
        if (Out->Event.Wait(20)) break;
    if (F.Wrapper->GetAsyncOutResult()) return true;
    const uint32_t E = F.Wrapper->GetLastError();
    ErrorLine(E, "kdvxGetAsyncResult");
    // Still under way: its acknowledgement (or the watchdog) frees the place. Failed (a stalled
    // endpoint, an I/O error, a cancel): the box never saw it and acknowledges nothing.
    if (E != KDVX_ERROR_IO_INCOMPLETE) {
        NotSent(Id);
        return false;
    }
    return true;
}

// When the protocol list refuses the entry, the journal records it and PostClose runs if set; the
// packet is still counted and still goes out.
void TTransferThreads::Sending(const TSendCommand& ACommand) {
    if (!F.Protocol->Add(ACommand.Packet.Header.CMD, ACommand.Packet.Header.Id, ACommand.FCreationTime)) {
        if (auto& J = TKordavexFactory::Journal())
            J->Write(std::string("TTransferCommandProtocolList.ResetList"), 0);
        if (F.PostClose) F.PostClose();
    }
    // Counted before it goes: the box may acknowledge it before SendAsync returns.
    AddUnacknowledged(1);
}

void TTransferThreads::NotSent(uint32_t AId) {
    // A packet that never went out waits for no acknowledgement.
    ReleaseUnacknowledged();
    F.Protocol->Remove(AId);
    FDropped.fetch_add(1, std::memory_order_relaxed);
}

bool TTransferThreads::Arrived(TReceiveCommand& C) {
    // Every arrival gets host and simulation time stamps (0 without a simulation clock),
    // acknowledgement or not.
    C.FCreationTime = HighResolutionMicroseconds();
    C.FKordavexCreationTime = F.SimulationTime ? F.SimulationTime() : 0;
    if (C.Packet.Header.CMD != KXCMD_STH_ACK) return false;
    // Only KXCMD_STH_ACK frees a place and counts toward Acknowledgements.
    ReleaseUnacknowledged();
    FAcks.fetch_add(1, std::memory_order_acq_rel);
    CMD_STH_ACK_PARAM32 A;
    std::memcpy(&A, C.Packet.Data, sizeof A);
    // The box restarts after these: nothing more arrives on this handle.
    return A.AckCmd == KXCMD_HTS_RESET || A.AckCmd == KXCMD_HTS_START_FW;
}

void TTransferThreads::StartDirect(IVirtualAdapterBox& ABox) {
    // FBox makes Direct() true and turns SignalWrite and the FAckFreed wake into no-ops; no thread
    // starts.
    FBox = &ABox;
    FTerminated.store(false);
    FUnacknowledged.store(0);
    FAcks.store(0);
    FReceiveEnded.store(false);
}

bool TTransferThreads::PumpSends() {
    bool Any = false;
    while (!Terminated()) {
        // A packet held from an earlier call goes first, keeping queue order.
        if (!FHeld) {
            FHeld = F.SendList->Pop();
            if (!FHeld) break;
        }
        // The limit is checked after the pop, so the packet that finds no room stays in FHeld
        // instead of going back to the list.
        if (FUnacknowledged.load(std::memory_order_acquire) >= KDVX_MAX_UNACKNOWLEDGED) break;
        const TSendCommand C = *FHeld;
        // Released before sending, so an exception from Sending or SendDirect loses this packet
        // rather than leaving it held.
        FHeld.reset();
        Any = true;
        try {
            Sending(C);
            const uint32_t E = FBox->SendDirect(C.Packet);
            if (E != KDVX_SUCCESS) {
                ErrorLine(E, "kdvxSendAsync");
                NotSent(C.Packet.Header.Id);
            }
        } catch (const std::exception& E) {
            if (auto& Log = TKordavexFactory::ErrorLog()) Log->Write(std::string("TSendThread"), E);
        }
    }
    return Any;
}

bool TTransferThreads::PumpReceives() {
    bool Any = false;
    // Reads until the box reports IO_PENDING (nothing due), an error, termination or a restarting
    // acknowledgement. The packet that restarts the box is still pushed before reception ends.
    while (!Terminated() && !ReceiveEnded()) {
        TReceiveCommand C;
        const uint32_t E = FBox->ReceiveDirect(C.Packet);
        if (E == KDVX_ERROR_IO_PENDING) break;
        if (E != KDVX_SUCCESS) {
            // Looked at again on the next step, as the receive thread would after its pause.
            ErrorLine(E, "GetAsyncResult");
            break;
        }
        Any = true;
        const bool Restarting = Arrived(C);
        F.ReceiveList->Push(C);
        if (Restarting) FReceiveEnded.store(true, std::memory_order_release);
    }
    return Any;
}

void TTransferThreads::SendLoop() {
    pthread_setname_np(pthread_self(), "TSendThread");
    while (!Terminated()) {
        if (!WaitEither(FWrite, FTerminate, -1)) continue;
        // Reset before draining, so a SignalWrite during the drain sets the event again and brings
        // another pass; no packet is left unseen.
        FWrite.Reset();
        for (;;) {
            if (Terminated()) break;
            // FSending covers the span from the pop to the end of its send, which SendIdle
            // reports.
            FSending.store(true, std::memory_order_release);
            auto C = F.SendList->Pop();
            if (!C) {
                FSending.store(false, std::memory_order_release);
                break;
            }
            try {
                SendOne(*C);
            } catch (const std::exception& E) {
                if (auto& Log = TKordavexFactory::ErrorLog()) Log->Write(std::string("TSendThread"), E);
            }
            FSending.store(false, std::memory_order_release);
        }
    }
    FSending.store(false, std::memory_order_release);
}

void TTransferThreads::ReceiveLoop() {
    pthread_setname_np(pthread_self(), "TReceiveThread");
    // Set again only after Purge, so a caller that sees ReceiveEnded knows this loop has stopped
    // using the wrapper.
    FReceiveEnded.store(false, std::memory_order_release);
    PUSBInDatas In = F.Wrapper->GetInDatas();
    // Posts every slot before the first wait; a failed post is only logged.
    for (int I = 0; I < KDVX_IN_SLOTS; ++I)
        if (!F.Wrapper->RecvAsync(I)) ErrorLine(F.Wrapper->GetLastError(), "StartAsyncReceive");
    // Slots are served in strict rotation, the same order in which they are posted and reposted.
    int Idx = 0;
    bool Restarting = false;
    while (!Terminated() && !Restarting) {
        // A false return re-checks the loop condition without advancing Idx.
        if (!WaitEither((*In)[Idx].Event, FTerminate, -1)) continue;
        try {
            if (F.Wrapper->GetAsyncInResult(Idx)) {
                TReceiveCommand C;
                std::memcpy(&C.Packet, &(*In)[Idx].InData, sizeof C.Packet);
                Restarting = Arrived(C);
                F.ReceiveList->Push(C);
            } else {
                const uint32_t E = F.Wrapper->GetLastError();
                ErrorLine(E, "GetAsyncResult");
                // These errors point to a gone or aborted device and pause 100 ms before the slot
                // is reposted.
                if (E == KDVX_ERROR_DEVICE_NOT_CONNECTED || E == KDVX_ERROR_IO_DEVICE ||
                    E == KDVX_ERROR_GEN_FAILURE || E == KDVX_ERROR_OPERATION_ABORTED)
                    FTerminate.Wait(100);
                else
                    FTerminate.Wait(1); // a stalled endpoint fails at once: no tight loop
            }
            // No repost after termination or a restarting acknowledgement. A failed repost is
            // logged and paused 100 ms, and the loop still moves to the next slot.
            if (!Terminated() && !Restarting && !F.Wrapper->RecvAsync(Idx)) {
                ErrorLine(F.Wrapper->GetLastError(), "StartAsyncReceive");
                FTerminate.Wait(100);
            }
        } catch (const std::exception& E) {
            if (auto& Log = TKordavexFactory::ErrorLog()) Log->Write(std::string("TReceiveThread"), E);
        }
        Idx = (Idx + 1) % KDVX_IN_SLOTS;
    }
    F.Wrapper->Purge();
    FReceiveEnded.store(true, std::memory_order_release);
}
