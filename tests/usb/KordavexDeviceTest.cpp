// The box device on the real USB layer with the virtual box behind it, in lockstep: requests, the
// open timer and the box run on a simulated clock the test moves, tick by tick.
#include "usb/KordavexDevice.h"
#include "BoxDeviceRig.h"
#include "UsbFixture.h"
#include "core/MainThread.h"
#include "core/Subject.h"
#include "interfaces/HeartModel.h"
#include "usb/BankDecision.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

class BoxDevice : public ::testing::Test {
protected:
    void SetUp() override {
        const TBoxDeviceParts Parts = StartBoxDeviceComponents<TRecordingJournal>();
        Journal = std::dynamic_pointer_cast<TRecordingJournal>(TKordavexFactory::GetInterface<IJournal>());
        Clock = Parts.Clock;
        Box = Parts.UseVirtualBox();
        Device = Parts.Device;
        Box->SetLockstep(true);
        Device->SetLockstep(true);
        Messages = MakeObserver([this](const TGUID& AKind, const TMessagePtr& AData) {
            std::lock_guard L(Lock);
            Kinds.push_back(AKind);
            if (AKind == nkPacePulseMessage) {
                ++Paces;
                if (auto P = std::dynamic_pointer_cast<const IPacePulseMessage>(AData))
                    PaceTimes.push_back(P->KordavexCreationTime());
            }
            if (AKind == nkShockMessage) ++Shocks;
            if (AKind == nkDeviceMessage)
                if (auto M = std::dynamic_pointer_cast<const IDeviceMessage>(AData))
                    States.push_back(M->DeviceState());
            if (AKind == nkInterfaceLoopMessage)
                if (auto M = std::dynamic_pointer_cast<const IInterfaceLoopMessage>(AData))
                    LoopCounts.push_back(M->CountTotal());
        });
        Device->GetOnKordavexChanged()->Attach(Messages);
    }
    void TearDown() override {
        // A failed run shows what the device went through.
        if (HasFailure())
            for (const auto& S : Journal->Copy())
                std::printf("  journal: %s\n", S.c_str());
        Device->GetOnKordavexChanged()->Detach(Messages);
        Box.reset();
        Device.reset();
        Clock.reset();
        StopBoxDeviceComponents();
    }
    // One heart-loop tick as the model runs it: distribute, then the signal goes out.
    void Tick(float AVentricle = 0) {
        Clock->IncSimulationTime();
        Device->Distribute();
        Device->Action();
        TECGNewValues V;
        V.WaveData[size_t(beRVTip)] = AVentricle;
        Device->SendECG(V);
    }
    void Run(int AMs) {
        for (int I = 0; I < AMs; ++I)
            Tick();
    }
    void StartHardware(TOpenTarget ATarget) {
        Device->Close(false);
        Device->SetOpenTarget(ATarget, 0);
        Device->Open();
    }
    // Threads of this process with the name AName.
    static int ThreadsNamed(const std::string& AName) {
        int N = 0;
        std::error_code Ec;
        for (const auto& T : std::filesystem::directory_iterator("/proc/self/task", Ec)) {
            std::ifstream In(T.path() / "comm");
            std::string Name;
            std::getline(In, Name);
            N += Name == AName;
        }
        return N;
    }
    int Count(const std::string& AText) {
        auto L = Journal->Copy();
        return int(
            std::count_if(L.begin(), L.end(), [&](auto& S) { return S.find(AText) != std::string::npos; }));
    }

    std::shared_ptr<TRecordingJournal> Journal;
    std::shared_ptr<TTestClock> Clock;
    std::shared_ptr<IVirtualAdapterBox> Box;
    std::shared_ptr<TKordavexDevice> Device;
    TObserverPtr Messages;
    std::mutex Lock;
    std::vector<TGUID> Kinds;
    std::vector<int64_t> LoopCounts;
    std::vector<TKordavexTime> PaceTimes;
    std::vector<TDeviceState> States;
    int Paces = 0, Shocks = 0;
};

