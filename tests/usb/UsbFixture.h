/*
 * Builds the factory's USB components with a recording journal and switches the wrapper to the
 * virtual box backend. Tests then get the interface, the backend setting, the box and the concrete
 * wrapper, which exposes the transfer counts. HostPacket and WavePacket build host-to-box packets,
 * and Send copies one into the wrapper's out buffer before SendAsync. Collect plays the receive
 * thread from the slot at Next, so OpenLockstep and Reopen reset Next to 0 before receives are
 * posted. TearDown drops the shared pointers before the factory is finalized and cleared.
 */
#pragma once
// The USB layer from the registry with the virtual box behind it, and a receive pump that plays
// the receive thread: eight posted receives, visited in ring order.
#include "../core/RecordingJournal.h"
#include "core/Factory.h"
#include "usb/BoxPackets.h"
#include "usb/CypressDeviceWrapper.h"
#include "usb/Registration.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

inline CMD_HTS32 HostPacket(uint8_t ACode, uint32_t AId, const void* APayload = nullptr, size_t ASize = 0,
                            uint8_t ALen = 0) {
    CMD_HTS32 P;
    // The whole packet is first filled with KX_FILL_BYTE, so the bytes that neither the header nor
    // the payload overwrites have a known value.
    std::memset(&P, KX_FILL_BYTE, sizeof P);
    // Len is ALen when it is non-zero, otherwise the header size plus the payload size. A wave
    // packet gets KX_HEADER_SIZE + sizeof(GCSWaveParam32), and the console test passes 64 to
    // override it.
    P.Header = {ACode, KX_HTS_PACKET_SIZE, 0, uint8_t(ALen ? ALen : KX_HEADER_SIZE + ASize), AId};
    if (ASize) std::memcpy(P.Data, APayload, ASize);
    return P;
}

inline CMD_HTS32 WavePacket(uint32_t AId, float AAtrial, float AVentricle) {
    GCSWaveParam32 W{};
    W.Channel[beATip] = AAtrial;
    W.Channel[beRVTip] = AVentricle;
    return HostPacket(KXCMD_HTS_WAVE, AId, &W, sizeof W);
}

class UsbLayer : public ::testing::Test {
protected:
    void SetUp() override {
        TKordavexFactory::AddInterface<TRecordingJournal, IJournal>();
        RegisterUSBComponents();
        TKordavexFactory::CreateInterfaces();
        TKordavexFactory::InitializeInterfaceLinks();
        TKordavexFactory::Initialize();
        Journal = std::dynamic_pointer_cast<TRecordingJournal>(TKordavexFactory::GetInterface<IJournal>());
        Usb = TKordavexFactory::GetInterface<ICypressDeviceWrapper>();
        Setting = std::dynamic_pointer_cast<IUSBBackendSetting>(Usb);
        // The virtual backend must be selected before GetVirtualBox, or there is no box to hand to
        // the tests.
        Setting->SetBackend(ubVirtual);
        Box = Setting->GetVirtualBox();
        // The concrete wrapper gives access to InCount and OutCount. The pointer is null if the
        // registry delivers another class.
        Wrapper = dynamic_cast<TCypressDeviceWrapper*>(Usb.get());
    }
    void TearDown() override {
        Box.reset();
        Setting.reset();
        Usb.reset();
        TKordavexFactory::Finalize();
        TKordavexFactory::FinalizeInterfaceLinks();
        TKordavexFactory::FreeInterfaces();
        TKordavexFactory::Clear();
    }
    void Register() {
        // The notification may come from another thread in real time, so every access to Events
        // goes through EventLock.
        Usb->RegisterForPnpDevice([this](uint32_t AEvent) {
            std::lock_guard L(EventLock);
            Events.push_back(AEvent);
        });
    }
    void OpenLockstep() {
        Box->SetLockstep(true);
        Register();
        ASSERT_TRUE(Usb->Open(0));
        Next = 0;
    }
    bool Send(const CMD_HTS32& APacket) {
        std::memcpy(&Usb->GetOutData()->OutData, &APacket, sizeof APacket);
        return Usb->SendAsync();
    }
    void PostAll() {
        for (int I = 0; I < KDVX_IN_SLOTS; ++I)
            ASSERT_TRUE(Usb->RecvAsync(I));
    }
    // Closes and opens the device again with every receive posted (after a reset or a restart).
    void Reopen() {
        Usb->Close();
        ASSERT_TRUE(Usb->Open(0));
        Next = 0;
        PostAll();
    }
    // Every posted receive ends without data and with AError.
    void ExpectReceivesFail(uint32_t AError) {
        // Waits up to a second on each of the eight slots. A slot that never completes fails the
        // test through ASSERT, which is why callers wrap this in ASSERT_NO_FATAL_FAILURE.
        for (int I = 0; I < KDVX_IN_SLOTS; ++I) {
            ASSERT_TRUE((*Usb->GetInDatas())[I].Event.Wait(1000));
            EXPECT_FALSE(Usb->GetAsyncInResult(I));
            EXPECT_EQ(Usb->GetLastError(), AError);
        }
    }
    // Takes every completed receive in ring order and posts it again; failures are counted.
    int Collect(int AWaitMs = 0) {
        int N = 0;
        for (;;) {
            TUSBData& S = (*Usb->GetInDatas())[Next];
            // Only the first slot waits AWaitMs. After that, slots are only polled, so the loop
            // ends at the first slot that has not completed.
            if (!S.Event.Wait(N == 0 ? AWaitMs : 0)) break;
            // A completion is judged once: a successful one adds its packet to Received and to the
            // returned count, and a failed one adds only its error code.
            if (Usb->GetAsyncInResult(Next)) {
                Received.push_back(S.InData);
                ++N;
            } else {
                Failures.push_back(Usb->GetLastError());
            }
            Next = (Next + 1) % KDVX_IN_SLOTS;
            // The loop also ends when a post is refused, and the count of packets received so far
            // is returned.
            if (!Usb->RecvAsync(Next)) break;
        }
        return N;
    }
    int CountOf(uint8_t ACode) const {
        int N = 0;
        for (const auto& P : Received)
            N += P.Header.CMD == ACode;
        return N;
    }
    std::vector<uint32_t> PnpEvents() {
        std::lock_guard L(EventLock);
        return Events;
    }

    std::shared_ptr<TRecordingJournal> Journal;
    std::shared_ptr<ICypressDeviceWrapper> Usb;
    std::shared_ptr<IUSBBackendSetting> Setting;
    std::shared_ptr<IVirtualAdapterBox> Box;
    TCypressDeviceWrapper* Wrapper = nullptr;
    std::vector<CMD_STH32> Received;
    std::vector<uint32_t> Failures;
    int Next = 0;
    std::mutex EventLock;
    std::vector<uint32_t> Events;
};
