// The drive trains on the running engine: programmed stimulation, bursts against the
// tachycardia's own cycle and fast runs. Paces reach the lead sites the way the electrode's
// connection delivers them (an excitation from the electrode element).
#include "TherapyFixture.h"
#include "heartmodel/hardware/DriveTrains.h"

#include <functional>
#include <optional>

class DriveTrainTest : public TTherapyFixture {
protected:
    static constexpr int CAtrialElectrode = 27, CRVElectrode = 28;

    TAtrialDriveTrain& Atrial() const {
        return dynamic_cast<TAtrialDriveTrain&>(*TKordavexFactory::GetInterface<IAtrialDriveTrain>());
    }
    TVentricularDriveTrain& RightVentricular() const {
        return dynamic_cast<TVentricularDriveTrain&>(
            *TKordavexFactory::GetInterface<IVentricularRightDriveTrain>());
    }
    // A stimulus arrives at lead site AElement now.
    void PaceSite(int AElement, int AElectrode) { E(AElement).DoAction(AElectrode); }
    void PaceAtrium() { PaceSite(2, CAtrialElectrode); }
    // Paces the atrium every AInterval ms, ACount times (the first one now).
    void AtrialDrive(int ACount, int AInterval) {
        for (int I = 0; I < ACount; ++I) {
            if (I) RunFor(AInterval);
            PaceAtrium();
        }
    }
    // A stimulus AAfter ms after the atrium's refractory period ends (inside the vulnerable
    // phase for AAfter up to the vulnerable phase interval).
    void VulnerableAtrialStimulus(int AAfter = 5) {
        RunUntil(EL->GetAtrialEndOfRefractoryPeriod() + AAfter);
        ASSERT_FALSE(EL->GetIsAtriumRefractory());
        PaceAtrium();
    }
};

TEST_F(DriveTrainTest, DriveTrainWithThreeVulnerableStimuliStartsAtrialFlutter) {
    RunFor(2000);
    AtrialDrive(7, 500); // six drive intervals
    EXPECT_EQ(Atrial().GetCountDrive500(), 6);
    for (int I = 0; I < 2; ++I)
        VulnerableAtrialStimulus();
    EXPECT_EQ(Atrial().GetCountVulnerablePhase(), 2);
    EXPECT_EQ(Atrial().GetCountDrive500(), 6) << "a vulnerable-phase stimulus leaves the drive count";
    EXPECT_FALSE(Has(hrAtrialFlutter));
    VulnerableAtrialStimulus();
    EXPECT_TRUE(Has(hrAtrialFlutter));
    EXPECT_EQ(Atrial().GetCountVulnerablePhase(), 0) << "the action clears the counters";
}

TEST_F(DriveTrainTest, VulnerableStimuliWithoutDriveStartSinusTachycardia) {
    struct TCase {
        int DriveIntervals;
        THeartRhythmType After;
    } const Cases[] = {{0, hrSinusTachy}, {5, hrSinusTachy}, {6, hrAtrialFlutter}};
    for (const auto& C : Cases) {
        Restart();
        RunFor(2000);
        AtrialDrive(C.DriveIntervals + 1, 500);
        for (int I = 0; I < 3; ++I)
            VulnerableAtrialStimulus();
        SCOPED_TRACE(C.DriveIntervals);
        EXPECT_TRUE(Has(C.After));
        if (C.After == hrSinusTachy) {
            EXPECT_NEAR(60000.0 / AutoList->GetAutoSinus()->GetInterval(), 120, 1.0);
        }
    }
}

TEST_F(DriveTrainTest, DriveStimulusClearsTheVulnerableCountAndOwnBeatsClearAll) {
    RunFor(2000);
    AtrialDrive(7, 500);
    VulnerableAtrialStimulus();
    VulnerableAtrialStimulus();
    // A drive stimulus 500 ms on: the vulnerable count starts over.
    RunFor(500);
    PaceAtrium();
    EXPECT_EQ(Atrial().GetCountVulnerablePhase(), 0);
    // An own beat while the atrium rests clears the drive count too.
    RunUntil(EL->GetAtrialEndOfRefractoryPeriod() + 100);
    E(2).DoAction(1);
    EXPECT_EQ(Atrial().GetCountDrive500(), 0);
    VulnerableAtrialStimulus();
    VulnerableAtrialStimulus();
    VulnerableAtrialStimulus();
    EXPECT_TRUE(Has(hrSinusTachy)) << "no flutter without a drive";
}

