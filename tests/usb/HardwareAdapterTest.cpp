// The hardware adapter's packet handling: shock checks in their order, the two journal forms, the
// DC-fibber block, pace pulses around the DHF connection, the temporary-device suppression, the
// silent-signal repetition and the box type from the DHF serial.
#include "usb/AllowedDeviceTypes.h"
#include "usb/HardwareAdapter.h"
#include "UsbFixture.h"
#include "usb/TransferThreads.h"
#include "usb/VirtualImplant.h"

#include <algorithm>
#include <cmath>

namespace {

// The adapter's device, reduced to what it asks for: what it sends and publishes is recorded.
class TOwner final : public IHardwareAdapterOwner {
public:
    // Only the command code of each outgoing packet is kept and the second argument is ignored, so
    // tests count sent packets by code, as the silent-signal test counts KXCMD_HTS_WAVE.
    void Send(CMD_HTS32& APacket, bool) override { Sent.push_back(APacket.Header.CMD); }
    void Publish(const TGUID& AKind, const TMessagePtr& AMessage) override {
        Published.push_back(AKind);
        // After the kind is recorded, the message is handed back to the adapter's Inspect once
        // Adapter is set. Before that link exists, only the kind is recorded.
        if (Adapter) Adapter->Inspect(AKind, AMessage);
    }
    // The adapter sees as the present whatever Time the test last set. Receive moves it to each
    // packet's time, so the time checks measure against the packet that is being handled.
    TKordavexTime Now() const override { return Time; }
    TDeviceTypeEnum DeviceType() const override { return Type; }
    void CloseKeepTimer(uint64_t) override {}
    void SetDeviceIdentity(const std::string&, uint32_t) override {}
    TDeviceInfo DeviceInfo() const override { return Info; }
    // Non-owning. SetUp points it at the fixture's adapter, and each case of the shock test points
    // its own owner at its own adapter.
    THardwareAdapter* Adapter = nullptr;
    TDeviceInfo Info;
    TKordavexTime Time = 0;
    TDeviceTypeEnum Type = dtStandard;
    std::vector<uint8_t> Sent;
    std::vector<TGUID> Published;
};

// Each test gets a fresh factory with a recording journal and system log, and one adapter bound to
// Owner. TearDown runs the factory steps in the reverse of their order in SetUp.
class HardwareAdapter : public ::testing::Test {
protected:
    void SetUp() override {
        // The recording types are registered before CreateInterfaces, so the lines the adapter
        // writes can be read back through Journal and SystemLog.
        TKordavexFactory::AddInterface<TRecordingJournal, IJournal>();
        TKordavexFactory::AddInterface<TRecordingSystemLog, ISystemLog>();
        TKordavexFactory::CreateInterfaces();
        TKordavexFactory::InitializeInterfaceLinks();
        TKordavexFactory::Initialize();
        // The casts recover the recording types so their lines can be read. The tests dereference
        // the results, which relies on the registrations above.
        Journal = std::dynamic_pointer_cast<TRecordingJournal>(TKordavexFactory::GetInterface<IJournal>());
        SystemLog =
            std::dynamic_pointer_cast<TRecordingSystemLog>(TKordavexFactory::GetInterface<ISystemLog>());
        // Without this link, Publish would record kinds but never pass messages back through
        // Inspect.
        Owner.Adapter = &Adapter;
    }
    void TearDown() override {
        // The test's references are dropped before Finalize, so the factory tears down interfaces
        // that nothing here still holds.
        Journal.reset();
        SystemLog.reset();
        TKordavexFactory::Finalize();
        TKordavexFactory::FinalizeInterfaceLinks();
        TKordavexFactory::FreeInterfaces();
        TKordavexFactory::Clear();
    }
    template <class P>
    void Receive(uint8_t ACode, const P& APayload, TKordavexTime AAt, int64_t AHighRes = 0) {
        TReceiveCommand C{};
        // The pre-increment gives each packet in a test a distinct id, starting at 1.
        C.Packet.Header = {ACode, KX_STH_PACKET_SIZE, 0, uint8_t(KX_HEADER_SIZE + sizeof APayload), ++Id};
        std::memcpy(C.Packet.Data, &APayload, sizeof APayload);
        C.FKordavexCreationTime = AAt;
        C.FCreationTime = AHighRes;
        Owner.Time = AAt;
        Adapter.Handle(C, AHighRes ? AHighRes : HighResolutionMicroseconds());
    }
    // A DHF status of 1 is the connection, and the pace and shock time checks count from AAt. For
    // example, after Connect(1000), a pace at 1400 is still inside the first 500 ms.
    void Connect(TKordavexTime AAt) { Receive(KXCMD_STH_DHF_STATUS, CMD_GCSTH_DHF_STATUS_PARAM32{1}, AAt); }
    // Fills the shock parameters in field order: the two widths, AVolts and half of it, the two
    // energies, and the type (2 by default). The default widths of 0.004 and 0.003 are what the
    // journal shows as "D1 4.0 ms D2 3.0 ms".
    static CMD_GCSTH_SHOCK_PARAM32 Shock(float AEnergy1, float AEnergy2, float AVolts, int32_t AType = 2,
                                         float AD1 = 0.004f, float AD2 = 0.003f) {
        return {AD1, AD2, AVolts, 0, AVolts / 2, 0, AEnergy1, AEnergy2, AType};
    }
    // back() on an empty copy is undefined, so this is only called after a step that writes a
    // line.
    std::string Last() { return Journal->Copy().back(); }

