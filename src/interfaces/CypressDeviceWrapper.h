#pragma once
// The USB layer of the adapter box: one interrupt IN and one interrupt OUT endpoint, eight posted
// receive slots and one send slot with asynchronous completion, at most 8 receives and 4
// unacknowledged sends outstanding, arrival and removal notifications.
#include "AdapterBox.h"
#include "Interface.h"

#include <functional>
#include <string>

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

inline constexpr int KDVX_MAX_DEVICES = 16;
inline constexpr int KDVX_IN_SLOTS = 8;
inline constexpr int KDVX_MAX_UNACKNOWLEDGED = 4;

struct KDVX_DEVICE_INFO {
    uint16_t VendorId = 0;
    uint16_t ProductId = 0;
};

// One transfer slot; its record and event are the USB library's (usb/USBData.h).
struct TUSBData;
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
    // The box will not acknowledge the sends still counted (its acknowledgements were lost):
    // they no longer hold places among the four.
    virtual void ForgetUnacknowledged() = 0;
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