// Fast runs of 35 ms or less: 75 intervals end fibrillation, 150 start it; a gap of more than
// 500 ms starts the run over.
TEST_F(DriveTrainTest, FastAtrialRunsEndThenStartFibrillation) {
    struct TCase {
        const char* Start;
        int Intervals;
        bool Fibrillation;
    } const Cases[] = {{"AtrialFibrillation", 74, true},   {"AtrialFibrillation", 75, false},
                       {"AtrialFibrillation", 149, false}, {"AtrialFibrillation", 150, true},
                       {"SinusRhythm", 75, false},         {"SinusRhythm", 149, false},
                       {"SinusRhythm", 150, true}};
    for (const auto& C : Cases) {
        Restart();
        Run(C.Start);
        RunFor(3000);
        AtrialDrive(C.Intervals + 1, 30);
        SCOPED_TRACE(std::string(C.Start) + " " + std::to_string(C.Intervals));
        EXPECT_EQ(Has(hrAtrialFibrillation), C.Fibrillation);
    }
    // Two runs of 100 with a gap of 600 ms: each ends the fibrillation at 75, neither starts it.
    Restart();
    Run("AtrialFibrillation");
    RunFor(3000);
    AtrialDrive(101, 30);
    EXPECT_FALSE(Has(hrAtrialFibrillation));
    EXPECT_EQ(Atrial().GetFastPaceReaction(), fpCeaseConfirmed);
    RunFor(600);
    AtrialDrive(1, 30);
    EXPECT_EQ(Atrial().GetFastPaceReaction(), fpReady);
    EXPECT_EQ(Atrial().GetCountFastPace(), 0);
    AtrialDrive(100, 30);
    EXPECT_FALSE(Has(hrAtrialFibrillation));
}

TEST_F(DriveTrainTest, FastVentricularRunInducesThroughTheChances) {
    SetArray("InductionChances", {0, 0, 0, 100});
    RunFor(2000);
    NewLines();
    for (int I = 0; I <= 150; ++I) {
        if (I) RunFor(30);
        PaceSite(23, CRVElectrode);
    }
    EXPECT_EQ(Matching(NewLines(), "Induction"),
              std::vector<std::string>{"Induction: No Response - Drive Train on ventricular electrode"});
}

// A tachycardia whose own cycle is 400 ms: limits 324 and 352 ms. The beats of the tachycardia
// are the chamber's own excitations; the paces come in between.
TEST_F(DriveTrainTest, BurstAgainstTheTachycardiasOwnCycle) {
    struct TCase {
        int Burst;           // ms
        bool OwnBeatBetween; // an intrinsic beat after the second stimulus
        bool NewATPResponse; // the re-entry circuits answer ATP themselves
        bool Terminates;
    } const Cases[] = {{330, false, false, true},  {324, false, false, true},  {352, false, false, true},
                       {323, false, false, false}, {353, false, false, false}, {330, true, false, false},
                       {330, false, true, false}};
    for (const auto& C : Cases) {
        Restart();
        EL->SetUseNewATPResponse(C.NewATPResponse);
        Rhythm->RVTachy(150);
        RunFor(100);
        NewLines();
        auto& Train = RightVentricular();
        // Two own beats 400 ms apart give the reference cycle (the engine is not stepped: the
        // ventricles rest, so every excitation here counts).
        const TKordavexTime T0 = Now() + 10000;
        Train.ResetPace(T0);
        Train.ResetPace(T0 + 400);
        ASSERT_EQ(Train.GetLastSelfIntervall(), 400);
        TKordavexTime T = T0 + 800;
        Train.AddPace(T);
        for (int I = 0; I < 3; ++I) {
            T += C.Burst;
            Train.AddPace(T);
            if (I == 1 && C.OwnBeatBetween) Train.ResetPace(T + 100);
        }
        if (!C.OwnBeatBetween) {
            EXPECT_EQ(Train.GetLimit81(), 324);
            EXPECT_EQ(Train.GetLimit88(), 352);
        }
        SCOPED_TRACE(std::to_string(C.Burst) + (C.OwnBeatBetween ? " with own beat" : "") +
                     (C.NewATPResponse ? " new ATP response" : ""));
        const std::vector<std::string> Termination{"Termination due to ATP: Burst (81%-88%)"};
        EXPECT_EQ(Matching(NewLines(), "ATP"), C.Terminates ? Termination : std::vector<std::string>{});
        EXPECT_EQ(Has(hrRVTachy), !C.Terminates);
    }
}
// Paces of the box's implant reach the right ventricular site through its electrode: a 20 ms
// run counts every stimulus, captured or not.
TEST_F(DriveTrainTest, LeadPacesThroughTheElectrodeFeedTheTrain) {
    SetArray("InductionChances", {0, 0, 0, 100});
    RunFor(2000);
    NewLines();
    for (int I = 0; I < 160; ++I) {
        dynamic_cast<TElectrodeElement&>(E(CRVElectrode)).InjectHWPace(4, 10, true, false);
        RunFor(20);
    }
    EXPECT_GE(RightVentricular().GetCountFastPace(), 150);
    EXPECT_EQ(Matching(NewLines(), "Induction"),
              std::vector<std::string>{"Induction: No Response - Drive Train on ventricular electrode"});
}

