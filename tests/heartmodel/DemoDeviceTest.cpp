// The demo pacemaker and the demo ICD on the running engine: modes and their messages, the
// adapter box's device state, the 50 Hz bursts, the RV-LV offset, reset, pacing seen in the
// channel records, and the demo ICD's charge and shock.
#include "HardwareFixture.h"
#include "core/HeartModelMessages.h"
#include "heartmodel/hardware/DemoDefi.h"
#include "heartmodel/hardware/PaceMaker.h"
#include "interfaces/DefiAction.h"
#include "interfaces/DeviceMessages.h"
#include "interfaces/Messages.h"
#include "interfaces/NotificationKinds.h"
#include "usb/DeviceMessages.h"

#include <utility>

namespace {

// The shock response as the demo ICD sees it, until the real one is part of the engine here:
// it records every shock.
class TRecordingDefiAction final : public TKordavexObject, public virtual IDefiAction {
public:
    // One field per DoDefibrillation argument, in the same order, so the push_back below fills
    // them by position.
    struct TShock {
        TPaceOriginType Origin;
        float Energy, Voltage;
        TDefiWaveType Wave;
        float Duration1, Duration2;
        TKordavexTime Time;
        int Impedance;
    };
    void DoDefibrillation(TPaceOriginType APaceOriginType, float AEnergy, float AVoltage,
                          TDefiWaveType AImpArt, float ADuration1, float ADuration2, TKordavexTime ATime,
                          int AImpedance) override {
        // Every call is kept, none replaced, so a test can count the shocks as well as read their
        // fields.
        Shocks.push_back(
            {APaceOriginType, AEnergy, AVoltage, AImpArt, ADuration1, ADuration2, ATime, AImpedance});
    }
    std::vector<TShock> Shocks;
};

using TPMMessages = std::vector<std::pair<std::string, bool>>;

class DemoPaceMakerTest : public THardwareFixture {
protected:
    // The observer keeps each pacemaker change as its description and extern flag, in the order
    // they arrive.
    void SetUp() override {
        THardwareFixture::SetUp();
        PM = std::dynamic_pointer_cast<TPaceMaker>(TKordavexFactory::GetInterface<IPaceMaker>());
        ASSERT_TRUE(PM);
        Observer = MakeObserver([this](const TGUID& AKind, const TMessagePtr& AData) {
            // Other notification kinds reach the same observer and are ignored.
            if (AKind != nkPacemakerChanged) return;
            auto M = std::dynamic_pointer_cast<const IPaceMakerMessage>(AData);
            ASSERT_TRUE(M);
            Messages.emplace_back(M->Description(), M->IsExtern());
        });
        PM->GetOnPacemakerChanged()->Attach(Observer);
    }
    void TearDown() override {
        // PM may be null if SetUp stopped at its ASSERT; the observer is detached before the
        // pointer is released.
        if (PM) PM->GetOnPacemakerChanged()->Detach(Observer);
        PM.reset();
        THardwareFixture::TearDown();
    }
    void RegisterExtra() override {
        THardwareFixture::RegisterExtra();
        // The recorder is registered only when no shock response is registered yet; where a real
        // one exists, Recorder() returns null and the ICD test takes its other branch.
        if (!TKordavexFactory::IsRegistered(IDefiAction::IID))
            TKordavexFactory::AddInterface<TRecordingDefiAction, IDefiAction>();
    }
    void Run(const std::string& AName) {
        // Unknown command names silently do nothing.
        if (auto C = Cmd(AName)) C->Execute();
    }
    // The adapter box's device message as the box publishes it.
    void DeviceState(TDeviceState AState) {
        // Goes through the pacemaker's own observer method; the mode follows only on a later Step,
        // not within this call.
        PM->Update(nkDeviceMessage,
                   std::make_shared<const TDeviceMessage>("box", AState, true, 0, 0, TDeviceInfo{}));
    }
    void SetDeviceType(TDeviceTypeEnum AType) {
        // A TTestDeviceType is written directly; any other device type goes through the DeviceType
        // setting.
        if (auto* Stand = dynamic_cast<TTestDeviceType*>(TKordavexFactory::GetInterface<IDeviceType>().get()))
            Stand->Value = AType;
        else
            Set("DeviceType", AType);
    }
    // Times in [AFrom, ATo] at which the ECG marks a demo pace on the electrode of AEvent.
    std::vector<TKordavexTime> Paces(int AEvent, TKordavexTime AFrom, TKordavexTime ATo) const {
        // Checks every millisecond of the closed range; times without a record are skipped rather
        // than failing.
        std::vector<TKordavexTime> R;
        for (TKordavexTime T = AFrom; T <= ATo; ++T)
            if (const auto* X = Records->Record(T); X && X->Pace.Origin(AEvent) == psSoftware) R.push_back(T);
        return R;
    }

