#pragma once
// The real box through libusb-1.0: enumeration by vendor and product id, the first interface
// with an interrupt IN and OUT endpoint, nine transfers allocated once, hotplug notifications.
// The thread "USB Events" runs libusb's event handling and delivers the notifications.
#include "USBBackend.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

struct libusb_context;
struct libusb_device;
struct libusb_device_handle;
struct libusb_transfer;

class TLibUsbBackend final : public TUSBBackend {
public:
    explicit TLibUsbBackend(uint16_t AVendorId);
    ~TLibUsbBackend() override;

    int DeviceCount() override;
    uint32_t OpenDevice(int AIndex, TUSBEndpoints& AEndpoints, KDVX_DEVICE_INFO& AInfo,
                        std::string& AFriendlyName) override;
    void CloseDevice() override;
    uint32_t SubmitIn(TUSBData& ASlot) override;
    uint32_t SubmitOut(TUSBData& ASlot, int ALength) override;
    void AbortEndpoint(uint8_t AEndpoint) override;
    void SetPnpCallback(TPnpCallback ACallback) override;

    // One transfer and the slot it fills.
    struct TTransfer {
        TLibUsbBackend* Owner = nullptr;
        libusb_transfer* Transfer = nullptr;
        TUSBData* Slot = nullptr;
        uint8_t Endpoint = 0;
        bool Busy = false;
    };
    void TransferDone(TTransfer& ATransfer);
    void HotplugEvent(uint32_t AEvent);

private:
    bool Matches(libusb_device* ADevice) const;
    uint32_t Submit(TTransfer& ATransfer, TUSBData& ASlot, uint8_t AEndpoint, int ALength);
    void Run();

    libusb_context* FContext = nullptr;
    uint16_t FVendorId;
    std::mutex FMutex;
    std::condition_variable FIdle;
    libusb_device_handle* FHandle = nullptr;
    int FInterface = -1;
    TTransfer FTransfers[KDVX_IN_SLOTS + 1]; // eight receives, one send
    int FHotplugHandle = 0;
    bool FHotplugRegistered = false;
    std::vector<uint32_t> FPnpQueue;
    TPnpCallback FPnpCallback;
    std::mutex FCallbackLock;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};
