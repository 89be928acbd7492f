/*
 * Drives one device through libusb. The constructor sets up a context and a fixed array of
 * transfers, then starts a thread that runs Run, which loops over libusb's event handling.
 * OpenDevice picks the AIndex-th device matching the vendor and product id, claims an interface
 * with an interrupt IN and OUT endpoint, and publishes the handle under FMutex. SubmitIn and
 * SubmitOut claim a transfer, marking it Busy, and submit it. libusb then calls OnTransfer on the
 * event thread, which reports to the slot through TransferDone, clears Busy and signals FIdle, the
 * condition that Submit and AbortEndpoint wait on. Hotplug events are queued under FMutex and
 * handed to the callback by Run under FCallbackLock.
 */
#include "LibUsbBackend.h"

#include "../core/Factory.h"

#include <chrono>
#include <libusb.h>
#include <pthread.h>

namespace {

// Runs on the event thread inside libusb's event handling; user_data is the TTransfer that Submit
// stored.
void LIBUSB_CALL OnTransfer(libusb_transfer* ATransfer) {
    auto* T = static_cast<TLibUsbBackend::TTransfer*>(ATransfer->user_data);
    T->Owner->TransferDone(*T);
}

// Any event other than an arrival is reported as a removal; returning 0 keeps the callback
// registered with libusb.
int LIBUSB_CALL OnHotplug(libusb_context*, libusb_device*, libusb_hotplug_event AEvent, void* AUser) {
    static_cast<TLibUsbBackend*>(AUser)->HotplugEvent(
        AEvent == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED ? KDVX_DEVICE_ARRIVAL : KDVX_DEVICE_REMOVE_COMPLETE);
    return 0;
}

// Every libusb code not listed here becomes a general failure.
uint32_t ErrorOf(int ALibUsbError) {
    switch (ALibUsbError) {
    case LIBUSB_SUCCESS:
        return KDVX_SUCCESS;
    case LIBUSB_ERROR_NO_DEVICE:
    case LIBUSB_ERROR_NOT_FOUND:
        return KDVX_ERROR_DEVICE_NOT_CONNECTED;
    case LIBUSB_ERROR_BUSY:
        return KDVX_ERROR_BUSY;
    case LIBUSB_ERROR_INVALID_PARAM:
        return KDVX_ERROR_INVALID_PARAMETER;
    case LIBUSB_ERROR_IO:
        return KDVX_ERROR_IO_DEVICE;
    default:
        return KDVX_ERROR_GEN_FAILURE;
    }
}

// Waiting for cancelled transfers to come back; a device that never answers is given up on.
constexpr auto KAbortWait = std::chrono::seconds(2);

} // namespace

TLibUsbBackend::TLibUsbBackend(uint16_t AVendorId) : FVendorId(AVendorId) {
    FPnpQueue.reserve(16);
    // On failure FContext stays null, so no transfers are allocated and no thread is started.
    // Every public method and the destructor check FContext first.
    if (libusb_init(&FContext) != LIBUSB_SUCCESS) {
        FContext = nullptr;
        TKordavexFactory::ErrorLog()->Write("libusb could not be initialised", 0);
        return;
    }
    for (auto& T : FTransfers) {
        T.Owner = this;
        T.Transfer = libusb_alloc_transfer(0);
    }
    // Started last, so Run only ever sees a ready context and allocated transfers.
    FThread = std::thread([this] { Run(); });
}

TLibUsbBackend::~TLibUsbBackend() {
    if (!FContext) return;
    // Clearing the callback first deregisters hotplug and waits for any delivery in progress.
    // CloseDevice then aborts while the event thread still runs to deliver the cancellations that
    // AbortEndpoint waits for.
    SetPnpCallback({});
    CloseDevice();
    FStop = true;
    // Wakes libusb_handle_events_timeout_completed so the join need not wait out the 100 ms
    // timeout.
    libusb_interrupt_event_handler(FContext);
    FThread.join();
    // Freed only after the join, once no completion can touch them.
    for (auto& T : FTransfers)
        libusb_free_transfer(T.Transfer);
    libusb_exit(FContext);
}

