// The element network driven cycle by cycle: propagation, refractoriness, rate adjustment,
// shocks, chamber questions and resets.
#include "EngineFixture.h"
#include "core/Random.h"
#include "heartmodel/TachyConnection.h"
#include "interfaces/Messages.h"
#include "interfaces/NotificationKinds.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// The network alone: the automatic centres are silenced and the test excites the elements.
class ElementNetworkTest : public TEngineFixture {
protected:
    void SetUp() override {
        TEngineFixture::SetUp();
        AutoList->StartTempAsystole();
    }
};

// After a reset (PR 170: d(6->7) = d(7->8) = 50, distance to the re-entry circuit 100).
struct TArrival {
    int Element;
    int After; // ms after the sinus element
    const char* Path;
};
const TArrival CSinusArrivals[] = {
    {1, 0, "1"},
    {2, 20, "1->2"},
    {4, 30, "1->4"},
    {27, 20 + 3, "2->27 (atrial electrode)"},
    {3, 20 + 20, "2->3"},
    {5, 30 + 20, "4->5"},
    {6, 40 + 20, "3->6"},
    {7, 60 + 50, "6->7 (AV node, half the AV interval)"},
    {8, 110 + 50, "7->8 (His)"},
    {9, 160 + 5, "8->9"},
    {10, 165 + 5, "9->10 (right bundle)"},
    {14, 165 + 5, "9->14 (left bundle)"},
    {11, 170 + 5, "10->11"},
    {15, 170 + 5, "14->15"},
    {18, 170 + 5, "14->18"},
    {21, 170 + 10, "10->21 (septum)"},
    {12, 175 + 5, "11->12"},
    {16, 175 + 5, "15->16"},
    {19, 175 + 5, "18->19"},
    {22, 175 + 10, "11->22 (right ventricle)"},
    {13, 180 + 5, "12->13"},
    {17, 180 + 5, "16->17"},
    {20, 180 + 5, "19->20"},
    {23, 180 + 10, "12->23 (RV lead site)"},
    {25, 180 + 10, "16->25 (left ventricle)"},
    {24, 185 + 10, "13->24"},
    {26, 185 + 10, "17->26 (LV lead site)"},
    {28, 190 + 3, "23->28 (RV electrode)"},
    {33, 190 + 3, "23->33"},
    {32, 195 + 3, "26->32 (LV electrode)"},
    // The re-entry circuits move a wave in the cycle it enters when the far end's element has
    // the higher number: 100 ms circuits deliver 99 ms after entry.
    {38, 190 + 99, "23->38 (right circuit)"},
    {39, 190 + 99, "25->39 (left circuit)"},
};

TEST_F(ElementNetworkTest, SinusExcitationReachesEveryChamberAtTheSummedDelays) {
    EXPECT_EQ(EL->GetPRInterval(), 170);
    EXPECT_EQ(E(6).GetLineDelayTo(7), 50);
    EXPECT_EQ(E(7).GetLineDelayTo(8), 50);
    RunUntil(3000);
    ASSERT_TRUE(FireSinus());
    RunFor(1000);
    for (const auto& A : CSinusArrivals)
        EXPECT_EQ(ExcitationsOf(A.Element), std::vector<TKordavexTime>{3000 + A.After})
            << "element " << A.Element << " via " << A.Path;
    // Blocked paths: accessory pathway, demo pacemaker, conduction-system pacing site.
    for (int N : {29, 30, 31, 34, 40, 41, 42})
        EXPECT_TRUE(ExcitationsOf(N).empty()) << N;
    // The P wave reaches the ventricle PR interval after the right atrium.
    EXPECT_EQ(FirstExcitation(23) - FirstExcitation(2), EL->GetPRInterval());
    // Paths are cleared when the refractory period ends.
    EXPECT_TRUE(E(26).GetActionPath().IsEmpty());
}

TEST_F(ElementNetworkTest, ActionPathsStartAtTheSinusElement) {
    RunUntil(3000);
    FireSinus();
    RunFor(195);
    EXPECT_EQ(E(26).GetActionPath().GetPath(), "1,2,3,6,7,8,9,14,15,16,17,26");
    EXPECT_EQ(E(23).GetActionPath().GetPath(), "1,2,3,6,7,8,9,10,11,12,23");
    EXPECT_EQ(E(26).GetInitiator(), 17);
}

