// Wave packets through the USB layer and the virtual box: 1000 per second in real time with at
// most four unacknowledged (a receive thread and a paced send loop, as the device layer runs
// them), the acknowledgement delay distribution, and allocations per packet (process-wide).
// Also the lockstep throughput (no pacing).
#include "usb/CypressDeviceWrapper.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <thread>
#include <vector>

namespace {
// Sends wave packets through the virtual USB backend and measures acknowledgement delays, send
// retries and allocations per packet. The replaced global operator new and delete count every
// allocation in the process, from any thread, in GAllocations. TLink opens the device on the
// virtual backend with a VVI implant at rate 70. In the real-time run, a receiver thread re-arms
// the input slots in round-robin order and matches acknowledgements to send times by packet id,
// while this thread sends one packet per millisecond on absolute deadlines. The lockstep run
// instead advances the box by one simulated millisecond per packet and drains ready slots without
// waiting.
std::atomic<long> GAllocations{0};
}

void* operator new(std::size_t ASize) {
    GAllocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null; asking for at least one byte keeps a zero-size new from throwing
    // bad_alloc.
    if (void* P = std::malloc(ASize ? ASize : 1)) return P;
    throw std::bad_alloc();
}
void* operator new[](std::size_t ASize) {
    GAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* P = std::malloc(ASize ? ASize : 1)) return P;
    throw std::bad_alloc();
}
// Every delete form frees with free, matching the malloc in both forms of new.
void operator delete(void* P) noexcept {
    std::free(P);
}
void operator delete[](void* P) noexcept {
    std::free(P);
}
void operator delete(void* P, std::size_t) noexcept {
    std::free(P);
}
void operator delete[](void* P, std::size_t) noexcept {
    std::free(P);
}

