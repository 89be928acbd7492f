// The automatic centres with the network: default timing, escape rhythms, re-triggering,
// after-shock pauses, temporary asystole, rate programs and the seeded variations.
#include "EngineFixture.h"
#include "core/Random.h"
#include "heartmodel/Auto.h"
#include "heartmodel/AutoList.h"
#include "interfaces/Messages.h"
#include "interfaces/NotificationKinds.h"

#include <algorithm>
#include <set>

namespace {

// The centres alone: a stand-in rhythm manager reports sinus rhythm and switches nothing (the
// real one would turn a slow sinus rate into sinus bradycardia).
class AutoCentreTest : public TEngineFixture {
protected:
    void RegisterExtra() override { TKordavexFactory::AddInterface<TTestHeartRhythm, IHeartRhythm>(); }
    std::shared_ptr<IAutoSinus> Sinus() const { return AutoList->GetAutoSinus(); }
    std::shared_ptr<IAutoAVNode> AVNode() const { return AutoList->GetAutoAVNode(); }
    std::shared_ptr<IAutoLeftVentricle> LV() const { return AutoList->GetAutoLeftVentricle(); }
    std::shared_ptr<IAutoRightVentricle> RV() const { return AutoList->GetAutoRightVentricle(); }
    std::shared_ptr<IAutoLeftAtrium> LA() const { return AutoList->GetAutoLeftAtrium(); }
};

// With a rhythm manager that reports the rhythms the test sets.
class AutoCentreRhythmTest : public AutoCentreTest {
protected:
    TTestHeartRhythm& Rhythm() const {
        return dynamic_cast<TTestHeartRhythm&>(*TKordavexFactory::GetInterface<IHeartRhythm>());
    }
};

TEST_F(AutoCentreTest, FirstSinusBeatAt2000msThenEvery882ms) {
    RunUntil(20000);
    const auto Sinus = ExcitationsOf(1);
    ASSERT_GE(Sinus.size(), 20u);
    EXPECT_EQ(Sinus.front(), 2000);
    for (auto I : Intervals(Sinus))
        EXPECT_EQ(I, 882);
    // Every beat reaches the ventricles with the PR interval.
    const auto RV = ExcitationsOf(23);
    ASSERT_EQ(RV.size(), Sinus.size() - (Sinus.back() + 190 > 20000 ? 1 : 0));
    for (size_t I = 0; I < RV.size(); ++I)
        EXPECT_EQ(RV[I] - Sinus[I], 190);
}

TEST_F(AutoCentreTest, EscapeCentresAreResetByEveryConductedBeatAndNeverFire) {
    RunUntil(30000);
    const auto Sinus = ExcitationsOf(1);
    // The AV node and both ventricular circuit elements are excited only by conduction.
    struct TCase {
        int Element;
        int After;
        std::shared_ptr<IAuto> Centre;
    };
    const TCase Cases[] = {{7, 110, AVNode()}, {39, 289, LV()}, {38, 289, RV()}, {5, 50, LA()}};
    for (const auto& C : Cases) {
        const auto Times = ExcitationsOf(C.Element);
        ASSERT_EQ(Times.size(), Sinus.size()) << C.Element;
        for (size_t I = 0; I < Times.size(); ++I)
            EXPECT_EQ(Times[I] - Sinus[I], C.After) << C.Element;
        // Restarted by the last conducted beat.
        EXPECT_EQ(C.Centre->GetNextActionTime(), Times.back() + C.Centre->GetIntInterval()) << C.Element;
    }
    EXPECT_EQ(ExcitationsOf(23).size(), Sinus.size());
}

struct TEscapeCase {
    const char* Name;
    void (*Block)(TElementList&, IAutoList&);
    int Chamber;  // element whose rhythm is checked
    int Interval; // its escape interval
    bool AtriaGoOn;
};

TEST_F(AutoCentreTest, EscapeCentresFireAtTheirRatesWhenConductionFails) {
    const TEscapeCase Cases[] = {
        // Complete AV block: the atria go on at 68/min, the ventricles escape at 60000/2142.
        {"AV block III", [](TElementList& L, IAutoList&) { L.StartAVBlockIII(); }, 25, 2142, true},
        // No atrial activity: the AV node escapes at 60000/1818 and conducts to the ventricles.
        {"sinus arrest", [](TElementList&, IAutoList& A) { A.StartSinusArrest(); }, 7, 1818, false},
        {"sinus arrest, ventricles", [](TElementList&, IAutoList& A) { A.StartSinusArrest(); }, 23, 1818,
         false},
        // Neither atria nor AV node: the left ventricle escapes.
        {"sinus and AV node silent", [](TElementList&, IAutoList& A) { A.StartAVBlockIIIAsyst(); }, 25, 2142,
         false},
    };
    for (const auto& C : Cases) {
        Restart();
        RunUntil(5000);
        C.Block(*List, *AutoList);
        RunUntil(40000);
        const auto Times = ExcitationsOf(C.Chamber, 12000);
        ASSERT_GE(Times.size(), 8u) << C.Name;
        for (auto I : Intervals(Times))
            EXPECT_EQ(I, C.Interval) << C.Name;
        const auto Atria = ExcitationsOf(2, 12000);
        if (C.AtriaGoOn) {
            ASSERT_GE(Atria.size(), 20u) << C.Name;
            for (auto I : Intervals(Atria))
                EXPECT_EQ(I, 882) << C.Name;
        } else {
            EXPECT_TRUE(Atria.empty()) << C.Name; // no retrograde conduction
        }
    }
}

TEST_F(AutoCentreTest, ThirdDegreeBlockDissociatesAtriaAndVentricles) {
    RunUntil(5000);
    List->StartAVBlockIII();
    RunUntil(60000);
    const auto A = ExcitationsOf(2, 10000), V = ExcitationsOf(23, 10000);
    for (auto I : Intervals(A))
        EXPECT_EQ(I, 882);
    for (auto I : Intervals(V))
        EXPECT_EQ(I, 2142);
    // No fixed relation: the atrioventricular delays of successive ventricular beats differ.
    std::vector<TKordavexTime> Delays;
    for (TKordavexTime T : V) {
        auto It = std::upper_bound(A.begin(), A.end(), T);
        if (It != A.begin()) Delays.push_back(T - *(It - 1));
    }
    ASSERT_GE(Delays.size(), 10u);
    EXPECT_NE(*std::min_element(Delays.begin(), Delays.end()),
              *std::max_element(Delays.begin(), Delays.end()));
}

TEST_F(AutoCentreTest, AfterShockPauses) {
    RunUntil(5000 + 300); // between two sinus beats, all elements resting
    const TKordavexTime Shock = Now();
    AutoList->DefiAction();
    EL->DefiAction();
    EXPECT_TRUE(dynamic_cast<TAuto&>(*Sinus()).GetDefiIntervalActive());
    RunUntil(Shock + 5000);
    EXPECT_EQ(FirstExcitation(1, Shock), Shock + 2000);
    // The pause ended with the first beat: the rhythm goes on at 882.
    const auto After = ExcitationsOf(1, Shock);
    for (auto I : Intervals(After))
        EXPECT_EQ(I, 882);
    EXPECT_FALSE(dynamic_cast<TAuto&>(*Sinus()).GetDefiIntervalActive());
}

TEST_F(AutoCentreTest, ProgrammedAfterShockAsystole) {
    AutoList->SetAfterShockAsystole(3);
    EXPECT_EQ(AutoList->GetAfterShockAsystole(), 3);
    const std::pair<std::shared_ptr<IAuto>, int> Cases[] = {
        {Sinus(), 3000}, {LA(), 3200}, {AVNode(), 3400}, {RV(), 3600}, {LV(), 3600}};
    for (const auto& [C, Ms] : Cases)
        EXPECT_EQ(C->GetAfterShockAsystole(), Ms);
    RunUntil(5300);
    AutoList->StartSinusArrest(); // only the ventricles' own pause is seen
    List->StartAVBlockIII();
    const TKordavexTime Shock = Now();
    AutoList->DefiAction();
    RunUntil(Shock + 8000);
    EXPECT_EQ(FirstExcitation(39, Shock), Shock + 3600);
    std::dynamic_pointer_cast<IReset>(AutoList)->Reset();
    EXPECT_EQ(Sinus()->GetAfterShockAsystole(), 2000);
    EXPECT_EQ(LV()->GetAfterShockAsystole(), 2600);
}

TEST_F(AutoCentreTest, TemporaryAsystoleStopsAllNaturalCentresAndRestoresThem) {
    RunUntil(5000);
    AVNode()->SetActive(false); // remembered as it was
    AutoList->StartTempAsystole();
    for (auto C :
         {std::shared_ptr<IAuto>(Sinus()), std::shared_ptr<IAuto>(LV()), std::shared_ptr<IAuto>(LA())})
        EXPECT_FALSE(C->GetActive());
    RunUntil(12000);
    EXPECT_TRUE(ExcitationsOf(1, 5100).empty());
    EXPECT_TRUE(ExcitationsOf(23, 5300).empty());
    AutoList->StartTempAsystole(); // a second start changes nothing
    AutoList->StopTempAsystole();
    EXPECT_TRUE(Sinus()->GetActive());
    EXPECT_TRUE(LV()->GetActive());
    EXPECT_FALSE(AVNode()->GetActive());
    RunUntil(14000);
    EXPECT_EQ(FirstExcitation(1, 12000), 12000 + 882);
}

TEST_F(AutoCentreTest, RatesIntervalsAndLimits) {
    Sinus()->SetRate(300);
    EXPECT_NEAR(Sinus()->GetInterval(), 60000.0 / 245, 1e-9); // the atrial limit
    EXPECT_EQ(Sinus()->GetIntInterval(), 245);
    // No rate is the slowest the centre allows, never the fastest.
    for (double NoRate : {0.0, -5.0, -2147483648.0}) {
        Sinus()->SetRate(300);
        Sinus()->SetRate(NoRate);
        EXPECT_NEAR(Sinus()->GetRate(), 2, 1e-9) << NoRate;
    }
    Sinus()->SetRate(1);
    EXPECT_NEAR(Sinus()->GetInterval(), 30000, 1e-9);
    AVNode()->SetRate(250);
    EXPECT_NEAR(AVNode()->GetInterval(), 300, 1e-9);
    LV()->SetRate(300);
    EXPECT_NEAR(LV()->GetInterval(), 240, 1e-9);
    LV()->IncrementRateBy(-50);
    EXPECT_NEAR(LV()->GetRate(), 200, 1e-9);
    std::dynamic_pointer_cast<IReset>(AutoList)->Reset();
    EXPECT_EQ(Sinus()->GetIntInterval(), 882);
    EXPECT_EQ(Sinus()->GetSinusInit(), 68);
    EXPECT_EQ(LA()->GetIntInterval(), 60000);
    EXPECT_EQ(AVNode()->GetIntInterval(), 1818);
    EXPECT_EQ(LV()->GetIntInterval(), 2142);
    EXPECT_EQ(RV()->GetIntInterval(), 30000);
    EXPECT_FALSE(AutoList->GetAutoDemoPMAtrium()->GetActive());
    EXPECT_EQ(AutoList->GetAutoDemoPMVentricle()->GetIntInterval(), 800);
}

TEST_F(AutoCentreTest, FasterRateTakesEffectAtOnceSlowerFromTheNextBeat) {
    RunUntil(2000 + 100);  // sinus fired at 2000; next due at 2882
    Sinus()->SetRate(120); // 500 ms: 2100 + 500 is earlier than 2882
    EXPECT_EQ(Sinus()->GetNextActionTime(), 2600);
    Sinus()->SetRate(40); // 1500 ms: keeps 2600, the next interval is the slower one
    EXPECT_EQ(Sinus()->GetNextActionTime(), 2600);
    RunUntil(6000);
    EXPECT_EQ(ExcitationsOf(1), (std::vector<TKordavexTime>{2000, 2600, 4100, 5600}));
}

TEST_F(AutoCentreTest, ChangeRateFastSnapsToTheGrid) {
    struct TCase {
        double From;
        bool Up;
        double To;
    };
    auto Demo = AutoList->GetAutoDemoPMAtrium(); // limits 25..405: the whole grid fits
    const TCase Cases[] = {{170, true, 180},  {180, true, 200},  {300, true, 310}, {310, true, 310},
                           {180, false, 170}, {200, false, 180}, {30, false, 25},  {26, false, 25}};
    for (const auto& C : Cases) {
        Demo->SetRate(C.From);
        Demo->ChangeRateFast(C.Up);
        EXPECT_NEAR(Demo->GetRate(), C.To, 1e-9) << C.From << (C.Up ? " up" : " down");
    }
    Sinus()->SetRate(170);
    Sinus()->ChangeRateFast(true);
    EXPECT_NEAR(Sinus()->GetRate(), 180, 1e-9);
}

TEST_F(AutoCentreTest, RateNotifications) {
    std::vector<std::pair<std::string, double>> Seen;
    auto Observer = MakeObserver([&](const TGUID& G, const TMessagePtr& M) {
        auto R = std::dynamic_pointer_cast<const IRateMessage>(M);
        if (!R) return;
        const char* K = G == nkSinusRate            ? "sinus"
                        : G == nkLeftVentricleRate  ? "LV"
                        : G == nkRightVentricleRate ? "RV"
                                                    : "?";
        Seen.emplace_back(std::string(K) + (R->Active() ? "" : " off"), R->Rate());
    });
    AutoList->GetOnAutoListChanged()->Attach(Observer);
    Sinus()->SetRate(75);
    LV()->SetRate(40);
    RV()->SetActive(false);
    AVNode()->SetRate(50); // the AV node publishes nothing
    AutoList->GetOnAutoListChanged()->Detach(Observer);
    const std::vector<std::pair<std::string, double>> Expected = {{"sinus", 75}, {"LV", 40}, {"RV off", 2}};
    EXPECT_EQ(Seen, Expected);
}

TEST_F(AutoCentreTest, RhythmPrograms) {
    AutoList->StartAVBlockIIm();
    EXPECT_NEAR(Sinus()->GetRate(), 78, 1e-9);
    EXPECT_NEAR(LV()->GetRate(), 10, 1e-9);
    AutoList->StopAVBlockIIm();
    EXPECT_NEAR(Sinus()->GetRate(), 68, 1e-9);
    EXPECT_EQ(LV()->GetIntInterval(), 2142);
    AutoList->StartIdioVentricularRhythm();
    EXPECT_NEAR(Sinus()->GetRate(), 21, 1e-9);
    EXPECT_NEAR(AVNode()->GetRate(), 36, 1e-9);
    EXPECT_NEAR(LV()->GetRate(), 41, 1e-9);
    AutoList->StopIdioVentricularRhythm();
    EXPECT_EQ(Sinus()->GetIntInterval(), 882);
    AutoList->StartSinusBrady(39);
    EXPECT_NEAR(Sinus()->GetRate(), 39, 1e-9);
    AutoList->StartSinusTachy(120);
    EXPECT_NEAR(Sinus()->GetRate(), 120, 1e-9);
    AutoList->StartSinusRhythm(68);
    EXPECT_NEAR(Sinus()->GetRate(), 68, 1e-9);
    AutoList->StartAVNodeReentryTachy(180);
    EXPECT_NEAR(AVNode()->GetRate(), 180, 1e-9);
    AutoList->StopAVNodeReentryTachy();
    EXPECT_EQ(AVNode()->GetIntInterval(), 1818);
    AutoList->StartLVTachy(165);
    EXPECT_NEAR(AutoList->GetVRate(), 165, 1e-9);
    AutoList->StopLVTachy();
    AutoList->StartSinusArrest();
    EXPECT_FALSE(Sinus()->GetActive());
    EXPECT_FALSE(LA()->GetActive());
    AutoList->StopSinusArrest();
    EXPECT_TRUE(Sinus()->GetActive());
    AutoList->StartAVBlockIIIAsyst();
    EXPECT_FALSE(AVNode()->GetActive());
    AutoList->StopAVBlockIIIAsyst();
    EXPECT_TRUE(AVNode()->GetActive());
}

TEST_F(AutoCentreTest, RightVentricularTachycardiaIsDrivenThroughItsCircuit) {
    RunUntil(5000);
    AutoList->StartSinusArrest();
    AutoList->StartRVTachy(165);
    RunUntil(15000);
    const auto Circuit = ExcitationsOf(38, 6000);
    ASSERT_GE(Circuit.size(), 20u);
    for (auto I : Intervals(Circuit))
        EXPECT_EQ(I, RoundHalfEven(60000.0 / 165));
    // Each excitation of the circuit element reaches the RV lead site after the distance to the circuit.
    const auto RV = ExcitationsOf(23, 6000);
    EXPECT_EQ(RV.front() - Circuit.front(), EL->GetDistanceToVTCircuit());
}

TEST_F(AutoCentreTest, DemoPacemakerPacesTheVentricleAndIsInhibitedBySensedBeats) {
    auto PM = std::dynamic_pointer_cast<IAutoListPacemaker>(AutoList);
    ASSERT_TRUE(PM);
    EXPECT_EQ(PM->GetStimulationRateInit(), 75);
    EXPECT_EQ(PM->GetV00StimulationRateMax(), 405);
    // VVI 75/min, hysteresis 55/min, in sinus rhythm 68/min: every sensed beat restarts the
    // centre at the hysteresis interval, so the stimulus never fires.
    RunUntil(5000);
    List->StartVVIPacemaker();
    PM->StartPacemaker(false, true, 75, 55, false);
    RunUntil(20000);
    const auto V = ExcitationsOf(23, 6000), Stim = ExcitationsOf(30, 6000);
    ASSERT_EQ(Stim.size(), V.size());
    for (size_t I = 0; I < V.size(); ++I)
        EXPECT_EQ(Stim[I] - V[I], 3 + 1) << I; // sensed: 23->28->30
    // Sinus arrest: now the stimulus paces at 75/min after the hysteresis interval.
    AutoList->StartSinusArrest();
    AutoList->GetAutoAVNode()->SetActive(false);
    RunUntil(40000);
    const auto Paced = ExcitationsOf(30, 25000);
    ASSERT_GE(Paced.size(), 10u);
    for (auto I : Intervals(Paced))
        EXPECT_EQ(I, 800);
    // The paced beat reaches the RV lead site through the electrode: 30->28 (31), 28->23 (10).
    EXPECT_EQ(FirstExcitation(23, Paced.front()) - Paced.front(), 41);
    PM->StopPacemaker();
    EXPECT_FALSE(AutoList->GetAutoDemoPMVentricle()->GetActive());
}

TEST_F(AutoCentreRhythmTest, AtrialFibrillationTakesTheIntervalTable) {
    RunUntil(5000);
    Rhythm().FRhythms = {hrAtrialFibrillation};
    AutoList->StartAtrialFibrillation();
    EXPECT_EQ(Sinus()->GetIntInterval(), 120);
    List->StartAtrialFibrillation();
    // Every time the sinus centre fires it takes the next table entry.
    auto& S = dynamic_cast<TAutoSinus&>(*Sinus());
    int Index = S.GetFibIndex(), Steps = 0;
    while (Steps < 150) {
        Step();
        if (S.GetFibIndex() == Index) continue;
        ASSERT_EQ(S.GetFibIndex(), (Index + 1) % 100);
        Index = S.GetFibIndex();
        EXPECT_EQ(S.GetIntInterval(), TAutoSinus::CAFibIntervals[size_t(Index)]) << Steps;
        ++Steps;
        ASSERT_LT(Now(), 60000);
    }
    double Sum = 0;
    for (int V : TAutoSinus::CAFibIntervals)
        Sum += V;
    EXPECT_NEAR(Sum / 100, 125.16, 1e-9);
    // The atria follow as fast as their refractory periods let them.
    EXPECT_LE(E(1).GetRefractoryPeriod(), 150);
    Rhythm().FRhythms = {hrSinus};
    AutoList->StopAtrialFibrillation();
    List->StopAtrialFibrillation();
    EXPECT_EQ(Sinus()->GetIntInterval(), 882);
}

// The flutter, fibrillation and tachycardia programs keep their driving centres firing: the
// arrhythmia is the centre's own rhythm.
TEST_F(AutoCentreRhythmTest, ArrhythmiaProgramsKeepTheirDrivingCentresFiring) {
    RunUntil(5000);
    Rhythm().FRhythms = {hrAtrialFlutter};
    AutoList->StartAtrialFlutter();
    List->StartAtrialFlutter();
    EXPECT_TRUE(Sinus()->GetActive());
    RunUntil(10000);
    const auto S = ExcitationsOf(1, 6000);
    ASSERT_GE(S.size(), 10u);
    for (auto I : Intervals(S))
        EXPECT_EQ(I, 261);
    const auto L = ExcitationsOf(5, 6000); // the left atrium, cut off from the right, keeps pace
    ASSERT_GE(L.size(), 10u);
    for (auto I : Intervals(L))
        EXPECT_EQ(I, 261);
    Rhythm().FRhythms = {hrVentricularFlutter};
    AutoList->StartVentricularFlutter();
    RunUntil(15000);
    const auto V = ExcitationsOf(39, 11000);
    ASSERT_GE(V.size(), 10u);
    for (auto I : Intervals(V))
        EXPECT_EQ(I, 261);
}

TEST_F(AutoCentreRhythmTest, VentricularLimitsFollowTheRhythm) {
    struct TCase {
        THeartRhythms Rhythms;
        double Min, Max;
    };
    const TCase Cases[] = {
        {{hrSinus}, 240, 30000},
        {{hrTorsadeDePointes, hrPolymorphousVT}, 360, 360},
        {{hrPolymorphousVT}, 240, 387},
        {{hrVentricularFlutter}, 261, 261},
        {{hrVentricularFibrillation}, 180, 250},
        {{hrLVTachy}, 240, 461},
        {{hrRVTachy}, 240, 461},
    };
    for (const auto& C : Cases) {
        Rhythm().FRhythms = C.Rhythms;
        EXPECT_NEAR(LV()->GetMinInterval(), C.Min, 1e-9);
        EXPECT_NEAR(RV()->GetMaxInterval(), C.Max, 1e-9);
    }
    Rhythm().FRhythms = {hrAtrialFlutter};
    EXPECT_EQ(AutoList->GetSinusRateMaxRhythmDependent(), 286);
    EXPECT_EQ(AutoList->GetSinusRateMinRhythmDependent(), 180);
    Rhythm().FRhythms = {hrAtrialFibrillation};
    EXPECT_EQ(AutoList->GetSinusRateMaxRhythmDependent(), 600);
    EXPECT_EQ(AutoList->GetSinusRateMinRhythmDependent(), 400);
}

TEST_F(AutoCentreRhythmTest, VentricularFibrillationIntervalsAreRandomWithinTheLimits) {
    Rhythm().FRhythms = {hrVentricularFibrillation};
    AutoList->StartVentricularFibrillation();
    std::map<int, int> Seen;
    for (int I = 0; I < 2000; ++I) {
        const int V = AutoList->CalculateVFibInterval();
        ASSERT_GE(V, 180);
        ASSERT_LE(V, 250);
        ++Seen[V];
    }
    EXPECT_GT(Seen.size(), 50u);
    Rhythm().FRhythms = {hrSinus};
    AutoList->StopVentricularFibrillation();
    EXPECT_EQ(AutoList->CalculateVFibInterval(), 2142);
}

// The fast ventricular programs on the running engine: the polymorphic-VT variation stays within
// its bounds and the fibrillation interval never falls below the refractory period.
TEST_F(AutoCentreRhythmTest, VentricularProgramRules) {
    RunUntil(3000);
    Rhythm().FRhythms = {hrPolymorphousVT};
    AutoList->StartPolymorphousVT();
    RunUntil(25000);
    // Each beat varies by 0.95..1.05 of the rate and drifts by at most 20 ms: 300 ms gives
    // 285..316 ms, widened by the drift.
    const auto Poly = Intervals(ExcitationsOf(39, 5000));
    ASSERT_GE(Poly.size(), 40u);
    std::set<TKordavexTime> Distinct(Poly.begin(), Poly.end());
    EXPECT_GT(Distinct.size(), 5u) << "the intervals vary";
    for (auto I : Poly) {
        EXPECT_GE(I, 265);
        EXPECT_LE(I, 336);
    }
    AutoList->StopPolymorphousVT();

    Rhythm().FRhythms = {hrVentricularFibrillation};
    AutoList->StartVentricularFibrillation();
    struct TFloorCase {
        int RefractoryPeriod;
    } const Floors[] = {{150}, {240}, {300}};
    for (const auto& C : Floors) {
        E(39).SetRefractoryPeriod(C.RefractoryPeriod);
        const int Floor = E(39).GetAdjustedRefractoryPeriod() + 3;
        int Lowest = 100000;
        for (int I = 0; I < 300; ++I)
            Lowest = std::min(Lowest, AutoList->CalculateVFibInterval());
        EXPECT_EQ(Lowest, std::max(Floor, 180)) << "refractory period " << C.RefractoryPeriod;
    }
    AutoList->StopVentricularFibrillation();
}

TEST_F(AutoCentreTest, DemoPacemakerRateSettersKeepTheirLimits) {
    auto PM = AutoList->GetAutoDemoPMVentricle();
    struct TCase {
        double Hysteresis, HysteresisApplied;
        double Rate;
        bool HighRate;
        double RateApplied;
    } const Cases[] = {
        {10, 20, 10, false, 25},    {55, 55, 75, false, 75},  {200, 120, 200, false, 120},
        {120, 120, 200, true, 200}, {20, 20, 500, true, 405},
    };
    for (const auto& C : Cases) {
        PM->SetHysteresisRate(C.Hysteresis);
        EXPECT_NEAR(PM->GetHysteresisRate(), C.HysteresisApplied, 1e-9) << C.Hysteresis;
        EXPECT_NEAR(PM->GetHysteresisInterval(), 60000.0 / C.HysteresisApplied, 1e-9);
        PM->SetRate(C.Rate, C.HighRate);
        EXPECT_NEAR(PM->GetRate(), C.RateApplied, 1e-9) << C.Rate << (C.HighRate ? " high" : "");
    }
}

// Runs the engine from a reset with a seed and a sinus rate variation; returns the sinus beats.
class AutoSeedTest : public AutoCentreTest {
protected:
    std::vector<TKordavexTime> SinusBeats(uint64_t ASeed) {
        TearDown();
        KordavexRandom().SetSeed(ASeed);
        SetUp();
        Sinus()->SetRateVariation(10);
        RunUntil(30000);
        return ExcitationsOf(1);
    }
};

TEST_F(AutoSeedTest, SameSeedSameRunOtherSeedOtherRun) {
    const auto A = SinusBeats(42), B = SinusBeats(42), C = SinusBeats(43);
    EXPECT_EQ(A, B);
    EXPECT_NE(A, C);
    // The variation spreads the intervals around 882 (sd about a tenth of a third).
    const auto I = Intervals(A);
    ASSERT_GE(I.size(), 20u);
    EXPECT_NE(*std::min_element(I.begin(), I.end()), *std::max_element(I.begin(), I.end()));
    for (auto X : I) {
        EXPECT_GT(X, 700);
        EXPECT_LT(X, 1100);
    }
    // Without variation every interval is 882 again.
    Sinus()->SetRateVariation(0);
    const TKordavexTime From = Now() + 1000;
    RunFor(10000);
    for (auto X : Intervals(ExcitationsOf(1, From)))
        EXPECT_EQ(X, 882);
}

} // namespace