// The drive-train table on the engine. Drives of 2 intervals at 600, 500 or 400 ms followed by
// three stimuli in the vulnerable phase start a left ventricular tachycardia of 167, 200 or 214
// per minute; an own beat between the drive and the vulnerable stimuli clears the drive.
TEST_F(DriveTrainTest, VentricularDrivesWithVulnerableStimuliStartLVTachycardia) {
    const struct {
        int Drive; // ms
        bool OwnBeat;
        int Rate; // per minute; 0: no tachycardia
    } Rows[] = {{600, false, 167}, {500, false, 200}, {400, false, 214}, {500, true, 0}};
    for (const auto& R : Rows) {
        SCOPED_TRACE(std::to_string(R.Drive) + (R.OwnBeat ? " with an own beat" : ""));
        Restart();
        RunFor(2000);
        // Right after a beat, so the sinus does not come between.
        RunUntil(EL->GetRightVentricularEndOfRefractoryPeriod() + 100);
        for (int I = 0; I < 3; ++I) {
            if (I) RunFor(R.Drive);
            PaceSite(23, CRVElectrode);
        }
        if (R.OwnBeat) {
            RunUntil(EL->GetRightVentricularEndOfRefractoryPeriod() + 100);
            E(23).DoAction(1);
        }
        for (int I = 0; I < 3; ++I) {
            RunUntil(EL->GetRightVentricularEndOfRefractoryPeriod() + 5);
            ASSERT_FALSE(EL->GetIsRightVentricleRefractory());
            PaceSite(23, CRVElectrode);
        }
        EXPECT_EQ(Has(hrLVTachy), R.Rate != 0);
        if (R.Rate) {
            EXPECT_NEAR(60000.0 / AutoList->GetAutoLeftVentricle()->GetInterval(), R.Rate, 1.0);
        }
        EXPECT_EQ(RightVentricular().GetCountVulnerablePhase(), R.Rate ? 0 : 3);
    }
}

