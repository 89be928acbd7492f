#pragma once
// The box device in real time on the real USB layer with the virtual box behind it, a data root in
// a temp folder, and helpers to make firmware images and update files on the spot.
#include "../core/RecordingJournal.h"
#include "../core/TempFolder.h"
#include "core/Folders.h"
#include "core/MainThread.h"
#include "usb/FirmwareFile.h"
#include "usb/KordavexDevice.h"
#include "usb/Registration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

inline std::vector<uint8_t> TestImage(size_t ASize, int32_t AVersion, uint8_t ASeed = 7) {
    std::vector<uint8_t> Image(ASize);
    uint32_t X = 0x9E3779B9u * (ASeed + 1);
    for (auto& B : Image) {
        X ^= X << 13, X ^= X >> 17, X ^= X << 5;
        B = uint8_t(X);
    }
    if (ASize >= KX_IMAGE_VERSION_OFFSET + 4) std::memcpy(Image.data() + KX_IMAGE_VERSION_OFFSET, &AVersion, 4);
    return Image;
}

class FirmwareFixture : public ::testing::Test {
protected:
    void SetUp() override {
        TFolders::SetArguments(std::vector<std::string>{"Datapath=" + Root.Path()});
        Dispatcher = std::make_shared<TEventLoopDispatcher>();
        Dispatcher->AdoptCurrentThread();
        auto Other = NewDispatcher();
        SetMainThreadDispatcher(Other ? Other : Dispatcher);
        TKordavexFactory::AddInterface<TRecordingJournal, IJournal>();
        RegisterUSBComponents();
        RegisterBoxDeviceComponents();
        TKordavexFactory::CreateInterfaces();
        TKordavexFactory::InitializeInterfaceLinks();
        TKordavexFactory::Initialize();
        Journal = std::dynamic_pointer_cast<TRecordingJournal>(TKordavexFactory::GetInterface<IJournal>());
        auto Setting =
            std::dynamic_pointer_cast<IUSBBackendSetting>(TKordavexFactory::GetInterface<ICypressDeviceWrapper>());
        Setting->SetBackend(ubVirtual);
        Box = Setting->GetVirtualBox();
        Device = std::dynamic_pointer_cast<TKordavexDevice>(TKordavexFactory::GetInterface<IKordavexDevice>());
    }
    void TearDown() override {
        if (HasFailure())
            for (const auto& S : Journal->Copy())
                std::printf("  journal: %s\n", S.c_str());
        Box.reset();
        Device.reset();
        TKordavexFactory::Finalize();
        TKordavexFactory::FinalizeInterfaceLinks();
        TKordavexFactory::FreeInterfaces();
        TKordavexFactory::Clear();
        SetMainThreadDispatcher(std::make_shared<TEventLoopDispatcher>());
        TFolders::ResetArguments();
    }
    // Another main-thread dispatcher (the window toolkit's), installed before the components are made.
    virtual std::shared_ptr<IMainThreadDispatcher> NewDispatcher() { return nullptr; }
    // A box of revision ARev. AInBootLoader: it powers on in the boot loader of its older bank,
    // which the update's default target takes at once.
    void SetBox(uint32_t ARev, bool AInBootLoader = true) {
        TVirtualBoxIdentity I = Box->GetIdentity();
        I.HWRevision = ARev;
        if (AInBootLoader) {
            I.PowerOnInFirmware = false;
            I.Bank = 1; // FWVersion1 < FWVersion0: the older bank
        }
        // Closed first, and the plug events delivered, so that nothing of the old box is left
        // to end the next open.
        Device->Close(false);
        Dispatcher->RunUntil([&] { return Device->GetDeviceState() == dsClosed; }, std::chrono::seconds(5));
        Box->SetIdentity(I);
        Box->Unplug();
        Dispatcher->RunFor(std::chrono::milliseconds(50));
        Box->Replug();
        Dispatcher->RunFor(std::chrono::milliseconds(50));
    }
    // Opens the box in its boot loader through the device's own open sequence.
    void OpenBootLoader() {
        Device->SetOpenTarget(otOldBootLoader, 0);
        Device->Open();
        std::atomic<bool> Stop{false};
        std::thread Pump([&] {
            while (!Stop) {
                Device->Distribute();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        Dispatcher->RunUntil([&] { return Device->GetDeviceState() == dsOpen && Device->GetDeviceInfo().HW_Revision != 0; },
                             std::chrono::seconds(15));
        Stop = true;
        Pump.join();
        ASSERT_EQ(Device->GetDeviceState(), dsOpen);
    }
    std::string WriteUpdateFile(const std::string& AFolder, const std::string& AName, const std::vector<uint8_t>& ABytes) {
        const std::string F = AFolder + "/" + AName;
        std::ofstream Out(F, std::ios::binary);
        Out.write(reinterpret_cast<const char*>(ABytes.data()), std::streamsize(ABytes.size()));
        return F;
    }
    std::vector<uint8_t> Packed(const std::vector<uint8_t>& AImage) {
        TCrypto Crypto;
        return PackFirmwareFile(AImage, FirmwareKey(), Crypto);
    }
    int JournalCount(const std::string& AText) {
        auto L = Journal->Copy();
        return int(std::count(L.begin(), L.end(), AText));
    }

    TTempFolder Root;
    std::shared_ptr<TEventLoopDispatcher> Dispatcher;
    std::shared_ptr<TRecordingJournal> Journal;
    std::shared_ptr<IVirtualAdapterBox> Box;
    std::shared_ptr<TKordavexDevice> Device;
};
