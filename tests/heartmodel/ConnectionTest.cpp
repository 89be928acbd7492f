// Conduction connections: queued arrivals, delays, blocks, the re-entry circuits and the
// connection notifications.
#include "EngineFixture.h"
#include "heartmodel/ConnectionList.h"
#include "heartmodel/TachyConnection.h"
#include "interfaces/Messages.h"
#include "interfaces/NotificationKinds.h"

namespace {

// The elements are added in order through AddElement. A repeated value therefore cuts the path
// back rather than appearing twice.
TActionPath PathOf(std::initializer_list<int> AElements) {
    TActionPath P;
    for (int N : AElements)
        P.AddElement(N);
    return P;
}

class ConnectionTest : public TEngineFixture {
protected:
    // A connection outside the network (owner 100, target 101): nobody queries it but the test.
    std::shared_ptr<TBaseConnection> Make(const TGUID& AKind, int ADelay, bool ABlocked = false,
                                          int AOwner = 100, int ATarget = 101) {
        // Links are set up before Initialize. Made keeps every connection so TearDown can finalize
        // each one before the engine fixture is torn down.
        auto C = TConnectionFactory::CreateConnection(AKind, AOwner, ADelay, ABlocked, ATarget);
        C->InitializeInterfaceLinks();
        C->Initialize();
        Made.push_back(C);
        return C;
    }
    // Connections are finalized, then their links, all before the base TearDown removes the engine
    // they are attached to.
    void TearDown() override {
        for (auto& C : Made) {
            C->Finalize();
            C->FinalizeInterfaceLinks();
        }
        Made.clear();
        TEngineFixture::TearDown();
    }
    // Advances the clock only (the network is left alone) and queries C once per cycle,
    // recording the time and path start of each arrival.
    void Drive(TBaseConnection& C, TKordavexTime AUntil,
               std::vector<std::pair<TKordavexTime, int>>& AArrivals) {
        // The clock is advanced before each query, so an arrival is recorded at the new time. An
        // entry made at 1000 with delay 40 is reported at 1040.
        while (Now() < AUntil) {
            State->IncSimulationTime();
            TActionPath P;
            if (C.QueryAction(P)) AArrivals.emplace_back(Now(), P.GetStartElement());
        }
    }
    std::vector<std::shared_ptr<TBaseConnection>> Made;
};

// Adding an element already in the path cuts everything after its earlier occurrence, so adding 3
// to 1,2,3,6,7 leaves 1,2,3.
TEST(ActionPathTest, AddElementCutsBackToTheEarlierOccurrence) {
    TActionPath P = PathOf({1, 2, 3, 6, 7});
    EXPECT_EQ(P.GetPath(), "1,2,3,6,7");
    EXPECT_EQ(P.GetStartElement(), 1);
    P.AddElement(3);
    EXPECT_EQ(P.GetPath(), "1,2,3");
    EXPECT_FALSE(P.ElementInPath(6));
    EXPECT_FALSE(P.ElementInPath(7));
    // ElementsInPath is true if any one of the listed elements is present: 7 was cut, but 2
    // remains.
    EXPECT_TRUE(P.ElementsInPath({7, 2}));
    P.AddElement(1);
    EXPECT_EQ(P.GetPath(), "1");
    P.Clear();
    EXPECT_EQ(P.GetStartElement(), 0);
    EXPECT_EQ(P.GetPath(), "");
    // Neither 0 nor 64 is taken into the path, so it stays empty.
    P.AddElement(0);
    P.AddElement(64);
    EXPECT_TRUE(P.IsEmpty());
}

// Each entry keeps the delay current when it entered. The third is due at 1040 but waits behind
// the second until 1070. Both then arrive in that one cycle and are reported once with the last
// path, 3, which is why there are only two arrivals.
TEST_F(ConnectionTest, ExcitationsInFlightArriveFirstInFirstOutWithTheirOwnTimeAndPath) {
    auto C = Make(IConnection::IID, 40);
    AdvanceClockTo(1000);
    C->DoAction(1, PathOf({1})); // arrives 1040
    AdvanceClockTo(1010);
    C->SetDelay(60);
    C->DoAction(2, PathOf({2})); // arrives 1070
    AdvanceClockTo(1020);
    C->SetDelay(20);
    C->DoAction(3, PathOf({3})); // due 1040, but queued behind the second: first in, first out
    EXPECT_EQ(C->InFlight(), 3u);
    std::vector<std::pair<TKordavexTime, int>> Arrivals;
    Drive(*C, 1200, Arrivals);
    const std::vector<std::pair<TKordavexTime, int>> Expected = {{1040, 1}, {1070, 3}};
    EXPECT_EQ(Arrivals, Expected);
    EXPECT_EQ(C->InFlight(), 0u);
}

// The entry made before the change keeps its 40 ms and arrives at 540. The later one takes 60 ms
// and arrives at 570.
TEST_F(ConnectionTest, DelayChangeAffectsOnlyLaterEntries) {
    auto C = Make(IConnection::IID, 40);
    AdvanceClockTo(500);
    C->DoAction(1, PathOf({1}));
    AdvanceClockTo(505);
    C->SetDelay(60);
    AdvanceClockTo(510);
    C->DoAction(2, PathOf({2}));
    std::vector<std::pair<TKordavexTime, int>> Arrivals;
    Drive(*C, 700, Arrivals);
    const std::vector<std::pair<TKordavexTime, int>> Expected = {{540, 1}, {570, 2}};
    EXPECT_EQ(Arrivals, Expected);
}

// The first entry is due at 100 + 20 and the second at 110 + 10. Both fall on 120, and one arrival
// is reported with the second path.
TEST_F(ConnectionTest, TwoArrivalsInOneCycleReportOnceWithTheLastPath) {
    auto C = Make(IConnection::IID, 20);
    AdvanceClockTo(100);
    C->DoAction(1, PathOf({1}));
    C->SetDelay(10);
    AdvanceClockTo(110);
    C->DoAction(2, PathOf({2}));
    std::vector<std::pair<TKordavexTime, int>> Arrivals;
    Drive(*C, 200, Arrivals);
    const std::vector<std::pair<TKordavexTime, int>> Expected = {{120, 2}};
    EXPECT_EQ(Arrivals, Expected);
}

// Element 101 is this connection's target, so an excitation from it is not sent back there.
TEST_F(ConnectionTest, BlocksDropNewEntriesButNotThoseInFlightAndNothingGoesStraightBack) {
    auto C = Make(IConnection::IID, 30);
    AdvanceClockTo(0);
    C->DoAction(5, PathOf({5}));
    C->SetBlock(true);
    C->DoAction(6, PathOf({6})); // dropped: blocked
    C->SetBlock(false);
    C->DoAction(101, PathOf({101})); // dropped: would go straight back to where it came from
    std::vector<std::pair<TKordavexTime, int>> Arrivals;
    Drive(*C, 100, Arrivals);
    const std::vector<std::pair<TKordavexTime, int>> Expected = {{30, 5}};
    EXPECT_EQ(Arrivals, Expected);
}

// The connection was made blocked with delay 25. Reset brings back both, even after they were
// changed, and drops the queued entry.
TEST_F(ConnectionTest, ResetRestoresInitialBlockAndDelayAndEmptiesTheQueue) {
    auto C = Make(IConnection::IID, 25, true);
    EXPECT_TRUE(C->GetBlock());
    C->SetBlock(false);
    C->SetDelay(70);
    C->DoAction(1, PathOf({1}));
    C->Reset();
    EXPECT_TRUE(C->GetBlock());
    EXPECT_EQ(C->GetDelay(), 25);
    EXPECT_EQ(C->GetDelayInit(), 25);
    EXPECT_EQ(C->InFlight(), 0u);
}

// Fifty entries, one per ms with delay 100, arrive at 100 to 149 in entry order. The path starts
// repeat every 40, so the order is checked by position, not by value.
TEST_F(ConnectionTest, ManyInFlightGrowTheQueueAndKeepOrder) {
    auto C = Make(IConnection::IID, 100);
    for (int I = 0; I < 50; ++I) {
        AdvanceClockTo(I);
        C->DoAction(1, PathOf({1 + I % 40}));
    }
    std::vector<std::pair<TKordavexTime, int>> Arrivals;
    Drive(*C, 200, Arrivals);
    ASSERT_EQ(Arrivals.size(), 50u);
    for (int I = 0; I < 50; ++I) {
        EXPECT_EQ(Arrivals[size_t(I)].first, 100 + I);
        EXPECT_EQ(Arrivals[size_t(I)].second, 1 + I % 40);
    }
}

// An unknown kind yields a plain connection. A Wenckebach connection is also an AV connection, and
// a retrograde VA connection is also a VA connection. Owner and target indices pass through
// unchanged for every kind.
TEST_F(ConnectionTest, FactoryPicksTheClassByKind) {
    struct TCase {
        const TGUID* Kind;
        bool AV, WKB, VA, VARetro, Accessory, PMAV, Tachy;
    };
    const TCase Cases[] = {
        {&IConnection::IID, false, false, false, false, false, false, false},
        {&IAVConnection::IID, true, false, false, false, false, false, false},
        {&IWKBConnection::IID, true, true, false, false, false, false, false},
        {&IVAConnection::IID, false, false, true, false, false, false, false},
        {&IVARetroConnection::IID, false, false, true, true, false, false, false},
        {&IAccessoryConnection::IID, false, false, false, false, true, false, false},
        {&IPMAVConnection::IID, false, false, false, false, false, true, false},
        {&ITachyConnection::IID, false, false, false, false, false, false, true},
        {&IElement::IID, false, false, false, false, false, false, false}, // unknown: plain
    };
    for (const auto& K : Cases) {
        auto C = TConnectionFactory::CreateConnection(*K.Kind, 1, 10, false, 2);
        IConnection* I = C.get();
        EXPECT_EQ(dynamic_cast<IAVConnection*>(I) != nullptr, K.AV) << GUIDToString(*K.Kind);
        EXPECT_EQ(dynamic_cast<IWKBConnection*>(I) != nullptr, K.WKB);
        EXPECT_EQ(dynamic_cast<IVAConnection*>(I) != nullptr, K.VA);
        EXPECT_EQ(dynamic_cast<IVARetroConnection*>(I) != nullptr, K.VARetro);
        EXPECT_EQ(dynamic_cast<IAccessoryConnection*>(I) != nullptr, K.Accessory);
        EXPECT_EQ(dynamic_cast<IPMAVConnection*>(I) != nullptr, K.PMAV);
        EXPECT_EQ(dynamic_cast<ITachyConnection*>(I) != nullptr, K.Tachy);
        EXPECT_EQ(C->GetOwnerElementIdx(), 1);
        EXPECT_EQ(C->GetActionElementIdx(), 2);
    }
}

// The given delay 0 is replaced by 200, and later sets are held between 50 and 200. Both 30 and −5
// become 50, and 250 becomes 200.
TEST_F(ConnectionTest, PacemakerAVConnectionStaysWithinItsLimits) {
    auto C = Make(IPMAVConnection::IID, 0, true);
    EXPECT_EQ(C->GetDelay(), 200); // the pacemaker's initial AV delay (no pacemaker component yet)
    EXPECT_EQ(C->GetDelayInit(), 200);
    for (auto [In, Out] : {std::pair{30, 50}, {50, 50}, {120, 120}, {200, 200}, {250, 200}, {-5, 50}}) {
        C->SetDelay(In);
        EXPECT_EQ(C->GetDelay(), Out) << In;
    }
    // The network's own demo pacemaker AV connection.
    EXPECT_EQ(E(29).GetLineDelayTo(30), 200);
    EXPECT_EQ(List->GetDemoPMAVMin(), 50);
    EXPECT_EQ(List->GetDemoPMAVMax(), 200);
}

// Get returns the same object the owning element holds. An unconnected pair gives an empty
// pointer.
TEST_F(ConnectionTest, ListFindsConnectionsAndKnowsAllOfThem) {
    auto L = TKordavexFactory::GetInterface<IConnectionList>();
    // Every connection of the network's table.
    EXPECT_EQ(L->GetCount(), 114);
    auto C = L->Get(6, 7);
    ASSERT_TRUE(C);
    EXPECT_TRUE(std::dynamic_pointer_cast<IWKBConnection>(C));
    EXPECT_EQ(C.get(), E(6).GetConnectionTo(7).get());
    EXPECT_FALSE(L->Get(7, 1));
    // The first of two connections with the same ends.
    EXPECT_EQ(L->Get(32, 26)->GetDelay(), 10);
}

// Only AV and VA connections publish, and only when the delay actually changes. The ASSERT inside
// the observer leaves just the lambda on failure.
TEST_F(ConnectionTest, DelayChangesOfAVAndVAConnectionsPublishThePRAndRPIntervals) {
    auto L = TKordavexFactory::GetInterface<IConnectionList>();
    std::vector<std::pair<std::string, int>> Seen;
    auto Observer = MakeObserver([&](const TGUID& G, const TMessagePtr& M) {
        auto D = std::dynamic_pointer_cast<const IDataInterface<int>>(M);
        ASSERT_TRUE(D);
        Seen.emplace_back(G == nkAVConnectionChanged   ? "AV"
                          : G == nkVAConnectionChanged ? "VA"
                                                       : "?",
                          D->GetData());
    });
    L->GetOnConnectionListChanged()->Attach(Observer);
    E(6).SetLineDelayTo(7, 60);  // AV (Wenckebach) connection: PR 170 + 10
    E(8).SetLineDelayTo(7, 100); // VA connection: RP 250 + 10
    E(6).SetLineDelayTo(7, 60);  // unchanged: nothing published
    E(6).SetLineDelayTo(5, 40);  // plain: nothing published
    L->GetOnConnectionListChanged()->Detach(Observer);
    const std::vector<std::pair<std::string, int>> Expected = {{"AV", 180}, {"VA", 260}};
    EXPECT_EQ(Seen, Expected);
}

// --- The re-entry circuit ---

struct TCircuitRun {
    std::vector<TKordavexTime> UpArrivals, DownArrivals;
};

// Moves both directions once per cycle, down first (as element 23 queries before 38).
void MoveCircuit(TInternalTachyConnection2& C, TKordavexTime AFrom, TKordavexTime ATo, TCircuitRun& ARun) {
    // The same path object is reused for both directions in each cycle. The wave reported at time
    // T is the one that reached its end on move T.
    for (TKordavexTime T = AFrom; T < ATo; ++T) {
        TActionPath P;
        if (C.MoveDown(P)) ARun.DownArrivals.push_back(T);
        if (C.MoveUp(P)) ARun.UpArrivals.push_back(T);
    }
}

// The loop starts at 1, so a wave entered before it arrives on move Delay, even for a delay of 1.
// The circuit is empty again afterwards.
TEST(TachyCircuitTest, AWaveCrossesTheCircuitInItsDelayFromEitherEnd) {
    for (int Delay : {1, 100, 150}) {
        TInternalTachyConnection2 C(Delay);
        ASSERT_TRUE(C.EnterUp(PathOf({23})));
        TCircuitRun Run;
        MoveCircuit(C, 1, 1000, Run);
        EXPECT_EQ(Run.UpArrivals, std::vector<TKordavexTime>{Delay}) << Delay;
        EXPECT_TRUE(Run.DownArrivals.empty());
        EXPECT_EQ(C.FCount, 0);

        TCircuitRun Back;
        ASSERT_TRUE(C.EnterDown(PathOf({38})));
        MoveCircuit(C, 1, 1000, Back);
        EXPECT_EQ(Back.DownArrivals, std::vector<TKordavexTime>{Delay});
        EXPECT_TRUE(Back.UpArrivals.empty());
        EXPECT_EQ(C.FCount, 0);
    }
}

// Waves entering from both ends at once meet inside and neither reaches the far end.
TEST(TachyCircuitTest, WavesEnteringFromBothEndsCollideAndDie) {
    TInternalTachyConnection2 C(150);
    ASSERT_TRUE(C.EnterUp(PathOf({23})));
    ASSERT_TRUE(C.EnterDown(PathOf({38})));
    TCircuitRun Run;
    MoveCircuit(C, 1, 2000, Run);
    EXPECT_TRUE(Run.UpArrivals.empty());
    EXPECT_TRUE(Run.DownArrivals.empty());
    EXPECT_EQ(C.FCount, 0);
}

// After the collision one wave dies and the other stays stuck near the middle, about 75 of 150.
// The loop stops as soon as one wave is left, and gives up after 1000 moves.
TEST(TachyCircuitTest, StuckWaveIsCarriedOnByTheNextWaveBehindIt) {
    TInternalTachyConnection2 C(150);
    C.EnterUp(PathOf({23}));
    C.EnterDown(PathOf({38}));
    TCircuitRun Run;
    TKordavexTime T = 0;
    // Until one of the two has died, leaving the other stuck where they met (as the leading
    // wave it lives on until its tail leaves the circuit).
    while (C.FCount != 1) {
        ++T;
        MoveCircuit(C, T, T + 1, Run);
        ASSERT_LT(T, 1000);
    }
    const TConnectionElement2 Survivor = C.Wave(0);
    EXPECT_TRUE(Survivor.FStuck);
    EXPECT_NEAR(Survivor.FHeadPos, 75, 1);
    // A new wave enters behind it and, on reaching the stuck front, fuses with it and arrives
    // as if it had crossed unimpeded.
    const TKordavexTime Enter = T;
    // The new wave must enter at the end behind the survivor, so the direction is taken from the
    // survivor itself.
    ASSERT_TRUE(Survivor.FDirection == diUp ? C.EnterUp(PathOf({25, 23})) : C.EnterDown(PathOf({39, 38})));
    MoveCircuit(C, Enter + 1, Enter + 1000, Run);
    const auto& Arrived = Survivor.FDirection == diUp ? Run.UpArrivals : Run.DownArrivals;
    const auto& Other = Survivor.FDirection == diUp ? Run.DownArrivals : Run.UpArrivals;
    // The fused wave arrives 150 moves after entering, exactly as one that crossed without meeting
    // anything.
    EXPECT_EQ(Arrived, std::vector<TKordavexTime>{Enter + 150});
    EXPECT_TRUE(Other.empty());
    EXPECT_EQ(C.FCount, 0);
}

// MoveCircuit from 1 to 246 makes 245 moves, one short of freeing the entrance. The next single
// move opens it.
TEST(TachyCircuitTest, EntranceStaysClosedWhileThePreviousTailCoversIt) {
    TInternalTachyConnection2 C(150);
    ASSERT_TRUE(C.EnterUp(PathOf({23})));
    TCircuitRun Run;
    // The tail starts at -245 and leaves position 0 after 246 moves: until then the entrance
    // is closed.
    MoveCircuit(C, 1, 246, Run);
    EXPECT_FALSE(C.EnterUp(PathOf({24})));
    EXPECT_EQ(C.FCount, 1);
    MoveCircuit(C, 246, 247, Run);
    EXPECT_TRUE(C.EnterUp(PathOf({24})));
    EXPECT_EQ(C.FCount, 2);
    // Meanwhile the first wave has arrived; the far end is closed while its tail passes.
    EXPECT_EQ(Run.UpArrivals, std::vector<TKordavexTime>{150});
    EXPECT_FALSE(C.EnterDown(PathOf({38})));
}

// FRefactoryTime sets the tail length, and the entrance reopens after tail + 1 moves. The default
// 245 matches the 246 moves above.
TEST(TachyCircuitTest, ShorterRefractoryTailsReopenTheEntranceSooner) {
    for (int Tail : {10, 100, 245}) {
        TInternalTachyConnection2 C(150);
        C.FRefactoryTime = Tail;
        C.EnterUp(PathOf({23}));
        int Moves = 0;
        TActionPath P;
        while (!C.EnterUp(PathOf({24}))) {
            C.MoveUp(P);
            ++Moves;
        }
        EXPECT_EQ(Moves, Tail + 1) << Tail;
    }
}

// With a one-move tail the entrance reopens within the three moves between attempts, so only
// capacity can refuse a wave. Thirty tries less 10 dropped means CCapacity is 20.
TEST(TachyCircuitTest, AFullCircuitDropsFurtherWaves) {
    TInternalTachyConnection2 C(1000);
    C.FRefactoryTime = 1;
    TActionPath P;
    int Entered = 0, Dropped = 0;
    for (int I = 0; I < 30; ++I) {
        (C.EnterUp(PathOf({23})) ? Entered : Dropped)++;
        for (int K = 0; K < 3; ++K)
            C.MoveUp(P);
    }
    EXPECT_EQ(Entered, TInternalTachyConnection2::CCapacity);
    EXPECT_EQ(Dropped, 10);
    EXPECT_EQ(C.FCount, TInternalTachyConnection2::CCapacity);
    EXPECT_FALSE(C.EnterDown(PathOf({38})));
    // The waves arrive one by one, in order, and the circuit empties.
    std::vector<int> Gaps;
    int Last = -1, Moves = 0;
    // Moves is capped at 5000 so a wave that never arrives cannot hang the test. The 20 waves
    // entered three moves apart arrive three moves apart, giving 19 gaps of 3.
    while (C.FCount > 0 && Moves < 5000) {
        ++Moves;
        if (C.MoveUp(P)) {
            if (Last >= 0) Gaps.push_back(Moves - Last);
            Last = Moves;
        }
    }
    EXPECT_EQ(C.FCount, 0);
    EXPECT_EQ(Gaps, std::vector<int>(19, 3));
}

// Two tachy connections with swapped owner and target share one circuit. The first one made is the
// up end, and its delay of 120 is used, while the second's 150 is ignored. Delay and refractory
// period set on either end apply to both.
TEST_F(ConnectionTest, TachyPairSharesOneCircuitInOppositeDirections) {
    auto Up = std::dynamic_pointer_cast<TTachyConnection>(Make(ITachyConnection::IID, 120, false, 200, 201));
    auto Down =
        std::dynamic_pointer_cast<TTachyConnection>(Make(ITachyConnection::IID, 150, false, 201, 200));
    ASSERT_TRUE(Up && Down);
    EXPECT_EQ(Up->GetDirection(), diUp);
    EXPECT_EQ(Down->GetDirection(), diDown);
    EXPECT_EQ(Up->Circuit(), Down->Circuit());
    EXPECT_EQ(Down->GetDelay(), 120); // the maker's length
    Down->SetDelay(90);
    EXPECT_EQ(Up->GetDelay(), 90);
    Up->SetRefractoryPeriod(200);
    EXPECT_EQ(Down->GetRefractoryPeriod(), 200);
    // Both ends enter at once: nothing arrives at either end.
    Up->DoAction(7, PathOf({200}));
    Down->DoAction(7, PathOf({201}));
    EXPECT_EQ(Up->GetWaveCount(), 2);
    std::vector<std::pair<TKordavexTime, int>> AtDown, AtUp;
    for (int I = 0; I < 1000; ++I) {
        State->IncSimulationTime();
        TActionPath P;
        if (Down->QueryAction(P)) AtUp.emplace_back(Now(), P.GetStartElement());
        if (Up->QueryAction(P)) AtDown.emplace_back(Now(), P.GetStartElement());
    }
    EXPECT_TRUE(AtDown.empty());
    EXPECT_TRUE(AtUp.empty());
    EXPECT_EQ(Up->GetWaveCount(), 0);
    // A blocked end, and straight-back excitations, do not enter.
    Up->SetBlock(true);
    Up->DoAction(7, PathOf({200}));
    Up->SetBlock(false);
    Up->DoAction(201, PathOf({200}));
    EXPECT_EQ(Up->GetWaveCount(), 0);
    Up->DoAction(7, PathOf({200}));
    Up->Reset();
    EXPECT_EQ(Up->GetWaveCount(), 0);
    EXPECT_EQ(Up->GetDelay(), 120);
}

} // namespace