// Bursts against a tachycardia's own cycle, one table: the running rhythm chooses the row, the
// burst's interval against the cycle the action. The trains are fed directly while the engine
// rests (its chambers are not refractory, so every stimulus is judged).
TEST_F(DriveTrainTest, BurstsAgainstTheRunningRhythm) {
    SetArray("InductionChances", {0, 0, 0, 100});
    const struct {
        const char* Name;
        std::function<void(IHeartRhythm&)> Start;
        bool Atrial;
        int Cycle, Burst, Stimuli;
        const char* Line;                      // journal line expected (nullptr: none)
        std::optional<THeartRhythmType> Gone;  // rhythm that ends
        std::optional<THeartRhythmType> Still; // rhythm that runs on
    } Rows[] = {
        {"pain free termination of a fast RV tachycardia", [](IHeartRhythm& H) { H.RVTachy(200); }, false,
         300, 264, 8, "Pain Free Termination", hrRVTachy, std::nullopt},
        {"six bursts at 88 % are too few", [](IHeartRhythm& H) { H.RVTachy(200); }, false, 300, 264, 7,
         nullptr, std::nullopt, hrRVTachy},
        {"burst into polymorphic VT", [](IHeartRhythm& H) { H.PolymorphousVT(); }, false, 400, 330, 4,
         "Induction: No Response - Burst (81%-88%)", std::nullopt, std::nullopt},
        {"burst into ventricular flutter", [](IHeartRhythm& H) { H.VentricularFlutter(); }, false, 400, 330,
         4, "Induction: No Response - Burst (81%-88%)", std::nullopt, std::nullopt},
        {"burst into ventricular fibrillation", [](IHeartRhythm& H) { H.VentricularFibrillation(vfCoarse); },
         false, 400, 330, 4, "Induction: No Response - Burst (81%-88%)", std::nullopt, std::nullopt},
        {"burst outside 81-88 % into VF", [](IHeartRhythm& H) { H.VentricularFibrillation(vfCoarse); }, false,
         400, 360, 4, nullptr, std::nullopt, std::nullopt},
    };
    for (const auto& R : Rows) {
        SCOPED_TRACE(R.Name);
        Restart();
        SetArray("InductionChances", {0, 0, 0, 100});
        R.Start(*Rhythm);
        RunFor(100);
        NewLines();
        TDriveTrain& Train = RightVentricular();
        const TKordavexTime T0 = Now() + 10000;
        Train.ResetPace(T0);
        Train.ResetPace(T0 + R.Cycle);
        ASSERT_EQ(Train.GetLastSelfIntervall(), R.Cycle);
        TKordavexTime T = T0 + 2 * R.Cycle;
        for (int I = 0; I < R.Stimuli; ++I, T += R.Burst)
            Train.AddPace(T);
        const auto Lines = NewLines();
        if (R.Line) {
            EXPECT_EQ(Matching(Lines, R.Line).size(), 1u);
        } else {
            EXPECT_TRUE(Matching(Lines, "Burst").empty());
            EXPECT_TRUE(Matching(Lines, "Pain Free").empty());
        }
        if (R.Gone) {
            EXPECT_FALSE(Has(*R.Gone));
        }
        if (R.Still) {
            EXPECT_TRUE(Has(*R.Still));
        }
    }
}

