/*
 * Puts the adapter box's USB traffic behind one mutex over a backend, which is either the libusb
 * one or the virtual box and is built on first use. The object keeps a ring of inbound slots, one
 * outbound slot, a count of posted receives and a count of unacknowledged sends.
 * RegisterForPnpDevice must come before Open, and Open binds the endpoints to the slots. RecvAsync
 * and SendAsync post a slot and count it. The result calls judge each completion once through
 * JudgeSlot, and an inbound ACK frees one send. A failing call returns false and leaves its code
 * for GetLastError on the same thread.
 */
#include "CypressDeviceWrapper.h"

#include "LibUsbBackend.h"
#include "VirtualBoxBackend.h"

#include <algorithm>

namespace {

// Like the system's last error: per thread, set by the operation that failed.
thread_local uint32_t GLastError = 0;

// Lets a caller write "return Fail(code)". The code is kept for this thread only, so GetLastError
// on another thread does not see it.
bool Fail(uint32_t AError) {
    GLastError = AError;
    return false;
}

} // namespace

// Codes not listed come back as their decimal number: 1234 reads "1234".
std::string USBErrorText(uint32_t AError) {
    switch (AError) {
    case KDVX_SUCCESS:
        return "SUCCESS";
    case KDVX_ERROR_INVALID_PARAMETER:
        return "ERROR_INVALID_PARAMETER";
    case KDVX_ERROR_OPERATION_ABORTED:
        return "ERROR_OPERATION_ABORTED";
    case KDVX_ERROR_IO_INCOMPLETE:
        return "ERROR_IO_INCOMPLETE";
    case KDVX_ERROR_IO_PENDING:
        return "ERROR_IO_PENDING";
    case KDVX_ERROR_UNEXPECTED:
        return "KDVX_ERROR_UNEXPECTED";
    case KDVX_ERROR_OVERRUN:
        return "KDVX_ERROR_OVERRUN";
    // The system's messages for the other codes this layer produces.
    case KDVX_ERROR_GEN_FAILURE:
        return "A device attached to the system is not functioning.";
    case KDVX_ERROR_BUSY:
        return "The requested resource is in use.";
    case KDVX_ERROR_NO_MORE_ITEMS:
        return "No more data is available.";
    case KDVX_ERROR_IO_DEVICE:
        return "The request could not be performed because of an I/O device error.";
    case KDVX_ERROR_DEVICE_NOT_CONNECTED:
        return "The device is not connected.";
    default:
        return std::to_string(AError);
    }
}

// Inbound slots get their indices 0..KDVX_IN_SLOTS-1 and the outbound slot gets 0. Endpoints are
// bound later, in Open.
TCypressDeviceWrapper::TCypressDeviceWrapper() {
    for (int I = 0; I < KDVX_IN_SLOTS; ++I) {
        FInDatas[I].Initialize(uint32_t(I));
        FInDatas[I].Inbound = true;
    }
    FOutData.Initialize(0);
}

// The callback is detached before the reset, so the backend has no path back into this object
// while it shuts down.
TCypressDeviceWrapper::~TCypressDeviceWrapper() {
    std::lock_guard Lock(FLock);
    CloseLocked();
    if (FBackend) FBackend->SetPnpCallback({});
    FBackend.reset(); // ends the backend's thread before the slots go
}

// The caller must hold FLock. The callback is attached again only while registered (FDevice), so a
// registration survives SetBackend or SetVendorId dropping the backend.
TUSBBackend& TCypressDeviceWrapper::Backend() {
    if (!FBackend) {
        if (FBackendKind == ubVirtual)
            FBackend = std::make_shared<TVirtualBoxBackend>();
        else
            FBackend = std::make_shared<TLibUsbBackend>(FVendorId);
        if (FDevice) FBackend->SetPnpCallback(FPnpCallback);
    }
    return *FBackend;
}

// Reads the thread-local value, so it reports the last failure on the calling thread, from
// whichever wrapper caused it.
uint32_t TCypressDeviceWrapper::GetLastError() const {
    return GLastError;
}