namespace {

int64_t NowUs() {
    timespec T;
    clock_gettime(CLOCK_MONOTONIC, &T);
    // E.g. tv_sec 2 and tv_nsec 1500000 give 2001500 µs.
    return int64_t(T.tv_sec) * 1000000 + T.tv_nsec / 1000;
}

CMD_HTS32 Wave(uint32_t AId) {
    CMD_HTS32 P;
    // The fill byte gives every byte of the packet, padding included, a set value before the
    // header and data are written.
    std::memset(&P, KX_FILL_BYTE, sizeof P);
    P.Header = {KXCMD_HTS_WAVE, KX_HTS_PACKET_SIZE, 0, KX_HEADER_SIZE + sizeof(GCSWaveParam32), AId};
    GCSWaveParam32 W{};
    // The RV tip is 0.01 for the first 5 ms of each 800 ms, e.g. ids 800 to 804, and 0 otherwise.
    W.Channel[beRVTip] = float(AId % 800 < 5 ? 0.01 : 0.0);
    std::memcpy(P.Data, &W, sizeof W);
    return P;
}

struct TLink {
    TCypressDeviceWrapper Usb;
    std::shared_ptr<IVirtualAdapterBox> Box;
    // The backend, lockstep mode and implant are set before Open; the destructor closes the
    // device.
    explicit TLink(bool ALockstep) {
        Usb.SetBackend(ubVirtual);
        Box = Usb.GetVirtualBox();
        Box->SetLockstep(ALockstep);
        TVirtualImplantSettings S;
        S.Mode = imVVI;
        S.Rate = 70;
        Box->SetImplant(S);
        Usb.RegisterForPnpDevice([](uint32_t) {});
        Usb.Open(0);
    }
    ~TLink() { Usb.Close(); }
};

void BM_WavePacketsRealTime(benchmark::State& AState) {
    constexpr int KPackets = 5000; // five seconds
    constexpr int KWarmUp = 200;
    TLink L(false);
    // SentAt is indexed by packet id from 1 to KPackets, hence the extra element; only the
    // receiver writes Delays, which is read after the join.
    std::vector<int64_t> SentAt(KPackets + 1, 0), Delays;
    Delays.reserve(KPackets);
    std::atomic<bool> Stop{false};
    std::atomic<int> Acks{0};
    long AllocStart = 0, AllocEnd = 0;
    for (auto _ : AState) {
        std::thread Receiver([&] {
            // All input slots are armed first; they then complete and are served in order.
            for (int I = 0; I < KDVX_IN_SLOTS; ++I)
                L.Usb.RecvAsync(I);
            int Slot = 0;
            while (!Stop.load(std::memory_order_relaxed)) {
                TUSBData& D = (*L.Usb.GetInDatas())[Slot];
                // The 20 ms timeout lets the loop notice Stop.
                if (!D.Event.Wait(20)) continue;
                if (L.Usb.GetAsyncInResult(Slot) && D.InData.Header.CMD == KXCMD_STH_ACK) {
                    const uint32_t Id = D.InData.Header.Id;
                    if (Id >= 1 && Id <= KPackets) Delays.push_back(NowUs() - SentAt[Id]);
                    // Every acknowledgement counts, also those with ids out of range; the release
                    // pairs with the acquire in the sending thread's wait.
                    Acks.fetch_add(1, std::memory_order_release);
                }
                L.Usb.RecvAsync(Slot);
                Slot = (Slot + 1) % KDVX_IN_SLOTS;
            }
        });
        timespec Next;
        clock_gettime(CLOCK_MONOTONIC, &Next);
        int Refused = 0;
        for (uint32_t Id = 1; Id <= KPackets; ++Id) {
            // Allocations are counted from packet 200 until sending ends, leaving out the warm-up.
            if (Id == KWarmUp) AllocStart = GAllocations.load();
            const CMD_HTS32 P = Wave(Id);
            for (;;) {
                std::memcpy(&L.Usb.GetOutData()->OutData, &P, sizeof P);
                // The send time is reset on each retry, so the delay starts at the accepted send.
                SentAt[Id] = NowUs();
                if (L.Usb.SendAsync()) break;
                ++Refused; // four unacknowledged: wait for an acknowledgement
                std::this_thread::yield();
            }
            L.Usb.GetOutData()->Event.Wait(20);
            L.Usb.GetAsyncOutResult();
            // The deadline advances 1 ms with carry: tv_nsec 999500000 becomes 1000500000, then
            // 500000 with tv_sec + 1.
            Next.tv_nsec += 1000000;
            if (Next.tv_nsec >= 1000000000) Next.tv_nsec -= 1000000000, ++Next.tv_sec;
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &Next, nullptr);
        }
        AllocEnd = GAllocations.load();
        while (Acks.load(std::memory_order_acquire) < KPackets)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Stop = true;
        Receiver.join();
        AState.counters["send_retries"] = Refused;
    }
    std::sort(Delays.begin(), Delays.end());
    // Index floor(P·(n−1)): with 5000 delays, P 0.99 gives 4949.
    auto Pct = [&](double P) { return double(Delays[size_t(P * double(Delays.size() - 1))]); };
    AState.counters["packets"] = KPackets;
    AState.counters["ack_p50_us"] = Pct(0.5);
    AState.counters["ack_p99_us"] = Pct(0.99);
    AState.counters["ack_max_us"] = double(Delays.back());
    // The count covers ids 200 to 5000 and is divided by 4800.
    AState.counters["alloc_per_packet"] = double(AllocEnd - AllocStart) / (KPackets - KWarmUp);
    const int64_t Bounds[] = {10, 20, 50, 100, 200, 500, 1000, 2000, 5000};
    std::printf("Acknowledgement delay (send to ack received), %zu packets:\n", Delays.size());
    size_t From = 0;
    for (int64_t B : Bounds) {
        // lower_bound counts delays below B, and each bucket is the difference from the previous
        // bound: delays 5, 12, 12, 60 print 1 below 10 and 2 below 20.
        const size_t To = size_t(std::lower_bound(Delays.begin(), Delays.end(), B) - Delays.begin());
        std::printf("  < %5lld us: %zu\n", (long long)B, To - From);
        From = To;
    }
    std::printf("  >= 5000 us: %zu\n", Delays.size() - From);
}
BENCHMARK(BM_WavePacketsRealTime)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Lockstep: one wave packet, its acknowledgement and one simulated millisecond per iteration.
void BM_WavePacketLockstep(benchmark::State& AState) {
    // Each iteration sends one packet, completes it, moves the box to the next millisecond, then
    // re-arms every input slot that is already complete.
    TLink L(true);
    for (int I = 0; I < KDVX_IN_SLOTS; ++I)
        L.Usb.RecvAsync(I);
    int Slot = 0;
    uint32_t Id = 1;
    TKordavexTime T = 0;
    long Alloc0 = 0;
    for (auto _ : AState) {
        // The baseline is taken at packet 100, and the per-packet figure divides by the packets
        // sent after it.
        if (Id == 100) Alloc0 = GAllocations.load();
        const CMD_HTS32 P = Wave(Id++);
        std::memcpy(&L.Usb.GetOutData()->OutData, &P, sizeof P);
        L.Usb.SendAsync();
        L.Usb.GetAsyncOutResult();
        L.Box->AdvanceTo(++T);
        for (;;) {
            TUSBData& D = (*L.Usb.GetInDatas())[Slot];
            if (!D.Event.Wait(0)) break;
            L.Usb.GetAsyncInResult(Slot);
            L.Usb.RecvAsync(Slot);
            Slot = (Slot + 1) % KDVX_IN_SLOTS;
        }
    }
    AState.counters["alloc_per_packet"] =
        Id > 100 ? double(GAllocations.load() - Alloc0) / double(Id - 100) : 0;
    AState.SetItemsProcessed(AState.iterations());
}
BENCHMARK(BM_WavePacketLockstep);

} // namespace