    std::shared_ptr<TPaceMaker> PM;
    TObserverPtr Observer;
    TPMMessages Messages;
};

TEST_F(DemoPaceMakerTest, CatalogueRowsReachTheDemoDevicesByName) {
    const std::pair<int, const char*> Rows[] = {{500, "DemoIPGStimulationRate"},
                                                {501, "DemoIPGHysteresisRate"},
                                                {502, "DemoIPGAVDelay"},
                                                {503, "DemoIPGRLDelay"},
                                                {510, "DemoIPG"},
                                                {511, "DemoIPGOff"},
                                                {512, "A00Demo"},
                                                {513, "AAIDemo"},
                                                {514, "V00Demo"},
                                                {515, "VVIDemo"},
                                                {516, "D00Demo"},
                                                {517, "DDIDemo"},
                                                {518, "VD0Demo"},
                                                {519, "DDDDemo"},
                                                {520, "DDD0VDemo"},
                                                {540, "DefiDemo"},
                                                {541, "DemoICDEnergy"},
                                                {542, "DefiDemoOff"},
                                                {550, "Induction50HzAtrialDemo"},
                                                {551, "Induction50HzVentricularDemo"}};
    // Each catalogue row must resolve by name and carry its fixed command index.
    for (const auto& [Idx, Name] : Rows) {
        auto C = Manager->GetCommandByDescription(Name, ckNormal);
        ASSERT_TRUE(C) << Name;
        EXPECT_EQ(C->GetCmdIdx(), Idx) << Name;
    }
    // Each mode command, and the ordinal, reach the component; the ranges are the component's.
    const std::pair<const char*, TPacemakerMode> Modes[] = {{"A00Demo", pmA00},
                                                            {"AAIDemo", pmAAI},
                                                            {"V00Demo", pmV00},
                                                            {"VVIDemo", pmVVI},
                                                            {"D00Demo", pmD00},
                                                            {"DDIDemo", pmDDI},
                                                            {"VD0Demo", pmVDD},
                                                            {"DDDDemo", pmDDD},
                                                            {"DDD0VDemo", pmDDD0V},
                                                            {"Induction50HzAtrialDemo", pmHz50A},
                                                            {"Induction50HzVentricularDemo", pmHz50V}};
    for (const auto& [Name, Mode] : Modes) {
        Run(Name);
        EXPECT_EQ(PM->GetMode(), Mode) << Name;
        // The DemoIPG value reads back the mode's ordinal, so setting it is the same as running
        // the mode command.
        EXPECT_EQ(Get("DemoIPG"), int(Mode)) << Name;
    }
    Set("DemoIPG", int(pmAAI));
    EXPECT_EQ(PM->GetMode(), pmAAI);
    Set("DemoIPG", 13);
    // 13 is no mode, so the write is dropped and AAI stays.
    EXPECT_EQ(PM->GetMode(), pmAAI) << "no such mode";
    Run("DemoIPGOff");
    // DemoIPGOff asks for extern, but with no open box extern becomes off.
    EXPECT_EQ(PM->GetMode(), pmOff) << "no box: extern falls to off";

    int32_t Min = 0, Max = 0;
    auto Rate = Cmd("DemoIPGStimulationRate");
    Rate->GetMin(Min);
    Rate->GetMax(Max);
    EXPECT_EQ(std::make_pair(Min, Max), std::make_pair(25, 120));
    Run("V00Demo");
    Rate->GetMax(Max);
    // In V00 the rate maximum rises from 120 to 405, so 300 is accepted there.
    EXPECT_EQ(Max, 405) << "the fixed-rate modes go higher";
    Set("DemoIPGStimulationRate", 300);
    EXPECT_EQ(Get("DemoIPGStimulationRate"), 300);
    Run("VVIDemo");
    Set("DemoIPGStimulationRate", 300);
    // VVI has the 120 maximum, so the same 300 is cut to 120.
    EXPECT_EQ(Get("DemoIPGStimulationRate"), 120);
    Set("DemoIPGHysteresisRate", 200);
    // The hysteresis rate is capped at the stimulation rate (120 here) and has a floor of 20.
    EXPECT_EQ(Get("DemoIPGHysteresisRate"), 120) << "no higher than the stimulation rate";
    Set("DemoIPGHysteresisRate", 5);
    EXPECT_EQ(Get("DemoIPGHysteresisRate"), 20);
    Set("DemoIPGAVDelay", 20);
    EXPECT_EQ(Get("DemoIPGAVDelay"), 50);
    Set("DemoIPGAVDelay", 900);
    // The AV delay is held within 50 to 200 ms.
    EXPECT_EQ(Get("DemoIPGAVDelay"), 200);
}

TEST_F(DemoPaceMakerTest, EveryModeChangeSaysTheOldModeEndedAndNamesTheNewOne) {
    const std::pair<TPacemakerMode, const char*> Labels[] = {
        {pmDDD, "DDD"}, {pmD00, "D00"}, {pmVVI, "VVI"},       {pmV00, "V00"},
        {pmAAI, "AAI"}, {pmA00, "A00"}, {pmHz50A, "50 Hz A"}, {pmHz50V, "50 Hz V"},
        {pmVDD, "VDD"}, {pmDDI, "DDI"}, {pmDDD0V, "DDD0V"}};
    PM->SetMode(pmDDD);
    // From off the first mode brings only its label, with no "" message before it.
    EXPECT_EQ(Messages, (TPMMessages{{"DDD", false}})) << "nothing ran before";
    for (const auto& [Mode, Label] : Labels) {
        if (Mode == pmDDD) continue;
        Messages.clear();
        PM->SetMode(Mode);
        // Each change between two modes sends two messages: an empty description for the old
        // mode's end, then the new label.
        EXPECT_EQ(Messages, (TPMMessages{{"", false}, {Label, false}})) << Label;
    }
    Messages.clear();
    PM->SetMode(pmDDD0V);
    // Setting the mode already active sends nothing.
    EXPECT_TRUE(Messages.empty()) << "the same mode again changes nothing";
    PM->SetMode(pmOff);
    // Switching to off sends only the end message, since no new mode is named.
    EXPECT_EQ(Messages, (TPMMessages{{"", false}}));
    // No demo mode sets any of these electrodes bipolar, even after passing through all of them.
    for (int Event : {1, 2, 3, 10, 4, 0})
        EXPECT_FALSE(PM->GetBipolar(Event)) << Event;
}

TEST_F(DemoPaceMakerTest, ExternNeedsTheOpenBoxAndFollowsItsStateAndTheClock) {
    PM->SetMode(pmExtern);
    // Without an open box extern becomes off, and since off was already active, nothing is
    // announced.
    EXPECT_EQ(PM->GetMode(), pmOff);
    EXPECT_TRUE(Messages.empty());

    // The box opens on its own thread: the mode follows on the next loop cycle.
    DeviceState(dsOpen);
    // The device message alone does not switch; the next Step does.
    EXPECT_EQ(PM->GetMode(), pmOff);
    Step();
    EXPECT_EQ(PM->GetMode(), pmExtern);
    // Extern is announced as "Inter" with the extern flag set, and DemoIPG reads 0 while extern is
    // active.
    EXPECT_EQ(Messages, (TPMMessages{{"Inter", true}}));
    EXPECT_EQ(Get("DemoIPG"), 0);

    // A demo mode takes over; leaving it for extern gives pacing back to the box.
    Run("VVIDemo");
    Run("DemoIPGOff");
    // Ending a demo mode while the box is open returns to extern, not to off.
    EXPECT_EQ(PM->GetMode(), pmExtern);

    // Leaving real time switches the real device off, returning restores it.
    State->SetState(ssReal);
    State->SetState(ssFast);
    // Leaving real time turns extern off; coming back to real time turns it on again.
    EXPECT_EQ(PM->GetMode(), pmOff);
    State->SetState(ssReal);
    EXPECT_EQ(PM->GetMode(), pmExtern);

    Messages.clear();
    DeviceState(dsClosed);
    Step();
    EXPECT_EQ(PM->GetMode(), pmOff);
    // The closed box ends extern with the single end message.
    EXPECT_EQ(Messages, (TPMMessages{{"", false}}));
    State->SetState(ssFast);
    State->SetState(ssReal);
    // Turning real time off and on again does not bring extern back once the box is closed.
    EXPECT_EQ(PM->GetMode(), pmOff) << "nothing to restore with the box closed";

    // A closed box does not end a demo mode, and an opened one does not replace it.
    Run("AAIDemo");
    DeviceState(dsOpen);
    Step();
    // A demo mode stays when the box opens; neither the open nor the intermediate state replaces
    // it.
    EXPECT_EQ(PM->GetMode(), pmAAI);
    DeviceState(dsIntermediate);
    Step();
    EXPECT_EQ(PM->GetMode(), pmAAI);
}

TEST_F(DemoPaceMakerTest, ABurstStimulatesEvery20msAndEnds5100msAfterItWasLastChosen) {
    // Asystole, so every pace counted below comes from the burst and none is inhibited.
    AutoList->StartTempAsystole();
    RunUntil(2000);
    Run("Induction50HzAtrialDemo");
    const TKordavexTime T0 = Now();
    RunFor(1000);
    const auto First = Paces(1, T0, Now());
    // 1000 ms at 20 ms would give about 50 paces; 45 leaves room for where the burst starts.
    ASSERT_GE(First.size(), 45u);
    for (auto I : Intervals(First))
        EXPECT_EQ(I, 20);
    // The atrial burst never stimulates electrode 2.
    EXPECT_TRUE(Paces(2, T0, Now()).empty());

    // Chosen again 2 s later: it runs until 5100 ms after that.
    RunUntil(T0 + 2000);
    Run("Induction50HzAtrialDemo");
    RunUntil(T0 + 2000 + 5100);
    // Chosen again at T0+2000, the burst lasts until T0+7100; at that exact time it is still
    // active and ends on the next Step.
    EXPECT_EQ(PM->GetMode(), pmHz50A);
    Step();
    EXPECT_EQ(PM->GetMode(), pmOff);
    const auto All = Paces(1, T0, Now());
    ASSERT_FALSE(All.empty());
    EXPECT_GT(All.back(), T0 + 7000);
    RunFor(500);
    // Starting just after the last possible pace, 500 ms without any shows the burst has stopped.
    EXPECT_TRUE(Paces(1, T0 + 7102, Now()).empty()) << "stopped";
}

TEST_F(DemoPaceMakerTest, TheVentricularBurstStimulatesTheElectrodesOfTheDeviceType) {
    struct TCase {
        TDeviceTypeEnum Type;
        bool RV, LV, CSP;
    } const Cases[] = {{dtStandard, true, false, false},
                       {dtTemporary, true, false, false},
                       {dtBiventricular, true, true, false},
                       {dtCSP, false, true, true}};
    for (const auto& C : Cases) {
        Restart();
        SetDeviceType(C.Type);
        AutoList->StartTempAsystole();
        RunUntil(1000);
        Run("Induction50HzVentricularDemo");
        RunFor(500);
        // The counts of more than 10 paces in 500 ms separate a stimulated electrode from one that
        // is not; the case fields give each type's electrodes.
        EXPECT_EQ(Paces(2, 1000, Now()).size() > 10, C.RV) << C.Type;
        EXPECT_EQ(Paces(3, 1000, Now()).size() > 10, C.LV) << C.Type;
        EXPECT_EQ(Paces(10, 1000, Now()).size() > 10, C.CSP) << C.Type;
        // The ventricular burst never stimulates the atrial electrode, whatever the device type.
        EXPECT_TRUE(Paces(1, 1000, Now()).empty()) << C.Type;
    }
}

TEST_F(DemoPaceMakerTest, TheRVLVOffsetReadsBackWhatTheNetworkHasOnlyInDDD0V) {
    Run("DDD0VDemo");
    // In DDD0V the offset is held to -100 to 100 ms and 0 reads as -1; the network holds the same
    // value as the read-back.
    const std::pair<int, int> Cases[] = {{0, -1}, {150, 100}, {-150, -100}, {40, 40}, {-30, -30}};
    for (const auto& [Written, Read] : Cases) {
        Set("DemoIPGRLDelay", Written);
        EXPECT_EQ(Get("DemoIPGRLDelay"), Read) << Written;
        EXPECT_EQ(EL->GetRVLVPMInterval(), Read) << Written;
    }
    // Elsewhere the value is kept as written and the network stays at 1 ms.
    Run("DDDDemo");
    for (int Written : {0, 150, -70}) {
        Set("DemoIPGRLDelay", Written);
        EXPECT_EQ(Get("DemoIPGRLDelay"), Written);
        // In other modes the setting keeps the written value as it is, while the network stays at
        // 1 ms.
        EXPECT_EQ(EL->GetRVLVPMInterval(), 1);
    }
    // Back in DDD0V the kept value is programmed.
    Run("DDD0VDemo");
    // The last written value, -70, is programmed when DDD0V comes back.
    EXPECT_EQ(EL->GetRVLVPMInterval(), -70);
}

TEST_F(DemoPaceMakerTest, ResetEndsADemoModeButKeepsExtern) {
    Run("DDDDemo");
    Set("DemoIPGAVDelay", 120);
    Set("DemoIPGRLDelay", 20);
    ScenarioReset();
    // Reset ends the demo mode and restores the defaults: AV delay 200 ms and RV-LV offset -30 ms.
    EXPECT_EQ(PM->GetMode(), pmOff);
    EXPECT_EQ(Get("DemoIPGAVDelay"), 200);
    EXPECT_EQ(Get("DemoIPGRLDelay"), -30);

    DeviceState(dsOpen);
    Step();
    ASSERT_EQ(PM->GetMode(), pmExtern);
    ScenarioReset();
    // Extern with an open box survives reset.
    EXPECT_EQ(PM->GetMode(), pmExtern);
}

// --- pacing on the running engine ---

TEST_F(DemoPaceMakerTest, VVIPacesACompleteBlockAtTheRateAndIsInhibitedByAFasterRhythm) {
    List->StartAVBlockIII();
    RunUntil(2000);
    Run("VVIDemo");
    RunFor(8000);
    // 800 ms between paces is 60000 / 75, the default rate of 75/min.
    const auto V = Paces(2, 2000, Now());
    ASSERT_GE(V.size(), 9u);
    for (auto I : Intervals(V))
        EXPECT_EQ(I, 800) << "75/min";
    // Each pace excites the ventricle through the electrode.
    for (TKordavexTime T : V) {
        // Each pace excites element 23 within 1 to 15 ms.
        EXPECT_GT(FirstExcitation(23, T) - T, 0) << T;
        EXPECT_LE(FirstExcitation(23, T) - T, 15) << T;
    }
    // Every record across the run is unipolar.
    for (const auto& R : Records->Records)
        EXPECT_FALSE(R.Pace.Bipolar);

    Restart();
    AutoList->GetAutoSinus()->SetRate(90);
    RunUntil(2000);
    Set("DemoIPGStimulationRate", 60);
    Run("VVIDemo");
    RunFor(8000);
    // The sinus at 90/min is faster than the 60/min rate, so VVI never paces.
    EXPECT_TRUE(Paces(2, 2000, Now()).empty()) << "inhibited";
}

TEST_F(DemoPaceMakerTest, AAIPacesASlowSinusAndTheBeatsAreConducted) {
    AutoList->GetAutoSinus()->SetRate(40);
    RunUntil(2000);
    Run("AAIDemo");
    RunFor(8000);
    const auto A = Paces(1, 2000, Now());
    // A sinus at 40/min (1500 ms) is slower than 75/min, so AAI paces every 800 ms.
    ASSERT_GE(A.size(), 8u);
    for (auto I : Intervals(A))
        EXPECT_EQ(I, 800);
    for (TKordavexTime T : A) {
        const TKordavexTime Ventricle = FirstExcitation(23, T);
        // Each atrial pace reaches element 23 between 80 and 400 ms later, so it is conducted.
        EXPECT_GT(Ventricle - T, 80) << T;
        EXPECT_LT(Ventricle - T, 400) << T;
    }
    EXPECT_TRUE(Paces(2, 2000, Now()).empty());
}

TEST_F(DemoPaceMakerTest, DDDTracksTheSinusAndPacesTheBlockedVentricleAfterTheAVDelay) {
    List->StartAVBlockIII();
    AutoList->GetAutoSinus()->SetRate(90);
    RunUntil(2000);
    Run("DDDDemo");
    Set("DemoIPGAVDelay", 150);
    RunFor(6000);
    // Counting starts at 3000 ms, a second after DDD was chosen, to skip the start of the mode.
    const auto V = Paces(2, 3000, Now());
    ASSERT_GE(V.size(), 6u);
    // At 90/min the sinus beats the 75/min rate, so the atrium is only sensed, never paced.
    EXPECT_TRUE(Paces(1, 3000, Now()).empty()) << "the sinus is faster than 75/min";
    for (TKordavexTime T : V) {
        // The atrial electrode sensed the P wave 150 ms before.
        const auto Sensed = ExcitationsOf(27, T - 200);
        ASSERT_FALSE(Sensed.empty());
        EXPECT_NEAR(double(T - Sensed.front()), 150.0, 2.0) << T;
    }
    for (auto I : Intervals(V))
        EXPECT_NEAR(double(I), 60000.0 / 90, 2.0);
}

// --- demo ICD ---

class DemoDefiTest : public DemoPaceMakerTest {
protected:
    // The observer records each charging flag the demo ICD announces, true when charging starts
    // and false when it ends.
    void SetUp() override {
        DemoPaceMakerTest::SetUp();
        Defi = std::dynamic_pointer_cast<TDemoDefi>(TKordavexFactory::GetInterface<IDemoDefi>());
        ASSERT_TRUE(Defi);
        DefiObserver = MakeObserver([this](const TGUID& AKind, const TMessagePtr& AData) {
            if (AKind != nkDemoDefiChanged) return;
            auto M = std::dynamic_pointer_cast<const IDataInterface<bool>>(AData);
            ASSERT_TRUE(M);
            Charging.push_back(M->GetData());
        });
        Defi->GetOnDemoDefiChanged()->Attach(DefiObserver);
    }
    void TearDown() override {
        if (Defi) Defi->GetOnDemoDefiChanged()->Detach(DefiObserver);
        Defi.reset();
        DemoPaceMakerTest::TearDown();
    }
    TRecordingDefiAction* Recorder() const {
        // Null when a shock response other than the recorder is registered.
        return dynamic_cast<TRecordingDefiAction*>(TKordavexFactory::GetInterface<IDefiAction>().get());
    }
    double Energy() {
        // -1 remains when the command is missing, which no valid energy can equal.
        double V = -1;
        if (auto C = Cmd("DemoICDEnergy")) C->GetValue(V);
        return V;
    }
    void SetEnergy(double AValue) {
        if (auto C = Cmd("DemoICDEnergy")) C->SetValue(AValue, false);
    }

