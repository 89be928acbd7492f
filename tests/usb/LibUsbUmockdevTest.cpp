// The libusb backend on an emulated usbdevfs device: umockdev's testbed puts a USB device into
// the (preloaded) system view and hands its ioctls to a handler here, which answers them with the
// virtual box's firmware. Runs under umockdev-wrapper.
#include "BoxDeviceRig.h"
#include "UsbFixture.h"
#include "core/MainThread.h"
#include "interfaces/DeviceMessages.h"
#include "usb/KordavexDevice.h"
#include "usb/VirtualAdapterBox.h"

#include <umockdev.h>

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>

#include <chrono>
#include <deque>
#include <thread>

namespace {

const char* const KSysPath = "/devices/pci0000:00/0000:00:14.0/usb1/1-1";
const char* const KDevNode = "/dev/bus/usb/001/002";

// Device descriptor, then the configuration: one interface with interrupt IN 0x81 and OUT 0x01.
const char* const KDescriptors = "120100020000004000000000000001020301" // device
                                 "0902200001010080"
                                 "32"                 // configuration, 32 bytes in all
                                 "090400000200000000" // interface 0, two endpoints
                                 "07058103400001"     // interrupt IN 0x81, 64 bytes
                                 "07050103800001";    // interrupt OUT 0x01, 128 bytes

std::string DeviceRecord() {
    std::string Desc = KDescriptors;
    // Vendor 0x04B4, product 0x05AD, device 0x0100 at bytes 8..13.
    Desc.replace(16, 12, "b404ad050001");
    return std::string("P: ") + KSysPath +
           "\nN: bus/usb/001/002\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DEVNAME=/dev/bus/usb/001/002\n"
           "E: BUSNUM=001\nE: DEVNUM=002\nE: MAJOR=189\nE: MINOR=1\nE: PRODUCT=4b4/5ad/100\nE: TYPE=0/0/0\n"
           "A: busnum=1\\n\nA: devnum=2\\n\nA: dev=189:1\\n\nA: speed=480\\n\nA: bConfigurationValue=1\\n\n"
           "A: idVendor=04b4\\n\nA: idProduct=05ad\\n\nA: bcdDevice=0100\\n\nA: bNumConfigurations=1\\n\n"
           "H: descriptors=" +
           Desc + "\n";
}

// What the emulated device knows: its URBs and the box behind them. Touched by the testbed's
// thread (ioctls) and the test thread (faults), under one lock.
struct TEmulatedDevice {
    struct TUrb {
        UMockdevIoctlData* Urb;
        UMockdevIoctlData* Buffer;
        bool Done = false;
    };
    std::mutex Lock;
    TVirtualAdapterBox Box;
    std::deque<TUrb> Urbs; // in submission order
    int64_t Now = 0;       // µs of box time
    int Ioctls = 0, Submits = 0, Discards = 0;
    bool Unplugged = false;
    // Real time: box time follows the monotonic clock, and the implant steps each millisecond
    // that passed, as the box's own loop would.
    bool RealTime = false;
    std::chrono::steady_clock::time_point Start = std::chrono::steady_clock::now();
    TKordavexTime LastStep = 0;
    void Advance() {
        if (!RealTime) return;
        Now = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - Start)
                  .count();
        for (TKordavexTime T = LastStep + 1; T <= Now / 1000; ++T)
            Box.Step(T, T * 1000);
        LastStep = std::max(LastStep, Now / 1000);
    }
};
TEmulatedDevice* GDevice = nullptr;

usbdevfs_urb& UrbOf(UMockdevIoctlData* AUrb) {
    return *reinterpret_cast<usbdevfs_urb*>(AUrb->data);
}

void Finish(TEmulatedDevice::TUrb& U, int AStatus, int ALength) {
    UrbOf(U.Urb).status = AStatus;
    UrbOf(U.Urb).actual_length = ALength;
    U.Done = true;
}