TEST_F(ElementNetworkTest, SteadySinusExcitesEveryElementOncePerBeat) {
    RunUntil(3000);
    for (int Beat = 0; Beat < 20; ++Beat) {
        ASSERT_TRUE(FireSinus());
        RunFor(882);
    }
    for (const auto& A : CSinusArrivals) {
        const auto Times = ExcitationsOf(A.Element);
        ASSERT_EQ(Times.size(), 20u) << A.Element;
        EXPECT_EQ(Times.front(), 3000 + A.After) << A.Element;
        for (auto I : Intervals(Times))
            EXPECT_EQ(I, 882) << A.Element;
    }
}

// A second sinus excitation ACoupling ms after the first.
struct TCouplingCase {
    int Coupling;
    bool SinusFires;
    std::vector<int> Reached, NotReached;
};

TEST_F(ElementNetworkTest, ExcitationsInsideTheRefractoryPeriodDieAndLaterOnesPass) {
    const TCouplingCase Cases[] = {
        // Sinus element still refractory (300 ms): nothing happens, its beat-to-beat stays.
        {200, false, {}, {1, 2, 6}},
        {300, false, {}, {1, 2, 6}},
        // The atria have recovered, the AV node (425 ms) has not.
        {301, true, {1, 2, 3, 4, 5}, {6, 7, 8, 23}},
        // Everything has recovered.
        {450, true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 22, 23, 26}, {}},
    };
    for (const auto& C : Cases) {
        Restart();
        RunUntil(3000);
        FireSinus();
        RunFor(C.Coupling);
        const int BB = E(1).GetBeatToBeat();
        EXPECT_EQ(FireSinus(), C.SinusFires) << C.Coupling;
        if (!C.SinusFires) {
            EXPECT_EQ(E(1).GetBeatToBeat(), BB);
        }
        RunFor(1000);
        for (int N : C.Reached)
            EXPECT_EQ(ExcitationsOf(N).size(), 2u) << "coupling " << C.Coupling << " element " << N;
        for (int N : C.NotReached)
            EXPECT_EQ(ExcitationsOf(N).size(), 1u) << "coupling " << C.Coupling << " element " << N;
        TearDown();
    }
    SetUp(); // the fixture tears down once more
}

struct TAdjustCase {
    int Element;
    int BeatToBeat;
    int Expected;
};

TEST_F(ElementNetworkTest, RefractoryPeriodsShortenWithTheRate) {
    const TAdjustCase Cases[] = {
        {1, 2500, 300},
        {1, 2000, 300},
        {1, 1000, 276},
        {1, 700, 264},
        {1, 500, 255},
        {8, 2000, 425},
        {8, 1000, 391},
        {8, 500, 361},
        // Electrodes and demo pacemaker sources keep their set period.
        {27, 500, 50},
        {29, 500, 320},
    };
    for (const auto& C : Cases) {
        Restart();
        TElement& X = E(C.Element);
        RunUntil(3000);
        ASSERT_TRUE(X.DoAuto());
        RunFor(C.BeatToBeat);
        ASSERT_TRUE(X.DoAuto()) << C.Element << " at " << C.BeatToBeat;
        EXPECT_EQ(X.GetBeatToBeat(), C.BeatToBeat);
        EXPECT_EQ(X.GetEndOfRefractoryPeriod() - X.GetBeginOfRefractoryPeriod(), C.Expected)
            << "element " << C.Element << " at " << C.BeatToBeat;
        EXPECT_EQ(X.GetAdjustedRefractoryPeriod(), C.Expected);
    }
}

TEST_F(ElementNetworkTest, LimitRateIsTheFastestRateTheRefractoryPeriodFollows) {
    const std::pair<int, double> Cases[] = {{425, 171.0766}, {300, 248.1320}, {320, 231.7387},
                                            {693, 100.0259}, {2000, 30.0},    {2500, 24.0}};
    for (auto [RP, Rate] : Cases) {
        E(8).SetRefractoryPeriod(RP);
        EXPECT_NEAR(E(8).GetlimitRate(), Rate, 1e-4) << RP;
        // At that rate the adjusted period just fits into the beat interval.
        if (RP < 2000) {
            const double Interval = 60000.0 / Rate, X = 2000.0 - Interval;
            EXPECT_NEAR(RP * (1 - 0.00004 * X - 0.00000004 * X * X), Interval, 1e-3) << RP;
        }
    }
    EXPECT_EQ(EL->GetBlockRate(), 24);
    E(8).SetRefractoryPeriod(425);
    EXPECT_EQ(EL->GetBlockRate(), 171);
}