// May build the backend as a side effect.
int TCypressDeviceWrapper::GetDeviceCount() {
    std::lock_guard Lock(FLock);
    return Backend().DeviceCount();
}

// Fails with INVALID_PARAMETER unless registered for PnP and the index is below KDVX_MAX_DEVICES.
// A device that is already open is closed first.
bool TCypressDeviceWrapper::Open(uint16_t AIndex) {
    std::lock_guard Lock(FLock);
    if (!FDevice || AIndex >= KDVX_MAX_DEVICES) return Fail(KDVX_ERROR_INVALID_PARAMETER);
    CloseLocked();
    TUSBEndpoints Endpoints;
    KDVX_DEVICE_INFO Info;
    std::string Name;
    const uint32_t Error = Backend().OpenDevice(AIndex, Endpoints, Info, Name);
    if (Error != KDVX_SUCCESS || Endpoints.In == 0 || Endpoints.Out == 0) {
        // Opened but without both interrupt endpoints: close it again.
        if (Error == KDVX_SUCCESS) Backend().CloseDevice();
        // A backend success that lacks an endpoint is reported as GEN_FAILURE.
        return Fail(Error != KDVX_SUCCESS ? Error : KDVX_ERROR_GEN_FAILURE);
    }
    FEndpoints = Endpoints;
    FDeviceInfo = Info;
    FFriendlyName = Name.substr(0, 256);
    // Every inbound slot shares the single In endpoint.
    for (auto& S : FInDatas)
        S.SetEndpoint(Endpoints.In);
    FOutData.SetEndpoint(Endpoints.Out);
    // FInIdx -1 makes the next RecvAsync start the ring at slot 0, since (-1 + 1) % N is 0.
    FInIdx = -1;
    FIncount = FOutcount = 0;
    FOpened = true;
    return true;
}

// The caller holds FLock. This is a no-op when nothing is open, so the destructor and Close may
// both run it. Both endpoints are aborted before CloseDevice so that pending transfers end first.
void TCypressDeviceWrapper::CloseLocked() {
    if (!FOpened) return;
    FBackend->AbortEndpoint(FEndpoints.In);
    FBackend->AbortEndpoint(FEndpoints.Out);
    FEndpoints = {};
    FIncount = FOutcount = 0;
    FBackend->CloseDevice();
    FOpened = false;
    FDeviceInfo = {};
    FFriendlyName.clear();
}

void TCypressDeviceWrapper::Close() {
    std::lock_guard Lock(FLock);
    CloseLocked();
}

// Aborts pending transfers but keeps the device open and leaves the counts to the result calls.
void TCypressDeviceWrapper::Purge() {
    std::lock_guard Lock(FLock);
    if (!FOpened) return;
    FBackend->AbortEndpoint(FEndpoints.In);
    FBackend->AbortEndpoint(FEndpoints.Out);
}

void TCypressDeviceWrapper::ForgetUnacknowledged() {
    std::lock_guard Lock(FLock);
    // A send still under way keeps its count until its completion is judged.
    FOutcount = FOutData.FPosted.load(std::memory_order_acquire) ? std::min(FOutcount, 1) : 0;
}

// Refuses with OVERRUN when every slot is counted or the next ring slot is still posted. With N
// slots and FInIdx N-1, the next slot is 0.
bool TCypressDeviceWrapper::RecvAsync(int) {
    std::lock_guard Lock(FLock);
    if (!FOpened) return Fail(KDVX_ERROR_DEVICE_NOT_CONNECTED);
    if (FIncount >= KDVX_IN_SLOTS) return Fail(KDVX_ERROR_OVERRUN);
    // The ring order is fixed; the caller's slot number does not choose.
    const int Idx = (FInIdx + 1) % KDVX_IN_SLOTS;
    TUSBData& S = FInDatas[Idx];
    if (S.FPosted.load(std::memory_order_acquire)) return Fail(KDVX_ERROR_OVERRUN);
    ++FIncount;
    FInIdx = Idx;
    S.Reset();
    S.ResetUserInData();
    S.Transfer.BufferLength = KX_STH_PACKET_SIZE;
    S.FPosted.store(true, std::memory_order_relaxed);
    const uint32_t Error = FBackend->SubmitIn(S);
    // An immediate completion is marked and signalled here, so waiters and JudgeSlot see it
    // without a backend callback.
    if (Error == KDVX_SUCCESS) {
        S.Completed = true;
        S.Event.Set();
        return true;
    }
    // A pending transfer stays posted and counted until it is judged.
    if (Error == KDVX_ERROR_IO_PENDING) return true;
    // Any other failure undoes both the posted flag and the count.
    S.FPosted.store(false, std::memory_order_relaxed);
    --FIncount;
    return Fail(Error);
}