void TLibUsbBackend::Run() {
    pthread_setname_np(pthread_self(), "USB Events");
    while (!FStop) {
        // 100 ms bounds how long FStop can go unnoticed if no interrupt arrives.
        timeval Tv{0, 100000};
        libusb_handle_events_timeout_completed(FContext, &Tv, nullptr);
        std::vector<uint32_t> Events;
        {
            std::lock_guard Lock(FMutex);
            if (FPnpQueue.empty()) continue;
            // Swapping empties the queue and releases FMutex before the callbacks run, so
            // HotplugEvent can keep queuing during delivery.
            Events.swap(FPnpQueue);
        }
        // Held for the whole batch, so SetPnpCallback cannot replace the callback in the middle of
        // a delivery.
        std::lock_guard CallbackLock(FCallbackLock);
        for (uint32_t E : Events)
            if (FPnpCallback) FPnpCallback(E);
    }
}

// A descriptor that cannot be read counts as no match.
bool TLibUsbBackend::Matches(libusb_device* ADevice) const {
    libusb_device_descriptor D;
    return libusb_get_device_descriptor(ADevice, &D) == LIBUSB_SUCCESS && D.idVendor == FVendorId &&
           D.idProduct == KDVX_PRODUCT_ID;
}

int TLibUsbBackend::DeviceCount() {
    if (!FContext) return 0;
    libusb_device** List = nullptr;
    // A negative N (an error) skips the loop and gives 0; the list is freed only when one was
    // obtained.
    const ssize_t N = libusb_get_device_list(FContext, &List);
    int Count = 0;
    for (ssize_t I = 0; I < N; ++I)
        if (Matches(List[I])) ++Count;
    if (N >= 0) libusb_free_device_list(List, 1);
    return Count;
}

uint32_t TLibUsbBackend::OpenDevice(int AIndex, TUSBEndpoints& AEndpoints, KDVX_DEVICE_INFO& AInfo,
                                    std::string& AFriendlyName) {
    if (!FContext) return KDVX_ERROR_DEVICE_NOT_CONNECTED;
    libusb_device** List = nullptr;
    const ssize_t N = libusb_get_device_list(FContext, &List);
    libusb_device* Device = nullptr;
    // Seen counts only matching devices, so AIndex 1 picks the second match. An index past the
    // last match leaves Device null, which is reported as device not connected.
    for (ssize_t I = 0, Seen = 0; I < N && !Device; ++I)
        if (Matches(List[I]) && Seen++ == AIndex) Device = List[I];
    libusb_device_handle* Handle = nullptr;
    int R = Device ? libusb_open(Device, &Handle) : LIBUSB_ERROR_NOT_FOUND;
    libusb_device_descriptor Desc{};
    libusb_config_descriptor* Config = nullptr;
    if (R == LIBUSB_SUCCESS) R = libusb_get_device_descriptor(Device, &Desc);
    if (R == LIBUSB_SUCCESS && libusb_get_active_config_descriptor(Device, &Config) != LIBUSB_SUCCESS) {
        TKordavexFactory::Journal()->Write("Wrong Device Configuration", 0);
        R = LIBUSB_ERROR_IO;
    }
    // Freeing the list also drops its device references; the open handle keeps its own reference.
    if (N >= 0) libusb_free_device_list(List, 1);
    // Devices from USB 2.01 on carry a BOS descriptor; one that cannot be parsed refuses the open.
    libusb_bos_descriptor* Bos = nullptr;
    if (R == LIBUSB_SUCCESS && Desc.bcdUSB >= 0x0201) {
        const int B = libusb_get_bos_descriptor(Handle, &Bos);
        // A pipe (stall) or not-found answer means the device has no BOS descriptor and is
        // accepted.
        if (B == LIBUSB_SUCCESS)
            libusb_free_bos_descriptor(Bos);
        else if (B != LIBUSB_ERROR_PIPE && B != LIBUSB_ERROR_NOT_FOUND) {
            TKordavexFactory::Journal()->Write("Wrong BOS Descriptor", 0);
            R = LIBUSB_ERROR_IO;
        }
    }
    // The single cleanup point for every failure above; Config and Handle are each freed only if
    // they were obtained.
    if (R != LIBUSB_SUCCESS) {
        if (Config) libusb_free_config_descriptor(Config);
        if (Handle) libusb_close(Handle);
        return ErrorOf(R);
    }
    // The first interface that has both an interrupt IN and an interrupt OUT endpoint.
    int Interface = -1;
    TUSBEndpoints Endpoints;
    for (int I = 0; I < Config->bNumInterfaces && Interface < 0; ++I) {
        if (Config->interface[I].num_altsetting < 1) continue;
        const libusb_interface_descriptor& Alt = Config->interface[I].altsetting[0];
        TUSBEndpoints E;
        // Only alternate setting 0 is inspected. Within it, the first interrupt IN endpoint and
        // the first interrupt OUT endpoint are kept.
        for (int K = 0; K < Alt.bNumEndpoints; ++K) {
            const libusb_endpoint_descriptor& Ep = Alt.endpoint[K];
            if ((Ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) != LIBUSB_TRANSFER_TYPE_INTERRUPT) continue;
            // Bit 7 of the address gives the direction, for example 0x81 is IN and 0x01 is OUT.
            if (Ep.bEndpointAddress & LIBUSB_ENDPOINT_IN) {
                if (!E.In) E.In = Ep.bEndpointAddress;
            } else if (!E.Out) {
                E.Out = Ep.bEndpointAddress;
            }
        }
        if (E.In && E.Out) {
            Interface = Alt.bInterfaceNumber;
            Endpoints = E;
        }
    }
    libusb_free_config_descriptor(Config);
    if (Interface < 0) {
        libusb_close(Handle);
        return KDVX_ERROR_GEN_FAILURE;
    }
    // Lets the claim take the interface from a bound kernel driver instead of failing as busy.
    libusb_set_auto_detach_kernel_driver(Handle, 1);
    R = libusb_claim_interface(Handle, Interface);
    if (R != LIBUSB_SUCCESS) {
        libusb_close(Handle);
        return ErrorOf(R);
    }
    // The buffer is one byte larger than the length passed, so the text stays zero-terminated even
    // at full length.
    unsigned char Text[257] = {};
    AFriendlyName.clear();
    if (Desc.iProduct && libusb_get_string_descriptor_ascii(Handle, Desc.iProduct, Text, 256) > 0)
        AFriendlyName = reinterpret_cast<const char*>(Text);
    if (AFriendlyName.empty())
        AFriendlyName = "USB device " + std::to_string(Desc.idVendor) + ":" + std::to_string(Desc.idProduct);
    AEndpoints = Endpoints;
    AInfo = {Desc.idVendor, Desc.idProduct};
    // The handle is published last, after every output is filled, so Submit sees either null or a
    // claimed handle.
    std::lock_guard Lock(FMutex);
    FHandle = Handle;
    FInterface = Interface;
    return KDVX_SUCCESS;
}