    // The journal lines from the first one that starts with AFirst, ANumber of them.
    std::vector<std::string> Block(const std::string& AFirst, size_t ANumber) {
        const auto L = Journal->Copy();
        // std::find compares whole lines, so AFirst must equal the block's opening line exactly,
        // not merely begin it.
        const auto From = std::find(L.begin(), L.end(), AFirst);
        if (From == L.end()) return {};
        // The count is clamped to the lines that remain. With 3 lines left and ANumber 7, three
        // lines come back, and the comparison fails instead of reading past the end.
        return {From, From + std::min<ptrdiff_t>(ptrdiff_t(ANumber), L.end() - From)};
    }
    int Count(const TGUID& AKind) const {
        return int(std::count(Owner.Published.begin(), Owner.Published.end(), AKind));
    }

    std::shared_ptr<TRecordingJournal> Journal;
    std::shared_ptr<TRecordingSystemLog> SystemLog;
    TOwner Owner;
    // Members are built in declaration order, so Owner exists before the adapter takes it.
    THardwareAdapter Adapter{Owner};
    uint32_t Id = 0;
};

TEST_F(HardwareAdapter, ShockChecksInOrderAndTheirJournalForms) {
    // The earlier cases also fail later checks. The first is unconnected, of type 4 and of zero
    // width, so the reason it names shows the order: connection, type, width, then the time since
    // connecting.
    const struct {
        const char* Name;
        bool Connected;
        CMD_GCSTH_SHOCK_PARAM32 Shock;
        TKordavexTime At; // after a connection at 0
        // The text expected after two spaces in the last journal line.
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
        // A fresh owner and adapter per case, so no connection or earlier shock carries over. The
        // connection below is handled at time 0, because S is zero-initialised and O.Time starts
        // at 0.
        TOwner O;
        THardwareAdapter A(O);
        O.Adapter = &A;
        // The status value 1 is written by hand, as Connect does, but it goes to the local adapter
        // A, not to the fixture's.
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
        // The two leading spaces separate the reason from the values before it, as in "3.0 ms
        // delivered".
        EXPECT_NE(L.find(std::string("  ") + C.Reason), std::string::npos) << L;
        // A delivery must publish exactly one shock message, and a refusal none.
        const bool Published = std::count(O.Published.begin(), O.Published.end(), nkShockMessage) == 1;
        EXPECT_EQ(Published, std::string(C.Reason) == "delivered");
    }
}

// A shock of 0.15 per phase is journalled by its voltage and widths. One of 0.3 per phase is
// journalled by both energies and their sum, EG = 0.600 J. Both shocks come well past 500 ms after
// the connection at 0.
TEST_F(HardwareAdapter, SmallShocksInVoltsLargeInJoules) {
    Connect(0);
    Receive(KXCMD_STH_SHOCK, Shock(0.15f, 0.15f, 40), 5000);
    EXPECT_NE(Last().find("tot. 40 V D1 4.0 ms D2 3.0 ms  delivered"), std::string::npos) << Last();
    Receive(KXCMD_STH_SHOCK, Shock(0.3f, 0.3f, 40), 6000);
    EXPECT_NE(Last().find("E1 0.300 J E2 0.300 J EG 0.600 J  delivered"), std::string::npos) << Last();
}

TEST_F(HardwareAdapter, DCFibberBlocksShocksForTwoSeconds) {
    Connect(0);
    // A fixed high-resolution start, so the offsets below are exact and do not follow the wall
    // clock.
    const int64_t T0 = 1000000000;
    Receive(KXCMD_STH_SHOCK, Shock(1, -1, 30), 5000, T0);
    EXPECT_NE(Last().find("delivered"), std::string::npos);
    // Both clocks move on together: 500 ms of Kordavex time and 1.999 s of high-resolution time
    // after the first shock, so this shock still falls inside the two-second block.
    Receive(KXCMD_STH_SHOCK, Shock(10, 10, 700), 5500, T0 + 1999000);
    EXPECT_NE(Last().find("DC Fibber"), std::string::npos) << Last();
    // 2.1 s of Kordavex time and 2.001 s of high-resolution time after the first shock: outside
    // the block, so it is delivered.
    Receive(KXCMD_STH_SHOCK, Shock(10, 10, 700), 7100, T0 + 2001000);
    EXPECT_NE(Last().find("delivered"), std::string::npos) << Last();
}

TEST_F(HardwareAdapter, PacesAroundTheConnectionAndTheTemporaryDevice) {
    // A bipolar pace from the RV tip to the RV ring at 2.5 and 0.4. Its data is copied into the
    // pace parameters that Receive sends.
    const CMD_STH32 Bipolar = TVirtualImplant::MakePacePacket(beRVTip, beRVRing, 2.5, 0.4);
    CMD_GCSTH_PACE_PARAM32 P;
    std::memcpy(&P, Bipolar.Data, sizeof P);
    // Nothing is connected yet, so the pace is refused but leaves a journal line.
    Receive(KXCMD_STH_PACE, P, 100); // not connected: suppressed with a line
    EXPECT_NE(Last().find("suppressed"), std::string::npos);
    Connect(1000);
    // The line count is taken here to prove that a pace in the first 500 ms after the connection
    // at 1000 writes nothing.
    const size_t Lines = Journal->Copy().size();
    Receive(KXCMD_STH_PACE, P, 1400); // first 500 ms: not a word
    EXPECT_EQ(Journal->Copy().size(), Lines);
    // 600 ms after the connection, past the 500 ms window, so the pace is delivered.
    Receive(KXCMD_STH_PACE, P, 1600);
    EXPECT_NE(Last().find("delivered"), std::string::npos) << Last();
    // A temporary device refuses pulses below 1 V from the RV ring to the tip.
    Owner.Type = dtTemporary;
    // The reverse direction, ring to tip, at 0.5, below the 1 V floor.
    const CMD_STH32 Weak = TVirtualImplant::MakePacePacket(beRVRing, beRVTip, 0.5, 0.4);
    std::memcpy(&P, Weak.Data, sizeof P);
    Receive(KXCMD_STH_PACE, P, 2000);
    EXPECT_NE(Last().find("suppressed"), std::string::npos) << Last();
    // Only the pace at 1600 was published. The suppressed and the silently dropped ones publish
    // nothing.
    EXPECT_EQ(std::count(Owner.Published.begin(), Owner.Published.end(), nkPacePulseMessage), 1);
}

// 303 all-zero frames send exactly 3 waves, so a silent signal goes out once per 101 calls. Once a
// sample is nonzero, every call sends, and HighTimingAccuracyRequired becomes true.
TEST_F(HardwareAdapter, SilentSignalGoesOutEveryHundredAndFirstTick) {
    TECGNewValues Zero;
    for (int I = 0; I < 303; ++I)
        Adapter.SendECG(Zero);
    EXPECT_EQ(std::count(Owner.Sent.begin(), Owner.Sent.end(), KXCMD_HTS_WAVE), 3);
    EXPECT_FALSE(Adapter.HighTimingAccuracyRequired());
    TECGNewValues Live;
    // One nonzero sample, at index 4, is enough to make the frame live.
    Live.WaveData[4] = 0.001f;
    Adapter.SendECG(Live);
    Adapter.SendECG(Live);
    EXPECT_EQ(std::count(Owner.Sent.begin(), Owner.Sent.end(), KXCMD_HTS_WAVE), 5);
    EXPECT_TRUE(Adapter.HighTimingAccuracyRequired());
}

// A serial starting "KV3ATP" or "KV3APT" makes the box temporary. Its number is the rest of the
// serial only when that rest is all digits; otherwise the number is the whole serial, as
// "KV3ATPX1Z" shows. Other serials, including an empty one, give a standard box with the serial
// unchanged.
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
        // Static, so it needs no adapter or owner state.
        THardwareAdapter::BoxTypeFromSerial(C.Serial, I);
        EXPECT_EQ(I.FBoxType, C.Type) << C.Serial;
        EXPECT_EQ(I.FSerialNumber, C.Number) << C.Serial;
    }
}

