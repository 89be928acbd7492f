#pragma once
// The box device's send thread ("TSendThread") and receive thread ("TReceiveThread") on the USB
// layer. The send thread keeps at most four packets unacknowledged; the receive thread keeps all
// eight receive slots posted and queues what arrives.
// Direct (lockstep with the virtual box): no threads; the stepping thread moves the packets between
// the queues and the box itself (PumpSends, PumpReceives) with the same counts and the same order.
#include "../interfaces/VirtualAdapterBox.h"
#include "USBData.h"
#include "TransferLists.h"

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

struct TTransferLinks {
    ICypressDeviceWrapper* Wrapper = nullptr;
    TTransferCommandList<TSendCommand>* SendList = nullptr;
    TTransferCommandList<TReceiveCommand>* ReceiveList = nullptr;
    TTransferCommandProtocolList* Protocol = nullptr;
    std::function<TKordavexTime()> SimulationTime;
    std::function<void()> PostClose; // the protocol list overflowed
};

class TTransferThreads {
public:
    // Retry bounds of the send thread: an overrun (all four sends in flight) after 1 ms, at most
    // 10 times; any other unexpected error with a growing pause, at most KMaxOtherRetries times.
    static constexpr int KMaxOverrunRetries = 10;
    static constexpr int KMaxOtherRetries = 8;
    // The wait for a free place among the four unacknowledged packets is woken by each
    // acknowledgement; it looks at the count at least this often in any case.
    static constexpr int KAckWaitStepMs = 5;

    explicit TTransferThreads(TTransferLinks ALinks);
    ~TTransferThreads();
    void Start();
    // Direct instead of Start: nothing runs until the stepping thread pumps.
    void StartDirect(IVirtualAdapterBox& ABox);
    bool Direct() const { return FBox != nullptr; }
    // Direct: sends from the queue until it is empty or four packets wait for acknowledgement
    // (the next one is then held, as the send thread holds it while it waits); true when any went.
    bool PumpSends();
    // Direct: takes every packet the box has due into the receive queue; true when any came.
    bool PumpReceives();
    // Terminates both threads and waits for them (always returns).
    void Stop();
    void SignalWrite() {
        if (!FBox) FWrite.Set();
    }
    bool SendIdle() const { return !FSending.load(std::memory_order_acquire); }
    int64_t Unacknowledged() const { return FUnacknowledged.load(std::memory_order_acquire); }
    // Acknowledgements received so far (the watchdog tells progress by it).
    int64_t Acknowledgements() const { return FAcks.load(std::memory_order_acquire); }
    // The box will not acknowledge what is out: frees every place among the four and returns how
    // many there were. A late acknowledgement of one of them frees nothing more.
    int64_t ForgetUnacknowledged();
    int64_t Dropped() const { return FDropped.load(std::memory_order_relaxed); }
    bool ReceiveEnded() const { return FReceiveEnded.load(std::memory_order_acquire); }

private:
    void SendLoop();
    void ReceiveLoop();
    bool SendOne(const TSendCommand& ACommand);
    // The protocol entry and the count of a packet about to go out.
    void Sending(const TSendCommand& ACommand);
    // A packet that never reached the box: its count, its protocol entry; counted as dropped.
    void NotSent(uint32_t AId);
    // A packet from the box before it is queued: acknowledgements free a place among the four.
    // True when the box restarts after it (nothing more comes on this handle).
    bool Arrived(TReceiveCommand& ACommand);
    void AddUnacknowledged(int64_t ADelta);
    // One place less taken; never below none (a forgotten packet's late acknowledgement).
    void ReleaseUnacknowledged();
    bool Terminated() const { return FTerminated.load(std::memory_order_acquire); }
    void ErrorLine(uint32_t AError, const char* AOperation);

    TTransferLinks F;
    TSlotEvent FWrite, FTerminate, FAckFreed;
    std::atomic<bool> FTerminated{false}, FSending{false}, FReceiveEnded{false};
    std::atomic<int64_t> FUnacknowledged{0}, FDropped{0}, FAcks{0};
    std::thread FSendThread, FReceiveThread;
    IVirtualAdapterBox* FBox = nullptr; // direct
    std::optional<TSendCommand> FHeld;  // direct: popped, waits for a free place
};

int64_t HighResolutionMicroseconds();
