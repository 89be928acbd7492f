// The send and receive threads on the real USB layer with the virtual box in real time: packets
// the send thread drops give their place among the four unacknowledged back, lost
// acknowledgements and a gone device never keep the threads from stopping. The same rules on the
// lockstep direct path, where the stepping thread moves the packets.
#include "usb/TransferThreads.h"
#include "UsbFixture.h"
#include "usb/LockstepSettle.h"

#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

class TransferThreads : public UsbLayer {
protected:
    void SetUp() override {
        UsbLayer::SetUp();
        Register();
        ASSERT_TRUE(Usb->Open(0));
        TTransferLinks L{Usb.get(), &SendList, &ReceiveList, &Protocol, [] { return TKordavexTime(0); }, {}};
        Threads = std::make_unique<TTransferThreads>(std::move(L));
        Threads->Start();
    }
    void TearDown() override {
        Threads.reset();
        Usb->Close();
        UsbLayer::TearDown();
    }
    // Queues a packet as the device does. ALenUSB outside 8..128 makes SendAsync refuse it.
    void Queue(uint8_t ALenUSB = KX_HTS_PACKET_SIZE) {
        CMD_HTS32 P = WavePacket(NextId++, 0, 0.001f);
        P.Header.LenUSB = ALenUSB;
        ASSERT_TRUE(SendList.Push(TSendCommand{P, 0, HighResolutionMicroseconds()}));
        Threads->SignalWrite();
    }
    // Waits (a hang guard, not a measurement) until APredicate holds.
    static bool Eventually(const std::function<bool()>& APredicate) {
        const auto Limit = std::chrono::steady_clock::now() + 10s;
        while (!APredicate())
            if (std::chrono::steady_clock::now() > Limit)
                return false;
            else
                std::this_thread::sleep_for(1ms);
        return true;
    }
    // The acknowledgements that reached the receive queue, by acknowledged packet number.
    std::vector<uint32_t> Acknowledged() {
        while (auto C = ReceiveList.Pop())
            if (C->Packet.Header.CMD == KXCMD_STH_ACK) {
                CMD_STH_ACK_PARAM32 A;
                std::memcpy(&A, C->Packet.Data, sizeof A);
                Acks.push_back(A.Id);
            }
        return Acks;
    }
    // Stop must come back; a hanging thread fails the test instead of hanging it.
    void ExpectStopReturns() {
        auto Done = std::async(std::launch::async, [this] { Threads->Stop(); });
        EXPECT_EQ(Done.wait_for(10s), std::future_status::ready) << "the transfer threads did not stop";
        if (Done.wait_for(0s) != std::future_status::ready) std::abort(); // nothing sound is left to run
    }

    TTransferCommandList<TSendCommand> SendList;
    TTransferCommandList<TReceiveCommand> ReceiveList;
    TTransferCommandProtocolList Protocol;
    std::unique_ptr<TTransferThreads> Threads;
    std::vector<uint32_t> Acks;
    uint32_t NextId = 1000;
};

TEST_F(TransferThreads, FourDroppedPacketsLeaveNoPlaceTaken) {
    // Four packets the layer refuses: each is dropped and leaves the protocol list again.
    for (int I = 0; I < 4; ++I)
        Queue(200);
    ASSERT_TRUE(
        Eventually([&] { return Threads->Dropped() == 4 && SendList.Count() == 0 && Threads->SendIdle(); }));
    EXPECT_EQ(Threads->Unacknowledged(), 0);
    EXPECT_EQ(Protocol.Count(), 0);
    // Had the drops kept their places, these would wait forever: all five go out and come back.
    for (int I = 0; I < 5; ++I)
        Queue();
    ASSERT_TRUE(Eventually([&] { return Acknowledged().size() == 5; }));
    EXPECT_EQ(Acks, (std::vector<uint32_t>{1004, 1005, 1006, 1007, 1008}));
    EXPECT_EQ(Threads->Dropped(), 4);
    ExpectStopReturns();
}

