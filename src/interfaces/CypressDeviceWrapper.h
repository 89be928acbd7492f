#pragma once
// The USB layer of the adapter box: one interrupt IN and one interrupt OUT endpoint, eight posted
// receive slots and one send slot with asynchronous completion, at most 8 receives and 4
// unacknowledged sends outstanding, arrival and removal notifications.
#include "AdapterBox.h"
#include "Interface.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

// Error codes of the layer (the operating system's numbering; the protocol threads act on them).
inline constexpr uint32_t KDVX_SUCCESS = 0;
inline constexpr uint32_t KDVX_ERROR_GEN_FAILURE = 31;
inline constexpr uint32_t KDVX_ERROR_INVALID_PARAMETER = 87;
inline constexpr uint32_t KDVX_ERROR_BUSY = 170;
inline constexpr uint32_t KDVX_ERROR_NO_MORE_ITEMS = 259;
inline constexpr uint32_t KDVX_ERROR_OPERATION_ABORTED = 995;
inline constexpr uint32_t KDVX_ERROR_IO_INCOMPLETE = 996;
inline constexpr uint32_t KDVX_ERROR_IO_PENDING = 997;
inline constexpr uint32_t KDVX_ERROR_IO_DEVICE = 1117;
inline constexpr uint32_t KDVX_ERROR_DEVICE_NOT_CONNECTED = 1167;
inline constexpr uint32_t KDVX_ERROR_UNEXPECTED = 0x20000001;
inline constexpr uint32_t KDVX_ERROR_OVERRUN = 0x20000002;

// Driver status values of a completed transfer.
inline constexpr uint32_t KDVX_USBD_STATUS_CANCELED = 0x00010000;
inline constexpr uint32_t KDVX_USBD_STATUS_ERROR = 0xC0000000;
inline constexpr uint32_t KDVX_USBD_STATUS_STALL = 0xC0000004;
inline constexpr uint32_t KDVX_NT_STATUS_CANCELLED = 0xC0000120;

// Device-change events handed to the registered callback.
inline constexpr uint32_t KDVX_DEVICE_ARRIVAL = 0x8000;
inline constexpr uint32_t KDVX_DEVICE_REMOVE_COMPLETE = 0x8004;

inline constexpr uint16_t KDVX_PRODUCT_ID = 1453; // 0x05AD
inline constexpr int KDVX_MAX_DEVICES = 16;
inline constexpr int KDVX_IN_SLOTS = 8;
inline constexpr int KDVX_MAX_UNACKNOWLEDGED = 4;

struct KDVX_DEVICE_INFO {
    uint16_t VendorId = 0;
    uint16_t ProductId = 0;
};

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
using TUSBInDatas = TUSBData[KDVX_IN_SLOTS];
using PUSBInDatas = TUSBInDatas*;
using PUSBOutData = TUSBData*;

// Device arrival (KDVX_DEVICE_ARRIVAL) and removal (KDVX_DEVICE_REMOVE_COMPLETE); called on the
// layer's event thread.
using TPnpCallback = std::function<void(uint32_t AEvent)>;

// Receive thread: RecvAsync, GetAsyncInResult, Purge. Send thread: SendAsync, GetAsyncOutResult.
// Main thread: Open, Close, GetDeviceCount, GetDeviceInfo, GetFriendlyName, RegisterForPnpDevice.
// Every operation holds the layer's lock; waiting for a slot's event happens outside it.
struct ICypressDeviceWrapper : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{9A4B6D20-0000-4B00-A000-000000000100}");
    virtual bool GetAsyncInResult(int AIdx) = 0;
    virtual bool GetAsyncOutResult() = 0;
    virtual int GetDeviceCount() = 0;
    virtual PUSBInDatas GetInDatas() = 0;
    virtual PUSBOutData GetOutData() = 0;
    // The last error of the calling thread's last failed operation.
    virtual uint32_t GetLastError() const = 0;
    virtual bool Open(uint16_t AIndex) = 0;
    virtual bool RecvAsync(int AIdx) = 0;
    virtual bool SendAsync() = 0;
    virtual void Close() = 0;
    virtual void GetDeviceInfo(KDVX_DEVICE_INFO& ADeviceInfo) = 0;
    virtual void GetFriendlyName(std::string& AFriendlyName) = 0;
    virtual void Purge() = 0;
    // A callback registers for notifications, an empty one unregisters. Raises "Application is
    // already registered for PNP device" / "Application is not yet registered for PNP device".
    virtual void RegisterForPnpDevice(TPnpCallback ACallback) = 0;
};

enum TUSBBackendKind { ubUsb, ubVirtual };
KX_ENUM_NAMES(TUSBBackendKind, "ubUsb"sv, "ubVirtual"sv);

struct IVirtualAdapterBox;

// The backend setting of the USB layer (same component). Main thread, while no device is open.
struct IUSBBackendSetting : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{9A4B6D20-0000-4B00-A000-000000000101}");
    virtual TUSBBackendKind GetBackend() const = 0;
    virtual void SetBackend(TUSBBackendKind AKind) = 0;
    // Vendor id the libusb backend looks for (the product id is fixed).
    virtual uint16_t GetVendorId() const = 0;
    virtual void SetVendorId(uint16_t AVendorId) = 0;
    // The virtual box behind the layer; empty while the libusb backend is chosen.
    virtual std::shared_ptr<IVirtualAdapterBox> GetVirtualBox() = 0;
};
