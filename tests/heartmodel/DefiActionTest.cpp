// The shock response on the running engine: termination against the thresholds, the shocks that
// induce, the coil burst, the pulse-width-defined thresholds and the box's shock messages.
#include "heartmodel/hardware/DefiAction.h"
#include "TherapyFixture.h"
#include "heartmodel/hardware/PaceMaker.h"
#include "usb/DeviceMessages.h"

class DefiActionTest : public TTherapyFixture {
protected:
    // Starts a rhythm by command and lets it settle.
    void Start(const std::string& ACommand, int AMs = 3000) {
        Run(ACommand);
        RunFor(AMs);
        NewLines();
    }
    // The post-shock artefact holds lead I far off the baseline for half a second.
    bool PostShockArtefactAfter(TKordavexTime AShock) {
        RunUntil(std::max(Now(), AShock + 60));
        return std::abs(LeadI(AShock + 50)) > 20.0;
    }
};

// Threshold 15 J: 14 J and exactly 15 J fail while 15.1 J and 30 J end the fibrillation, so
// termination needs an energy strictly above the threshold.
TEST_F(DefiActionTest, ShockMustExceedTheVentricularThreshold) {
    struct TCase {
        float Energy;
        bool Ends;
    } const Cases[] = {{15.0f, false}, {15.1f, true}, {14.0f, false}, {30.0f, true}};
    for (const auto& C : Cases) {
        // Each case restarts the engine so the threshold written next and the fresh fibrillation
        // are not shaped by the previous case's shock.
        Restart();
        SetInt("ThresholdICDValueVentricle", 15);
        Start("VentricularFibrillationCoarse");
        ASSERT_TRUE(Has(hrVentricularFibrillation));
        const TKordavexTime T = Now();
        Shock(C.Energy);
        SCOPED_TRACE(C.Energy);
        // Every case shows the artefact, including the ones that fail, so the artefact follows the
        // energy and not the outcome.
        EXPECT_TRUE(PostShockArtefactAfter(T));
        RunFor(3000);
        EXPECT_EQ(Has(hrVentricularFibrillation), !C.Ends);
        if (C.Ends) {
            // Any of the three sinus variants counts as a good outcome; the rate the rhythm
            // settles at is not fixed by this test.
            EXPECT_TRUE(Rhythm->RhythmInSet({hrSinus, hrSinusBrady, hrSinusArrest}));
            EXPECT_FALSE(Rhythm->IsVentricularTachycardia());
        }
    }
}

TEST_F(DefiActionTest, AtrialFibrillationEndsByTenJoulesAndTheVentriclesAreUntouched) {
    // Atrial fibrillation alone, and together with a ventricular tachycardia (dual mode): the
    // ventricular part survives the shock that ends the atrial one.
    for (const bool Dual : {false, true}) {
        Restart();
        if (Dual) {
            Rhythm->SetDualTachycardia(true);
            Rhythm->RVTachy(150);
        }
        Start("AtrialFibrillation");
        ASSERT_TRUE(Has(hrAtrialFibrillation));
        // In dual mode the ventricular tachycardia at 150 must already be running beside the
        // atrial fibrillation before the shock.
        ASSERT_EQ(Has(hrRVTachy), Dual);
        // Outside the T-wave window and the QRS (10 J could induce there).
        auto Container = TKordavexFactory::GetInterface<IECGContainer>();
        // Both conditions must hold at the same moment, so the 10 J shock is judged only for
        // termination and cannot fall into either inducing window.
        ASSERT_TRUE(RunUntilTrue(
            3000, [&] { return !EL->TWaveShockWindowActive(10) && !Container->IsQRSActive(Now() - 10); }));
        Shock(10.0f);
        RunFor(3000);
        SCOPED_TRACE(Dual);
        EXPECT_FALSE(Has(hrAtrialFibrillation));
        EXPECT_EQ(Has(hrRVTachy), Dual);
        // No induction line at all: the shock ended the atrial part without adding a rhythm.
        EXPECT_TRUE(Matching(NewLines(), "Induction").empty());
    }
}