// Sends the packet the caller wrote into GetOutData. Its length comes from the header's LenUSB,
// and at most KDVX_MAX_UNACKNOWLEDGED sends may be counted at once.
bool TCypressDeviceWrapper::SendAsync() {
    std::lock_guard Lock(FLock);
    if (!FOpened) return Fail(KDVX_ERROR_DEVICE_NOT_CONNECTED);
    if (FOutcount >= KDVX_MAX_UNACKNOWLEDGED) return Fail(KDVX_ERROR_OVERRUN);
    const int Length = FOutData.OutData.Header.LenUSB;
    // For example, a LenUSB below KX_HEADER_SIZE or above KX_HTS_PACKET_SIZE is refused before
    // anything is counted.
    if (Length < KX_HEADER_SIZE || Length > KX_HTS_PACKET_SIZE) return Fail(KDVX_ERROR_INVALID_PARAMETER);
    ++FOutcount;
    FOutData.Reset();
    FOutData.Transfer.BufferLength = uint32_t(Length);
    FOutData.FPosted.store(true, std::memory_order_relaxed);
    const uint32_t Error = FBackend->SubmitOut(FOutData, Length);
    if (Error == KDVX_SUCCESS) {
        FOutData.Completed = true;
        FOutData.Event.Set();
        return true;
    }
    if (Error == KDVX_ERROR_IO_PENDING) return true;
    FOutData.FPosted.store(false, std::memory_order_relaxed);
    --FOutcount;
    return Fail(Error);
}

// A slot counts as done through Completed (the immediate path) or the backend's FDone.
// Cancellation is tested first, then a USBD error, then zero bytes, which yields NO_MORE_ITEMS. A
// failure stores its code in the slot and lowers the count, never below zero. On success the count
// is left to the caller.
bool TCypressDeviceWrapper::JudgeSlot(TUSBData& ASlot, int& ACount) {
    const bool Done = ASlot.Completed || ASlot.FDone.load(std::memory_order_acquire);
    if (!Done) return Fail(KDVX_ERROR_IO_INCOMPLETE);
    // Judged once: a second look at the same completion must not release a count again.
    ASlot.Completed = false;
    ASlot.FDone.store(false, std::memory_order_relaxed);
    uint32_t Error = KDVX_SUCCESS;
    if (ASlot.Transfer.UsbdStatus == KDVX_USBD_STATUS_CANCELED ||
        ASlot.Transfer.NtStatus == KDVX_NT_STATUS_CANCELLED)
        Error = KDVX_ERROR_OPERATION_ABORTED;
    else if (ASlot.Transfer.UsbdStatus == KDVX_USBD_STATUS_ERROR)
        Error = KDVX_ERROR_IO_DEVICE;
    else if (ASlot.Count == 0)
        Error = KDVX_ERROR_NO_MORE_ITEMS;
    if (Error != KDVX_SUCCESS) {
        ASlot.Error = Error;
        if (ACount > 0) --ACount;
        return Fail(Error);
    }
    return true;
}