TEST_F(ElementNetworkTest, ShockMakesTheListedElementsRefractoryFor500msWithoutTouchingElectrodes) {
    RunUntil(3000);
    FireSinus();
    RunFor(100); // atria refractory, ventricles resting
    int HandlerCalls = 0;
    auto Handler = E(6).GetBeginOfRefractoryEvent();
    E(6).SetBeginOfRefractoryEvent([&](IElement& S) {
        ++HandlerCalls;
        Handler(S);
    });
    const TKordavexTime Shock = Now();
    EL->DefiAction();
    for (int N : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 21, 22, 23, 24, 25, 26, 31, 38, 39, 41}) {
        EXPECT_TRUE(E(N).GetRefractory()) << N;
        EXPECT_EQ(E(N).GetEndOfRefractoryPeriod(), Shock + 500) << N;
    }
    // The second right ventricular electrode is shocked too, but an electrode has no shock
    // refractoriness: its own 50 ms.
    EXPECT_TRUE(E(33).GetRefractory());
    EXPECT_EQ(E(33).GetEndOfRefractoryPeriod(), Shock + 50);
    EXPECT_EQ(HandlerCalls, 0); // no begin-of-refractory event after a shock
    for (int N : {27, 28, 32, 34, 40, 42})
        EXPECT_FALSE(E(N).GetRefractory()) << N;
    EXPECT_EQ(E(27).GetEndOfRefractoryPeriod(), 3000 + 23 + 50); // untouched by the shock
    RunFor(500);
    EXPECT_TRUE(E(23).GetRefractory());
    Step();
    EXPECT_FALSE(E(23).GetRefractory());
}

TEST_F(ElementNetworkTest, ChamberQuestions) {
    EXPECT_FALSE(EL->IsQRSActive());
    RunUntil(3000);
    FireSinus();
    RunUntil(3000 + 25);
    EXPECT_TRUE(EL->GetIsAtriumRefractory());
    EXPECT_EQ(EL->GetAtrialEndOfRefractoryPeriod(), 3020 + 300);
    EXPECT_FALSE(EL->IsQRSActive());
    RunUntil(3000 + 186); // 21, 22 refractory; 23..26 still resting
    EXPECT_TRUE(EL->IsQRSActive());
    RunUntil(3000 + 195); // all of 21..26 refractory
    EXPECT_FALSE(EL->IsQRSActive());
    EXPECT_TRUE(EL->GetIsRightVentricleRefractory());
    EXPECT_TRUE(EL->GetIsLeftVentricleRefractory());
    EXPECT_EQ(EL->GetRightVentricularEndOfRefractoryPeriod(), 3190 + 320);
    EXPECT_EQ(EL->GetLeftVentricularEndOfRefractoryPeriod(), 3195 + 320);
    // The shock window of the T wave: 218..327 ms after the RV lead site became refractory.
    for (auto [At, Active] : {std::pair{217, false}, {218, true}, {300, true}, {327, true}, {328, false}}) {
        AdvanceClockTo(3190 + At + 10);
        EXPECT_EQ(EL->TWaveShockWindowActive(10), Active) << At;
    }
}

TEST_F(ElementNetworkTest, AtrioventricularRateRatio) {
    RunUntil(3000);
    for (int Beat = 0; Beat < 3; ++Beat) {
        FireSinus();
        RunFor(900);
    }
    EXPECT_EQ(EL->RatioAtrioVentricularRate(), 0);
    EXPECT_EQ(EL->BeatToBeatElement22(), 900);
    // A faster atrium with 2:1 conduction (7->8 blocked on every other beat).
    for (int Beat = 0; Beat < 4; ++Beat) {
        E(7).SetBlockTo(8, Beat % 2 == 0);
        FireSinus();
        RunFor(600);
    }
    EXPECT_EQ(EL->RatioAtrioVentricularRate(), 1);
}

TEST_F(ElementNetworkTest, PartialResetKeepsElectrodesAndDemoPacemaker) {
    RunUntil(3000);
    FireSinus();
    RunFor(30);
    ASSERT_TRUE(E(29).DoAuto());
    List->StartA00Pacemaker();
    ASSERT_TRUE(E(29).DoAuto());
    ASSERT_TRUE(E(27).GetRefractory());
    ASSERT_TRUE(E(2).GetRefractory());
    EL->PartialReset();
    EXPECT_FALSE(E(2).GetRefractory());
    EXPECT_TRUE(E(27).GetRefractory());
    EXPECT_TRUE(E(29).GetRefractory());
    EXPECT_FALSE(E(29).GetBlockTo(27)); // the demo pacemaker's wiring stays
    std::dynamic_pointer_cast<IReset>(EL)->Reset();
    EXPECT_FALSE(E(27).GetRefractory());
    EXPECT_FALSE(E(29).GetRefractory());
    EXPECT_TRUE(E(29).GetBlockTo(27));
}