TEST_F(DefiActionTest, LowEnergyPulsesOnlyCountTowardsACoilBurst) {
    Start("AtrialFibrillation");
    const TKordavexTime T = Now();
    Shock(0.4f);
    // 0.4 J leaves no artefact in lead I, unlike the shocks at or above threshold.
    EXPECT_FALSE(PostShockArtefactAfter(T));
    EXPECT_TRUE(Has(hrAtrialFibrillation)) << "a low-energy pulse never terminates";
    RunFor(400);
    // The 400 ms gap and the drained log keep the single pulse above from counting in the burst
    // that follows.
    NewLines();
    // 80 pulses 50 ms apart (4 s): one induction, by the first pulse more than 3 s after the
    // run began.
    int InducedBy = 0;
    for (int I = 0; I < 80; ++I) {
        if (I) RunFor(50);
        Shock(0.4f);
        // Only the first matching pulse is stored; index 0 could never be stored, but the first
        // pulse cannot induce anyway.
        if (!InducedBy && !Matching(NewLines(), "Drive Train on Coil").empty()) InducedBy = I;
    }
    EXPECT_EQ(InducedBy, 61);
    // The last NewLines inside the loop already drained the burst, so this checks that pulses 62
    // to 79 produced no second induction line.
    EXPECT_TRUE(Matching(NewLines(), "Drive Train on Coil").empty()) << "only once";
    RunFor(1000);
    EXPECT_TRUE(Has(hrVentricularFibrillation));
    // A real shock ends the run: the next burst induces again.
    SetArray("InductionChances", {0, 0, 0, 100});
    RunFor(50);
    // A 40 J shock ends the burst, so the count starts again: 70 pulses at 50 ms span 3500 ms,
    // past the 3 s mark once more.
    Shock(40.0f);
    for (int I = 0; I < 70; ++I) {
        RunFor(50);
        Shock(0.4f);
    }
    // Exactly one line, so the second burst also induces only once.
    EXPECT_EQ(Matching(NewLines(), "Drive Train on Coil"),
              std::vector<std::string>{"Induction: No Response - Drive Train on Coil"});
}

TEST_F(DefiActionTest, TWaveShockInducesInSinusButIsJudgedForTerminationInFibrillation) {
    RunFor(3000);
    NewLines();
    ASSERT_TRUE(RunUntilTrue(3000, [&] { return EL->TWaveShockWindowActive(10); }));
    // 5 J in the T-wave window of a sinus rhythm lies under the window's 11.25 J limit, so it
    // induces.
    Shock(5.0f);
    EXPECT_EQ(Matching(NewLines(), "Induction"),
              std::vector<std::string>{"Ventricular Fibrillation due to Induction: T Wave Shock"});
    RunFor(1000);
    ASSERT_TRUE(Has(hrVentricularFibrillation));
    // In fibrillation the same shock in the same window is no induction: it fails to terminate.
    ASSERT_TRUE(RunUntilTrue(5000, [&] { return EL->TWaveShockWindowActive(10); }));
    // The window is the same but the rhythm is fibrillation, so the shock is judged against the
    // ventricular threshold and 5 J fails.
    Shock(5.0f);
    EXPECT_TRUE(Matching(NewLines(), "Induction").empty());
    RunFor(2000);
    EXPECT_TRUE(Has(hrVentricularFibrillation));
    // Above the window's limit (15 J - 3.75 J) a shock is no induction either.
    Restart();
    RunFor(3000);
    ASSERT_TRUE(RunUntilTrue(3000, [&] { return EL->TWaveShockWindowActive(10); }));
    NewLines();
    // 11.5 J is just above the 11.25 J limit, so even in sinus the window induces nothing.
    Shock(11.5f);
    EXPECT_TRUE(Matching(NewLines(), "Induction").empty());
}

TEST_F(DefiActionTest, SubThresholdShockOnTheQRSOfATachycardiaInduces) {
    struct TCase {
        float Energy;
        bool Induces;
    } const Cases[] = {{8.0f, true}, {7.5f, true}, {15.0f, true}, {6.0f, false}};
    for (const auto& C : Cases) {
        Restart();
        auto Container = TKordavexFactory::GetInterface<IECGContainer>();
        // Fixed chances, so whether a case induces depends on its energy alone.
        SetArray("InductionChances", {0, 100, 0, 0});
        Start("LeftVentricleTachy");
        ASSERT_TRUE(Has(hrLVTachy));
        // Waits until the QRS, looked up 10 ms back, is active, so the shock lands on the
        // tachycardia's QRS.
        ASSERT_TRUE(RunUntilTrue(2000, [&] { return Container->IsQRSActive(Now() - 10); }));
        Shock(C.Energy);
        SCOPED_TRACE(C.Energy);
        // 7.5 J, 8 J and 15 J on the QRS give one "QRS Shock" line each; 6 J gives none.
        EXPECT_EQ(Matching(NewLines(), "QRS Shock").size(), C.Induces ? 1u : 0u);
        RunFor(2000);
        EXPECT_EQ(Has(hrPolymorphousVT), C.Induces);
        if (!C.Induces) {
            // Not induced means judged for termination instead, and 6 J is too low to end the
            // tachycardia.
            EXPECT_TRUE(Has(hrLVTachy)) << "judged for termination, and it fails";
        }
    }
}