// A string descriptor request answered from the control URB's setup packet.
void AnswerControl(TEmulatedDevice::TUrb& U) {
    uint8_t* B = U.Buffer->data;
    const int Capacity = U.Buffer->data_len - 8;
    const uint8_t Type = B[3], Index = B[2];
    uint8_t Reply[256] = {};
    int N = 0;
    if (B[1] == 6 && Type == 3) {
        if (Index == 0) {
            const uint8_t Lang[] = {4, 3, 0x09, 0x04};
            N = sizeof Lang;
            std::memcpy(Reply, Lang, N);
        } else {
            const std::string S = Index == 2 ? GDevice->Box.Identity().FriendlyName : "Tolvek";
            N = int(2 + 2 * S.size());
            Reply[0] = uint8_t(N);
            Reply[1] = 3;
            for (size_t I = 0; I < S.size(); ++I)
                Reply[2 + 2 * I] = uint8_t(S[I]);
        }
    }
    N = std::min(N, Capacity);
    std::memcpy(B + 8, Reply, size_t(N));
    Finish(U, 0, N);
}

// IN URBs take the box's packets in order.
void FillInUrbs(TEmulatedDevice& D) {
    for (auto& U : D.Urbs) {
        if (U.Done || UrbOf(U.Urb).endpoint != 0x81) continue;
        if (!D.Box.HasDue(D.Now)) break;
        std::memcpy(U.Buffer->data, &D.Box.Front().Packet, KX_STH_PACKET_SIZE);
        D.Box.PopFront();
        Finish(U, 0, KX_STH_PACKET_SIZE);
    }
}

gboolean HandleIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* AClient) {
    TEmulatedDevice& D = *GDevice;
    std::lock_guard L(D.Lock);
    ++D.Ioctls;
    D.Advance();
    UMockdevIoctlData* Arg = umockdev_ioctl_client_get_arg(AClient);
    const gulong Request = umockdev_ioctl_client_get_request(AClient);
    if (D.Unplugged && Request != USBDEVFS_REAPURBNDELAY && Request != USBDEVFS_REAPURB) {
        umockdev_ioctl_client_complete(AClient, -1, ENODEV);
        return TRUE;
    }
    switch (Request) {
    case USBDEVFS_GET_CAPABILITIES: {
        // The argument holds the caller's pointer; resolving it reaches the caller's memory.
        UMockdevIoctlData* Caps = umockdev_ioctl_data_resolve(Arg, 0, sizeof(uint32_t), nullptr);
        *reinterpret_cast<uint32_t*>(Caps->data) = 0;
        umockdev_ioctl_client_complete(AClient, 0, 0);
        g_object_unref(Caps);
        return TRUE;
    }
    case USBDEVFS_SUBMITURB: {
        ++D.Submits;
        // Kept until reaped: the URB (its client_addr is libusb's pointer) and its buffer.
        UMockdevIoctlData* Urb = umockdev_ioctl_data_resolve(Arg, 0, sizeof(usbdevfs_urb), nullptr);
        const usbdevfs_urb& Raw = UrbOf(Urb);
        UMockdevIoctlData* Buffer = umockdev_ioctl_data_resolve(Urb, offsetof(usbdevfs_urb, buffer),
                                                                size_t(Raw.buffer_length), nullptr);
        D.Urbs.push_back({Urb, Buffer});
        auto& U = D.Urbs.back();
        if (Raw.type == USBDEVFS_URB_TYPE_CONTROL)
            AnswerControl(U);
        else if (Raw.endpoint == 0x01) {
            D.Box.Receive(Buffer->data, Raw.buffer_length, D.Now);
            Finish(U, 0, Raw.buffer_length);
        }
        FillInUrbs(D);
        umockdev_ioctl_client_complete(AClient, 0, 0);
        return TRUE;
    }
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY: {
        FillInUrbs(D);
        for (auto It = D.Urbs.begin(); It != D.Urbs.end(); ++It) {
            if (!It->Done) continue;
            UMockdevIoctlData* Out = umockdev_ioctl_data_resolve(Arg, 0, sizeof(void*), nullptr);
            umockdev_ioctl_data_set_ptr(Out, 0, It->Urb);
            umockdev_ioctl_client_complete(AClient, 0, 0);
            g_object_unref(Out);
            g_object_unref(It->Buffer);
            g_object_unref(It->Urb);
            D.Urbs.erase(It);
            return TRUE;
        }
        // As the kernel does once a gone device's URBs are reaped.
        umockdev_ioctl_client_complete(AClient, -1, D.Unplugged ? ENODEV : EAGAIN);
        return TRUE;
    }
    case USBDEVFS_DISCARDURB: {
        ++D.Discards;
        for (auto& U : D.Urbs)
            if (!U.Done && U.Urb->client_addr == *reinterpret_cast<const gulong*>(Arg->data)) {
                Finish(U, -ENOENT, 0);
                umockdev_ioctl_client_complete(AClient, 0, 0);
                return TRUE;
            }
        umockdev_ioctl_client_complete(AClient, -1, EINVAL);
        return TRUE;
    }
    case USBDEVFS_GETDRIVER:
        umockdev_ioctl_client_complete(AClient, -1, ENODATA);
        return TRUE;
    default: // claim, release, set interface, clear halt: accepted
        umockdev_ioctl_client_complete(AClient, 0, 0);
        return TRUE;
    }
}