// Versions and the revision are printed as their first hex digit, a dot, then the other three:
// 0x0210 gives 0.210 and 0x1002 gives 1.002.
TEST_F(HardwareAdapter, IdentityWritesTheHardwareInfoWithBothFirmwareBanks) {
    Owner.Info.SW_Version0 = 0x0210;
    Owner.Info.SW_Version1 = 0x0200;
    Owner.Info.ActiveBank = 1;
    CMD_GCSTH_ID_PARAM32 Id{};
    // Ten bytes with no terminator. Any further bytes stay zero from Id{}, so the journal shows
    // exactly "KX3-100042".
    std::memcpy(Id.Serial, "KX3-100042", 10);
    Id.HW_Revision = 0x1002;
    Receive(KXCMD_STH_ID, Id, 10);
    EXPECT_EQ(Block(">Hardwareinfo", 7),
              (std::vector<std::string>{">Hardwareinfo", "Device No.: KX3-100042", "FW version Bank 0: 0.210",
                                        "FW version Bank 1: 0.200", "Active Bank: 1", "HW Revision: 1.002",
                                        "<Hardwareinfo"}));
    // Only the two firmware lines reach the system log, in bank order.
    EXPECT_EQ(SystemLog->Copy(),
              (std::vector<std::string>{"FW version Bank 0: 0.210", "FW version Bank 1: 0.200"}));
    EXPECT_EQ(Count(nkIdMessage), 1);
}

