// The element events on the running engine: what each excitation shows on the leads and the
// electrodes, the event messages, the electrodes' paces, the demo atrial stimulus, the re-entry
// circuits' pacing window and the early recurrences of fibrillation.
#include "TriggerFixture.h"
#include "core/HeartModelMessages.h"
#include "core/Subject.h"
#include "ecg/generated/PatternTables.h"
#include "heartmodel/ElementListSettings.h"
#include "heartmodel/NetworkElements.h"
#include "interfaces/Chances.h"
#include "interfaces/Messages.h"
#include "interfaces/NotificationKinds.h"

#include <cmath>

namespace {

// Short names for the lead channels and electrode tips that At and Peak read; CIII is the derived
// lead that is checked against CII minus CI below.
constexpr int CII = hcLeadII, CI = hcLeadI, CIII = hcLeadIII, CATip = hcAtrialTip, CRVTip = hcRVTip;

// Fixture with a recorder for the event messages published on the element list's subject. The
// recorder is attached only when a test calls ObserveEvents, and it is detached again in TearDown.
class ElementEventsTest : public TTriggerFixture {
protected:
    // Every message of a kind on the element list's subject (synchronous observer).
    struct TEvent {
        // Kind is the notification the message came with. BeatToBeat is zero for the empty events
        // published while the heart is silent, and EventsOf uses that to tell them apart from
        // beats.
        TGUID Kind;
        int BeatToBeat;
        // Time is the event time carried by the message. PublishedAt is the engine time when the
        // observer ran. The two differ for empty events, whose Time is 0.
        TKordavexTime Time, PublishedAt;
    };
    // Filled in publication order; a test may clear it so that only later events are checked.
    std::vector<TEvent> Events;
    TObserverPtr Observer;
    // Must be called before the engine runs for the early messages to be captured. Any message
    // that is an IEventMessage is kept, whatever its kind.
    void ObserveEvents() {
        Observer = MakeObserver([this](const TGUID& K, const TMessagePtr& M) {
            if (auto E = std::dynamic_pointer_cast<const IEventMessage>(M))
                Events.push_back({K, E->BeatToBeat(), E->EventTime(), Now()});
        });
        // If ObserveEvents is never called, Observer stays empty and TearDown detaches nothing.
        EL->GetOnElementListChanged()->Attach(Observer);
    }
    void TearDown() override {
        // Detaching before the base tear-down stops the subject from calling a lambda that
        // captures this fixture.
        if (Observer) EL->GetOnElementListChanged()->Detach(Observer);
        TTriggerFixture::TearDown();
    }
    // Keeps the events of one kind. AEmpty true keeps only those with BeatToBeat zero, and false
    // only those with a nonzero one. For example, EventsOf(nkAtrialEvent, true) after asystole
    // returns the per-cycle silence events.
    std::vector<TEvent> EventsOf(const TGUID& AKind, bool AEmpty) const {
        std::vector<TEvent> R;
        for (const auto& E : Events)
            if (E.Kind == AKind && (E.BeatToBeat == 0) == AEmpty) R.push_back(E);
        return R;
    }
};

// --- Sinus rhythm on the leads ---

TEST_F(ElementEventsTest, EverySinusBeatShowsPQRSAndTOnLeadIIAtTheNetworksTimes) {
    RunUntil(10000);
    // Beats whose QRS and T wave fit into the run.
    auto Sinus = ExcitationsOf(1, 1000);
    // Sinus excitations later than 9300 ms are dropped. The 700 ms left over covers the PR
    // interval and the QT span checked below.
    while (!Sinus.empty() && Sinus.back() > 10000 - 700)
        Sinus.pop_back();
    // These lists are indexed by beat alongside Sinus, so each of them must start with the same
    // beat after 1000 ms. Element 2 drives the atrial tip, element 22 the QRS and element 23 the
    // RV tip.
    const auto Atrium = ExcitationsOf(2, 1000), RV = ExcitationsOf(22, 1000),
               RVSite = ExcitationsOf(23, 1000);
    // At an 882 ms cycle, the span from 1000 to 9300 ms holds at least nine beats.
    ASSERT_GE(Sinus.size(), 9u);
    ASSERT_GE(RV.size(), Sinus.size());
    for (size_t B = 0; B < Sinus.size(); ++B) {
        // P is the sinus node's excitation and Q is the right ventricle's excitation in the same
        // beat.
        const TKordavexTime P = Sinus[B], Q = RV[B];
        SCOPED_TRACE("beat at " + std::to_string(P));
        // Nothing before the P wave (the previous T wave has ended), the P wave from the sinus
        // node's excitation on, then the QRS from the right ventricle's.
        EXPECT_EQ(At(P - 1, CII), 0.0);
        // Sample 35 of the lead must equal sample 35 of the P pattern, so the pattern starts
        // exactly at the sinus excitation and is not scaled.
        EXPECT_NEAR(At(P + 35, CII), ECGIIPantegrad->Values[35], 1e-6);
        EXPECT_GT(ECGIIPantegrad->Values[35], 0.1);
        EXPECT_EQ(At(Q - 1, CII), 0.0) << "the PR segment is flat";
        EXPECT_NEAR(At(Q + 36, CII), ECGIIQRS->Values[36], 1e-6);
        EXPECT_NEAR(At(Q + 71, CI), ECGIQRS->Values[71], 1e-6);
        // PR interval between 150 and 220 ms.
        EXPECT_GT(Q - P, 150);
        EXPECT_LT(Q - P, 220);
        // A positive T wave after the QRS, over by the next P wave.
        const int BB = B == 0 ? int(Q) : int(Q - RV[B - 1]);
        // QT is 390 ms times the square root of the RR interval in seconds, with RR capped at 3000
        // ms. For example, BB = 882 gives 390 × 0.9392 = 366.3, which rounds to 366 ms.
        const int QT = int(std::lround(390.0 * std::sqrt(std::min(BB, 3000) / 1000.0)));
        double TPeak = 0;
        // The T peak is searched from 144 ms after Q up to the end of QT.
        for (TKordavexTime T = Q + 144; T <= Q + QT; ++T)
            TPeak = std::max(TPeak, At(T, CII));
        EXPECT_GT(TPeak, 0.1);
        // One millisecond after QT ends, the lead is exactly zero again.
        EXPECT_EQ(At(Q + QT + 1, CII), 0.0);
        if (B + 1 < Sinus.size()) {
            // The T wave must end before the next P wave starts.
            EXPECT_LT(Q + QT, Sinus[B + 1]);
        }
    }
    // Sinus at 68/min.
    for (size_t B = 1; B < Sinus.size(); ++B)
        EXPECT_EQ(Sinus[B] - Sinus[B - 1], 882);
    // The electrodes: the atrial electrogram from the right atrium's excitation, the ventricular
    // one from the right ventricular lead site's.
    ASSERT_GE(Atrium.size(), Sinus.size());
    ASSERT_GE(RVSite.size(), Sinus.size());
    for (size_t B = 0; B < Sinus.size(); ++B) {
        // The atrial tip shows the antegrade atrial electrogram starting at the atrium's
        // excitation. The RV tip below shows the normal RV pattern starting at element 23's
        // excitation.
        EXPECT_NEAR(At(Atrium[B] + 10, CATip), ECGAantegrad->Values[10], 1e-6);
        EXPECT_EQ(At(Atrium[B] - 1, CATip), 0.0);
        EXPECT_NEAR(At(RVSite[B] + 18, CRVTip), ECGRVNorm->Values[18], 1e-6);
        EXPECT_EQ(At(RVSite[B] - 1, CRVTip), 0.0);
        // Far field is off: the atrial channel stays quiet during the QRS.
        EXPECT_EQ(Peak(CATip, RV[B], RV[B] + 100), 0.0);
    }
}

// Exact float equality is used, so lead III must be computed from the stored values of leads II
// and I.
TEST_F(ElementEventsTest, LeadIIIIsLeadIIMinusLeadIInEveryStoredRecord) {
    RunUntil(5000);
    int Nonzero = 0;
    for (const auto& R : Records->Records) {
        EXPECT_EQ(R.WaveData[CIII], R.WaveData[CII] - R.WaveData[CI]);
        // Counting nonzero records makes sure the equality is not only 0 == 0 - 0. More than 500
        // records in 5 s must carry signal.
        Nonzero += R.WaveData[CIII] != 0.0f;
    }
    EXPECT_GT(Nonzero, 500);
}

TEST_F(ElementEventsTest, FarFieldOnShowsTheQRSOnTheAtrialChannel) {
    EL->SetFarfield(ffLarge);
    RunUntil(4000);
    const auto RV = ExcitationsOf(22, 1000);
    ASSERT_FALSE(RV.empty());
    // With large far field, the QRS reaches the atrial channel one intrinsic far-field interval
    // after the right ventricle's excitation.
    const TKordavexTime F = RV.front() + EL->GetIntrinsicFarfieldInterval();
    // The large setting shows the far-field pattern at 0.8 of its table amplitude.
    EXPECT_NEAR(At(F + 20, CATip), 0.8 * ECGFarfieldNorm->Values[20], 1e-6);
}

// --- Event messages ---

TEST_F(ElementEventsTest, BeatsPublishTheirEventsAndSilencePublishesEmptyOnes) {
    ObserveEvents();
    RunUntil(5000);
    const auto A = EventsOf(nkAtrialEvent, false), V = EventsOf(nkRightVentricularEvent, false),
               L = EventsOf(nkLeftVentricularEvent, false);
    // Each of elements 2, 22 and 25 publishes exactly one non-empty event per excitation.
    ASSERT_EQ(A.size(), ExcitationsOf(2).size());
    ASSERT_EQ(V.size(), ExcitationsOf(22).size());
    ASSERT_EQ(L.size(), ExcitationsOf(25).size());
    ASSERT_GE(A.size(), 3u);
    for (size_t I = 0; I < A.size(); ++I)
        EXPECT_EQ(A[I].Time, ExcitationsOf(2)[I]);
    // The last beat-to-beat value is the 882 ms sinus cycle.
    EXPECT_EQ(A.back().BeatToBeat, 882);
    EXPECT_EQ(V.back().BeatToBeat, 882);
    EXPECT_EQ(V.back().Time, ExcitationsOf(22).back());
    EXPECT_TRUE(EventsOf(nkAtrialEvent, true).empty()) << "no silence while beating";

    // The heart stops: 5 s after the last beat an empty event every cycle.
    AutoList->StartTempAsystole();
    // The last atrial and ventricular beats before the temporary asystole.
    const TKordavexTime LastA = ExcitationsOf(2).back(), LastV = ExcitationsOf(22).back();
    RunUntil(LastV + 5000 + 100);
    const auto EmptyA = EventsOf(nkAtrialEvent, true), EmptyV = EventsOf(nkRightVentricularEvent, true);
    // Empty atrial events come every millisecond from LastA + 5001 to LastV + 5100, so there are
    // LastV + 100 - LastA of them. For example, if the atrium beat 160 ms before the ventricle,
    // there are 260 events.
    ASSERT_EQ(EmptyA.size(), size_t(LastV + 100 - LastA));
    // The ventricular events run from LastV + 5001 to LastV + 5100, which makes 100 events.
    ASSERT_EQ(EmptyV.size(), 100u);
    EXPECT_EQ(EmptyA.front().PublishedAt, LastA + 5001);
    EXPECT_EQ(EmptyA.back().PublishedAt, LastV + 5100) << "every cycle";
    // Empty events carry time 0 instead of an event time.
    EXPECT_EQ(EmptyA.front().Time, 0);
    EXPECT_EQ(EmptyV.front().PublishedAt, LastV + 5001);
    // The next beat re-arms the timer.
    FireSinus();
    RunFor(30); // the sinus node reaches the atrium 20 ms later
    ASSERT_FALSE(EventsOf(nkAtrialEvent, false).empty());
    // After clearing, the 300 ms that follow are far below the 5 s delay, so no empty atrial event
    // may appear.
    Events.clear();
    RunFor(300);
    EXPECT_TRUE(EventsOf(nkAtrialEvent, true).empty());
}

// --- Electrodes ---

TEST_F(ElementEventsTest, AnAtrialPaceThatDoesNotCaptureStillShowsAndSensesButExcitesNothing) {
    // Enables atrial pace crosstalk, which the RV tip checks at the end depend on.
    dynamic_cast<IElementListSettings&>(*TKordavexFactory::GetInterface<IElementListSettings>())
        .SetAPaceCrossTalk(true);
    // Stops the own rhythm, so the injected pace is the only activity.
    AutoList->StartTempAsystole();
    RunUntil(3000);
    std::vector<THeartColor> Colours;
    // Collects the colours drawn for electrode 27's picture part. The first colour must be the
    // sensing one and the last the resting one.
    auto Draw = MakeObserver([&](const TGUID& K, const TMessagePtr& M) {
        auto D = std::dynamic_pointer_cast<const IDrawPartMessage>(M);
        if (K == nkDrawPart && D && D->GetPartNumber(0) == E(27).GetPictureIndex())
            Colours.push_back(D->GetColor());
    });
    EL->GetOnElementListChanged()->Attach(Draw);
    // Between two cycles: the next record carries the pace.
    auto& A = dynamic_cast<TElectrodeElement&>(E(27));
    A.InjectHWPace(2, 10, false, false);
    const TKordavexTime T = Now();
    RunFor(300);
    EL->GetOnElementListChanged()->Detach(Draw);
    // The electrode's refractory period starts at the pace and lasts 50 ms, even though no tissue
    // is excited.
    EXPECT_EQ(E(27).GetBeginOfRefractoryPeriod(), T);
    EXPECT_EQ(E(27).GetEndOfRefractoryPeriod(), T + 50);
    ASSERT_FALSE(Colours.empty());
    EXPECT_EQ(Colours.front(), colSens);
    EXPECT_EQ(Colours.back(), colOrg);
    EXPECT_TRUE(ExcitationsOf(2, T).empty()) << "no tissue excited";
    // The container saw an atrial hardware pace in that millisecond.
    const TECGNewValues* R = Records->Record(T + 1);
    ASSERT_TRUE(R);
    EXPECT_TRUE(R->Pace.Active);
    EXPECT_EQ(R->Pace.Origin(1), psHardware);
    // Crosstalk on the RV tip after its latency.
    const int Latency = TKordavexFactory::GetInterface<IElementListSettings>()->GetAPaceCrossTalkLatency();
    // Crosstalk appears only from the latency on: nothing shows before T + Latency, and more than
    // 1.0 shows in the 100 ms after it.
    EXPECT_GT(Peak(CRVTip, T + Latency, T + Latency + 100), 1.0);
    EXPECT_EQ(Peak(CRVTip, T, T + Latency - 1), 0.0);
}

TEST_F(ElementEventsTest, ACapturingVentricularPaceShowsAPacedBeatAndReportsItsOrigin) {
    std::vector<std::pair<int, TKordavexTime>> Paces;
    auto Observer = MakeObserver([&](const TGUID& K, const TMessagePtr& M) {
        if (auto P = std::dynamic_pointer_cast<const IMPPaceMessage>(M))
            Paces.push_back({P->Origin(), P->PaceTime()});
        (void)K;
    });
    EL->GetOnElementListMPPace()->Attach(Observer);
    AutoList->StartTempAsystole();
    RunUntil(3000);
    dynamic_cast<TElectrodeElement&>(E(28)).InjectHWPace(4, 10, true, true);
    const TKordavexTime T = Now();
    RunFor(600);
    EL->GetOnElementListMPPace()->Detach(Observer);
    const TKordavexTime V = FirstExcitation(23, T);
    // A capturing pace excites element 23 exactly VPaceQLatency after the injection.
    ASSERT_EQ(V, T + EL->GetVPaceQLatency());
    ASSERT_EQ(Paces.size(), 1u);
    // The multipoint pace message names electrode 28 as origin and gives the captured excitation
    // time, not the injection time.
    EXPECT_EQ(Paces[0].first, 28);
    EXPECT_EQ(Paces[0].second, V);
    // The paced QRS on the leads and the paced electrogram on the RV tip.
    EXPECT_NEAR(At(V + 20, CII), ECGIIQRSrvPaced->Values[20], 1e-6);
    EXPECT_NEAR(At(V + 18, CRVTip), ECGVPaced->Values[18], 1e-6);
    EXPECT_TRUE(Records->Record(T + 1)->Pace.Active);
    EXPECT_TRUE(Records->Record(T + 1)->Pace.Bipolar);
    EXPECT_EQ(Records->Record(T + 1)->Pace.Origin(2), psHardware);
}

TEST_F(ElementEventsTest, AnElectrodePassesOnAnExcitationDuringItsRefractoryPeriodAndKeepsItsColour) {
    AutoList->StartTempAsystole();
    RunUntil(3000);
    auto& A = dynamic_cast<TElectrodeElement&>(E(27));
    // The first action at 3000 starts a refractory period that ends at 3050.
    A.DoAction(2);
    ASSERT_TRUE(A.GetRefractory());
    std::vector<THeartColor> Colours;
    auto Draw = MakeObserver([&](const TGUID&, const TMessagePtr& M) {
        auto D = std::dynamic_pointer_cast<const IDrawPartMessage>(M);
        if (D && D->GetPartNumber(0) == A.GetPictureIndex()) Colours.push_back(D->GetColor());
    });
    EL->GetOnElementListChanged()->Attach(Draw);
    RunFor(5);
    // A second action 5 ms later, while the electrode is still refractory.
    A.DoAction(0);
    EXPECT_TRUE(A.GetAktionWhileRefractory());
    EXPECT_TRUE(Colours.empty()) << "the colour stays";
    // 3050 is 3000 + 50, so the second action did not restart the period.
    EXPECT_EQ(A.GetEndOfRefractoryPeriod(), 3050) << "not extended";
    RunFor(20);
    EL->GetOnElementListChanged()->Detach(Draw);
    // The atrium is reached 10 ms after the second action, at 3015.
    EXPECT_EQ(FirstExcitation(2, 3000), 3005 + 10) << "passed on to the atrium";
}

TEST_F(ElementEventsTest, MultipointPacingReportsOnlyTheFirstCathode) {
    std::vector<int> Origins;
    auto Observer = MakeObserver([&](const TGUID&, const TMessagePtr& M) {
        if (auto P = std::dynamic_pointer_cast<const IMPPaceMessage>(M)) Origins.push_back(P->Origin());
    });
    EL->GetOnElementListMPPace()->Attach(Observer);
    AutoList->StartTempAsystole();
    RunUntil(3000);
    Step();
    auto& LV = dynamic_cast<TElectrodeElement32&>(E(32));
    // The checks that follow require the element's index and connections to be back in their
    // resting state as soon as the call returns.
    LV.InjectHWPace(6, 10, true, 8, true, false);
    const TKordavexTime T = Now();
    EXPECT_EQ(LV.GetIndex(), 32) << "restored after the pace";
    EXPECT_TRUE(LV.GetBlockTo(26) == false) << "the first connection stays open";
    EXPECT_TRUE(LV.GetConnection(LV.GetDelayedMPPConnection())->GetBlock())
        << "the delayed one is blocked again";
    RunFor(100);
    EL->GetOnElementListMPPace()->Detach(Observer);
    // Element 26 is excited 10 ms after the pace, through the connection that stayed open.
    EXPECT_EQ(FirstExcitation(26, T), T + 10);
    // Only one pace message is published, with origin 32.
    EXPECT_EQ(Origins, std::vector<int>{32});
}

// --- Demo pacemaker atrial stimulus ---

TEST_F(ElementEventsTest, InDDIModeASensedAtrialEventIsNotTracked) {
    AutoList->StartTempAsystole();
    RunUntil(3000);
    // Opens the connection from 29 to 30, so that only the mode decides whether the sensed event
    // is tracked.
    E(29).SetBlockTo(30, false);
    for (TPacemakerMode Mode : {pmDDI, pmDDD}) {
        // The mode is set on the demo pacemaker directly. Each pass senses an atrial event at
        // element 29, coming from 27.
        PaceMaker().Mode = Mode;
        const TKordavexTime T = Now();
        E(29).DoAction(27);
        RunFor(600);
        if (Mode == pmDDI)
            EXPECT_EQ(FirstExcitation(30, T), -1) << "no tracking";
        else
            EXPECT_GT(FirstExcitation(30, T), T) << "tracked";
    }
}

// --- Intracardiac rules ---

TEST_F(ElementEventsTest, AConductedBeatAtShortIntervalsHasNoIntracardiacTWave) {
    AutoList->StartTempAsystole();
    RunUntil(3000);
    // 300 and 301 ms are the two sides of the cut between no T wave and a T wave.
    for (int BB : {300, 301}) {
        const TKordavexTime T = Now() + 1;
        EL.get()->GetItem(1); // the routines read the network; start them directly
        List->Events().StartECGIntraRV(false, false, 1, BB);
        RunFor(500);
        // The QRS part in the first 63 ms peaks above 5.0 in both cases.
        EXPECT_GT(Peak(CRVTip, T, T + 63), 5.0) << BB;
        if (BB <= 300)
            EXPECT_EQ(Peak(CRVTip, T + 64, T + 499), 0.0) << "no T wave";
        else
            EXPECT_GT(Peak(CRVTip, T + 144, T + 499), 0.1) << "a T wave";
    }
}

TEST_F(ElementEventsTest, WithConductionSystemPacingNoRightVentricularElectrogramStarts) {
    // Both the device component's value and the element list's device type are set, so both parts
    // see CSP.
    Device().Value = dtCSP;
    EL->SetDeviceType(dtCSP);
    RunUntil(6000);
    ASSERT_GE(ExcitationsOf(23, 1000).size(), 3u);
    // No RV QRS pattern is active and none was ever placed on the RV tip trace.
    EXPECT_EQ(Container->GetECG(ltVentricularRightTip)->GetQRSPattern(Now()), nullptr);
    EXPECT_EQ(Container->Trace(hcRVTip)->PatternCount(), 0u);
    // The conduction-system tip shows the conducted QRS instead (routed to channel 4).
    EXPECT_GT(Peak(CRVTip, 2000, 6000), 1.0);
}

// --- Re-entry circuits ---

// Records the causes it is handed; the outcomes themselves are the chance component's own tests.
class TTestATPChances final : public TKordavexObject, public virtual IATPChances {
public:
    // Keeps the causes in order; the tests compare the whole list.
    void StartVentricularRhythm(const std::string& ACause) override { Causes.push_back(ACause); }
    std::vector<std::string> Causes;