TEST_F(DefiActionTest, DCFibberIsALongLowVoltagePulse) {
    struct TCase {
        float Voltage, Duration1;
        bool Induces;
    } const Cases[] = {{10.0f, 2.0f, true},  {5.0f, 1.9f, true},  {20.0f, 2.0f, true},
                       {25.0f, 2.0f, false}, {4.9f, 2.0f, false}, {10.0f, 1.8f, false}};
    for (const auto& C : Cases) {
        Restart();
        RunFor(2000);
        NewLines();
        // 20 J with no second phase; only the first phase's length and the voltage vary between
        // cases.
        Shock(20.0f, C.Duration1, 0.0f, C.Voltage);
        SCOPED_TRACE(std::to_string(C.Voltage) + " V " + std::to_string(C.Duration1) + " s");
        EXPECT_EQ(Matching(NewLines(), "DC Fibber"),
                  C.Induces ? std::vector<std::string>{"Ventricular Fibrillation due to Induction: DC Fibber"}
                            : std::vector<std::string>{});
        RunFor(500);
        // The voltage and length that decide the fibber line also decide whether fibrillation
        // follows 500 ms later.
        EXPECT_EQ(Has(hrVentricularFibrillation), C.Induces) << "a long pulse that is no fibber is ignored";
    }
}

TEST_F(DefiActionTest, PulseWidthDefinedThresholds) {
    // Both chambers at 10 J with variation on, and thresholds taken from the pulse width.
    SetInt("ThresholdICDValueVentricle", 10);
    SetInt("ThresholdICDValueAtrium", 10);
    SetBool("ThresholdICDVariationVentricle", true);
    SetBool("ThresholdICDVariationAtrium", true);
    SetBool("ThresholdICDDefinedByPulseWidth", true);
    auto& Ventricular = *TKordavexFactory::GetInterface<IThresholdICDVentricular>();
    // 45 ohms has no expected pulse width: below twice the threshold nothing is ever effective.
    for (int I = 0; I < 200; ++I)
        EXPECT_FALSE(
            TDefiAction::IsShockEffective(Ventricular, 45, 12.4f + 0.03f * float(I % 10), 0.004f, 0.003f));
    // No DefByPW line either: the 45 ohm failure is silent.
    EXPECT_TRUE(Matching(NewLines(), "DefByPW").empty());

    struct TCase {
        int Impedance;
        float Energy, D1, D2;
        bool Effective;
        std::vector<std::string> Lines;
    } const Cases[] = {
        {45, 26.0f, 0.004f, 0.003f, true, {"DefByPW: Energy more than twice threshold"}},
        {40, 13.0f, 0.004f, 0.003f, true, {"DefByPW 40: Pulse width matches", "DefByPW: Shock effective"}},
        {40,
         13.0f,
         0.00375f,
         0.00325f,
         true,
         {"DefByPW 40: Pulse width matches", "DefByPW: Shock effective"}},
        {40, 13.0f, 0.0045f, 0.003f, false, {"DefByPW 40: Pulse width does not match"}},
        {50, 13.0f, 0.0045f, 0.003f, true, {"DefByPW 50: Pulse width matches", "DefByPW: Shock effective"}},
        {79, 13.0f, 0.005f, 0.0025f, true, {"DefByPW 79: Pulse width matches", "DefByPW: Shock effective"}},
        {79, 13.0f, 0.005f, 0.003f, false, {"DefByPW 79: Pulse width does not match"}},
        {79, 7.0f, 0.005f, 0.0025f, false, {"DefByPW 79: Pulse width matches"}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::to_string(C.Impedance) + " ohm " + std::to_string(C.Energy) + " J");
        EXPECT_EQ(TDefiAction::IsShockEffective(Ventricular, C.Impedance, C.Energy, C.D1, C.D2), C.Effective);
        // Each case must log exactly its own lines, in order, and nothing else.
        EXPECT_EQ(NewLines(), C.Lines);
    }
    // Without the mode the phases play no part.
    SetBool("ThresholdICDDefinedByPulseWidth", false);
    SetBool("ThresholdICDVariationVentricle", false);
    NewLines();
    // Without the mode and without variation only the 10 J threshold counts: 10.5 J succeeds
    // despite 100 ms phases and logs nothing.
    EXPECT_TRUE(TDefiAction::IsShockEffective(Ventricular, 45, 10.5f, 0.1f, 0.1f));
    EXPECT_TRUE(NewLines().empty());
}