// The EEPROM record arrives in blocks of KX_EEPROM_BLOCK_SIZE, each carrying its index in
// EEpromHdrId. Nothing is published until all eleven blocks are in, whatever their order. Then one
// EEPROM message and one compatible-types message follow, and "1002" is journalled as 1.002.
TEST_F(HardwareAdapter, CompleteEEpromDerivesDeviceTypesAndWritesTheBoxInfo) {
    DHF_EEPROM_PARAM32 E{};
    std::memcpy(E.Serial, "KV3STD123", 9);
    std::memcpy(E.ProductType, "DHF-STD", 7);
    std::memcpy(E.HWRevision, "1002", 4);
    const float Gain = 1.0f;
    // A gain of 1 in the RV tip and LV tip 1 pace records fits those electrodes. Together they
    // give standard, CSP and biventricular.
    std::memcpy(E.Pace + beRVTip * KX_EEPROM_RECORD_SIZE, &Gain, sizeof Gain);
    std::memcpy(E.Pace + beLVTip1 * KX_EEPROM_RECORD_SIZE, &Gain, sizeof Gain);
    const auto* Bytes = reinterpret_cast<const uint8_t*>(&E);
    // Blocks in any order; the record is complete with the eleventh.
    for (uint32_t B : {10u, 0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u}) {
        // Checked before each block, so even after ten of the eleven blocks nothing has been
        // published.
        EXPECT_EQ(Count(nkDHFEEpromMessage), 0);
        CMD_GCSTH_READ_DHF_EEPROM_PARAM32 P{};
        P.EEpromHdrId = B;
        const size_t Offset = B * KX_EEPROM_BLOCK_SIZE;
        // The last block can be shorter than a full one. The min copies only what is left of E, so
        // the copy never reads past the end of the record.
        std::memcpy(P.EEpromData, Bytes + Offset, std::min<size_t>(KX_EEPROM_BLOCK_SIZE, sizeof E - Offset));
        Receive(KXCMD_STH_READ_DHF_EEPROM, P, 10);
    }
    EXPECT_EQ(Count(nkDHFEEpromMessage), 1);
    EXPECT_EQ(Count(nkCompatibleDeviceTypesMessage), 1);
    EXPECT_EQ(Adapter.AllowedDeviceTypes(), (TDeviceTypeSet{dtStandard, dtCSP, dtBiventricular}));
    EXPECT_EQ(Adapter.DHFInfo().ProductType, "DHF-STD");
    EXPECT_EQ(Block(">AB info", 5),
              (std::vector<std::string>{">AB info", "Serial no.: KV3STD123", "Product type: DHF-STD",
                                        "HW revision: 1.002", "<AB info"}));
    EXPECT_EQ(SystemLog->Copy(), std::vector<std::string>{"AB serial no.: KV3STD123"});
}