TEST_F(BoxDevice, OpensIdentifiesAndCalibratesInLockstep) {
    StartHardware(otNewFirmware);
    Run(1500);
    EXPECT_EQ(Device->GetDeviceState(), dsOpen);
    EXPECT_TRUE(Device->GetDeviceOpened());
    EXPECT_EQ(Device->GetDeviceInfo().Serial, Box->GetIdentity().Serial);
    EXPECT_EQ(Device->GetDHFInfo().ConnectState, 1);
    EXPECT_EQ(Count("AB connected"), 1);
    // Calibration runs 10 s after the DHF connected, then ends.
    EXPECT_TRUE(Device->GetDHFInfo().InCalibration);
    Run(10000);
    EXPECT_FALSE(Device->GetDHFInfo().InCalibration);
    EXPECT_GE(Count("THardwareAdapter.SendCalibrate (cali)"), 1);
    EXPECT_EQ(Device->GetDHFInfo().FBoxType, btStandard);
    // The ticking thread moved every packet itself: no transfer thread runs, and every packet the
    // box took was answered within its step.
    EXPECT_EQ(ThreadsNamed("TSendThread") + ThreadsNamed("TReceiveThread"), 0);
    EXPECT_EQ(Device->UnacknowledgedPackets(), 0);
    EXPECT_EQ(Box->PendingToHost(), 0);
    EXPECT_EQ(Device->AckStatistics().Lost, 0);
}

// The firmware/boot-loader cases: wrong bank, a flip that does not take, no answer, product id.
struct TOpenCase {
    const char* Name;
    TOpenTarget Target;
    int32_t Bank;
    int32_t FW0, FW1;
    bool PowerOnInFirmware;
    TDeviceState Expected;
};

class BoxDeviceOpen : public BoxDevice, public ::testing::WithParamInterface<TOpenCase> {};

