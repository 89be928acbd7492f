#pragma once
// The USB layer's transfer slots: the driver's transfer header, the packet area and an eventfd
// event per slot, so that a thread can wait for a slot and a terminate event together.
#include "../interfaces/CypressDeviceWrapper.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#pragma pack(push, 1)
struct TSetupPacket {
    uint8_t BMRequest;
    uint8_t Request;
    uint16_t Value;
    uint16_t Index;
    uint16_t Length;
    uint32_t TimeOut;
};
// The transfer header; only EndpointAddress is set for interrupt transfers, the status fields are
// filled when the transfer completes.
struct TSingleTransfer {
    TSetupPacket SetupPacket;
    uint8_t Reserved;
    uint8_t EndpointAddress;
    uint32_t NtStatus;
    uint32_t UsbdStatus;
    uint32_t IsoPacketOffset;
    uint32_t IsoPacketLength;
    uint32_t BufferOffset;
    uint32_t BufferLength;
};
#pragma pack(pop)
static_assert(sizeof(TSingleTransfer) == 38);

// A manual-reset event on an eventfd, so that a thread can wait for a slot and a terminate
// event together (poll on both descriptors).
class TSlotEvent {
public:
    TSlotEvent() = default;
    TSlotEvent(const TSlotEvent&) = delete;
    TSlotEvent& operator=(const TSlotEvent&) = delete;
    ~TSlotEvent() { Close(); }
    void Create() {
        if (FFd < 0) FFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    }
    void Close() {
        if (FFd >= 0) ::close(FFd);
        FFd = -1;
    }
    void Set() {
        uint64_t One = 1;
        if (FFd >= 0) (void)!::write(FFd, &One, sizeof One);
    }
    void Reset() {
        uint64_t V;
        if (FFd >= 0) (void)!::read(FFd, &V, sizeof V);
    }
    // True when set (it stays set); false after the time-out (-1 waits for ever).
    bool Wait(int ATimeoutMs) const {
        pollfd P{FFd, POLLIN, 0};
        for (;;) {
            int R = ::poll(&P, 1, ATimeoutMs);
            if (R > 0) return true;
            if (R == 0 || errno != EINTR) return false;
        }
    }
    int Fd() const { return FFd; }

private:
    int FFd = -1;
};

// One transfer slot. The backend fills Count and the status fields, then sets FDone and the event
// from its own thread; the wrapper reads them under its lock.
struct TUSBData {
    bool Completed = false; // completed synchronously when started
    uint32_t Count = 0;     // bytes transferred
    uint32_t Error = 0;     // last error of this slot
    bool Inbound = false;
    uint32_t Index = 0;
    TSlotEvent Event;
    std::atomic<bool> FDone{false};
    std::atomic<bool> FPosted{false};
    TSingleTransfer Transfer{};
    union {
        CMD_HTS32 OutData;
        CMD_STH32 InData;
        CMD_HEADER32 HeaderData;
        uint8_t Bytes[KX_HTS_PACKET_SIZE];
    };

    TUSBData() { std::memset(Bytes, 0, sizeof Bytes); }
    void Initialize(uint32_t AIndex) {
        Index = AIndex;
        Event.Create();
    }
    void Reset() {
        Completed = false;
        Count = 0;
        Error = 0;
        Transfer.IsoPacketLength = 0;
        Transfer.BufferOffset = 0;
        Transfer.BufferLength = 0;
        Transfer.NtStatus = 0;
        Transfer.UsbdStatus = 0;
        FDone.store(false, std::memory_order_relaxed);
        Event.Reset();
    }
    void ResetUserInData() { std::memset(Bytes, 0, KX_STH_PACKET_SIZE); }
    void ResetUserOutData() { std::memset(Bytes, 0, sizeof Bytes); }
    void SetEndpoint(uint8_t AEndPoint) { Transfer.EndpointAddress = AEndPoint; }
    void SetIndex(uint32_t AIndex) { Index = AIndex; }
    TSingleTransfer* GetTransfer() { return &Transfer; }
    static constexpr int GetTransferSize() { return sizeof(TSingleTransfer); }
    void Finalize() { Event.Close(); }
    // Called by the backend when the transfer ended (any thread).
    void Complete(uint32_t ACount, uint32_t AUsbdStatus, uint32_t ANtStatus) {
        Count = ACount;
        Transfer.UsbdStatus = AUsbdStatus;
        Transfer.NtStatus = ANtStatus;
        FPosted.store(false, std::memory_order_relaxed);
        FDone.store(true, std::memory_order_release);
        Event.Set();
    }
};