// A record counts as fitted when its gain is a number; untouched records stay zero and fit
// nothing, as "nothing fitted" shows. The RV coil or the atrial tip gives standard and CSP. An LV
// tip gives biventricular and CSP, and four LV poles add quadripolar. A subcutaneous electrode
// gives S-ICD alone.
TEST_F(HardwareAdapter, DeviceTypesFromTheEEpromGains) {
    const float Nan = std::nanf("");
    const struct {
        const char* Name;
        std::vector<std::pair<int, int>> Fitted; // (0 Defi / 1 Pace, record)
        float Gain;
        TDeviceTypeSet Types;
    } Cases[] = {
        {"nothing fitted", {}, 1, {}},
        {"RV coil", {{0, edRVCoil}}, 1, {dtStandard, dtCSP}},
        {"atrial tip", {{1, beATip}}, 1, {dtStandard, dtCSP}},
        {"SVC coil alone names no device", {{0, edSVCCoil}}, 1, {}},
        {"LV tip", {{1, beLVTip1}}, 1, {dtBiventricular, dtCSP}},
        {"four LV poles",
         {{1, beLVTip1}, {1, beLVRing2}, {1, beLVRing3}, {1, beLVRing4}},
         1,
         {dtBiventricular, dtQuadripolar, dtCSP}},
        {"three LV poles are no quadripolar lead",
         {{1, beLVTip1}, {1, beLVRing2}, {1, beLVRing3}},
         1,
         {dtBiventricular, dtCSP}},
        {"subcutaneous electrode replaces the rest", {{0, edSubcutaneous}, {1, beRVTip}}, 1, {dtSICD}},
        {"a gain that is no number fits nothing", {{1, beRVTip}}, Nan, {}},
    };
    for (const auto& C : Cases) {
        DHF_EEPROM_PARAM32 E{};
        // Each listed record gets C.Gain at its start: in the Defi area for section 0 or the Pace
        // area for section 1, at offset record × KX_EEPROM_RECORD_SIZE.
        for (auto [Section, Record] : C.Fitted)
            std::memcpy((Section == 0 ? E.Defi : E.Pace) + Record * KX_EEPROM_RECORD_SIZE, &C.Gain,
                        sizeof C.Gain);
        EXPECT_EQ(DeviceTypesFromEEprom(E), C.Types) << C.Name;
    }
}