struct TBoxIoctl {
    UMockdevIoctlBase Parent;
};
struct TBoxIoctlClass {
    UMockdevIoctlBaseClass ParentClass;
};
G_DEFINE_TYPE(TBoxIoctl, tbox_ioctl, UMOCKDEV_TYPE_IOCTL_BASE)
void tbox_ioctl_class_init(TBoxIoctlClass* AClass) {
    UMOCKDEV_IOCTL_BASE_CLASS(AClass)->handle_ioctl = HandleIoctl;
}
void tbox_ioctl_init(TBoxIoctl*) {}

} // namespace

class LibUsbOnUmockdev : public UsbLayer {
protected:
    void SetUp() override {
        // The testbed first: the mock-environment check caches its answer.
        Testbed = umockdev_testbed_new();
        ASSERT_TRUE(umockdev_in_mock_environment()) << "run under umockdev-wrapper";
        Device = std::make_unique<TEmulatedDevice>();
        GDevice = Device.get();
        GError* Error = nullptr;
        ASSERT_TRUE(umockdev_testbed_add_from_string(Testbed, DeviceRecord().c_str(), &Error))
            << (Error ? Error->message : "");
        Handler = UMOCKDEV_IOCTL_BASE(g_object_new(tbox_ioctl_get_type(), nullptr));
        ASSERT_TRUE(umockdev_testbed_attach_ioctl(Testbed, KDevNode, Handler, &Error))
            << (Error ? Error->message : "");
        UsbLayer::SetUp();
        Setting->SetBackend(ubUsb);
        Box.reset();
    }
    void TearDown() override {
        if (!Testbed) return;
        Usb->Close();
        UsbLayer::TearDown(); // ends libusb before the emulated device goes
        umockdev_testbed_detach_ioctl(Testbed, KDevNode, nullptr);
        g_object_unref(Handler);
        g_object_unref(Testbed);
        GDevice = nullptr;
    }
    int CollectFor(int AMs, int AWant) {
        int N = 0;
        for (int Waited = 0; Waited < AMs && N < AWant; Waited += 5)
            N += Collect(5);
        return N;
    }

    UMockdevTestbed* Testbed = nullptr;
    UMockdevIoctlBase* Handler = nullptr;
    std::unique_ptr<TEmulatedDevice> Device;
};

TEST_F(LibUsbOnUmockdev, EnumeratesOpensExchangesAndCloses) {
    ASSERT_EQ(Usb->GetDeviceCount(), 1);
    EXPECT_FALSE(Usb->Open(16));
    Register();
    ASSERT_TRUE(Usb->Open(0)) << USBErrorText(Usb->GetLastError());
    Next = 0;
    std::string Name;
    KDVX_DEVICE_INFO Info;
    Usb->GetFriendlyName(Name);
    Usb->GetDeviceInfo(Info);
    EXPECT_EQ(Name, "Kordavex III Interface");
    EXPECT_EQ(Info.VendorId, 0x04B4);
    EXPECT_EQ(Info.ProductId, KDVX_PRODUCT_ID);

    PostAll();
    EXPECT_FALSE(Usb->RecvAsync(0));
    EXPECT_EQ(Usb->GetLastError(), KDVX_ERROR_OVERRUN);
    ASSERT_TRUE(Send(HostPacket(KXCMD_HTS_ID, 1000)));
    ASSERT_TRUE(Usb->GetOutData()->Event.Wait(2000));
    EXPECT_TRUE(Usb->GetAsyncOutResult());
    ASSERT_EQ(CollectFor(2000, 2), 2);
    EXPECT_EQ(Received[0].Header.CMD, KXCMD_STH_ACK);
    EXPECT_EQ(Received[1].Header.CMD, KXCMD_STH_ID);
    TBoxPacketDecoder D;
    auto Id = std::dynamic_pointer_cast<const IIdMessage>(
        D.Decode(reinterpret_cast<const uint8_t*>(&Received[1]), KX_STH_PACKET_SIZE, 0, 0).Message);
    ASSERT_TRUE(Id);
    EXPECT_EQ(Id->SerialStr(), "KX3-100042");
    EXPECT_EQ(Wrapper->OutCount(), 0);

    // Four unacknowledged sends, the fifth refused; an acknowledgement frees one.
    {
        std::lock_guard L(Device->Lock);
        Device->Box.DropAcks(4);
    }
    for (uint32_t I = 0; I < 4; ++I) {
        ASSERT_TRUE(Send(HostPacket(KXCMD_HTS_PING, 2000 + I)));
        ASSERT_TRUE(Usb->GetOutData()->Event.Wait(2000));
        EXPECT_TRUE(Usb->GetAsyncOutResult());
    }
    EXPECT_FALSE(Send(HostPacket(KXCMD_HTS_PING, 2004)));
    EXPECT_EQ(Usb->GetLastError(), KDVX_ERROR_OVERRUN);

    // Close cancels the eight posted receives (discarded URBs) and gives the counts back.
    Usb->Close();
    EXPECT_EQ(Wrapper->InCount(), 0);
    EXPECT_EQ(Wrapper->OutCount(), 0);
    EXPECT_GE(Device->Discards, 8);
    Usb->GetFriendlyName(Name);
    EXPECT_EQ(Name, "");
}