// The atrial rows during a running tachycardia, one table. Vulnerable stimuli come on the
// engine (each right after the atrium's refractory period ends) or, where the rhythm's own beats
// would come between, are fed to the train three in a row after the refractory period just
// ended (the vulnerable phase set to its longest, 80 ms); bursts against the tachycardia's cycle
// are fed to the train while the engine rests, like the ventricular ones.
TEST_F(DriveTrainTest, AtrialRowsDuringFlutterAndSinusTachycardia) {
    enum TFeed { fdPacedVulnerable, fdFedVulnerable, fdBurst };
    const struct {
        const char* Name;
        std::function<void(IHeartRhythm&)> Start;
        THeartRhythmType Started;
        TFeed Feed;
        int Cycle, Burst; // ms: the own cycle the burst is measured against, its interval
        THeartRhythmType After;
        bool Gone;     // the starting rhythm ended
        int SinusRate; // per minute afterwards; 0: not looked at
    } Rows[] = {
        {"flutter: three vulnerable stimuli -> fibrillation",
         [](IHeartRhythm& H) { H.AtrialFlutter(afr2_1); }, hrAtrialFlutter, fdPacedVulnerable, 0, 0,
         hrAtrialFibrillation, true, 0},
        {"flutter: three vulnerable stimuli fed -> fibrillation",
         [](IHeartRhythm& H) { H.AtrialFlutter(afr2_1); }, hrAtrialFlutter, fdFedVulnerable, 0, 0,
         hrAtrialFibrillation, true, 0},
        {"flutter: four bursts at 75-90 % -> terminated", [](IHeartRhythm& H) { H.AtrialFlutter(afr2_1); },
         hrAtrialFlutter, fdBurst, 300, 250, hrSinus, true, 0},
        {"flutter: four bursts below 75 % -> fibrillation", [](IHeartRhythm& H) { H.AtrialFlutter(afr2_1); },
         hrAtrialFlutter, fdBurst, 300, 200, hrAtrialFibrillation, true, 0},
        {"flutter: bursts above 90 % -> nothing", [](IHeartRhythm& H) { H.AtrialFlutter(afr2_1); },
         hrAtrialFlutter, fdBurst, 300, 280, hrAtrialFlutter, false, 0},
        {"sinus tachycardia at 120 (cycle 500 > 333 ms): the ATP chances answer, here by accelerating to 200",
         [](IHeartRhythm& H) { H.SinusTachy(120); }, hrSinusTachy, fdFedVulnerable, 0, 0, hrSinusTachy, false,
         200},
        {"sinus tachycardia at 200 (cycle 300 <= 333 ms) -> fibrillation",
         [](IHeartRhythm& H) { H.SinusTachy(200); }, hrSinusTachy, fdFedVulnerable, 0, 0,
         hrAtrialFibrillation, true, 0},
    };
    for (const auto& R : Rows) {
        SCOPED_TRACE(R.Name);
        Restart();
        SetArray("ATPChances", {0, 100, 0, 0, 0}); // every atrial ATP accelerates by 50 ms
        SetInt("VulnerablePhaseInterval", 80);
        R.Start(*Rhythm);
        RunFor(3000);
        ASSERT_TRUE(Has(R.Started));
        auto& Train = Atrial();
        if (R.Feed == fdPacedVulnerable) {
            for (int I = 0; I < 3; ++I)
                VulnerableAtrialStimulus();
        } else {
            RunUntil(EL->GetAtrialEndOfRefractoryPeriod() + 1);
            ASSERT_FALSE(EL->GetIsAtriumRefractory());
        }
        if (R.Feed == fdFedVulnerable) {
            const TKordavexTime End = EL->GetAtrialEndOfRefractoryPeriod();
            for (int I = 0; I < 3; ++I) {
                if (I == 2) {
                    EXPECT_EQ(Train.GetCountVulnerablePhase(), 2);
                }
                Train.AddPace(End + 2 + 37 * I);
            }
        }
        if (R.Feed == fdBurst) {
            const TKordavexTime T0 = Now() + 10000;
            Train.ResetPace(T0);
            Train.ResetPace(T0 + R.Cycle);
            ASSERT_EQ(Train.GetLastSelfIntervall(), R.Cycle);
            TKordavexTime T = T0 + 2 * R.Cycle;
            for (int I = 0; I <= 4; ++I, T += R.Burst)
                Train.AddPace(T);
        }
        EXPECT_TRUE(Has(R.After));
        EXPECT_EQ(Has(R.Started), !R.Gone);
        if (R.SinusRate) {
            EXPECT_NEAR(60000.0 / AutoList->GetAutoSinus()->GetInterval(), R.SinusRate, 1.0);
        }
        EXPECT_EQ(Train.GetCountVulnerablePhase(), 0) << "every action clears the counters";
    }
}

// Element 23's own excitation clears the right ventricular train's counters, the re-entry
// circuit element 38's the atrial train's; a fast run's count stays.
TEST_F(DriveTrainTest, OwnActionsOfElements23And38ClearTheirTrainsCounters) {
    RunFor(2000);
    auto& A = Atrial();
    auto& RV = RightVentricular();
    // Two drive intervals of 500 ms in both trains.
    TKordavexTime T = Now() + 10000;
    for (int I = 0; I < 3; ++I, T += 500) {
        A.AddPace(T);
        RV.AddPace(T);
    }
    ASSERT_EQ(A.GetCountDrive500(), 2);
    ASSERT_EQ(RV.GetCountDrive500(), 2);
    E(23).DoAuto();
    EXPECT_EQ(RV.GetCountDrive500(), 0);
    EXPECT_EQ(A.GetCountDrive500(), 2) << "element 23 leaves the atrial train";
    E(38).DoAuto();
    EXPECT_EQ(A.GetCountDrive500(), 0);

    // Ten fast intervals in both: the count of the run survives both resets.
    T += 5000;
    for (int I = 0; I <= 10; ++I, T += 30) {
        A.AddPace(T);
        RV.AddPace(T);
    }
    ASSERT_EQ(A.GetCountFastPace(), 10);
    ASSERT_EQ(RV.GetCountFastPace(), 10);
    E(23).DoAuto();
    E(38).DoAuto();
    EXPECT_EQ(A.GetCountFastPace(), 10);
    EXPECT_EQ(RV.GetCountFastPace(), 10);
}