// The bits that count differ by electrode. The RV coil counts at bit 6 or 9, and the tips at bit
// 0, with the RV tip also at bit 7. For the quadripolar lead, the LV poles count at bits 2 to 5.
// S-ICD needs all three of bit 12 on the RV coil, bit 11 on the RV tip and bit 13 on the RV ring.
// A pigtail of 3 gives S-ICD alone, and a temporary box gives temporary alone.
TEST_F(HardwareAdapter, DeviceTypesFromTheElectrodeFlagWords) {
    // Flag words of electrodes 0..9 (RVC, SVC, ATip, ARing, RVTip, RVRing, LVTip1, LVRing2..4).
    using TWords = std::array<uint16_t, KX_VECTOR_ELECTRODES>;
    const struct {
        const char* Name;
        TWords Words;
        uint16_t Pigtail;
        TAdapterBoxTypes Box;
        TDeviceTypeSet Types;
    } Cases[] = {
        {"nothing fitted", {}, 1, btStandard, {}},
        {"RV coil bit 6", {1u << 6}, 1, btStandard, {dtStandard, dtCSP}},
        {"RV coil bit 9", {1u << 9}, 1, btStandard, {dtStandard, dtCSP}},
        {"atrial tip bit 0", {0, 0, 1}, 1, btStandard, {dtStandard, dtCSP}},
        {"RV tip bit 0", {0, 0, 0, 0, 1}, 1, btStandard, {dtStandard, dtCSP}},
        {"RV tip bit 7", {0, 0, 0, 0, 1u << 7}, 1, btStandard, {dtStandard, dtCSP}},
        {"RV tip bit 1 names nothing", {0, 0, 0, 0, 1u << 1}, 1, btStandard, {}},
        {"SVC alone names nothing", {0, 0xFFFF}, 1, btStandard, {}},
        {"LV tip bit 0", {0, 0, 0, 0, 0, 0, 1}, 1, btStandard, {dtBiventricular, dtCSP}},
        {"four LV poles",
         {0, 0, 0, 0, 0, 0, 1u << 2, 1u << 3, 1u << 4, 1u << 5},
         1,
         btStandard,
         {dtQuadripolar, dtCSP}},
        {"three LV poles are no quadripolar lead",
         {0, 0, 0, 0, 0, 0, 1u << 2, 1u << 3, 1u << 4, 0},
         1,
         btStandard,
         {}},
        {"standard, biventricular and quadripolar together",
         {1u << 6, 0, 1, 0, 1, 0, 1 | 1u << 2, 1u << 3, 1u << 4, 1u << 5},
         1,
         btStandard,
         {dtStandard, dtBiventricular, dtQuadripolar, dtCSP}},
        {"S-ICD bits replace the rest",
         {1u << 12 | 1u << 6, 0, 1, 0, 1u << 11, 1u << 13},
         1,
         btStandard,
         {dtSICD}},
        {"two of the three S-ICD bits are no S-ICD",
         {1u << 12 | 1u << 6, 0, 0, 0, 1u << 11, 0},
         1,
         btStandard,
         {dtStandard, dtCSP}},
        {"S-ICD pigtail replaces the rest", {1u << 6}, 3, btStandard, {dtSICD}},
        {"temporary adapter replaces everything", {1u << 6, 0, 0, 0, 1u << 11}, 3, btTemporary, {dtTemporary}},
    };
    for (const auto& C : Cases) {
        DHF_ELECTRODE_CONFIG E{};
        // std::array brace initialisation zero-fills the unlisted words, so {1u << 6} sets only
        // the RV coil word.
        std::copy(C.Words.begin(), C.Words.end(), E.Equipped);
        EXPECT_EQ(DeviceTypesFromElectrodes(E, C.Pigtail, C.Box), C.Types) << C.Name;
    }
}

// The electrode words give standard and CSP. A pigtail version 3 turns the set into S-ICD and
// publishes the compatible types once more. Version 1 brings back what the same electrode words
// give, so each pigtail packet derives the types again from the stored words.
TEST_F(HardwareAdapter, PigtailAfterTheElectrodesDerivesTheTypesAgain) {
    Connect(0);
    DHF_ELECTRODE_CONFIG E{};
    std::memcpy(E.Serial, "KV3STD123", 9);
    E.Equipped[beRVC] = 1u << 6;
    E.Equipped[beRVTip] = 1;
    Receive(KXCMD_STH_ELECTRODE_CONFIG, E, 10);
    ASSERT_EQ(Adapter.AllowedDeviceTypes(), (TDeviceTypeSet{dtStandard, dtCSP}));
    const int Before = Count(nkCompatibleDeviceTypesMessage);
    Receive(KXCMD_STH_PIGTAIL_VERSION, DHF_PIGTAIL_VERSION32{3}, 20);
    EXPECT_EQ(Adapter.AllowedDeviceTypes(), TDeviceTypeSet{dtSICD});
    EXPECT_EQ(Count(nkCompatibleDeviceTypesMessage), Before + 1);
    // Back to a DF1 pigtail: the electrodes decide again.
    Receive(KXCMD_STH_PIGTAIL_VERSION, DHF_PIGTAIL_VERSION32{1}, 30);
    EXPECT_EQ(Adapter.AllowedDeviceTypes(), (TDeviceTypeSet{dtStandard, dtCSP}));
}

} // namespace