TEST_F(ElementNetworkTest, ElementsAndTheirConnections) {
    int Count = 0;
    for (int N = 0; N <= 43; ++N) {
        const bool Exists = (N >= 1 && N <= 34) || (N >= 38 && N <= 42);
        EXPECT_EQ(EL->GetItem(N) != nullptr, Exists) << N;
        if (Exists) {
            EXPECT_EQ(EL->GetItem(N)->GetIndex(), N);
            ++Count;
        }
    }
    EXPECT_EQ(Count, 39);
    const struct {
        int N, RP, Picture, Outgoing;
    } Cases[] = {{1, 300, 84, 2}, {6, 425, 89, 3},  {9, 320, 92, 3},  {14, 320, 97, 6}, {23, 320, 106, 7},
                 {27, 50, 82, 2}, {29, 320, 80, 2}, {30, 400, 80, 4}, {32, 50, 110, 3}, {34, 50, 0, 2},
                 {38, 320, 0, 1}, {39, 320, 0, 2},  {41, 300, 0, 3},  {42, 50, 126, 1}};
    for (const auto& C : Cases) {
        EXPECT_EQ(E(C.N).GetInitialRefractoryPeriod(), C.RP) << C.N;
        EXPECT_EQ(E(C.N).GetPictureIndex(), C.Picture) << C.N;
        EXPECT_EQ(E(C.N).GetConnectionCount(), C.Outgoing) << C.N;
    }
    // Missing connections read as blocked with no delay, and their setters do nothing.
    EXPECT_TRUE(E(1).GetBlockTo(23));
    EXPECT_EQ(E(1).GetLineDelayTo(23), 0);
    E(1).SetLineDelayTo(23, 5);
    EXPECT_FALSE(E(1).GetConnectionTo(23));
    EXPECT_FALSE(E(1).GetConnection(0));
    EXPECT_FALSE(E(1).GetConnection(3));
    EXPECT_EQ(E(1).GetConnection(2)->GetActionElementIdx(), 4);
    // The kinds of the AV node and circuit connections.
    EXPECT_TRUE(std::dynamic_pointer_cast<IWKBConnection>(E(6).GetConnectionTo(7)));
    EXPECT_TRUE(std::dynamic_pointer_cast<IVARetroConnection>(E(7).GetConnectionTo(6)));
    EXPECT_TRUE(std::dynamic_pointer_cast<ITachyConnection>(E(23).GetConnectionTo(38)));
    EXPECT_TRUE(std::dynamic_pointer_cast<IPMAVConnection>(E(29).GetConnectionTo(30)));
}

TEST_F(ElementNetworkTest, DrawPartPublishesTheElementsColourWithoutAllocatingMessages) {
    std::vector<std::pair<int, THeartColor>> Seen;
    auto Observer = MakeObserver([&](const TGUID& G, const TMessagePtr& M) {
        if (G != nkDrawPart) return;
        auto D = std::dynamic_pointer_cast<const IDrawPartMessage>(M);
        ASSERT_TRUE(D);
        Seen.emplace_back(D->GetPartNumber(0), D->GetColor());
    });
    EL->GetOnElementListChanged()->Attach(Observer);
    RunUntil(3000);
    FireSinus();          // own centre: colStim
    RunUntil(3000 + 20);  // element 2 excited by conduction: colRef
    RunUntil(3000 + 301); // element 1 rests again: colOrg
    EL->GetOnElementListChanged()->Detach(Observer);
    const auto Has = [&](int Part, THeartColor C) {
        return std::find(Seen.begin(), Seen.end(), std::pair{Part, C}) != Seen.end();
    };
    EXPECT_TRUE(Has(84, colStim));
    EXPECT_TRUE(Has(85, colRef));
    EXPECT_TRUE(Has(84, colOrg));
    EXPECT_FALSE(Has(0, colRef)); // elements without a picture part publish nothing
}