    // A fixed no-response outcome keeps the rhythm unchanged whatever is asked.
    TATPResult GetATPResult() override { return atpNoResponse; }
    int GetChanceOfAcceleration50msec() const override { return 0; }
    int GetChanceOfAcceleration70msec() const override { return 0; }
    int GetChanceOfDegeneration() const override { return 0; }
    int GetChanceOfNoResponse() const override { return 100; }
    int GetChanceOfTermination() const override { return 0; }
    void SetChances(int, int, int, int, int) override {}
    void SetTo100(int&, int&, int&, int&, int&) const override {}
    void StartAtrialRhythm() override {}
};

class ReentryTest : public ElementEventsTest {
protected:
    void RegisterExtra() override {
        ElementEventsTest::RegisterExtra();
        // Registers the recording chances in place of the real component for this fixture.
        TKordavexFactory::AddInterface<TTestATPChances, IATPChances>();
    }
    TTestATPChances& Chances() const {
        return dynamic_cast<TTestATPChances&>(*TKordavexFactory::GetInterface<IATPChances>());
    }
    // Two right ventricular paces AGap apart; the circuit element 38 is reached through 23.
    void PaceTwice(int AGap) {
        Step();
        dynamic_cast<TElectrodeElement&>(E(28)).InjectHWPace(4, 10, true, false);
        // RunFor(AGap - 1) and the following Step make up the gap between the two paces.
        RunFor(AGap - 1);
        Step();
        dynamic_cast<TElectrodeElement&>(E(28)).InjectHWPace(4, 10, true, false);
        // The 400 ms after the second pace leave time for element 38 to be reached through 23.
        RunFor(400);
    }
};

TEST_F(ReentryTest, APaceInTheCircuitsWindowHandsItToTheChances) {
    // The window test needs three things: the new ATP response, the RV tachycardia as the running
    // rhythm, and element 38 bound to the right ventricle's automatic centre.
    EL->SetUseNewATPResponse(true);
    Rhythm().FRhythms = THeartRhythms{hrRVTachy};
    AutoList->StartTempAsystole();
    auto Centre = AutoList->GetAutoRightVentricle();
    E(38).SetAutoElement(Centre);
    RunUntil(3000);
    const double Interval = Centre->GetInterval();
    ASSERT_GT(Interval, 300);
    // The circuit's refractory period is 76 % of the interval, capped at 320 ms. For example, an
    // interval of 400 gives 304, and 450 gives 342, which is capped to 320.
    EXPECT_EQ(E(38).GetRefractoryPeriod(), std::min(int(std::lround(Interval * 0.76)), 320));
    // A gap of 78 % falls inside the window, while 90 % misses it.
    PaceTwice(int(std::lround(Interval * 0.78))); // inside the window
    ASSERT_GE(ExcitationsOf(38, 3000).size(), 2u);
    EXPECT_EQ(Chances().Causes, std::vector<std::string>{"Right iATP"});
    Chances().Causes.clear();
    PaceTwice(int(std::lround(Interval * 0.9))); // missed
    EXPECT_TRUE(Chances().Causes.empty());
    // Unbinds element 38 from the centre again at the end of the test.
    E(38).SetAutoElement(nullptr);
}

TEST_F(ReentryTest, NoWindowTestWithoutTheNewResponseOrTheTachycardia) {
    Rhythm().FRhythms = THeartRhythms{hrRVTachy};
    AutoList->StartTempAsystole();
    auto Centre = AutoList->GetAutoRightVentricle();
    E(38).SetAutoElement(Centre);
    RunUntil(3000);
    const int Gap = int(std::lround(Centre->GetInterval() * 0.78));
    // The first pair is paced with the new response off, the second with the rhythm set to sinus.
    // Neither pair may hand a cause to the chances.
    PaceTwice(Gap);
    EL->SetUseNewATPResponse(true);
    Rhythm().FRhythms = THeartRhythms{hrSinus};
    PaceTwice(Gap);
    EXPECT_TRUE(Chances().Causes.empty());
    E(38).SetAutoElement(nullptr);
}

// --- Early recurrences ---

TEST_F(ElementEventsTest, AtrialFibrillationRecursInItsWindowUnlessOverdriven) {
    // Turns on the early recurrence window for atrial fibrillation.
    EL->SetERAF(true);
    Rhythm().FRhythms = THeartRhythms{hrAtrialFibrillation};
    RunUntil(3000);
    Rhythm().FRhythms = THeartRhythms{hrSinus};
    RunUntil(4100);
    auto& A = dynamic_cast<TAStimTissueElement2&>(E(2));
    const auto& W = A.GetERAF();
    ASSERT_TRUE(W.InProcess()) << "the window opened when fibrillation ended";
    // The second threshold lies twice as far from the end of fibrillation as the first, so that
    // end is T1 - (T2 - T1). For example, T1 = end + 20000 gives T2 = end + 40000.
    const TKordavexTime Ended = W.Threshold1() - (W.Threshold2() - W.Threshold1());
    // The first threshold lies 15 to 25 s after fibrillation ended.
    EXPECT_GE(W.Threshold1() - Ended, 15000);
    EXPECT_LT(W.Threshold1() - Ended, 25000);
    EXPECT_EQ(W.Threshold2() - Ended, 2 * (W.Threshold1() - Ended));
    // Before the window: sinus beats change nothing.
    RunUntil(W.Threshold1() - 3000);
    EXPECT_EQ(Rhythm().FRhythms, THeartRhythms{hrSinus});
    // Atrial pacing at 700 ms from before the window into it keeps it away ...
    AutoList->StartTempAsystole();
    while (Now() < W.Threshold1() + 3000) {
        dynamic_cast<TElectrodeElement&>(E(27)).InjectHWPace(2, 10, true, false);
        RunFor(700);
    }
    EXPECT_EQ(Rhythm().FRhythms, THeartRhythms{hrSinus});
    EXPECT_TRUE(W.InProcess());
    // ... a sinus beat brings it back.
    FireSinus();
    RunFor(100);
    EXPECT_EQ(Rhythm().FRhythms, THeartRhythms{hrAtrialFibrillation});
    EXPECT_FALSE(W.InProcess());
}

TEST_F(ElementEventsTest, WithoutERAFNoWindowOpens) {
    Rhythm().FRhythms = THeartRhythms{hrAtrialFibrillation};
    RunUntil(3000);
    Rhythm().FRhythms = THeartRhythms{hrSinus};
    RunUntil(5000);
    EXPECT_FALSE(dynamic_cast<TAStimTissueElement2&>(E(2)).GetERAF().InProcess());
}

} // namespace