TEST_F(LibUsbOnUmockdev, RemovalIsNotifiedAndPendingReceivesFail) {
    Register();
    ASSERT_TRUE(Usb->Open(0));
    Next = 0;
    PostAll();
    {
        // Unplugged: the kernel ends every URB with -ESHUTDOWN.
        std::lock_guard L(Device->Lock);
        Device->Unplugged = true;
        for (auto& U : Device->Urbs)
            if (!U.Done) Finish(U, -ESHUTDOWN, 0);
    }
    const std::string SysPath = std::string("/sys") + KSysPath;
    umockdev_testbed_uevent(Testbed, SysPath.c_str(), "remove");
    umockdev_testbed_remove_device(Testbed, SysPath.c_str());
    std::vector<uint32_t> Seen;
    for (int Wait = 0; Wait < 400 && Seen.empty(); ++Wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Seen = PnpEvents();
    }
    EXPECT_EQ(Seen, std::vector<uint32_t>{KDVX_DEVICE_REMOVE_COMPLETE});
    // Whatever libusb makes of the gone device, each posted receive ends with a failure.
    int Failed = 0;
    for (int I = 0; I < KDVX_IN_SLOTS; ++I)
        if ((*Usb->GetInDatas())[I].Event.Wait(2000) && !Usb->GetAsyncInResult(I)) ++Failed;
    EXPECT_EQ(Failed, KDVX_IN_SLOTS);
    EXPECT_EQ(Wrapper->InCount(), 0);
    EXPECT_EQ(Usb->GetDeviceCount(), 0);
}

TEST_F(LibUsbOnUmockdev, MalformedConfigurationRefusesTheOpen) {
    // A configuration that claims 32 bytes but whose interface runs past them; set before libusb
    // first reads the device.
    std::string Hex = std::string(KDescriptors);
    Hex.replace(16, 12, "b404ad050001");
    Hex.insert(36 + 18, "00");
    std::vector<guint8> Bytes;
    for (size_t I = 0; I + 1 < Hex.size(); I += 2)
        Bytes.push_back(guint8(std::stoi(Hex.substr(I, 2), nullptr, 16)));
    umockdev_testbed_set_attribute_binary(Testbed, (std::string("/sys") + KSysPath).c_str(), "descriptors",
                                          Bytes.data(), gint(Bytes.size()));
    Register();
    EXPECT_FALSE(Usb->Open(0));
    const auto Lines = Journal->Copy();
    EXPECT_NE(std::find(Lines.begin(), Lines.end(), "Wrong Device Configuration"), Lines.end());
    std::string Name = "x";
    Usb->GetFriendlyName(Name);
    EXPECT_EQ(Name, "");
}

