// The hardware adapter's packet handling: shock checks in their order, the two journal forms, the
// DC-fibber block, pace pulses around the DHF connection, the temporary-device suppression, the
// silent-signal repetition and the box type from the DHF serial.
#include "UsbFixture.h"
#include "usb/HardwareAdapter.h"
#include "usb/TransferThreads.h"
#include "usb/VirtualImplant.h"

namespace {

// The adapter's device, reduced to what it asks for: what it sends and publishes is recorded.
class TOwner final : public IHardwareAdapterOwner {
public:
    void Send(CMD_HTS32& APacket, bool) override { Sent.push_back(APacket.Header.CMD); }
    void Publish(const TGUID& AKind, const TMessagePtr& AMessage) override {
        Published.push_back(AKind);
        if (Adapter) Adapter->Inspect(AKind, AMessage);
    }
    TKordavexTime Now() const override { return Time; }
    TDeviceTypeEnum DeviceType() const override { return Type; }
    void CloseKeepTimer() override {}
    void SetDeviceIdentity(const std::string&, uint32_t) override {}
    THardwareAdapter* Adapter = nullptr;
    TKordavexTime Time = 0;
    TDeviceTypeEnum Type = dtStandard;
    std::vector<uint8_t> Sent;
    std::vector<TGUID> Published;
};

class HardwareAdapter : public ::testing::Test {
protected:
    void SetUp() override {
        TKordavexFactory::AddInterface<TRecordingJournal, IJournal>();
        TKordavexFactory::CreateInterfaces();
        TKordavexFactory::InitializeInterfaceLinks();
        TKordavexFactory::Initialize();
        Journal = std::dynamic_pointer_cast<TRecordingJournal>(TKordavexFactory::GetInterface<IJournal>());
        Owner.Adapter = &Adapter;
    }
    void TearDown() override {
        Journal.reset();
        TKordavexFactory::Finalize();
        TKordavexFactory::FinalizeInterfaceLinks();
        TKordavexFactory::FreeInterfaces();
        TKordavexFactory::Clear();
    }
    template <class P> void Receive(uint8_t ACode, const P& APayload, TKordavexTime AAt, int64_t AHighRes = 0) {
        TReceiveCommand C{};
        C.Packet.Header = {ACode, KX_STH_PACKET_SIZE, 0, uint8_t(KX_HEADER_SIZE + sizeof APayload), ++Id};
        std::memcpy(C.Packet.Data, &APayload, sizeof APayload);
        C.FKordavexCreationTime = AAt;
        C.FCreationTime = AHighRes;
        Owner.Time = AAt;
        Adapter.Handle(C, AHighRes ? AHighRes : HighResolutionMicroseconds());
    }
    void Connect(TKordavexTime AAt) { Receive(KXCMD_STH_DHF_STATUS, CMD_GCSTH_DHF_STATUS_PARAM32{1}, AAt); }
    static CMD_GCSTH_SHOCK_PARAM32 Shock(float AEnergy1, float AEnergy2, float AVolts, int32_t AType = 2,
                                         float AD1 = 0.004f, float AD2 = 0.003f) {
        return {AD1, AD2, AVolts, 0, AVolts / 2, 0, AEnergy1, AEnergy2, AType};
    }
    std::string Last() { return Journal->Copy().back(); }

