// The USB layer through its interface with the virtual box behind it: counts, refusals, closed
// device, removal, every packet kind, the implant, faults, and real time with two threads.
#include "UsbFixture.h"
#include "usb/VirtualImplant.h"

#include <atomic>
#include <thread>

TEST_F(UsbLayer, NinthReceiveAndFifthUnacknowledgedSendAreRefused) {
    OpenLockstep();
    PostAll();
    // With all eight slots posted, a ninth post is refused and keeps no count, as the check of
    // InCount shows.
    EXPECT_FALSE(Usb->RecvAsync(0));
    EXPECT_EQ(Usb->GetLastError(), KDVX_ERROR_OVERRUN);
    EXPECT_EQ(Wrapper->InCount(), 8);

    // The delay keeps the four pings unacknowledged, so the fifth send meets the limit of four
    // outstanding sends.
    Box->SetAckDelay(5000); // acknowledgements 5 simulated ms late
    for (uint32_t I = 0; I < 4; ++I)
        ASSERT_TRUE(Send(HostPacket(KXCMD_HTS_PING, 1000 + I)));
    // Id 1004 would be the fifth outstanding send. Nothing is sent, so OutCount stays at four.
    EXPECT_FALSE(Send(HostPacket(KXCMD_HTS_PING, 1004)));
    EXPECT_EQ(Usb->GetLastError(), KDVX_ERROR_OVERRUN);
    EXPECT_EQ(Box->GetCounters().Received, 4) << "the refused packet must not reach the box";
    EXPECT_EQ(Wrapper->OutCount(), 4);

    // At simulated ms 5 the delayed acknowledgements are due. Collecting all four frees every
    // place, so the same Id 1004 now goes out.
    Box->AdvanceTo(5);
    ASSERT_EQ(Collect(), 4);
    EXPECT_EQ(CountOf(KXCMD_STH_ACK), 4);
    EXPECT_EQ(Wrapper->OutCount(), 0);
    EXPECT_TRUE(Send(HostPacket(KXCMD_HTS_PING, 1004)));
}

TEST_F(UsbLayer, OneAcknowledgementAllowsOneMoreSend) {
    OpenLockstep();
    PostAll();
    Box->SetAckDelay(2000);
    for (uint32_t I = 0; I < 4; ++I)
        ASSERT_TRUE(Send(HostPacket(KXCMD_HTS_PING, I + 1)));
    // At 2 ms all four acknowledgements are due, but only slot 0 is judged, so exactly one place
    // is freed.
    Box->AdvanceTo(2);
    // Judge just the first acknowledgement.
    ASSERT_TRUE((*Usb->GetInDatas())[0].Event.Wait(0));
    ASSERT_TRUE(Usb->GetAsyncInResult(0));
    EXPECT_EQ(Wrapper->OutCount(), 3);
    // One freed place is enough for Id 5. Id 6 meets the limit of four again.
    EXPECT_TRUE(Send(HostPacket(KXCMD_HTS_PING, 5)));
    EXPECT_FALSE(Send(HostPacket(KXCMD_HTS_PING, 6)));
    EXPECT_FALSE(Usb->GetAsyncInResult(0)) << "a completion is judged once";
}

