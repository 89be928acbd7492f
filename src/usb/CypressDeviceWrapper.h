#pragma once
// The USB layer of the adapter box (component behind ICypressDeviceWrapper): slot ring, transfer
// counts, completion classification and error codes; the USB stack itself is a backend.
#include "../core/Factory.h"
#include "../interfaces/CypressDeviceWrapper.h"
#include "../interfaces/VirtualAdapterBox.h"
#include "USBBackend.h"

#include <memory>
#include <mutex>

class TCypressDeviceWrapper : public TKordavexObject,
                              public virtual ICypressDeviceWrapper,
                              public virtual IUSBBackendSetting {
public:
    TCypressDeviceWrapper();
    ~TCypressDeviceWrapper() override;

    // ICypressDeviceWrapper
    bool GetAsyncInResult(int AIdx) override;
    bool GetAsyncOutResult() override;
    int GetDeviceCount() override;
    PUSBInDatas GetInDatas() override { return &FInDatas; }
    PUSBOutData GetOutData() override { return &FOutData; }
    uint32_t GetLastError() const override;
    bool Open(uint16_t AIndex) override;
    bool RecvAsync(int AIdx) override;
    bool SendAsync() override;
    void Close() override;
    void GetDeviceInfo(KDVX_DEVICE_INFO& ADeviceInfo) override;
    void GetFriendlyName(std::string& AFriendlyName) override;
    void Purge() override;
    void ForgetUnacknowledged() override;
    void RegisterForPnpDevice(TPnpCallback ACallback) override;

    // IUSBBackendSetting
    TUSBBackendKind GetBackend() const override;
    void SetBackend(TUSBBackendKind AKind) override;
    uint16_t GetVendorId() const override;
    void SetVendorId(uint16_t AVendorId) override;
    std::shared_ptr<IVirtualAdapterBox> GetVirtualBox() override;

    // Receive and send counts (tests, statistics).
    int InCount() const;
    int OutCount() const;

private:
    TUSBBackend& Backend();
    void CloseLocked();
    // Judges a finished slot; releases its count on failure.
    bool JudgeSlot(TUSBData& ASlot, int& ACount);

    std::shared_ptr<TUSBBackend> FBackend;
    TUSBBackendKind FBackendKind = ubUsb;
    bool FDevice = false; // registered for notifications (the device object exists)
    TUSBEndpoints FEndpoints;
    KDVX_DEVICE_INFO FDeviceInfo;
    std::string FFriendlyName;
    int FIncount = 0;
    TUSBInDatas FInDatas;
    int FInIdx = -1;
    mutable std::mutex FLock;
    bool FOpened = false;
    int FOutcount = 0;
    TUSBData FOutData;
    TPnpCallback FPnpCallback;
    uint16_t FVendorId = 0x04B4;
};

// Text of an error code of the layer ("KDVX_ERROR_OVERRUN", "ERROR_OPERATION_ABORTED", ...).
std::string USBErrorText(uint32_t AError);
