#pragma once
// What the USB layer needs from a USB stack: enumeration, open by index with one interrupt IN
// and one interrupt OUT endpoint, asynchronous transfers completing into their slot, endpoint
// abort and arrival/removal notifications. Two stacks: libusb and the virtual adapter box.
#include "USBData.h"

#include <string>

struct TUSBEndpoints {
    uint8_t In = 0;
    uint8_t Out = 0;
};

class TUSBBackend {
public:
    virtual ~TUSBBackend() = default;
    virtual int DeviceCount() = 0;
    // KDVX_SUCCESS with the endpoints, ids and friendly name filled, or an error code.
    virtual uint32_t OpenDevice(int AIndex, TUSBEndpoints& AEndpoints, KDVX_DEVICE_INFO& AInfo,
                                std::string& AFriendlyName) = 0;
    virtual void CloseDevice() = 0;
    // KDVX_ERROR_IO_PENDING when posted (the slot completes later through TUSBData::Complete),
    // KDVX_SUCCESS when it completed at once, else an error and nothing is posted.
    virtual uint32_t SubmitIn(TUSBData& ASlot) = 0;
    virtual uint32_t SubmitOut(TUSBData& ASlot, int ALength) = 0;
    // Cancels every transfer on the endpoint and returns once their completions arrived.
    virtual void AbortEndpoint(uint8_t AEndpoint) = 0;
    // A callback starts notifications, an empty one ends them. The callback runs on the
    // backend's own thread, never while the layer's lock is held by the backend.
    virtual void SetPnpCallback(TPnpCallback ACallback) = 0;
};
