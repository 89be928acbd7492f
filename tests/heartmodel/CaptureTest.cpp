// Capture of the box's pace pulses on the engine: the thresholds' strength-duration curve and
// lead defects as one table, temporary (current) thresholds, the mended setters, and which
// electrode a pulse reaches and whether its tissue follows, by lead and device type.
#include "CaptureFixture.h"
#include "TestPulse.h"
#include "heartmodel/hardware/Thresholds.h"
#include "interfaces/Impedance.h"
#include "interfaces/NotificationKinds.h"
#include "interfaces/Threshold.h"
#include "usb/HardwareAdapter.h"
#include "usb/TransferLists.h"
#include "usb/VirtualImplant.h"

#include <cstring>

namespace {

class CaptureTest : public TCaptureFixture {
protected:
    void SetUp() override {
        TCaptureFixture::SetUp();
        ReportBoxOpen();
        Step();
        ASSERT_EQ(TKordavexFactory::GetInterface<IPaceMaker>()->GetMode(), pmExtern);
    }
    std::shared_ptr<IThreshold> ATip() const { return TKordavexFactory::GetInterface<IThresholdATip>(); }
    // Delivers a pulse as the box does while the simulation runs in real time.
    void Deliver(const TTestPulse& P) {
        State->SetState(ssReal);
        List->Update(nkPacePulseMessage, std::make_shared<TTestPulse>(P));
        State->SetState(ssFast);
    }
    TTestPulse Pulse(int ACathode, int AAnode, double AVoltage, double AWidth = 0.4,
                     int ACathode2 = -1) const {
        return TTestPulse(ACathode, AAnode, AVoltage, AWidth, Now() * 1000, ACathode2);
    }
    // Waits until the tissue element has beaten and rests again, so a pulse finds it excitable
    // with the next own beat far away.
    void WaitUntilExcitable(int ATissue) {
        RunUntil(std::max<TKordavexTime>(Now(), 1100));
        for (int I = 0; I < 3000 && !E(ATissue).GetRefractory(); ++I)
            Step();
        for (int I = 0; I < 3000 && E(ATissue).GetRefractory(); ++I)
            Step();
        RunFor(10);
    }
    // Whether the tissue element is excited from AFrom within AMs.
    bool ExcitedFrom(int ATissue, int AFrom, int AMs = 60) {
        for (int I = 0; I < AMs; ++I) {
            if (E(ATissue).GetRefractory() && E(ATissue).GetInitiator() == AFrom) return true;
            Step();
        }
        return false;
    }
    // Delivers the pulse when the tissue can follow; whether the electrode took it (it becomes
    // refractory) and whether the tissue followed from AFrom.
    std::pair<bool, bool> Judge(const TTestPulse& P, int AElectrode, int ATissue, int AFrom) {
        WaitUntilExcitable(ATissue);
        const TTestPulse Now = TTestPulse(P.NegativeOrigin1(), P.PositiveDestination(), P.Voltage(),
                                          P.PulseWidth(), this->Now() * 1000, P.NegativeOrigin2());
        Deliver(Now);
        const bool Took =
            E(AElectrode).GetRefractory() && E(AElectrode).GetBeginOfRefractoryPeriod() == this->Now();
        return {Took, ExcitedFrom(ATissue, AFrom)};
    }
};

TEST_F(CaptureTest, StrengthDurationCurveAndLeadDefects) {
    struct {
        TThresholdEnum Threshold;
        TImpedanceDefectEnum Defect;
        double Reference, Volts, Width;
        bool Captures;
    } const Rows[] = {
        {thr0100V, impNormal, 0.4, 0.95, 0.4, true}, // the tolerance lets the threshold itself capture
        {thr0100V, impNormal, 0.4, 0.94, 0.4, false},
        {thr0100V, impNormal, 0.4, 0.65, 1.0, true}, // longer pulse: the curve is at 0.7
        {thr0100V, impNormal, 0.4, 0.64, 1.0, false},
        {thr0100V, impNormal, 0.4, 1.45, 0.2, true}, // shorter pulse: 1.5
        {thr0100V, impNormal, 0.4, 1.44, 0.2, false},
        {thr0100V, impNormal, 1.0, 1.70, 0.4, true}, // stated at 1 ms: 0.4 ms needs 1.75
        {thr0100V, impNormal, 1.0, 1.69, 0.4, false},
        {thr0100V, impLeakage, 0.4, 3.45, 0.4, true}, // a defect raises the threshold to 3.5 V
        {thr0100V, impLeakage, 0.4, 3.40, 0.4, false},
        {thr0100V, impScar, 0.4, 3.45, 0.4, true},
        {thr0100V, impScar, 0.4, 3.40, 0.4, false},
        {thr0500V, impScar, 0.4, 4.95, 0.4, true}, // a higher threshold stays
        {thr0500V, impScar, 0.4, 4.90, 0.4, false},
        {thr0100V, impAir, 0.4, 0.95, 0.4, true}, // air changes nothing here
        {thr0100V, impFracture, 0.4, 10.0, 0.4, false},
        {thr0100V, impFracture, 0.4, 30.0, 1.5, false},
        {thrNoCapture, impNormal, 0.4, 30.0, 1.5, false},
        {thr3000V, impNormal, 0.4, 29.95, 0.4, true}, // ordinals after the no-capture entry
        {thr3000V, impNormal, 0.4, 29.9, 0.4, false},
        {thr0450V, impNormal, 0.4, 4.45, 0.4, true},
        {thr0100V, impNormal, 0.4, 5.0, 0.0, false}, // no width: no capture (and no division)
        {thr0100V, impNormal, 0.4, 5.0, -0.4, false},
        {thr0100V, impNormal, 0.4, -5.0, 0.4, false},
    };
    auto Imp = TKordavexFactory::GetInterface<IImpedanceATip>();
    for (const auto& R : Rows) {
        SetInt("ThresholdAtrium", R.Threshold);
        SetFloat("AtrialPulseWidth", R.Reference);
        Imp->SetDefect(R.Defect);
        ASSERT_EQ(IntValue("ThresholdAtrium"), R.Threshold);
        EXPECT_EQ(ATip()->IsEffective(R.Volts, R.Width), R.Captures)
            << EnumName(R.Threshold) << " " << EnumName(R.Defect) << " W " << R.Reference << ": " << R.Volts
            << " V / " << R.Width << " ms";
        EXPECT_EQ(ATip()->IsEffective(TTestPulse(beATip, beCAN, R.Volts, R.Width, 0)), R.Captures);
    }
}

TEST_F(CaptureTest, SettersTakeOnlyTheirTablesOrdinalsAndWidthsStayInRange) {
    SetInt("ThresholdAtrium", thr0250V);
    for (int Bad : {-1, -1000, 34, 35, 1 << 30}) {
        ATip()->SetIntValue(Bad);
        EXPECT_EQ(IntValue("ThresholdAtrium"), thr0250V) << Bad;
    }
    ATip()->SetIntValue(thr3000V);
    EXPECT_EQ(IntValue("ThresholdAtrium"), thr3000V);
    auto Temp = TKordavexFactory::GetInterface<IThresholdATipTemp>();
    EXPECT_EQ(IntValue("mAThresholdAtrium"), tht100mA);
    for (int Bad : {-1, 36, 100})
        Temp->SetIntValue(Bad);
    EXPECT_EQ(IntValue("mAThresholdAtrium"), tht100mA);
    Temp->SetIntValue(thtNoCapture);
    EXPECT_EQ(IntValue("mAThresholdAtrium"), thtNoCapture);
    auto LV = TKordavexFactory::GetInterface<IThresholdIS4>();
    for (int Bad : {-1, 34})
        LV->SetIntValue(is4TipR2, Bad);
    LV->SetIntValue(TIS4ThresholdVectors(24), thr0500V);
    LV->SetIntValue(TIS4ThresholdVectors(-1), thr0500V);
    EXPECT_EQ(IntValue("ThresholdLeftVentricleTip1Ring2"), thr0100V);
    SetInt("ThresholdLeftVentricleTip1Ring2", thr3000V);
    EXPECT_EQ(LV->GetValue(beLVTip1, beLVRing2), thr3000V);
    // Pulse widths are limited to 0.1 .. 1.5 ms.
    for (auto [Set, Expected] : {std::pair{2.0, 1.5}, {0.0, 0.1}, {-3.0, 0.1}, {0.7, 0.7}}) {
        SetFloat("RightVentricularPulseWidth", Set);
        EXPECT_DOUBLE_EQ(FloatValue("RightVentricularPulseWidth"), Expected) << Set;
    }
    ScenarioReset();
    EXPECT_EQ(IntValue("ThresholdAtrium"), thr0100V);
    EXPECT_EQ(IntValue("mAThresholdAtrium"), tht100mA);
    EXPECT_EQ(IntValue("ThresholdLeftVentricleTip1Ring2"), thr0100V);
    EXPECT_DOUBLE_EQ(FloatValue("RightVentricularPulseWidth"), 0.4);
}

TEST_F(CaptureTest, TemporaryDevicesAreJudgedByCurrentWhenAsked) {
    const TTestPulse Weak(beATip, beCAN, 5.0, 0.4, 0, -1, 9.9), Strong(beATip, beCAN, 0.5, 0.4, 0, -1, 9.95);
    // Voltage decides until the device is temporary and the mA thresholds are on.
    EXPECT_TRUE(ATip()->IsEffective(Weak));
    EXPECT_FALSE(ATip()->IsEffective(Strong));
    SetBool("UsemAforTemporaryThresholds", true);
    EXPECT_TRUE(ATip()->IsEffective(Weak)) << "not a temporary device";
    Run("DeviceTypeTemporary");
    EXPECT_FALSE(ATip()->IsEffective(Weak)) << "9.9 mA against 10 mA";
    EXPECT_TRUE(ATip()->IsEffective(Strong));
    // The ring as cathode is judged by voltage: a 5 V pulse right after the tip's captures.
    const auto [Took, Followed] = Judge(Pulse(beATip, beCAN, 5.0), 27, 2, 27);
    EXPECT_TRUE(Took);
    EXPECT_FALSE(Followed) << "no current given: 0 mA";
    WaitUntilExcitable(2);
    Deliver(TTestPulse(beATip, beARing, 5.0, 0.4, Now() * 1000));
    Deliver(TTestPulse(beARing, beATip, 5.0, 0.4, Now() * 1000 + 20000));
    EXPECT_TRUE(ExcitedFrom(2, 27));
    // The mA threshold from a measured current: the nearest listed value by ratio.
    auto& Temp = dynamic_cast<TThresholdTemp&>(*TKordavexFactory::GetInterface<IThresholdATipTemp>());
    for (auto [Current, Ordinal] : {std::pair{10.0, tht100mA},
                                    {2.2, tht020mA},
                                    {0.15, tht002mA},
                                    {0.0, tht001mA},
                                    {-4.0, tht001mA},
                                    {24.6, tht250mA},
                                    {100.0, thtNoCapture}}) {
        Temp.SetFloatValue(Current);
        EXPECT_EQ(Temp.GetIntValue(), Ordinal) << Current;
    }
    // The RV tip has its own current threshold.
    SetInt("mAThresholdRightVentricle", tht020mA);
    auto RV = TKordavexFactory::GetInterface<IThresholdRVTip>();
    EXPECT_TRUE(RV->IsEffective(TTestPulse(beRVTip, beCAN, 0.1, 0.4, 0, -1, 1.95)));
    EXPECT_FALSE(RV->IsEffective(TTestPulse(beRVTip, beCAN, 0.1, 0.4, 0, -1, 1.9)));
}

TEST_F(CaptureTest, AtrialAndRightVentricularPulsesReachTheirElectrodes) {
    struct {
        int Cathode, Anode;
        double Volts;
        int Electrode, Tissue;
        bool Took, Followed;
    } const Rows[] = {
        {beATip, beCAN, 1.0, 27, 2, true, true},    // unipolar, captures
        {beATip, beARing, 0.9, 27, 2, true, false}, // below threshold: sensed, no capture
        {beRVTip, beCAN, 2.5, 28, 23, true, true},
        {beRVTip, beRVRing, 0.5, 28, 23, true, false},
        {beARing, beATip, 5.0, 27, 2, false, false},  // a ring pulse with no tip pulse before
        {beRVRing, beCAN, 5.0, 28, 23, false, false}, // a ring to the can is no partner
        {beRVC, beCAN, 5.0, 28, 23, false, false},    // the coils pace nothing
        {beSVC, beRVC, 5.0, 27, 2, false, false},
        {beLVTip1, beLVRing2, 5.0, 32, 26, false, false}, // no LV lead on a dual-chamber device
    };
    for (const auto& R : Rows) {
        const auto [Took, Followed] =
            Judge(Pulse(R.Cathode, R.Anode, R.Volts), R.Electrode, R.Tissue, R.Electrode);
        EXPECT_EQ(Took, R.Took) << R.Cathode << "->" << R.Anode << " " << R.Volts;
        EXPECT_EQ(Followed, R.Followed) << R.Cathode << "->" << R.Anode << " " << R.Volts;
    }
    // A fractured lead senses the pulse but never captures.
    TKordavexFactory::GetInterface<IImpedanceRVTip>()->SetDefect(impFracture);
    EXPECT_EQ(Judge(Pulse(beRVTip, beCAN, 7.5), 28, 23, 28), std::make_pair(true, false));
}

TEST_F(CaptureTest, PulsesInTheFirstSecondOrOutsideRealTimeAreIgnored) {
    RunUntil(900);
    Deliver(Pulse(beATip, beCAN, 5.0));
    EXPECT_FALSE(E(27).GetRefractory()) << "at " << Now() << " ms";
    WaitUntilExcitable(2);
    const auto P = std::make_shared<TTestPulse>(beATip, beCAN, 5.0, 0.4, Now() * 1000);
    List->Update(nkPacePulseMessage, P); // the fixture runs fast
    EXPECT_FALSE(E(27).GetRefractory());
    EXPECT_FALSE(ExcitedFrom(2, 27));
    Deliver(Pulse(beATip, beCAN, 5.0));
    EXPECT_TRUE(ExcitedFrom(2, 27)) << "in real time it captures";
    // While a demo pacemaker paces, the box's pulses are not the heart's.
    Run("VVIDemo");
    WaitUntilExcitable(2);
    Deliver(Pulse(beATip, beCAN, 5.0));
    EXPECT_FALSE(E(27).GetRefractory());
    Run("DemoIPGOff");
    WaitUntilExcitable(2);
    Deliver(Pulse(beATip, beCAN, 5.0));
    EXPECT_TRUE(ExcitedFrom(2, 27)) << "the box paces again";
}

TEST_F(CaptureTest, ConductionSystemPacingSelectiveNonSelectiveOrNone) {
    Run("DeviceTypeCSP");
    struct {
        double Volts;
        int Electrode, From;
        bool Followed;
    } const Rows[] = {
        {1.5, 40, 40, true},  // selective: the conduction system alone
        {2.0, 42, 42, true},  // non-selective: the myocardium too
        {0.9, 40, 40, false}, // neither: the selective electrode senses it
    };
    for (const auto& R : Rows) {
        const auto [Took, Followed] = Judge(Pulse(beRVTip, beCAN, R.Volts), R.Electrode, 41, R.From);
        EXPECT_TRUE(Took) << R.Volts;
        EXPECT_EQ(Followed, R.Followed) << R.Volts;
    }
}

TEST_F(CaptureTest, QuadripolarVectorsAnodalCaptureAndPhrenicStimulation) {
    Run("DeviceTypeQuadripolar");
    struct {
        int Cathode, Anode;
        double Volts;
        bool Followed;
    } const Rows[] = {
        {beLVTip1, beLVRing2, 1.0, true}, {beLVTip1, beLVRing2, 0.9, false}, {beLVTip1, beLVTip1, 7.5, false},
        {beLVRing4, beCAN, 1.0, true},    {beLVRing3, beRVRing, 1.0, true},
    };
    for (const auto& R : Rows) {
        const auto [Took, Followed] = Judge(Pulse(R.Cathode, R.Anode, R.Volts), 32, 26, 32);
        EXPECT_TRUE(Took);
        EXPECT_EQ(Followed, R.Followed) << R.Cathode << "->" << R.Anode << " " << R.Volts;
    }
    // Anodal capture: the RV anode excites the right ventricle from the anodal site.
    EXPECT_FALSE(Judge(Pulse(beLVTip1, beRVTip, 5.0), 32, 23, 34).second) << "off by default";
    SetInt("ThresholdAnodalTip1", thr0200V);
    EXPECT_TRUE(Judge(Pulse(beLVTip1, beRVTip, 2.0), 32, 23, 34).second);
    EXPECT_FALSE(Judge(Pulse(beLVTip1, beRVTip, 1.9), 32, 23, 34).second);
    EXPECT_FALSE(Judge(Pulse(beLVTip1, beCAN, 5.0), 32, 23, 34).second) << "the can is no RV anode";
    TKordavexFactory::GetInterface<IImpedanceRVTip>()->SetDefect(impAir);
    EXPECT_FALSE(Judge(Pulse(beLVTip1, beRVTip, 5.0), 32, 23, 34).second) << "any defect stops it";
    TKordavexFactory::GetInterface<IImpedanceRVTip>()->SetDefect(impNormal);
    // Phrenic nerve: the voltage alone decides; a leaking lead from 7 V whatever the threshold.
    int Phrenic = 0;
    auto Observer = MakeObserver(
        [&](const TGUID& AKind, const TMessagePtr&) { Phrenic += AKind == nkPhrenicStimulation; });
    EL->GetOnElementListChanged()->Attach(Observer);
    SetInt("PNSThresholdLVTip1Ring2", thr0500V);
    Judge(Pulse(beLVTip1, beLVRing2, 5.0, 0.1), 32, 26, 32);
    EXPECT_EQ(Phrenic, 1);
    Judge(Pulse(beLVTip1, beLVRing2, 4.9, 1.5), 32, 26, 32);
    EXPECT_EQ(Phrenic, 1);
    Judge(Pulse(beLVTip1, beLVRing3, 7.0), 32, 26, 32);
    EXPECT_EQ(Phrenic, 1) << "no threshold on that vector";
    TKordavexFactory::GetInterface<IImpedanceLVRing3>()->SetDefectIntValue(impLeakage);
    Judge(Pulse(beLVTip1, beLVRing3, 7.0), 32, 26, 32);
    EXPECT_EQ(Phrenic, 2);
    EL->GetOnElementListChanged()->Detach(Observer);
}

TEST_F(CaptureTest, MultipointPulseReachesTheLeftVentricleFromBothCathodes) {
    Run("DeviceTypeBiventricular");
    // The second cathode alone captures (the first vector has no threshold).
    SetInt("ThresholdLeftVentricleTip1Ring2", thrNoCapture);
    EXPECT_TRUE(Judge(Pulse(beLVTip1, beLVRing2, 1.0, 0.4, beLVRing3), 32, 26, 32).second);
    // A combined defect: a fractured anode stops every vector to it.
    SetInt("ThresholdLeftVentricleTip1Ring2", thr0100V);
    TKordavexFactory::GetInterface<IImpedanceLVRing2>()->SetDefect(impFracture);
    EXPECT_FALSE(Judge(Pulse(beLVTip1, beLVRing2, 7.5, 0.4, beLVRing3), 32, 26, 32).second);
}

// The box adapter as the device drives it: the pace messages it publishes are kept.
class TPaceOwner final : public IHardwareAdapterOwner {
public:
    void Send(CMD_HTS32&, bool) override {}
    void Publish(const TGUID& AKind, const TMessagePtr& AMessage) override {
        if (AKind == nkPacePulseMessage) Last = std::dynamic_pointer_cast<const IPacePulseMessage>(AMessage);
        // As the device does: the adapter keeps what it needs of its own messages.
        if (Adapter) Adapter->Inspect(AKind, AMessage);
    }
    TKordavexTime Now() const override { return Time; }
    TDeviceTypeEnum DeviceType() const override {
        return TKordavexFactory::GetInterface<IDeviceType>()->GetValue();
    }
    void CloseKeepTimer(uint64_t) override {}
    void SetDeviceIdentity(const std::string&, uint32_t) override {}
    TDeviceInfo DeviceInfo() const override { return {}; }
    TKordavexTime Time = 0;
    std::shared_ptr<const IPacePulseMessage> Last;
    THardwareAdapter* Adapter = nullptr;
};

TEST_F(CaptureTest, ATemporaryPacemakersCurrentFlowsThroughTheStrandImpedances) {
    TPaceOwner Owner;
    THardwareAdapter Adapter{Owner};
    Owner.Adapter = &Adapter;
    uint8_t Id = 0;
    auto Receive = [&](uint8_t ACode, const void* APayload, size_t ASize, TKordavexTime AAt) {
        TReceiveCommand C{};
        C.Packet.Header = {ACode, KX_STH_PACKET_SIZE, 0, uint8_t(KX_HEADER_SIZE + ASize), ++Id};
        std::memcpy(C.Packet.Data, APayload, ASize);
        C.FKordavexCreationTime = AAt;
        C.FCreationTime = AAt * 1000;
        Owner.Time = AAt;
        Adapter.Handle(C, AAt * 1000);
    };
    const CMD_GCSTH_DHF_STATUS_PARAM32 Connected{1};
    Receive(KXCMD_STH_DHF_STATUS, &Connected, sizeof Connected, 1000);
    const CMD_STH32 Packet = TVirtualImplant::MakePacePacket(beRVTip, beRVRing, 2.5, 0.4);
    auto Pace = [&](TKordavexTime AAt) {
        Owner.Last.reset();
        Receive(KXCMD_STH_PACE, Packet.Data, sizeof(CMD_GCSTH_PACE_PARAM32), AAt);
        return Owner.Last;
    };
    auto M = Pace(2000);
    ASSERT_TRUE(M);
    EXPECT_FALSE(M->CurrentAvailable()) << "not a temporary device";
    Run("DeviceTypeTemporary");
    M = Pace(3000);
    EXPECT_FALSE(M->CurrentAvailable()) << "mA thresholds off";
    SetBool("UsemAforTemporaryThresholds", true);
    struct {
        TImpedanceDefectEnum Defect;
        double Ohm; // tip + ring
    } const Rows[] = {
        {impNormal, 380 + 150}, {impLeakage, 60 + 150}, {impFracture, 16000 + 150}, {impAir, 418 + 150}};
    TKordavexTime At = 4000;
    for (const auto& R : Rows) {
        TKordavexFactory::GetInterface<IImpedanceRVTip>()->SetDefect(R.Defect);
        M = Pace(At += 1000);
        ASSERT_TRUE(M && M->CurrentAvailable()) << EnumName(R.Defect);
        EXPECT_DOUBLE_EQ(M->Current(), TPacePulseMessage::RoundCurrent(M->VoltageAVG() / R.Ohm * 1.08 * 1000))
            << EnumName(R.Defect);
    }
}

} // namespace