TEST_P(BoxDeviceOpen, EndsInTheExpectedState) {
    const TOpenCase C = GetParam();
    auto Id = Box->GetIdentity();
    Id.Bank = C.Bank;
    Id.FWVersion0 = C.FW0;
    Id.FWVersion1 = C.FW1;
    Id.PowerOnInFirmware = C.PowerOnInFirmware;
    Box->SetIdentity(Id);
    Box->Unplug();
    Box->Replug();
    StartHardware(C.Target);
    Run(15000);
    EXPECT_EQ(Device->GetDeviceState(), C.Expected) << C.Name;
    if (C.Expected == dsOpen) {
        const TDeviceInfo I = Device->GetDeviceInfo();
        EXPECT_TRUE(I.IsFirmware);
        const bool NewerActive = (I.ActiveBank == 0) == (C.FW0 >= C.FW1);
        if (C.Target == otNewFirmware) {
            EXPECT_TRUE(NewerActive) << C.Name;
        }
        if (C.Target == otOldFirmware) {
            EXPECT_FALSE(NewerActive) << C.Name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoxDeviceOpen,
    ::testing::Values(
        TOpenCase{"newer bank running", otNewFirmware, 0, 0x210, 0x200, true, dsOpen},
        TOpenCase{"older bank running: reset, flip, start", otNewFirmware, 1, 0x210, 0x200, true, dsOpen},
        TOpenCase{"boot loader with newer bank: start", otNewFirmware, 0, 0x210, 0x200, false, dsOpen},
        TOpenCase{"old firmware wanted", otOldFirmware, 0, 0x210, 0x200, true, dsOpen}),
    [](const auto& I) { return std::string("Case") + std::to_string(I.index); });

TEST_F(BoxDevice, WrongProductIdStaysClosed) {
    auto Id = Box->GetIdentity();
    Id.ProductId = 1454;
    Box->SetIdentity(Id);
    Box->Unplug();
    Box->Replug();
    StartHardware(otNewFirmware);
    Run(3000);
    EXPECT_EQ(Device->GetDeviceState(), dsClosed);
    EXPECT_FALSE(Device->HasTransferThreads());
    EXPECT_GE(Count("wrong product id 1454"), 1); // the replug may open once more
}

TEST_F(BoxDevice, NoWhoAmIAnswerReopensAtMostFiveTimes) {
    StartHardware(otNewFirmware);
    Run(1);
    // Nothing reaches the box: the who-am-I request stays unanswered.
    Box->StallEndpoint(false, true);
    Run(40000);
    EXPECT_NE(Device->GetDeviceState(), dsOpen);
    EXPECT_GE(Device->GetOpenAttemtps(), 5);
    EXPECT_LE(Count("no answer to who-am-I"), 5);
    EXPECT_GE(Count("no answer to who-am-I"), 1);
}

TEST_F(BoxDevice, PacesAreDeliveredAtTheImplantRateAfterTheFirst500Ms) {
    auto S = Box->GetImplant();
    S.Mode = imVVI;
    S.Rate = 60;
    Box->SetImplant(S);
    StartHardware(otNewFirmware);
    Run(12000);
    const int Delivered = Count(" V delivered");
    // About one per second from the DHF's connection plus 500 ms (the implant paces a silent heart).
    EXPECT_GE(Paces, 9);
    EXPECT_LE(Paces, 13);
    EXPECT_EQ(Delivered, Paces);
    // Before the DHF connected a pulse is suppressed with a line; in its first 500 ms it is
    // dropped without one.
    const TDHFInfo I = Device->GetDHFInfo();
    for (TKordavexTime T : PaceTimes)
        EXPECT_GT(T, I.FConnectTimePlus500);
    EXPECT_LE(Count("suppressed"), 1);
    EXPECT_GE(Count("RVTip"), Paces);
}

TEST_F(BoxDevice, HundredthAcknowledgementPublishesTheLoopMessage) {
    StartHardware(otNewFirmware);
    Run(11600); // through the calibration, when the signal is held at zero
    // A live signal sends a wave every tick.
    for (int I = 0; I < 250; ++I)
        Tick(0.001f);
    std::lock_guard L(Lock);
    ASSERT_GE(LoopCounts.size(), 2u);
    EXPECT_EQ(LoopCounts[0], 100);
    EXPECT_EQ(LoopCounts[1], 200);
    const TAckStatistics A = Device->AckStatistics();
    EXPECT_GE(A.Count, 200);
    EXPECT_EQ(A.Count100, A.Count % 100);
}

TEST_F(BoxDevice, HostilePacketsOnlyWriteAJournalLine) {
    StartHardware(otNewFirmware);
    Run(1500);
    const TDHFInfo Before = Device->GetDHFInfo();
    for (TMalformedKind K : {mkShortLen, mkUnknownCode, mkEEpromBlockId, mkZeroLength}) {
        Box->InjectMalformed(K);
        Run(2);
    }
    EXPECT_EQ(Count("Box packet refused"), 4);
    EXPECT_EQ(Device->GetDeviceState(), dsOpen);
    EXPECT_EQ(Device->GetDHFInfo().ConnectState, Before.ConnectState);
}

TEST_F(BoxDevice, UnplugClosesReplugReopensAndCloseReturns) {
    StartHardware(otNewFirmware);
    Run(1500);
    ASSERT_EQ(Device->GetDeviceState(), dsOpen);
    Box->Unplug();
    // In lockstep the removal comes at the end of the next tick; the close runs on the one after.
    Run(2);
    EXPECT_EQ(Device->GetDeviceState(), dsClosed);
    EXPECT_FALSE(Device->HasTransferThreads());
    Box->Replug();
    Run(2);
    EXPECT_EQ(Device->GetDeviceState(), dsOpening);
    Run(3000);
    EXPECT_EQ(Device->GetDeviceState(), dsOpen);
}

TEST_F(BoxDevice, ReopensAfterEveryReplugNotOnlyTheFirstFive) {
    StartHardware(otNewFirmware);
    Run(1500);
    ASSERT_EQ(Device->GetDeviceState(), dsOpen);
    // Far quicker than 30 s of wall time: the attempts of earlier opens must not add up.
    for (int Round = 1; Round <= 7; ++Round) {
        Box->Unplug();
        Run(2);
        ASSERT_EQ(Device->GetDeviceState(), dsClosed) << "round " << Round;
        Box->Replug();
        Run(3000);
        ASSERT_EQ(Device->GetDeviceState(), dsOpen) << "round " << Round;
        EXPECT_EQ(Device->GetOpenAttemtps(), 0);
    }
}

TEST_F(BoxDevice, ResetRestartsAnOpenBoxOnlyAndItOpensAgain) {
    auto Reset = std::dynamic_pointer_cast<IReset>(Device);
    ASSERT_TRUE(Reset);
    // Closed: no adapter, nothing goes out.
    Reset->Reset();
    Run(10);
    EXPECT_EQ(Box->GetCounters().Received, 0);
    StartHardware(otNewFirmware);
    Run(1500);
    ASSERT_EQ(Device->GetDeviceState(), dsOpen);
    const int64_t Reboots = Box->GetCounters().Reboots;
    const int Closes = Count("TKordavexDevice.CloseDevice");
    Reset->Reset();
    Run(5);
    EXPECT_EQ(Box->GetCounters().Reboots, Reboots + 1);
    EXPECT_GT(Count("TKordavexDevice.CloseDevice"), Closes);
    EXPECT_NE(Device->GetDeviceState(), dsOpen);
    // The box comes back in its boot loader and is started into the newer firmware again.
    Run(6000);
    EXPECT_EQ(Device->GetDeviceState(), dsOpen);
    EXPECT_TRUE(Device->GetDeviceInfo().IsFirmware);
}

TEST_F(BoxDevice, LostAcknowledgementsNeverHangTheSendThreadOrClose) {
    StartHardware(otNewFirmware);
    Run(1500);
    ASSERT_EQ(Device->GetDeviceState(), dsOpen);
    // Four lost acknowledgements fill the four places; the send thread waits, drops nothing it
    // still counts, and Close returns.
    Box->DropAcks(4);
    Run(50);
    const auto Start = std::chrono::steady_clock::now();
    Device->Close(false);
    Run(1);
    EXPECT_EQ(Device->GetDeviceState(), dsClosed);
    EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(2));
}

TEST(BankDecision, EveryRowOfTheTable) {
    // Bank 0 newer: FW0 >= FW1 with bank 0 active, or FW0 < FW1 with bank 1 active.
    const auto W = [](int32_t AIdentifier, int32_t ABank, bool ANewerActive) {
        const bool Bank0Newer = ABank == 0 ? ANewerActive : !ANewerActive;
        return TWhoAmI{ABank, AIdentifier, Bank0Newer ? 0x210 : 0x200, Bank0Newer ? 0x200 : 0x210, 0, 0};
    };
    const struct {
        int32_t Identifier, Bank;
        bool Newer;
        TOpenTarget Target;
        TBankAction Action;
    } Rows[] = {
        // Firmware running.
        {1, 0, true, otFirmware0, baFinish},
        {1, 1, true, otFirmware0, baReset},
        {1, 1, false, otFirmware1, baFinish},
        {1, 0, false, otFirmware1, baReset},
        {1, 0, true, otNewFirmware, baFinish},
        {1, 1, true, otNewFirmware, baFinish},
        {1, 0, false, otNewFirmware, baReset},
        {1, 1, false, otNewFirmware, baReset},
        {1, 0, true, otOldFirmware, baReset},
        {1, 1, false, otOldFirmware, baFinish},
        {1, 0, true, otBootLoader0, baReset},
        {1, 1, false, otBootLoader1, baReset},
        {1, 0, true, otNewBootLoader, baReset},
        {1, 0, false, otOldBootLoader, baReset},
        // Boot loader running.
        {0, 0, true, otBootLoader0, baFinish},
        {0, 1, true, otBootLoader0, baFlip},
        {0, 1, false, otBootLoader1, baFinish},
        {0, 0, false, otBootLoader1, baFlip},
        {0, 1, true, otNewBootLoader, baFinish},
        {0, 0, false, otNewBootLoader, baFlip},
        {0, 1, true, otOldBootLoader, baFlip},
        {0, 0, false, otOldBootLoader, baFinish},
        {0, 0, false, otFirmware0, baStart},
        {0, 1, true, otFirmware0, baFlip},
        {0, 1, false, otFirmware1, baStart},
        {0, 0, true, otFirmware1, baFlip},
        {0, 0, true, otNewFirmware, baStart},
        {0, 1, true, otNewFirmware, baStart},
        {0, 1, false, otNewFirmware, baFlip},
        {0, 0, true, otOldFirmware, baFlip},
        {0, 1, false, otOldFirmware, baStart},
        // Neither firmware nor boot loader: nothing.
        {2, 0, true, otNewFirmware, baNone},
        {-1, 0, true, otFirmware0, baNone},
    };
    for (const auto& R : Rows) {
        const TWhoAmI A = W(R.Identifier, R.Bank, R.Newer);
        ASSERT_EQ(NewerBankActive(A), R.Newer);
        EXPECT_EQ(BankAction(A, R.Target), R.Action)
            << "identifier " << R.Identifier << ", bank " << R.Bank << (R.Newer ? " newer" : " older")
            << ", target " << EnumName(R.Target);
    }
    // The partner targets a flip that did not take aims at.
    const std::pair<TOpenTarget, TOpenTarget> Partners[] = {{otBootLoader0, otBootLoader1},
                                                            {otNewBootLoader, otOldBootLoader},
                                                            {otFirmware0, otFirmware1},
                                                            {otNewFirmware, otOldFirmware}};
    for (auto [A, B] : Partners) {
        EXPECT_EQ(PartnerTarget(A), B);
        EXPECT_EQ(PartnerTarget(B), A);
    }
    EXPECT_EQ(PartnerTarget(otCurrent), otCurrent);
}

// A boot loader in the older bank with the newer firmware wanted: it is flipped. A flip that
// takes starts the newer bank; one the box refuses is not repeated, and the older bank is started.
TEST_F(BoxDevice, AFlipThatDoesNotTakeIsNotRepeated) {
    for (const bool Refused : {false, true}) {
        SCOPED_TRACE(Refused ? "refused" : "taken");
        {
            std::lock_guard L(Journal->Lock);
            Journal->Lines.clear();
        }
        auto Id = Box->GetIdentity();
        Id.Bank = 1;
        Id.FWVersion0 = 0x210;
        Id.FWVersion1 = 0x200;
        Id.PowerOnInFirmware = false;
        Box->SetIdentity(Id);
        Box->Unplug();
        Box->Replug();
        Box->RefuseFlips(Refused ? 1 : 0);
        StartHardware(otNewFirmware);
        Run(12000);
        ASSERT_EQ(Device->GetDeviceState(), dsOpen);
        const TDeviceInfo I = Device->GetDeviceInfo();
        EXPECT_TRUE(I.IsFirmware);
        EXPECT_EQ(I.ActiveBank, Refused ? 1 : 0);
        EXPECT_EQ(Count("THardwareAdapter.SendFlipBank"), 1);
        EXPECT_EQ(Count("THardwareAdapter.SendStartFirmware"), 1);
    }
}

TEST_F(BoxDevice, EveryStateChangeIsPublishedOnce) {
    StartHardware(otNewFirmware);
    Run(1500);
    ASSERT_EQ(Device->GetDeviceState(), dsOpen);
    Device->Close(false);
    Run(2);
    ASSERT_EQ(Device->GetDeviceState(), dsClosed);
    std::lock_guard L(Lock);
    EXPECT_EQ(States,
              (std::vector<TDeviceState>{dsOpening, dsIntermediate, dsWhoAmI, dsOpen, dsAbort, dsClosed}));
}

TEST_F(BoxDevice, LostAcknowledgementsAreJournalledCountedAndTheSignalGoesOn) {
    StartHardware(otNewFirmware);
    Run(11600); // through the calibration
    ASSERT_EQ(Device->GetDeviceState(), dsOpen);
    Box->DropAcks(4);
    for (int I = 0; I < 100; ++I)
        Tick(0.001f);
    // Four waves out and never acknowledged: the link stands.
    const int64_t Stood = Box->GetCounters().Waves;
    for (int I = 0; I < 100; ++I)
        Tick(0.001f);
    EXPECT_EQ(Box->GetCounters().Waves, Stood);
    EXPECT_EQ(Device->UnacknowledgedPackets(), 4);
    EXPECT_EQ(Device->GetTransferListCount(), 4);
    EXPECT_EQ(Count("packets counted as lost"), 0);
    // After a second without an acknowledgement they count as lost and the signal flows again.
    for (int I = 0; I < 1000; ++I)
        Tick(0.001f);
    EXPECT_EQ(Count("TKordavexDevice: no acknowledgement for 1000 ms, 4 packets counted as lost"), 1);
    EXPECT_EQ(Count("ResetList"), 0);
    EXPECT_EQ(Device->LostPackets(), 4);
    EXPECT_EQ(Device->AckStatistics().Lost, 4);
    EXPECT_GT(Box->GetCounters().Waves, Stood + 50);
    EXPECT_EQ(Device->GetTransferListCount() <= KDVX_MAX_UNACKNOWLEDGED, true);
    EXPECT_EQ(Device->GetDeviceState(), dsOpen);
}

} // namespace