void TLibUsbBackend::CloseDevice() {
    libusb_device_handle* Handle;
    {
        std::lock_guard Lock(FMutex);
        Handle = FHandle;
        FHandle = nullptr;
    }
    if (!Handle) return;
    // AbortEndpoint cancels every busy transfer on an endpoint. The endpoints last used by receive
    // transfer 0 and by the send transfer therefore cover every transfer on those endpoints.
    if (FTransfers[0].Endpoint) AbortEndpoint(FTransfers[0].Endpoint);
    if (FTransfers[KDVX_IN_SLOTS].Endpoint) AbortEndpoint(FTransfers[KDVX_IN_SLOTS].Endpoint);
    libusb_release_interface(Handle, FInterface);
    libusb_close(Handle);
}

// A successful submit returns IO pending; the result arrives later through the slot's Complete.
// The call waits up to 100 ms for the transfer to become free, then reports busy.
uint32_t TLibUsbBackend::Submit(TTransfer& ATransfer, TUSBData& ASlot, uint8_t AEndpoint, int ALength) {
    {
        // The owner hears of a completion a moment before the transfer is free again.
        std::unique_lock Lock(FMutex);
        FIdle.wait_for(Lock, std::chrono::milliseconds(100), [&] { return !ATransfer.Busy; });
        if (!FHandle) return KDVX_ERROR_DEVICE_NOT_CONNECTED;
        if (ATransfer.Busy) return KDVX_ERROR_BUSY;
        // Busy claims the transfer before the lock is released, so no other caller can refill it
        // while it is submitted outside FMutex. A timeout of 0 means the transfer never times out.
        ATransfer.Busy = true;
        ATransfer.Slot = &ASlot;
        ATransfer.Endpoint = AEndpoint;
        libusb_fill_interrupt_transfer(ATransfer.Transfer, FHandle, AEndpoint, ASlot.Bytes, ALength,
                                       OnTransfer, &ATransfer, 0);
    }
    const int R = libusb_submit_transfer(ATransfer.Transfer);
    if (R == LIBUSB_SUCCESS) return KDVX_ERROR_IO_PENDING;
    // A failed submit frees the transfer again and wakes anyone waiting on FIdle.
    std::lock_guard Lock(FMutex);
    ATransfer.Busy = false;
    FIdle.notify_all();
    return ErrorOf(R);
}