// The box device itself on the libusb backend: its transfer threads, the open state machine on
// this test's event loop (the main thread) and a heart thread that distributes, acts and sends
// the signal every millisecond. The box arrives by a hotplug notification, opens, identifies
// itself, connects its DHF and paces; unplugged, the device closes; replugged, it opens again.
class LibUsbDeviceOnUmockdev : public ::testing::Test {
protected:
    void SetUp() override {
        Testbed = umockdev_testbed_new();
        ASSERT_TRUE(umockdev_in_mock_environment()) << "run under umockdev-wrapper";
        Dispatcher->AdoptCurrentThread();
        SetMainThreadDispatcher(Dispatcher);
        const TBoxDeviceParts Parts = StartBoxDeviceComponents<TRecordingJournal>();
        Journal = std::dynamic_pointer_cast<TRecordingJournal>(TKordavexFactory::GetInterface<IJournal>());
        Clock = Parts.Clock;
        Usb = Parts.Usb;
        std::dynamic_pointer_cast<IUSBBackendSetting>(Usb)->SetBackend(ubUsb);
        // libusb starts here, with no box on the bus, and registers for hotplug notifications.
        ASSERT_EQ(Usb->GetDeviceCount(), 0);
        Device = Parts.Device;
        Device->SetOpenTarget(otNewFirmware, 0);
        Messages = MakeObserver([this](const TGUID& AKind, const TMessagePtr& AData) {
            std::lock_guard L(Lock);
            if (AKind == nkPacePulseMessage) ++Paces;
            if (AKind == nkIdMessage)
                if (auto M = std::dynamic_pointer_cast<const IIdMessage>(AData))
                    Serials.push_back(M->SerialStr());
            if (AKind == nkDeviceMessage)
                if (auto M = std::dynamic_pointer_cast<const IDeviceMessage>(AData))
                    States.push_back(M->DeviceState());
        });
        Device->GetOnKordavexChanged()->Attach(Messages);
        Heart = std::thread([this] {
            auto Next = std::chrono::steady_clock::now();
            while (!StopHeart.load()) {
                Clock->IncSimulationTime();
                Device->Distribute();
                Device->Action();
                TECGNewValues V;
                V.WaveData[size_t(beRVTip)] = 0.001f * float(Clock->Time.load() % 7);
                Device->SendECG(V);
                Next += std::chrono::milliseconds(1);
                std::this_thread::sleep_until(Next);
            }
        });
    }
    void TearDown() override {
        if (!Testbed) return;
        if (HasFailure())
            for (const auto& S : Journal->Copy())
                std::printf("  journal: %s\n", S.c_str());
        StopHeart = true;
        if (Heart.joinable()) Heart.join();
        Device->GetOnKordavexChanged()->Detach(Messages);
        Device.reset();
        Clock.reset();
        Usb.reset();
        StopBoxDeviceComponents(); // closes the device and ends libusb before the emulation goes
        if (Attached) umockdev_testbed_detach_ioctl(Testbed, KDevNode, nullptr);
        if (Handler) g_object_unref(Handler);
        g_object_unref(Testbed);
        GDevice = nullptr;
    }
    // The box is plugged in: its device appears and the kernel announces it.
    void PlugIn() {
        Emulated = std::make_unique<TEmulatedDevice>();
        Emulated->RealTime = true;
        auto S = Emulated->Box.Implant().Settings();
        S.Mode = imVVI;
        S.Rate = 100; // faster than the silent signal: it paces all the time
        Emulated->Box.Implant().SetSettings(S);
        GDevice = Emulated.get();
        GError* Error = nullptr;
        ASSERT_TRUE(umockdev_testbed_add_from_string(Testbed, DeviceRecord().c_str(), &Error))
            << (Error ? Error->message : "");
        if (!Handler) Handler = UMOCKDEV_IOCTL_BASE(g_object_new(tbox_ioctl_get_type(), nullptr));
        ASSERT_TRUE(umockdev_testbed_attach_ioctl(Testbed, KDevNode, Handler, &Error))
            << (Error ? Error->message : "");
        Attached = true;
        umockdev_testbed_uevent(Testbed, SysPath().c_str(), "add");
    }
    // Pulled out: every URB ends with -ESHUTDOWN, the device goes and the kernel says so.
    void PullOut() {
        {
            std::lock_guard L(Emulated->Lock);
            Emulated->Unplugged = true;
            for (auto& U : Emulated->Urbs)
                if (!U.Done) Finish(U, -ESHUTDOWN, 0);
        }
        umockdev_testbed_uevent(Testbed, SysPath().c_str(), "remove");
        umockdev_testbed_remove_device(Testbed, SysPath().c_str());
    }
    static std::string SysPath() { return std::string("/sys") + KSysPath; }
    bool RunUntil(const std::function<bool()>& APredicate, std::chrono::milliseconds ATimeout) {
        return Dispatcher->RunUntil(APredicate, ATimeout);
    }
    int PacesSeen() {
        std::lock_guard L(Lock);
        return Paces;
    }
    int Count(const std::string& AText) {
        auto L = Journal->Copy();
        return int(
            std::count_if(L.begin(), L.end(), [&](auto& S) { return S.find(AText) != std::string::npos; }));
    }