bool TCypressDeviceWrapper::GetAsyncInResult(int AIdx) {
    std::lock_guard Lock(FLock);
    if (AIdx < 0 || AIdx >= KDVX_IN_SLOTS) return Fail(KDVX_ERROR_INVALID_PARAMETER);
    TUSBData& S = FInDatas[AIdx];
    // While not done this returns IO_INCOMPLETE and changes no count.
    if (!JudgeSlot(S, FIncount)) return false;
    // A failure already lowered FIncount in JudgeSlot, so each judged receive lowers it once.
    if (FIncount > 0) --FIncount;
    // The box's acknowledgement frees one send.
    if (S.InData.Header.CMD == KXCMD_STH_ACK && FOutcount > 0) --FOutcount;
    return true;
}

// On success FOutcount falls only through an inbound ACK or ForgetUnacknowledged.
bool TCypressDeviceWrapper::GetAsyncOutResult() {
    std::lock_guard Lock(FLock);
    // A sent packet's count stays until the box acknowledges it.
    return JudgeSlot(FOutData, FOutcount);
}

void TCypressDeviceWrapper::GetDeviceInfo(KDVX_DEVICE_INFO& ADeviceInfo) {
    std::lock_guard Lock(FLock);
    // A closed device reads as default-constructed info.
    ADeviceInfo = FOpened ? FDeviceInfo : KDVX_DEVICE_INFO{};
}

void TCypressDeviceWrapper::GetFriendlyName(std::string& AFriendlyName) {
    std::lock_guard Lock(FLock);
    // A closed device reads as an empty name.
    AFriendlyName = FOpened ? FFriendlyName : std::string();
}

// A non-empty callback registers and an empty one unregisters, closing the device first.
// Registering twice, or unregistering while unregistered, throws.
void TCypressDeviceWrapper::RegisterForPnpDevice(TPnpCallback ACallback) {
    std::lock_guard Lock(FLock);
    if (ACallback) {
        if (FDevice) throw EKordavexError("Application is already registered for PNP device");
        FPnpCallback = std::move(ACallback);
        FDevice = true;
        Backend().SetPnpCallback(FPnpCallback);
    } else {
        if (!FDevice) throw EKordavexError("Application is not yet registered for PNP device");
        CloseLocked();
        Backend().SetPnpCallback({});
        FPnpCallback = {};
        FDevice = false;
    }
}

TUSBBackendKind TCypressDeviceWrapper::GetBackend() const {
    std::lock_guard Lock(FLock);
    return FBackendKind;
}

// Same kind with a built backend is a no-op. Otherwise the backend is dropped, and the next
// Backend() call builds the new kind.
void TCypressDeviceWrapper::SetBackend(TUSBBackendKind AKind) {
    std::lock_guard Lock(FLock);
    if (AKind == FBackendKind && FBackend) return;
    if (FOpened) throw EKordavexError("The USB backend cannot change while a device is open");
    if (FBackend) FBackend->SetPnpCallback({});
    FBackend.reset();
    FBackendKind = AKind;
}

uint16_t TCypressDeviceWrapper::GetVendorId() const {
    std::lock_guard Lock(FLock);
    return FVendorId;
}

// Only the libusb backend is built with the vendor id, so only that kind is dropped. A virtual
// backend is kept.
void TCypressDeviceWrapper::SetVendorId(uint16_t AVendorId) {
    std::lock_guard Lock(FLock);
    if (AVendorId == FVendorId) return;
    if (FOpened) throw EKordavexError("The USB backend cannot change while a device is open");
    FVendorId = AVendorId;
    if (FBackend && FBackendKind == ubUsb) {
        FBackend->SetPnpCallback({});
        FBackend.reset();
    }
}

// Empty unless the kind is virtual. It builds the backend if needed and returns it as
// IVirtualAdapterBox.
std::shared_ptr<IVirtualAdapterBox> TCypressDeviceWrapper::GetVirtualBox() {
    std::lock_guard Lock(FLock);
    if (FBackendKind != ubVirtual) return {};
    Backend();
    return std::dynamic_pointer_cast<TVirtualBoxBackend>(FBackend);
}

// Read under FLock, like every other count access.
int TCypressDeviceWrapper::InCount() const {
    std::lock_guard Lock(FLock);
    return FIncount;
}

int TCypressDeviceWrapper::OutCount() const {
    std::lock_guard Lock(FLock);
    return FOutcount;
}