uint32_t TLibUsbBackend::SubmitIn(TUSBData& ASlot) {
    // The slot's index names its transfer, so each receive slot keeps its own.
    return Submit(FTransfers[ASlot.Index % KDVX_IN_SLOTS], ASlot, ASlot.Transfer.EndpointAddress,
                  KX_STH_PACKET_SIZE);
}

uint32_t TLibUsbBackend::SubmitOut(TUSBData& ASlot, int ALength) {
    // There is a single send transfer, so a second send made while one is in flight waits up to
    // 100 ms and then returns busy.
    return Submit(FTransfers[KDVX_IN_SLOTS], ASlot, ASlot.Transfer.EndpointAddress, ALength);
}

void TLibUsbBackend::TransferDone(TTransfer& ATransfer) {
    libusb_transfer* T = ATransfer.Transfer;
    switch (T->status) {
    case LIBUSB_TRANSFER_COMPLETED:
        // The slot is completed before Busy is cleared.
        ATransfer.Slot->Complete(uint32_t(T->actual_length), 0, 0);
        break;
    case LIBUSB_TRANSFER_CANCELLED:
        ATransfer.Slot->Complete(0, KDVX_USBD_STATUS_CANCELED, KDVX_NT_STATUS_CANCELLED);
        break;
    case LIBUSB_TRANSFER_STALL:
        ATransfer.Slot->Complete(0, KDVX_USBD_STATUS_STALL, 0);
        break;
    default:
        ATransfer.Slot->Complete(0, KDVX_USBD_STATUS_ERROR, 0);
        break;
    }
    std::lock_guard Lock(FMutex);
    ATransfer.Busy = false;
    FIdle.notify_all();
}

void TLibUsbBackend::AbortEndpoint(uint8_t AEndpoint) {
    // Cancels under FMutex, then waits up to KAbortWait until no matching transfer is Busy. The
    // check is repeated each time TransferDone signals FIdle.
    std::unique_lock Lock(FMutex);
    for (auto& T : FTransfers)
        if (T.Busy && T.Endpoint == AEndpoint) libusb_cancel_transfer(T.Transfer);
    FIdle.wait_for(Lock, KAbortWait, [&] {
        for (auto& T : FTransfers)
            if (T.Busy && T.Endpoint == AEndpoint) return false;
        return true;
    });
}

void TLibUsbBackend::HotplugEvent(uint32_t AEvent) {
    // Called inside libusb's event handling: queue it; the event thread delivers it afterwards.
    std::lock_guard Lock(FMutex);
    FPnpQueue.push_back(AEvent);
}

void TLibUsbBackend::SetPnpCallback(TPnpCallback ACallback) {
    if (!FContext) return;
    std::lock_guard CallbackLock(FCallbackLock);
    FPnpCallback = std::move(ACallback);
    // Registration happens once, with the first non-empty callback; replacing one callback with
    // another keeps it. Without hotplug capability no events ever arrive. The filter matches only
    // this vendor id and product id.
    if (FPnpCallback && !FHotplugRegistered && libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) {
        FHotplugRegistered =
            libusb_hotplug_register_callback(
                FContext,
                libusb_hotplug_event(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
                libusb_hotplug_flag(0), FVendorId, KDVX_PRODUCT_ID, LIBUSB_HOTPLUG_MATCH_ANY, OnHotplug, this,
                &FHotplugHandle) == LIBUSB_SUCCESS;
    } else if (!FPnpCallback && FHotplugRegistered) {
        libusb_hotplug_deregister_callback(FContext, FHotplugHandle);
        FHotplugRegistered = false;
    }
}