    std::shared_ptr<TEventLoopDispatcher> Dispatcher = std::make_shared<TEventLoopDispatcher>();
    UMockdevTestbed* Testbed = nullptr;
    UMockdevIoctlBase* Handler = nullptr;
    bool Attached = false;
    std::unique_ptr<TEmulatedDevice> Emulated;
    std::shared_ptr<TRecordingJournal> Journal;
    std::shared_ptr<TTestClock> Clock;
    std::shared_ptr<ICypressDeviceWrapper> Usb;
    std::shared_ptr<TKordavexDevice> Device;
    TObserverPtr Messages;
    std::mutex Lock;
    int Paces = 0;
    std::vector<std::string> Serials;
    std::vector<TDeviceState> States;
    std::atomic<bool> StopHeart{false};
    std::thread Heart;
};

TEST_F(LibUsbDeviceOnUmockdev, ArrivalOpensTheBoxWhichPacesAndARemovalAndReplugFollow) {
    using namespace std::chrono_literals;
    EXPECT_EQ(Device->GetDeviceState(), dsClosed);
    PlugIn();
    ASSERT_TRUE(
        RunUntil([&] { return Device->GetDeviceOpened() && Device->GetDHFInfo().ConnectState == 1; }, 10s))
        << "state " << int(Device->GetDeviceState());
    EXPECT_TRUE(Device->HasTransferThreads());
    EXPECT_EQ(Device->GetDeviceInfo().ProductId, KDVX_PRODUCT_ID);
    EXPECT_EQ(Device->GetDeviceInfo().Serial, "KX3-100042");
    EXPECT_TRUE(Device->GetDeviceInfo().IsFirmware);
    // The implant's paces come through the receive thread and the adapter to the observers.
    ASSERT_TRUE(RunUntil([&] { return PacesSeen() >= 2; }, 5s));
    // Every request went out through the send thread and came back acknowledged (the signal is
    // held during the DHF's calibration): nothing waits, nothing was lost.
    ASSERT_TRUE(RunUntil(
        [&] { return Device->AckStatistics().Count >= 6 && Device->UnacknowledgedPackets() == 0; }, 5s));
    EXPECT_EQ(Device->LostPackets(), 0);
    EXPECT_EQ(Device->DroppedPackets(), 0);
    {
        std::lock_guard L(Emulated->Lock);
        EXPECT_EQ(Emulated->Box.Counters().Acknowledged, Emulated->Box.Counters().Received);
        EXPECT_GE(Emulated->Box.Counters().Received, 6);
    }
    {
        std::lock_guard L(Lock);
        EXPECT_NE(std::find(Serials.begin(), Serials.end(), "KX3-100042"), Serials.end());
        const std::vector<TDeviceState> Opening{dsOpening, dsIntermediate, dsWhoAmI, dsOpen};
        EXPECT_EQ(States, Opening);
        States.clear();
    }

    // Pulled out: the removal closes the device and its threads end.
    PullOut();
    ASSERT_TRUE(
        RunUntil([&] { return Device->GetDeviceState() == dsClosed && !Device->HasTransferThreads(); }, 5s));
    EXPECT_EQ(Usb->GetDeviceCount(), 0);
    {
        std::lock_guard L(Lock);
        ASSERT_FALSE(States.empty());
        EXPECT_EQ(States.back(), dsClosed);
        States.clear();
    }
    const int PacesBefore = PacesSeen();

    // Plugged in again: a fresh box, opened by the arrival alone.
    umockdev_testbed_detach_ioctl(Testbed, KDevNode, nullptr);
    Attached = false;
    PlugIn();
    ASSERT_TRUE(
        RunUntil([&] { return Device->GetDeviceOpened() && Device->GetDHFInfo().ConnectState == 1; }, 10s));
    ASSERT_TRUE(RunUntil([&] { return PacesSeen() >= PacesBefore + 2; }, 5s));
    EXPECT_EQ(Count("AB connected"), 2);
}