TEST_F(DefiActionTest, VariationDrawsTheThresholdForEachShock) {
    SetInt("ThresholdICDValueVentricle", 20);
    SetBool("ThresholdICDVariationVentricle", true);
    auto& Ventricular = *TKordavexFactory::GetInterface<IThresholdICDVentricular>();
    int Effective = 0;
    for (int I = 0; I < 1000; ++I) {
        // Each call draws a new threshold, so 15 J never succeeds and 25 J always does over 1000
        // draws.
        EXPECT_FALSE(TDefiAction::IsShockEffective(Ventricular, 50, 15.0f, 0.006f, 0.004f));
        EXPECT_TRUE(TDefiAction::IsShockEffective(Ventricular, 50, 25.0f, 0.006f, 0.004f));
        Effective += TDefiAction::IsShockEffective(Ventricular, 50, 20.0f, 0.006f, 0.004f);
    }
    // 0.06 allows for the spread of 1000 draws around the expected half.
    EXPECT_NEAR(Effective / 1000.0, 0.5, 0.06)
        << "20 J beats a 20 J threshold drawn from [15, 25) half the time";
}

// The box's shock messages: only after the first second, in real time (or in lockstep with the
// virtual box) and while the demo pacemaker leaves pacing to the box.
TEST_F(DefiActionTest, BoxShocksActOnlyInRealTimeWithThePacemakerExtern) {
    // Phase lengths of 6 ms and 4 ms and a right-ventricular voltage of -600 V; the
    // zero-initialised fields stay zero.
    CMD_GCSTH_SHOCK_PARAM32 P{};
    P.Duration1 = 0.006f;
    P.Duration2 = 0.004f;
    P.Voltage1_RV = -600.0f;
    struct TCase {
        TSimStates State;
        TKordavexTime At;
        TPacemakerMode Mode;
        TGUID Kind;
        bool Ends;
    } const Cases[] = {{ssReal, 3000, pmExtern, nkShockMessage, true},
                       {ssSlowMotion, 3000, pmExtern, nkShockMessage, false},
                       {ssFast, 3000, pmExtern, nkShockMessage, false},
                       {ssReal, 1000, pmExtern, nkShockMessage, false},
                       {ssReal, 3000, pmVVI, nkShockMessage, false},
                       {ssReal, 3000, pmExtern, nkPacePulseMessage, false}};
    for (const auto& C : Cases) {
        Restart();
        // The box is open: extern pacing follows on the next cycle.
        auto PM = std::dynamic_pointer_cast<TPaceMaker>(TKordavexFactory::GetInterface<IPaceMaker>());
        ASSERT_TRUE(PM);
        PM->SetMode(pmExtern);
        // The box has to be open before extern holds; the Step lets the mode follow on the next
        // cycle.
        PM->Update(nkDeviceMessage,
                   std::make_shared<const TDeviceMessage>("box", dsOpen, true, 0, 0, TDeviceInfo{}));
        Step();
        // The mode is changed after the box opened, so the VVI case is a demo mode chosen over a
        // working extern.
        if (C.Mode != pmExtern) PM->SetMode(C.Mode);
        Run("VentricularFibrillationCoarse");
        RunUntil(C.At);
        ASSERT_EQ(PM->GetMode(), C.Mode);
        // The state holds only while the message is delivered; the rhythm then runs in fast mode,
        // so the state affects only how the shock is received.
        State->SetState(C.State);
        // The message goes straight to the shock response as an observer, so the result depends
        // only on its kind and on the state, time and mode at delivery.
        std::dynamic_pointer_cast<IObserver>(Defi)->Update(
            C.Kind, std::make_shared<const TShockMessage>(1, P, 30.0f, Now() * 1000, Now()));
        State->SetState(ssFast);
        RunFor(3000);
        EXPECT_EQ(Has(hrVentricularFibrillation), !C.Ends)
            << int(C.State) << " at " << C.At << " mode " << C.Mode;
    }
}