    std::shared_ptr<TRecordingJournal> Journal;
    TOwner Owner;
    THardwareAdapter Adapter{Owner};
    uint32_t Id = 0;
};

TEST_F(HardwareAdapter, ShockChecksInOrderAndTheirJournalForms) {
    const struct {
        const char* Name;
        bool Connected;
        CMD_GCSTH_SHOCK_PARAM32 Shock;
        TKordavexTime At; // after a connection at 0
        const char* Reason;
    } Cases[] = {
        {"not connected comes first", false, Shock(10, 10, 700, 4, 0, 0), 5000, "not connected"},
        {"type 4 before the width", true, Shock(10, 10, 700, 4, 0, 0), 5000, "Shock type"},
        {"too short", true, Shock(10, 10, 700, 2, 0.0004f, 0.0005f), 5000, "Shock width"},
        {"within 500 ms of the connection", true, Shock(10, 10, 700), 400, "Connected time"},
        {"delivered", true, Shock(10, 10, 700), 5000, "delivered"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TOwner O;
        THardwareAdapter A(O);
        O.Adapter = &A;
        if (C.Connected) {
            TReceiveCommand S{};
            S.Packet.Header = {KXCMD_STH_DHF_STATUS, 64, 0, 12, 1};
            const int32_t One = 1;
            std::memcpy(S.Packet.Data, &One, 4);
            A.Handle(S, HighResolutionMicroseconds());
        }
        TReceiveCommand K{};
        K.Packet.Header = {KXCMD_STH_SHOCK, 64, 0, uint8_t(KX_HEADER_SIZE + sizeof C.Shock), 2};
        std::memcpy(K.Packet.Data, &C.Shock, sizeof C.Shock);
        K.FKordavexCreationTime = C.At;
        O.Time = C.At;
        A.Handle(K, HighResolutionMicroseconds());
        const std::string L = Last();
        EXPECT_NE(L.find(std::string("  ") + C.Reason), std::string::npos) << L;
        const bool Published = std::count(O.Published.begin(), O.Published.end(), nkShockMessage) == 1;
        EXPECT_EQ(Published, std::string(C.Reason) == "delivered");
    }
}

TEST_F(HardwareAdapter, SmallShocksInVoltsLargeInJoules) {
    Connect(0);
    Receive(KXCMD_STH_SHOCK, Shock(0.15f, 0.15f, 40), 5000);
    EXPECT_NE(Last().find("tot. 40 V D1 4.0 ms D2 3.0 ms  delivered"), std::string::npos) << Last();
    Receive(KXCMD_STH_SHOCK, Shock(0.3f, 0.3f, 40), 6000);
    EXPECT_NE(Last().find("E1 0.300 J E2 0.300 J EG 0.600 J  delivered"), std::string::npos) << Last();
}

TEST_F(HardwareAdapter, DCFibberBlocksShocksForTwoSeconds) {
    Connect(0);
    const int64_t T0 = 1000000000;
    Receive(KXCMD_STH_SHOCK, Shock(1, -1, 30), 5000, T0);
    EXPECT_NE(Last().find("delivered"), std::string::npos);
    Receive(KXCMD_STH_SHOCK, Shock(10, 10, 700), 5500, T0 + 1999000);
    EXPECT_NE(Last().find("DC Fibber"), std::string::npos) << Last();
    Receive(KXCMD_STH_SHOCK, Shock(10, 10, 700), 7100, T0 + 2001000);
    EXPECT_NE(Last().find("delivered"), std::string::npos) << Last();
}

TEST_F(HardwareAdapter, PacesAroundTheConnectionAndTheTemporaryDevice) {
    const CMD_STH32 Bipolar = TVirtualImplant::MakePacePacket(beRVTip, beRVRing, 2.5, 0.4);
    CMD_GCSTH_PACE_PARAM32 P;
    std::memcpy(&P, Bipolar.Data, sizeof P);
    Receive(KXCMD_STH_PACE, P, 100); // not connected: suppressed with a line
    EXPECT_NE(Last().find("suppressed"), std::string::npos);
    Connect(1000);
    const size_t Lines = Journal->Copy().size();
    Receive(KXCMD_STH_PACE, P, 1400); // first 500 ms: not a word
    EXPECT_EQ(Journal->Copy().size(), Lines);
    Receive(KXCMD_STH_PACE, P, 1600);
    EXPECT_NE(Last().find("delivered"), std::string::npos) << Last();
    // A temporary device refuses pulses below 1 V from the RV ring to the tip.
    Owner.Type = dtTemporary;
    const CMD_STH32 Weak = TVirtualImplant::MakePacePacket(beRVRing, beRVTip, 0.5, 0.4);
    std::memcpy(&P, Weak.Data, sizeof P);
    Receive(KXCMD_STH_PACE, P, 2000);
    EXPECT_NE(Last().find("suppressed"), std::string::npos) << Last();
    EXPECT_EQ(std::count(Owner.Published.begin(), Owner.Published.end(), nkPacePulseMessage), 1);
}

TEST_F(HardwareAdapter, SilentSignalGoesOutEveryHundredAndFirstTick) {
    TECGNewValues Zero;
    for (int I = 0; I < 303; ++I)
        Adapter.SendECG(Zero);
    EXPECT_EQ(std::count(Owner.Sent.begin(), Owner.Sent.end(), KXCMD_HTS_WAVE), 3);
    EXPECT_FALSE(Adapter.HighTimingAccuracyRequired());
    TECGNewValues Live;
    Live.WaveData[4] = 0.001f;
    Adapter.SendECG(Live);
    Adapter.SendECG(Live);
    EXPECT_EQ(std::count(Owner.Sent.begin(), Owner.Sent.end(), KXCMD_HTS_WAVE), 5);
    EXPECT_TRUE(Adapter.HighTimingAccuracyRequired());
}

TEST_F(HardwareAdapter, BoxTypeFromTheDHFSerial) {
    const struct {
        const char* Serial;
        TAdapterBoxTypes Type;
        const char* Number;
    } Cases[] = {{"KV3STD123", btStandard, "KV3STD123"},
                 {"KV3ATP042", btTemporary, "042"},
                 {"KV3APT7", btTemporary, "7"},
                 {"KV3ATPX1Z", btTemporary, "KV3ATPX1Z"},
                 {"", btStandard, ""}};
    for (const auto& C : Cases) {
        TDHFInfo I;
        THardwareAdapter::BoxTypeFromSerial(C.Serial, I);
        EXPECT_EQ(I.FBoxType, C.Type) << C.Serial;
        EXPECT_EQ(I.FSerialNumber, C.Number) << C.Serial;
    }
}

} // namespace