    std::shared_ptr<TDemoDefi> Defi;
    TObserverPtr DefiObserver;
    std::vector<bool> Charging;
};

TEST_F(DemoDefiTest, ChargeTimeGrowsWithTheEnergyWithinItsLimits) {
    // The four points lie on one line: 3000 ms at 0.5 J rising by 7000 / 39.5 ≈ 177.2 ms per
    // joule, so 30 J gives 3000 + 29.5 × 177.2 ≈ 8228 ms.
    const std::pair<double, int> Times[] = {{0.5, 3000}, {40, 10000}, {30, 8228}, {20.25, 6500}};
    for (const auto& [Energy, Ms] : Times)
        EXPECT_EQ(TDemoDefi::ChargeTime(Energy), Ms) << Energy;
    // Writes are held within 0.5 to 40 J, and a value inside the range is kept as written.
    const std::pair<double, double> Limits[] = {{0.1, 0.5}, {55, 40}, {12.5, 12.5}};
    for (const auto& [Written, Read] : Limits) {
        SetEnergy(Written);
        EXPECT_DOUBLE_EQ(Energy(), Read) << Written;
    }
    double Min = 0, Max = 0;
    Cmd("DemoICDEnergy")->GetMin(Min);
    Cmd("DemoICDEnergy")->GetMax(Max);
    EXPECT_DOUBLE_EQ(Min, 0.5);
    EXPECT_DOUBLE_EQ(Max, 40);
}

TEST_F(DemoDefiTest, A30JouleShockComes8228msAfterTheStartAndASecondStartDoesNotRecharge) {
    auto* R = Recorder();
    RunUntil(1000);
    Run("DefiDemo");
    const TKordavexTime T0 = Now();
    // Starting charge announces true once; the energy used is the default 30 J.
    EXPECT_EQ(Charging, std::vector<bool>{true});
    EXPECT_EQ(Defi->GetTimeToDefibrillate(), T0 + 8228);
    RunUntil(T0 + 4000);
    // A second start while charging does not restart the charge, so the shock time stays at
    // T0+8228.
    Run("DefiDemo");
    SetEnergy(5);
    // The energy cannot change while charging.
    EXPECT_DOUBLE_EQ(Energy(), 30) << "ignored while charging";
    EXPECT_EQ(Charging, std::vector<bool>{true});
    RunUntil(T0 + 8228);
    // Without the recorder the real shock response acts on the network, so the effect is read from
    // the refractory ends instead.
    if (!R) {
        // The real shock response: 30 J beats both default thresholds, so the whole network
        // takes the shock (refractory for 500 ms from it).
        EXPECT_LT(EL->GetRightVentricularEndOfRefractoryPeriod(), T0 + 8229 + 500);
        Step();
        // The Step after T0+8228 delivers the shock at T0+8229, and the refractory period lasts
        // 500 ms from it.
        EXPECT_EQ(EL->GetRightVentricularEndOfRefractoryPeriod(), T0 + 8229 + 500);
        EXPECT_EQ(EL->GetAtrialEndOfRefractoryPeriod(), T0 + 8229 + 500);
        EXPECT_FALSE(Defi->GetActive());
        EXPECT_EQ(Charging, (std::vector<bool>{true, false}));
        return;
    }
    // Nothing fires at T0+8228 itself; the next Step delivers the shock.
    EXPECT_TRUE(R->Shocks.empty());
    Step();
    ASSERT_EQ(R->Shocks.size(), 1u);
    const auto& S = R->Shocks[0];
    EXPECT_EQ(S.Time, T0 + 8229);
    EXPECT_EQ(S.Origin, psSoftware);
    EXPECT_FLOAT_EQ(S.Energy, 30.0f);
    EXPECT_EQ(S.Wave, dwBiphasic);
    EXPECT_FLOAT_EQ(S.Voltage, 0.0f);
    EXPECT_FLOAT_EQ(S.Duration1, 0.005f);
    EXPECT_FLOAT_EQ(S.Duration2, 0.005f);
    // A 30 J biphasic shock of 5 ms per phase at 50 ohms with no voltage given, marked as a
    // software pace origin.
    EXPECT_EQ(S.Impedance, 50);
    EXPECT_FALSE(Defi->GetActive());
    EXPECT_EQ(Charging, (std::vector<bool>{true, false}));
    RunFor(12000);
    // Once delivered, the ICD stays inactive and does not fire again by itself.
    EXPECT_EQ(R->Shocks.size(), 1u);

    // Switched off while charging, or reset: no shock. A reset says nothing.
    SetEnergy(0.5);
    Run("DefiDemo");
    RunFor(1000);
    Run("DefiDemoOff");
    // Switching off during charge clears the shock time to 0.
    EXPECT_EQ(Defi->GetTimeToDefibrillate(), 0);
    Run("DefiDemo");
    Charging.clear();
    ScenarioReset();
    // Reset cancels the charge without announcing false, sets the ICD inactive and returns the
    // energy to 30 J.
    EXPECT_TRUE(Charging.empty());
    EXPECT_FALSE(Defi->GetActive());
    EXPECT_DOUBLE_EQ(Energy(), 30);
    RunFor(12000);
    // Neither the cancelled charge nor the reset one ever fires.
    EXPECT_EQ(R->Shocks.size(), 1u);
}

} // namespace