TEST_F(TransferThreads, LostAcknowledgementsHoldTheFifthPacketUntilStopped) {
    Box->DropAcks(4);
    for (int I = 0; I < 5; ++I)
        Queue();
    // Four are out and never acknowledged; the fifth waits for a place.
    ASSERT_TRUE(Eventually([&] { return Threads->Unacknowledged() == 4 && SendList.Count() == 0; }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(Box->GetCounters().Received, 4);
    EXPECT_FALSE(Threads->SendIdle());
    ExpectStopReturns();
    EXPECT_EQ(Box->GetCounters().Received, 4);
}

TEST_F(TransferThreads, GoneDeviceIsRetriedBoundedAndStopReturns) {
    Box->Unplug();
    Queue();
    ASSERT_TRUE(Eventually([&] { return SendList.Count() == 0; }));
    // While the send thread backs off between its retries, Stop still comes back.
    ExpectStopReturns();
    EXPECT_EQ(Threads->Unacknowledged(), 0);
    EXPECT_EQ(Threads->Dropped(), 1);
    EXPECT_EQ(Protocol.Count(), 0);
}

TEST_F(TransferThreads, GoneDeviceDropsThePacketAfterTheRetries) {
    Box->Unplug();
    Queue();
    // Bounded: the packet is dropped after its retries, without anyone stopping the thread.
    ASSERT_TRUE(Eventually([&] { return Threads->Dropped() == 1; }));
    EXPECT_EQ(Threads->Unacknowledged(), 0);
    EXPECT_EQ(Protocol.Count(), 0);
    ExpectStopReturns();
}

TEST_F(TransferThreads, SendsThatFailAtCompletionLeaveNoPlaceTaken) {
    // A stalled endpoint takes the packets and fails them when they complete: no acknowledgement
    // will come for any of them.
    Box->StallEndpoint(false, true);
    for (int I = 0; I < 4; ++I)
        Queue();
    ASSERT_TRUE(
        Eventually([&] { return Threads->Dropped() == 4 && SendList.Count() == 0 && Threads->SendIdle(); }));
    EXPECT_EQ(Threads->Unacknowledged(), 0);
    EXPECT_EQ(Protocol.Count(), 0);
    EXPECT_EQ(Box->GetCounters().Received, 0);
    Box->StallEndpoint(false, false);
    Queue();
    ASSERT_TRUE(Eventually([&] { return Acknowledged().size() == 1; }));
    EXPECT_EQ(Acks, std::vector<uint32_t>{1004});
    ExpectStopReturns();
}

// ---- direct path (lockstep) ------------------------------------------------------------------

class DirectTransfer : public UsbLayer {
protected:
    void SetUp() override {
        UsbLayer::SetUp();
        Box->SetLockstep(true);
        Register();
        ASSERT_TRUE(Usb->Open(0));
        TTransferLinks L{Usb.get(), &SendList, &ReceiveList, &Protocol, [this] { return Now; }, {}};
        Threads = std::make_unique<TTransferThreads>(std::move(L));
        Threads->StartDirect(*Box);
    }
    void TearDown() override {
        Threads.reset();
        Usb->Close();
        UsbLayer::TearDown();
    }
    void Queue(uint8_t ACode = KXCMD_HTS_WAVE, uint8_t ALenUSB = KX_HTS_PACKET_SIZE) {
        CMD_HTS32 P = ACode == KXCMD_HTS_WAVE ? WavePacket(NextId++, 0, 0.001f) : HostPacket(ACode, NextId++);
        P.Header.LenUSB = ALenUSB;
        ASSERT_TRUE(SendList.Push(TSendCommand{P, 0, HighResolutionMicroseconds()}));
        Threads->SignalWrite();
    }
    void Step() { SettleDirect(*Box, *Threads, ++Now); }
    // What reached the receive queue, as code and acknowledged packet number (0 for other packets).
    std::vector<std::pair<uint8_t, uint32_t>> Taken() {
        while (auto C = ReceiveList.Pop()) {
            CMD_STH_ACK_PARAM32 A{};
            if (C->Packet.Header.CMD == KXCMD_STH_ACK) std::memcpy(&A, C->Packet.Data, sizeof A);
            Got.emplace_back(C->Packet.Header.CMD, A.Id);
        }
        return Got;
    }

    TKordavexTime Now = 0;
    TTransferCommandList<TSendCommand> SendList;
    TTransferCommandList<TReceiveCommand> ReceiveList;
    TTransferCommandProtocolList Protocol;
    std::unique_ptr<TTransferThreads> Threads;
    std::vector<std::pair<uint8_t, uint32_t>> Got;
    uint32_t NextId = 1000;
};

TEST_F(DirectTransfer, NineSendsInOneStepAreAllAnsweredInTheirOrderWithinIt) {
    // Four go out, each acknowledgement frees a place for the next: no thread, one step.
    for (int I = 0; I < 9; ++I)
        Queue();
    Step();
    std::vector<std::pair<uint8_t, uint32_t>> Expected;
    for (uint32_t Id = 1000; Id < 1009; ++Id)
        Expected.emplace_back(KXCMD_STH_ACK, Id);
    EXPECT_EQ(Taken(), Expected);
    EXPECT_EQ(Threads->Unacknowledged(), 0);
    EXPECT_EQ(Threads->Acknowledgements(), 9);
    EXPECT_EQ(Box->GetCounters().Received, 9);
    EXPECT_EQ(Protocol.Count(), 9); // the device acknowledges them when it distributes
}

TEST_F(DirectTransfer, PacketsTheBoxNeverTakesAreDroppedAndLeaveNoPlaceTaken) {
    enum TFault { fLength, fStalled, fUnplugged };
    for (TFault Fault : {fLength, fStalled, fUnplugged}) {
        SCOPED_TRACE(int(Fault));
        // A fresh link and box for each case.
        TearDown();
        SendList.Clear();
        ReceiveList.Clear();
        Protocol.Clear();
        Got.clear();
        NextId = 1000;
        SetUp();
        if (Fault == fStalled) Box->StallEndpoint(false, true);
        if (Fault == fUnplugged) Box->Unplug();
        for (int I = 0; I < 5; ++I)
            Queue(KXCMD_HTS_WAVE, Fault == fLength ? 200 : KX_HTS_PACKET_SIZE);
        Step();
        EXPECT_EQ(Threads->Dropped(), 5);
        EXPECT_EQ(Threads->Unacknowledged(), 0);
        EXPECT_EQ(Protocol.Count(), 0);
        EXPECT_EQ(SendList.Count(), 0);
        EXPECT_EQ(Box->GetCounters().Received, 0);
        if (Fault == fUnplugged) continue;
        // Had the drops kept their places, nothing more would go out.
        Box->StallEndpoint(false, false);
        Queue();
        Step();
        EXPECT_EQ(Taken(), (std::vector<std::pair<uint8_t, uint32_t>>{{KXCMD_STH_ACK, 1005}}));
    }
}

TEST_F(DirectTransfer, LostAcknowledgementsHoldTheFifthUntilThePlacesAreForgotten) {
    Box->DropAcks(4);
    for (int I = 0; I < 6; ++I)
        Queue();
    Step();
    Step();
    EXPECT_EQ(Box->GetCounters().Received, 4);
    EXPECT_EQ(Threads->Unacknowledged(), 4);
    // The fifth is held as the send thread holds it: out of the queue, not sent.
    EXPECT_EQ(SendList.Count(), 1);
    EXPECT_EQ(Taken().size(), 0u);
    EXPECT_EQ(Threads->ForgetUnacknowledged(), 4);
    Step();
    EXPECT_EQ(Taken(), (std::vector<std::pair<uint8_t, uint32_t>>{{KXCMD_STH_ACK, 1004}, {KXCMD_STH_ACK, 1005}}));
}

TEST_F(DirectTransfer, TheResetsAcknowledgementEndsTheReceivingAndTheRestartIsNotifiedAtTheStepsEnd) {
    Queue(KXCMD_HTS_RESET, KX_HTS_PACKET_SIZE);
    Queue();
    Step();
    // The box restarts after its acknowledgement: nothing more is taken on this handle.
    EXPECT_EQ(Taken(), (std::vector<std::pair<uint8_t, uint32_t>>{{KXCMD_STH_ACK, 1000}}));
    EXPECT_TRUE(Threads->ReceiveEnded());
    EXPECT_EQ(PnpEvents(), (std::vector<uint32_t>{KDVX_DEVICE_REMOVE_COMPLETE, KDVX_DEVICE_ARRIVAL}));
    Step();
    EXPECT_EQ(Taken().size(), 1u);
}

} // namespace