TEST_F(UsbLayer, OpenRefusesIndexSixteenAndUnregisteredUse) {
    Box->SetLockstep(true);
    // Open must fail until a PnP callback is registered.
    EXPECT_FALSE(Usb->Open(0)) << "no device object before registration";
    Register();
    // Index 16 is refused as an invalid parameter, and index 1 is refused too because the virtual
    // box answers only at index 0.
    EXPECT_FALSE(Usb->Open(16));
    EXPECT_EQ(Usb->GetLastError(), KDVX_ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(Usb->Open(1)) << "only one virtual box";
    // Info starts non-zero, so the check shows that GetDeviceInfo clears it while nothing is open.
    KDVX_DEVICE_INFO Info{1, 1};
    Usb->GetDeviceInfo(Info);
    EXPECT_EQ(Info.VendorId, 0);
    // A second registration throws. The try block below repeats it only to compare the message
    // text.
    EXPECT_THROW(Register(), EKordavexError);
    try {
        Register();
    } catch (const EKordavexError& E) {
        EXPECT_STREQ(E.what(), "Application is already registered for PNP device");
    }
    // Refused before anything happens: an open device stays open.
    ASSERT_TRUE(Usb->Open(0));
    // The refused open at 16 leaves the device at index 0 open, as its product id shows.
    EXPECT_FALSE(Usb->Open(16));
    Usb->GetDeviceInfo(Info);
    EXPECT_EQ(Info.ProductId, KDVX_PRODUCT_ID);
    // An empty callback unregisters, and unregistering also closes the device. A second empty
    // registration throws because nothing is registered any more.
    Usb->RegisterForPnpDevice({});
    Usb->GetDeviceInfo(Info);
    EXPECT_EQ(Info.ProductId, 0) << "unregistering closes";
    try {
        Usb->RegisterForPnpDevice({});
        ADD_FAILURE();
    } catch (const EKordavexError& E) {
        EXPECT_STREQ(E.what(), "Application is not yet registered for PNP device");
    }
}

TEST_F(UsbLayer, ClosedDeviceHasNoInfoAndNoName) {
    std::string Name = "stale";
    // Both outputs start with stale values, so the checks prove that a closed device overwrites
    // them with empty ones.
    KDVX_DEVICE_INFO Info{7, 7};
    Usb->GetFriendlyName(Name);
    Usb->GetDeviceInfo(Info);
    EXPECT_EQ(Name, "");
    EXPECT_EQ(Info.VendorId, 0);
    EXPECT_EQ(Info.ProductId, 0);
    OpenLockstep();
    Usb->GetFriendlyName(Name);
    Usb->GetDeviceInfo(Info);
    EXPECT_EQ(Name, "Kordavex III Interface");
    EXPECT_EQ(Info.ProductId, KDVX_PRODUCT_ID);
    EXPECT_EQ(Info.VendorId, 0x04B4);
    Usb->Close();
    Usb->GetFriendlyName(Name);
    Usb->GetDeviceInfo(Info);
    EXPECT_EQ(Name, "");
    EXPECT_EQ(Info.ProductId, 0);
    // After Close, a send fails as well.
    EXPECT_FALSE(Send(HostPacket(KXCMD_HTS_PING, 1)));
}

TEST_F(UsbLayer, RemovalWithPendingTransfersReleasesTheCounts) {
    OpenLockstep();
    PostAll();
    // With every acknowledgement dropped, the four pings stay outstanding, so the removal happens
    // while OutCount is four.
    Box->DropAcks(4);
    for (uint32_t I = 0; I < 4; ++I)
        ASSERT_TRUE(Send(HostPacket(KXCMD_HTS_PING, I + 1)));
    // Unplugging fails each of the eight posted receives with an I/O device error and gives their
    // counts back.
    Box->Unplug();
    ASSERT_NO_FATAL_FAILURE(ExpectReceivesFail(KDVX_ERROR_IO_DEVICE));
    EXPECT_EQ(Wrapper->InCount(), 0);
    EXPECT_FALSE(Usb->RecvAsync(0));
    EXPECT_EQ(Wrapper->InCount(), 0) << "a refused post keeps no count";
    // A removed box is no longer counted, and Replug below brings the count back to one.
    EXPECT_EQ(Usb->GetDeviceCount(), 0);
    // No acknowledgement can free the four outstanding sends now, so only Close brings OutCount
    // back to zero.
    Usb->Close();
    EXPECT_EQ(Wrapper->OutCount(), 0);
    // Only the removal was reported, since the notifications are delivered here, before Replug.
    Box->DeliverNotifications(); // lockstep: on this thread
    ASSERT_EQ(PnpEvents(), std::vector<uint32_t>{KDVX_DEVICE_REMOVE_COMPLETE});

    Box->Replug();
    EXPECT_EQ(Usb->GetDeviceCount(), 1);
    ASSERT_TRUE(Usb->Open(0));
    // The new handle's receives are posted from slot 0 again, so Collect must start there too.
    Next = 0;
    PostAll();
    ASSERT_TRUE(Send(HostPacket(KXCMD_HTS_PING, 9)));
    EXPECT_EQ(Collect(), 1);
}

// Every host-to-box packet kind, answered as the firmware would, decoded into device messages.
TEST_F(UsbLayer, EveryPacketKindIsAnsweredAndDecoded) {
    OpenLockstep();
    PostAll();
    uint32_t Id = 1000;
    TBoxPacketDecoder Decoder;
    std::vector<TGUID> Kinds;
    std::vector<TMessagePtr> Messages;
    // Sends one packet and collects with no wait, so the lockstep answers must already be
    // complete. Every received packet is decoded, and each message is kept with its kind. The
    // first packet must acknowledge this packet's code and Id, and its AckCode is returned, or 999
    // when nothing came back.
    auto Exchange = [&](const CMD_HTS32& APacket) -> uint32_t {
        EXPECT_TRUE(Send(APacket));
        Received.clear();
        Collect();
        for (const auto& P : Received) {
            auto R = Decoder.Decode(reinterpret_cast<const uint8_t*>(&P), sizeof P, 0, 0);
            EXPECT_FALSE(R.Refused);
            // The comma operator keeps Kinds and Messages the same length, one entry for each
            // decoded message.
            if (R.Message) Kinds.push_back(R.Kind), Messages.push_back(R.Message);
        }
        if (Received.empty()) {
            ADD_FAILURE() << "no answer to " << int(APacket.Header.CMD);
            return 999;
        }
        const auto Ack = *reinterpret_cast<const CMD_STH_ACK_PARAM32*>(Received.front().Data);
        EXPECT_EQ(Received.front().Header.CMD, KXCMD_STH_ACK);
        EXPECT_EQ(Ack.AckCmd, APacket.Header.CMD);
        EXPECT_EQ(Ack.Id, APacket.Header.Id);
        return Ack.AckCode;
    };
    EXPECT_EQ(Exchange(HostPacket(KXCMD_HTS_ID, Id++)), KX_ACK);
    ASSERT_EQ(Kinds.back(), nkIdMessage);
    auto IdMsg = std::dynamic_pointer_cast<const IIdMessage>(Messages.back());
    EXPECT_EQ(IdMsg->SerialStr(), "KX3-100042");
    EXPECT_EQ(IdMsg->HW_RevisionStr(), "0.258"); // revision 600
    // The box numbers its answers: 0 marks the id message the PC makes itself when it closes, which
    // the firmware update must tell apart from the box's answer.
    EXPECT_NE(IdMsg->PackageNo(), 0u);

    EXPECT_EQ(Exchange(HostPacket(KXCMD_HTS_WHO_AM_I, Id++)), KX_ACK);
    auto Who = std::dynamic_pointer_cast<const IWhoAmIMessage>(Messages.back());
    EXPECT_EQ(Who->Identifier(), 1);
    EXPECT_EQ(Who->FWVersion0(), 0x0210);
    EXPECT_EQ(Who->BLVersion1(), 0x0103);

    EXPECT_EQ(Exchange(HostPacket(KXCMD_HTS_DHF_STATUS, Id++)), KX_ACK);
    EXPECT_EQ(std::dynamic_pointer_cast<const IDHFStatusMessage>(Messages.back())->ConnectedState(), 1);

    EXPECT_EQ(Exchange(HostPacket(KXCMD_HTS_READ_DHF_EEPROM, Id++)), KX_ACK);
    // The EEPROM read is answered with 11 packets. The last message decoded from them is the
    // EEPROM message checked below.
    EXPECT_EQ(CountOf(KXCMD_STH_READ_DHF_EEPROM), 11);
    ASSERT_EQ(Kinds.back(), nkDHFEEpromMessage);
    auto EE = std::dynamic_pointer_cast<const IDHFEEpromMessage>(Messages.back());
    EXPECT_EQ(EE->HWRevisionStr(), "1.002");
    // FieldText reads the serial from a fixed field of 32 bytes.
    EXPECT_EQ(FieldText(EE->DHFEEprom().Serial, 32), "KV3STD123");

    EXPECT_EQ(Exchange(HostPacket(KXCMD_HTS_ELECTRODE_CONFIG, Id++)), KX_ACK);
    auto El = std::dynamic_pointer_cast<const IElectrodeMessage>(Messages.back());
    EXPECT_EQ(El->SerialStr(), "KV3STD123");
    EXPECT_EQ(El->Electrode().Equipped[0], 0x0040);

    EXPECT_EQ(Exchange(HostPacket(KXCMD_HTS_PIGTAIL_VERSION, Id++)), KX_ACK);
    EXPECT_EQ(std::dynamic_pointer_cast<const IPigtailMessage>(Messages.back())->GetPigtail(), 1);

    EXPECT_EQ(Exchange(HostPacket(KXCMD_HTS_TEMPERATURE, Id++)), KX_ACK);
    EXPECT_NEAR(std::dynamic_pointer_cast<const ITemperatureMessage>(Messages.back())->AsCelsius(), 35.0,
                1e-3);

    CMD_HTS_CONSOLE_PARAM32 Console{};
    std::strcpy(Console.Msg, "cali defi");
    // The length is forced to 64 instead of the header plus the console payload. The box keeps the
    // text and answers it with "ok " in front.
    EXPECT_EQ(Exchange(HostPacket(KXCMD_HTS_CONSOLE, Id++, &Console, sizeof Console, 64)), KX_ACK);
    EXPECT_EQ(std::dynamic_pointer_cast<const IHWMessage>(Messages.back())->DebugMessage(), "ok cali defi");
    EXPECT_EQ(Box->GetCounters().LastConsole, "cali defi");

    // Channel 4 is accepted and stored with 400, while channel 40 is refused as an invalid
    // parameter.
    CMD_HTS_IMPEDANCE_PARAM32 Imp{4, 0, 400.0f};
    EXPECT_EQ(Exchange(HostPacket(KXCMD_HTS_IMPEDANCE, Id++, &Imp, sizeof Imp)), KX_ACK);
    EXPECT_EQ(Box->GetCounters().Impedance[4], 400.0f);
    Imp.Channel = 40;
    EXPECT_EQ(Exchange(HostPacket(KXCMD_HTS_IMPEDANCE, Id++, &Imp, sizeof Imp)), KX_INVALID_PARAM);
    EXPECT_EQ(Exchange(WavePacket(Id++, 0, 0)), KX_ACK);
    EXPECT_EQ(Exchange(HostPacket(KXCMD_HTS_PING, Id++)), KX_ACK);
    EXPECT_EQ(Exchange(HostPacket(KXCMD_HTS_CALIBRATE, Id++)), KX_INVALID_CMD);
    // The bank flip is refused in the firmware but accepted later in the boot loader.
    EXPECT_EQ(Exchange(HostPacket(KXCMD_HTS_FLIP_BANK, Id++)), KX_INVALID_CMD) << "not in the firmware";
    // Firmware update blocks are for the boot loader.
    CMD_HTS_UPDATE_PARAM32 Upd{0, {}};
    EXPECT_EQ(Exchange(HostPacket(KXCMD_HTS_UPDATE200, Id++, &Upd, sizeof Upd)), KX_INVALID_CMD);

    // Reset: acknowledged, then the box restarts in its boot loader and comes back on the bus.
    EXPECT_EQ(Exchange(HostPacket(KXCMD_HTS_RESET, Id++)), KX_ACK);
    EXPECT_FALSE(Send(HostPacket(KXCMD_HTS_PING, Id++))) << "the old handle is gone";
    // The reset ended the handle, so the device is closed, opened again and all eight receives are
    // posted once more.
    ASSERT_NO_FATAL_FAILURE(Reopen());
    EXPECT_EQ(Exchange(HostPacket(KXCMD_HTS_WHO_AM_I, Id++)), KX_ACK);
    Who = std::dynamic_pointer_cast<const IWhoAmIMessage>(Messages.back());
    // The boot loader answers with identifier 0, where the firmware answered 1.
    EXPECT_EQ(Who->Identifier(), 0);
    EXPECT_EQ(Who->Bank(), 0);
    // In the boot loader, update block 0 is accepted, and block 8192 is refused as out of range.
    EXPECT_EQ(Exchange(HostPacket(KXCMD_HTS_UPDATE200, Id++, &Upd, sizeof Upd)), KX_ACK);
    Upd.UPdId = 8192;
    EXPECT_EQ(Exchange(HostPacket(KXCMD_HTS_UPDATE200, Id++, &Upd, sizeof Upd)), KX_INVALID_PARAM);
    EXPECT_EQ(Exchange(HostPacket(KXCMD_HTS_UPDATE, Id++, &Upd, sizeof Upd)), KX_INVALID_CMD)
        << "code 23 is for revisions below 512";
    // Waves are refused by the boot loader, as is code 23 above.
    EXPECT_EQ(Exchange(WavePacket(Id++, 0, 0)), KX_INVALID_CMD);
    EXPECT_EQ(Exchange(HostPacket(KXCMD_HTS_FLIP_BANK, Id++)), KX_ACK);
    EXPECT_EQ(Exchange(HostPacket(KXCMD_HTS_WHO_AM_I, Id++)), KX_ACK);
    EXPECT_EQ(std::dynamic_pointer_cast<const IWhoAmIMessage>(Messages.back())->Bank(), 1);
    // Starting the firmware is another restart, so the handle must be reopened again.
    EXPECT_EQ(Exchange(HostPacket(KXCMD_HTS_START_FW, Id++)), KX_ACK);
    ASSERT_NO_FATAL_FAILURE(Reopen());
    EXPECT_EQ(Exchange(HostPacket(KXCMD_HTS_WHO_AM_I, Id++)), KX_ACK);
    Who = std::dynamic_pointer_cast<const IWhoAmIMessage>(Messages.back());
    EXPECT_EQ(Who->Identifier(), 1);
    EXPECT_EQ(Who->Bank(), 1) << "the flipped bank survives the restart";
    // Two reboots: the reset into the boot loader and the start of the firmware.
    EXPECT_EQ(Box->GetCounters().Reboots, 2);
    Box->DeliverNotifications(); // lockstep: on this thread
    // Each restart is reported as a removal followed by an arrival.
    EXPECT_EQ(PnpEvents(), (std::vector<uint32_t>{KDVX_DEVICE_REMOVE_COMPLETE, KDVX_DEVICE_ARRIVAL,
                                                  KDVX_DEVICE_REMOVE_COMPLETE, KDVX_DEVICE_ARRIVAL}));
}

// Lockstep closed loop on a hand-made signal: the implant's packets for a given rhythm.
class ImplantLoop : public UsbLayer {
protected:
    // Runs AMs simulated ms; the ventricle (and atrium) beat every AVentricle (AAtrium) ms with a
    // 5 ms, 10 mV deflection. Returns the pace/shock packets' times.
    std::vector<std::pair<uint8_t, TKordavexTime>> Run(TKordavexTime AMs, int AAtrium, int AVentricle,
                                                       int AVentricleOffset = 0) {
        std::vector<std::pair<uint8_t, TKordavexTime>> Out;
        uint32_t Id = 1;
        // Each simulated ms sends one wave packet, advances the box to T and collects the answers.
        // Each non-acknowledgement answer is kept with the T at which it arrived.
        for (TKordavexTime T = 1; T <= AMs; ++T) {
            // A beat lasts while T % AAtrium < 5. With 800 that means T 800 to 804, 1600 to 1604
            // and so on, and also T 1 to 4, since T starts at 1.
            const bool A = AAtrium > 0 && T % AAtrium < 5;
            // AVentricleOffset moves the ventricular beats earlier by that many ms.
            const bool V = AVentricle > 0 && (T + AVentricleOffset) % AVentricle < 5;
            EXPECT_TRUE(Send(WavePacket(Id++, A ? 0.004f : 0, V ? 0.010f : 0)))
                << USBErrorText(Usb->GetLastError()) << " at " << T;
            Box->AdvanceTo(T);
            Received.clear();
            Collect();
            for (const auto& P : Received)
                if (P.Header.CMD != KXCMD_STH_ACK) Out.emplace_back(P.Header.CMD, T);
        }
        return Out;
    }
};

TEST_F(ImplantLoop, VVIPacesAtItsRateOnASilentHeartAndIsInhibitedByAFasterOne) {
    TVirtualImplantSettings S;
    S.Mode = imVVI;
    S.Rate = 60;
    S.Amplitude = 3.0;
    S.Width = 0.5;
    Box->SetImplant(S);
    OpenLockstep();
    PostAll();
    // On a silent heart at 60/min, paces come every 1000 ms: 1000, 2000 and 3000 within 3500 ms.
    auto Paces = Run(3500, 0, 0);
    ASSERT_EQ(Paces.size(), 3u);
    EXPECT_EQ(Paces[0].second, 1000);
    EXPECT_EQ(Paces[2].second, 3000);
    // The packet as the heart model will read it.
    TBoxPacketDecoder D;
    auto R = D.Decode(nullptr, 0, 0, 0); // hostile: no packet
    EXPECT_TRUE(R.Refused);
    // The pace packet the implant builds is decoded back, and each field must survive the trip.
    const CMD_STH32 Pace = TVirtualImplant::MakePacePacket(beRVTip, beRVRing, 3.0, 0.5);
    R = D.Decode(reinterpret_cast<const uint8_t*>(&Pace), sizeof Pace, 0, 0);
    auto P = std::dynamic_pointer_cast<const IPacePulseMessage>(R.Message);
    ASSERT_TRUE(P);
    EXPECT_EQ(P->NegativeOrigin1(), beRVTip);
    EXPECT_EQ(P->PositiveDestination(), beRVRing);
    EXPECT_NEAR(P->Voltage(), 3.0, 1e-6);
    EXPECT_NEAR(P->PulseWidth(), 0.5, 1e-6);

    // An intrinsic rhythm at 75/min inhibits the 60/min implant.
    auto Inhibited = Run(4000, 0, 800);
    EXPECT_TRUE(Inhibited.empty());
}

TEST_F(ImplantLoop, DDDTracksTheAtriumAndPacesAtrialThenVentricular) {
    TVirtualImplantSettings S;
    S.Mode = imDDD;
    S.Rate = 60;
    S.AVDelay = 150;
    S.SensedAVDelay = 150;
    Box->SetImplant(S);
    OpenLockstep();
    PostAll();
    // Sinus at 75/min with AV block: every atrial beat is followed by a ventricular pace.
    auto Tracked = Run(4000, 800, 0);
    ASSERT_GE(Tracked.size(), 4u);
    for (const auto& [Code, T] : Tracked) {
        EXPECT_EQ(Code, KXCMD_STH_PACE);
        // Every pace lands 150 past a multiple of 800, the sensed AV delay counted within the 800
        // ms atrial cycle.
        EXPECT_EQ(T % 800, 150) << T;
    }
    // Silence: atrial pace, then the ventricle after the AV delay, 1000 ms apart.
    auto Silent = Run(3000, 0, 0);
    ASSERT_GE(Silent.size(), 4u);
    // The first packet is the atrial pace and the second the ventricular one 150 ms later. The
    // third is the next atrial pace, 1000 ms after the first at 60/min.
    EXPECT_EQ(Silent[1].second - Silent[0].second, 150);
    EXPECT_EQ(Silent[2].second - Silent[0].second, 1000);
}

TEST_F(ImplantLoop, SustainedFastVentricularRateGetsOneShock) {
    TVirtualImplantSettings S;
    S.Mode = imICD;
    S.Rate = 40;
    S.VFRate = 188;
    S.VFIntervals = 12;
    S.VFWindow = 16;
    S.ShockEnergy = 20;
    Box->SetImplant(S);
    OpenLockstep();
    PostAll();
    auto Out = Run(9000, 0, 300); // 200/min from 1 ms on
    std::vector<TKordavexTime> Shocks;
    for (const auto& [Code, T] : Out)
        if (Code == KXCMD_STH_SHOCK) Shocks.push_back(T);
    // Beats start at 1 ms and every 300 ms. Twelve intervals in the VF zone detect (at 3600, or at
    // 3900 when the beat at 1 ms falls before the implant's first step); 20 J charge; the shock
    // waits for the next sensed beat.
    ASSERT_EQ(Shocks.size(), 1u);
    EXPECT_EQ(Shocks[0] % 300, 0) << "synchronised to a beat: " << Shocks[0];
    // The lower bound is the earlier detection time plus the charge time and must be exceeded. The
    // upper bound adds one more 300 ms beat to the later detection.
    EXPECT_GT(Shocks[0], 3600 + TImplantTachy::ChargeTime(20));
    EXPECT_LE(Shocks[0], 3900 + TImplantTachy::ChargeTime(20) + 300);
    const CMD_STH32 Shock = TVirtualImplant::MakeShockPacket(20);
    TBoxPacketDecoder D;
    auto M = std::dynamic_pointer_cast<const IShockMessage>(
        D.Decode(reinterpret_cast<const uint8_t*>(&Shock), sizeof Shock, 0, 0).Message);
    ASSERT_TRUE(M);
    // The decoded shock is biphasic with 20 J, a tilt of 0.5 and negative polarity.
    EXPECT_EQ(M->DefiWaveType(), dwBiphasic);
    EXPECT_NEAR(M->TotalEnergy(), 20, 1e-4);
    EXPECT_NEAR(M->Tilt(), 0.5, 1e-5);
    EXPECT_EQ(M->ShockPolarity(), '-');
    // A rate below the zone gets none.
    EXPECT_TRUE(Run(3000, 0, 500).empty());
}

TEST_F(UsbLayer, InjectedFaultsAreSurvived) {
    OpenLockstep();
    PostAll();
    // Out of memory: the box refuses with AckCode 4 and keeps nothing.
    Box->NackOutOfMemory(1);
    ASSERT_TRUE(Send(WavePacket(1, 0, 0.01f)));
    ASSERT_EQ(Collect(), 1);
    EXPECT_EQ(reinterpret_cast<const CMD_STH_ACK_PARAM32*>(Received.back().Data)->AckCode, KX_NOMEM);
    // A refused wave is not counted by the box.
    EXPECT_EQ(Box->GetCounters().Waves, 0);

    // Malformed packets: a journal line each, no message, the EEPROM record untouched.
    TBoxPacketDecoder D;
    Received.clear();
    for (auto K : {mkShortLen, mkUnknownCode, mkEEpromBlockId, mkZeroLength})
        Box->InjectMalformed(K);
    // Each of the four injected packets arrives as its own receive.
    ASSERT_EQ(Collect(), 4);
    const size_t Before = Journal->Copy().size();
    for (const auto& P : Received) {
        auto R = D.Decode(reinterpret_cast<const uint8_t*>(&P), sizeof P, 0, 0);
        EXPECT_TRUE(R.Refused);
        EXPECT_FALSE(R.Message);
    }
    const auto Lines = Journal->Copy();
    // Each refused packet adds exactly one journal line. The texts of the first three are checked.
    ASSERT_EQ(Lines.size(), Before + 4);
    EXPECT_EQ(Lines[Before], "Box packet refused: KXCMD_STH_PACE with Len 12 is too short");
    EXPECT_EQ(Lines[Before + 1], "Box packet refused: Command 153 unknown");
    EXPECT_EQ(Lines[Before + 2], "Box packet refused: EEPROM block 40 out of range");
    // A bitmask of zero shows that the bad block id marked no EEPROM block as received.
    EXPECT_EQ(D.EEpromBitmask(), 0u);

    // Stalled endpoints: transfers end without data and give their counts back.
    Box->StallEndpoint(true, true);
    ASSERT_NO_FATAL_FAILURE(ExpectReceivesFail(KDVX_ERROR_NO_MORE_ITEMS));
    EXPECT_EQ(Wrapper->InCount(), 0);
    Box->StallEndpoint(true, false);
    Box->StallEndpoint(false, true);
    PostAll();
    // The stalled send is still accepted. Its failure shows only when its completion is judged,
    // and it gives its count back.
    ASSERT_TRUE(Send(HostPacket(KXCMD_HTS_PING, 7)));
    EXPECT_FALSE(Usb->GetAsyncOutResult());
    EXPECT_EQ(Usb->GetLastError(), KDVX_ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(Wrapper->OutCount(), 0);
    Box->StallEndpoint(false, false);

    // Dropped acknowledgement: the count stays until the layer is closed.
    Box->DropAcks(1);
    ASSERT_TRUE(Send(HostPacket(KXCMD_HTS_PING, 8)));
    // The acknowledgement of ping 8 is dropped, so nothing arrives and its place stays taken.
    EXPECT_EQ(Collect(), 0);
    EXPECT_EQ(Wrapper->OutCount(), 1);
    ASSERT_TRUE(Send(HostPacket(KXCMD_HTS_PING, 9)));
    EXPECT_EQ(Collect(), 1);
    // Ping 9 is acknowledged and frees its own place, so OutCount stays at one for the lost
    // acknowledgement of ping 8.
    EXPECT_EQ(Wrapper->OutCount(), 1);
    Usb->Close();
    EXPECT_EQ(Wrapper->OutCount(), 0);
}

// Real time: a receive thread and a send thread as the device layer will run them, the implant
// pacing on the monotonic clock.
TEST_F(UsbLayer, RealTimeReceiveAndSendThreads) {
    TVirtualImplantSettings S;
    S.Mode = imVVI;
    // At 300/min the implant paces every 200 ms, so paces come within the run of this test.
    S.Rate = 300;
    Box->SetImplant(S);
    Register();
    ASSERT_TRUE(Usb->Open(0));
    std::atomic<bool> Stop{false};
    std::atomic<int> Acks{0}, Paces{0};
    // Posts all eight slots, then visits them in ring order with a 10 ms wait each. After judging
    // a slot it posts that same slot again, and once Stop is set it purges what is still pending.
    std::thread Receiver([&] {
        for (int I = 0; I < KDVX_IN_SLOTS; ++I)
            Usb->RecvAsync(I);
        int Slot = 0;
        while (!Stop) {
            TUSBData& D = (*Usb->GetInDatas())[Slot];
            if (!D.Event.Wait(10)) continue;
            if (Usb->GetAsyncInResult(Slot)) {
                if (D.InData.Header.CMD == KXCMD_STH_ACK) ++Acks;
                if (D.InData.Header.CMD == KXCMD_STH_PACE) ++Paces;
            }
            Usb->RecvAsync(Slot);
            Slot = (Slot + 1) % KDVX_IN_SLOTS;
        }
        Usb->Purge();
    });
    int Sent = 0;
    // A send that is accepted waits up to 200 ms for its completion and judges it. A refusal must
    // be an overrun, meaning four sends are outstanding, and the loop yields until an
    // acknowledgement frees a place.
    for (uint32_t Id = 1; Sent < 500; ++Id) {
        const CMD_HTS32 P = WavePacket(Id, 0, 0);
        std::memcpy(&Usb->GetOutData()->OutData, &P, sizeof P);
        if (Usb->SendAsync()) {
            ++Sent;
            Usb->GetOutData()->Event.Wait(200);
            Usb->GetAsyncOutResult();
        } else {
            ASSERT_EQ(Usb->GetLastError(), KDVX_ERROR_OVERRUN);
            std::this_thread::yield();
        }
    }
    // Waits at most 300 times 2 ms for all 500 acknowledgements and at least one pace.
    for (int Wait = 0; Wait < 300 && (Acks < 500 || Paces == 0); ++Wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Stop = true;
    Receiver.join();
    EXPECT_EQ(Acks.load(), 500);
    EXPECT_GE(Paces.load(), 1);
    // Close comes after the join, so the receive thread never uses a closed device.
    Usb->Close();
}
