// The send and receive threads on the real USB layer with the virtual box in real time: packets
// the send thread drops give their place among the four unacknowledged back, lost
// acknowledgements and a gone device never keep the threads from stopping.
#include "usb/TransferThreads.h"
#include "UsbFixture.h"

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

} // namespace