TEST_F(ElementNetworkTest, RightVentricularCircuitCarriesTheBeatToItsElement) {
    auto* Circuit = dynamic_cast<TTachyConnection*>(E(23).ConnectionTo(38));
    ASSERT_TRUE(Circuit);
    EXPECT_EQ(Circuit->GetDelay(), EL->GetDistanceToVTCircuit());
    RunUntil(3000);
    FireSinus();
    RunUntil(3000 + 191);
    EXPECT_EQ(Circuit->GetWaveCount(), 1);
    RunFor(800);
    EXPECT_EQ(ExcitationsOf(38).size(), 1u);
    EXPECT_EQ(Circuit->GetWaveCount(), 0);
}

// The element schedule (an element visited only from its due time on, before it only its busy
// re-entry circuits) against visiting every element every cycle: a due time later than the
// element's next action would move an excitation.
class ElementScheduleTest : public TEngineFixture {
protected:
    struct TCase {
        const char* Name;
        TKordavexTime Duration;
        // Before each cycle: the commands due at that time.
        std::function<void(IElementList&, IHeartRhythm&, TKordavexTime)> Commands;
        int Element; // one that must beat
    };
    struct TOutcome {
        std::map<int, std::vector<TKordavexTime>> Excitations;
        std::vector<TKordavexTime> RefractoryEnds;
        std::vector<int> Waves;
    };
    TOutcome Run(const TCase& ACase, bool AVisitEveryCycle) {
        Restart();
        // Both runs draw the same random numbers (fibrillation, recurrence windows).
        KordavexRandom().SetSeed(7);
        List->SetVisitEveryCycle(AVisitEveryCycle);
        while (Now() < ACase.Duration) {
            ACase.Commands(*EL, Rhythm(), Now());
            Step();
        }
        TOutcome R{Excitations, {}, {}};
        for (int N = 1; N <= 42; ++N)
            if (TElement* X = List->Element(N)) R.RefractoryEnds.push_back(X->GetEndOfRefractoryPeriod());
        for (auto [From, To] : {std::pair{23, 38}, std::pair{25, 39}})
            R.Waves.push_back(dynamic_cast<TTachyConnection*>(E(From).ConnectionTo(To))->GetWaveCount());
        return R;
    }
    IHeartRhythm& Rhythm() { return *TKordavexFactory::GetInterface<IHeartRhythm>(); }
};

TEST_F(ElementScheduleTest, GivesTheSameExcitationsAsVisitingEveryElementEveryCycle) {
    const TCase Cases[] = {
        {"ventricular tachycardias through the re-entry circuits", 20000,
         [](IElementList&, IHeartRhythm& R, TKordavexTime T) {
             if (T == 2000) R.RVTachy(0);
             if (T == 9000) R.LVTachy(0);
             if (T == 15000) R.SinusRhythm(0, true);
         },
         38},
        {"premature beats, continuous, immediate, coupling interval changed", 20000,
         [](IElementList& L, IHeartRhythm&, TKordavexTime T) {
             if (T == 2000) L.CoupledAtrialPrematureContraction(3);
             if (T == 5000) L.SetRVContinuousPrematures(true);
             if (T == 8000) L.SetCouplingInterval(350);
             if (T == 10000) L.SetRVContinuousPrematures(false);
             if (T == 12000) L.ImmediateAtrialPrematureContraction(2);
             if (T == 14000) L.CoupledLeftVentricularPrematureContraction(3);
         },
         24},
        {"fibrillation with early recurrence, a shock, a long arrest", 45000,
         [](IElementList& L, IHeartRhythm& R, TKordavexTime T) {
             if (T == 0) {
                 L.SetERAF(true);
                 L.SetERVT(true);
             }
             if (T == 5000) R.VentricularFibrillation(vfCoarse);
             if (T == 7000) {
                 L.DefiAction();
                 R.SinusRhythm(0, true);
             }
             if (T == 30000) R.SinusArrest();
         },
         2},
    };
    for (const TCase& C : Cases) {
        const TOutcome Scheduled = Run(C, false);
        EXPECT_GT(Scheduled.Excitations.at(C.Element).size(), 10u) << C.Name;
        const TOutcome Reference = Run(C, true);
        EXPECT_EQ(Scheduled.Excitations, Reference.Excitations) << C.Name;
        EXPECT_EQ(Scheduled.RefractoryEnds, Reference.RefractoryEnds) << C.Name;
        EXPECT_EQ(Scheduled.Waves, Reference.Waves) << C.Name;
    }
}

} // namespace