namespace {

TEST_F(ElementEventsTest, VentricularFibrillationRecursInItsWindowAfterAConductedBeat) {
    // Turns on the early recurrence window for ventricular fibrillation, which is kept on element
    // 23.
    EL->SetERVT(true);
    Rhythm().FRhythms = THeartRhythms{hrVentricularFibrillation};
    RunUntil(3000);
    Rhythm().FRhythms = THeartRhythms{hrSinus};
    RunUntil(4100);
    const auto& W = dynamic_cast<TRVStimTissueElement23&>(E(23)).GetERVT();
    ASSERT_TRUE(W.InProcess());
    RunUntil(W.Threshold1() - 10);
    EXPECT_EQ(Rhythm().FRhythms, THeartRhythms{hrSinus}) << "not before the window";
    // The sinus beat conducted in the first second of the window brings fibrillation back.
    RunUntil(W.Threshold1() + 1000);
    EXPECT_EQ(Rhythm().FRhythms, THeartRhythms{hrVentricularFibrillation}) << "a sinus beat in the window";
    EXPECT_FALSE(W.InProcess());
}

TEST_F(ElementEventsTest, TheSubcutaneousDeviceSeesNoPWavesOnItsVectors) {
    for (TDeviceTypeEnum D : {dtStandard, dtSICD}) {
        // A fresh start for each device type, so the device is set before any beat.
        Restart();
        Device().Value = D;
        RunUntil(4000);
        const auto Sinus = ExcitationsOf(1, 1000);
        ASSERT_FALSE(Sinus.empty());
        // The peak on the RV coil channel in the 100 ms after the first sinus excitation, which is
        // where the P wave would be.
        const double P = Peak(hcRVCoil, Sinus.front(), Sinus.front() + 100);
        if (D == dtSICD)
            EXPECT_EQ(P, 0.0);
        else
            EXPECT_GT(P, 0.005);
    }
}

} // namespace

namespace {

TEST_F(ElementEventsTest, LeftBundleBranchBlockBeatsHaveWideQRSAndDiscordantTWaves) {
    EL->SetLBBB(true);
    RunUntil(6000);
    const auto RV = ExcitationsOf(22, 3000);
    ASSERT_GE(RV.size(), 2u);
    const TKordavexTime Q = RV.front();
    // The configured bundle branch block QRS width marks where the T wave search begins.
    const int Width = TKordavexFactory::GetInterface<IECGSettings>()->GetBBBQRSWidth();
    // The wide QRS, upright in lead I ...
    double Max = 0;
    TKordavexTime Last = Q;
    for (TKordavexTime T = Q; T < Q + 300; ++T) {
        Max = std::max(Max, At(T, CI));
        if (std::abs(At(T, CI)) > 0.05) Last = T;
    }
    EXPECT_GT(Max, 0.5);
    // ... and its T wave the other way: down in lead I, up in lead III.
    double TI = 0, TIII = 0;
    // The T wave is searched from 20 ms after the QRS width up to 450 ms after Q.
    for (TKordavexTime T = Q + Width + 20; T < Q + 450; ++T) {
        TI = std::min(TI, At(T, CI));
        TIII = std::max(TIII, At(T, CIII));
    }
    EXPECT_LT(TI, -0.05);
    EXPECT_GT(TIII, 0.02);
    EXPECT_GT(Last - Q, 120) << "wider than a normal QRS";
}

} // namespace
