// The parameters and programs of the element network, driven with the automatic centres:
// PR and RP intervals, block rate, AV blocks, bundle branch blocks, premature beats, conduction
// system pacing, the demo pacemaker wiring and the settings.
#include "EngineFixture.h"
#include "core/HeartModelMessages.h"
#include "heartmodel/ElementListSettings.h"
#include "heartmodel/NetworkElements.h"
#include "interfaces/Messages.h"
#include "interfaces/NotificationKinds.h"

namespace {

class ElementProgramTest : public TEngineFixture {
protected:
    void RegisterExtra() override {
        TKordavexFactory::AddInterface<TTestHeartBlock, IHeartBlock>();
        TKordavexFactory::AddInterface<TTestHeartRhythm, IHeartRhythm>();
    }
    TTestHeartBlock& Block() const {
        return dynamic_cast<TTestHeartBlock&>(*TKordavexFactory::GetInterface<IHeartBlock>());
    }
    TTestHeartRhythm& Rhythm() const {
        return dynamic_cast<TTestHeartRhythm&>(*TKordavexFactory::GetInterface<IHeartRhythm>());
    }
    int D(int A, int B) const { return E(A).GetLineDelayTo(B); }
    // Atrium (element 2) to RV lead site (23) of each conducted beat from AFrom on.
    std::vector<TKordavexTime> AVDelays(TKordavexTime AFrom, int ATarget = 23) const {
        std::vector<TKordavexTime> R;
        const auto A = ExcitationsOf(2, AFrom), V = ExcitationsOf(ATarget, AFrom);
        for (TKordavexTime T : V) {
            auto It = std::upper_bound(A.begin(), A.end(), T);
            if (It != A.begin()) R.push_back(T - *(It - 1));
        }
        return R;
    }
};

TEST_F(ElementProgramTest, ParametersAfterAFullReset) {
    EXPECT_EQ(EL->GetPRInterval(), 170);
    EXPECT_EQ(D(6, 7), 50);
    EXPECT_EQ(D(7, 8), 50);
    EXPECT_EQ(EL->GetRPInterval(), 250);
    EXPECT_EQ(D(7, 6), 90);
    EXPECT_EQ(D(8, 7), 90);
    EXPECT_EQ(EL->GetBlockRate(), 171);
    for (int N : {6, 7, 8})
        EXPECT_EQ(E(N).GetRefractoryPeriod(), 425) << N;
    EXPECT_EQ(E(9).GetRefractoryPeriod(), 320);
    EXPECT_EQ(EL->GetCouplingInterval(), 250);
    EXPECT_EQ(EL->GetVulnerablePhaseInterval(), 60);
    EXPECT_EQ(EL->GetIntrinsicFarfieldInterval(), 40);
    EXPECT_EQ(EL->GetPacedFarfieldInterval(), 110);
    EXPECT_EQ(EL->GetFarfield(), ffOff);
    EXPECT_EQ(EL->GetCSPCSQRSInterval(), 25);
    EXPECT_EQ(EL->GetDistanceToVTCircuit(), 100);
    EXPECT_EQ(EL->GetAPacePLatency(), 10);
    EXPECT_EQ(EL->GetVPaceQLatency(), 10);
    EXPECT_EQ(EL->GetRVLVInterval(), 0);
    EXPECT_EQ(EL->GetLVTipDelay(), 0);
    EXPECT_EQ(EL->GetLVRing2Delay(), 5);
    EXPECT_EQ(EL->GetLVRing3Delay(), 10);
    EXPECT_EQ(EL->GetLVRing4Delay(), 15);
    EXPECT_FALSE(EL->GetLBBB());
    EXPECT_FALSE(EL->GetRBBB());
    EXPECT_FALSE(EL->GetERAF());
    EXPECT_FALSE(EL->GetUseNewATPResponse());
    EXPECT_FALSE(List->GetAccessoryPathwayIntern());
    EXPECT_FALSE(List->GetRetrogradeConductionIntern());
    EXPECT_EQ(List->GetStimulationAVDelay(), 200);
    for (auto [A, B] : {std::pair{29, 27}, {29, 30}, {30, 28}, {27, 29}, {28, 30}})
        EXPECT_TRUE(E(A).GetBlockTo(B));
    // The element list's own reset leaves retrograde conduction on; the block manager's reset
    // switches it off (as the fixture does).
    std::dynamic_pointer_cast<IReset>(EL)->Reset();
    EXPECT_TRUE(List->GetRetrogradeConductionIntern());
}

struct TPRCase {
    int Set, Get, AV67, AV78;
};

TEST_F(ElementProgramTest, PRIntervalRetimesTheAVNodeAndTheBeatsFollowIt) {
    const TPRCase Cases[] = {
        {170, 170, 50, 50}, {250, 250, 90, 90}, {400, 400, 165, 165}, {500, 400, 165, 165},
        {115, 115, 22, 23}, {100, 100, 20, 21}, {50, 50, 10, 10},     {30, 50, 10, 10},
    };
    for (const auto& C : Cases) {
        Restart();
        RunUntil(3000);
        EL->SetPRInterval(C.Set);
        EXPECT_EQ(EL->GetPRInterval(), C.Get) << C.Set;
        EXPECT_EQ(D(6, 7), C.AV67) << C.Set;
        EXPECT_EQ(D(7, 8), C.AV78) << C.Set;
        RunUntil(12000);
        const auto Delays = AVDelays(4000);
        ASSERT_GE(Delays.size(), 8u);
        for (auto X : Delays)
            EXPECT_EQ(X, C.Get) << C.Set;
    }
}

TEST_F(ElementProgramTest, ShortPRIntervalsScaleTheConductionSystem) {
    EL->SetPRInterval(100);
    // max(1, Round(initial x 100 / 115)): 20 -> 17, 10 -> 9, 5 -> 4, 60 -> 52.
    EXPECT_EQ(D(2, 3), 17);
    EXPECT_EQ(D(11, 22), 9);
    EXPECT_EQ(D(8, 9), 4);
    EXPECT_EQ(D(20, 26), 52);
    EXPECT_EQ(D(14, 21), 25); // not one of the scaled connections
    EL->SetPRInterval(50);
    EXPECT_EQ(D(9, 10), 2); // 5 x 50 / 115 = 2.17
    EL->SetPRInterval(115);
    for (auto [A, B] : {std::pair{2, 3}, {11, 22}, {8, 9}, {20, 26}, {9, 10}})
        EXPECT_EQ(D(A, B), E(A).GetConnectionTo(B)->GetDelayInit());
    // Round: halves to even. 5 x 23 / 115 = 1 exactly; 20 x 46 / 115 = 8; 5 x 69 / 115 = 3.
    EL->SetPRInterval(69);
    EXPECT_EQ(D(9, 10), 3);
    EXPECT_EQ(EL->GetPRInterval(), 69);
}

TEST_F(ElementProgramTest, FastChangesAndIncrements) {
    EL->ChangePRIntervalFast(true);
    EXPECT_EQ(EL->GetPRInterval(), 180);
    EL->ChangePRIntervalFast(false);
    EL->ChangePRIntervalFast(false);
    EXPECT_EQ(EL->GetPRInterval(), 160);
    EL->IncrementPRIntervalBy(5);
    EXPECT_EQ(EL->GetPRInterval(), 165);
    EL->ChangePRIntervalFast(true);
    EXPECT_EQ(EL->GetPRInterval(), 170);
    EL->SetPRInterval(395);
    EL->ChangePRIntervalFast(true);
    EXPECT_EQ(EL->GetPRInterval(), 400);
    EL->ChangeRPIntervalFast(true);
    EXPECT_EQ(EL->GetRPInterval(), 260);
    EL->IncrementRPIntervalBy(-3);
    EXPECT_EQ(EL->GetRPInterval(), 257);
    EL->ChangeRPIntervalFast(false);
    EXPECT_EQ(EL->GetRPInterval(), 250);
}

TEST_F(ElementProgramTest, RetrogradeIntervalAndItsAtrialPart) {
    const struct {
        int Set, Get, Atrial;
    } Cases[] = {{250, 250, 20}, {600, 600, 20}, {700, 600, 20}, {100, 130, 20}, {50, 130, 9}, {80, 130, 9}};
    for (const auto& C : Cases) {
        EL->SetRPInterval(C.Set);
        EXPECT_EQ(EL->GetRPInterval(), C.Get) << C.Set;
        EXPECT_EQ(D(6, 3), C.Atrial) << C.Set;
        EXPECT_EQ(D(3, 2), C.Atrial) << C.Set;
        EXPECT_LE(std::abs(D(7, 6) - D(8, 7)), 1) << C.Set;
    }
    // A ventricular beat reaches the atrium RP interval after the RV lead site.
    List->SetRetrogradeConductionIntern(true);
    EL->SetRPInterval(300);
    AutoList->StartTempAsystole();
    RunUntil(5000);
    ASSERT_TRUE(E(23).DoAuto());
    const TKordavexTime V = Now();
    RunFor(1000);
    EXPECT_EQ(FirstExcitation(2, V) - V, 300);
}

struct TBlockRateCase {
    double Rate;
    int RP;
    int BlockRate;
};

TEST_F(ElementProgramTest, BlockRateSetsTheAVNodeRefractoryPeriods) {
    const TBlockRateCase Cases[] = {
        {171, 425, 171}, {100, 693, 100}, {250, 298, 250}, {52, 1231, 52},
        {20, 3000, 20},  {10, 3000, 20},  {400, 298, 250},
    };
    std::vector<int> Published;
    auto Observer = MakeObserver([&](const TGUID& G, const TMessagePtr& M) {
        if (G == nkBlockRate)
            Published.push_back(std::dynamic_pointer_cast<const IDataInterface<int>>(M)->GetData());
    });
    EL->GetOnElementListChanged()->Attach(Observer);
    for (const auto& C : Cases) {
        Published.clear();
        EL->SetBlockRate(C.Rate);
        for (int N : {6, 7, 8})
            EXPECT_EQ(E(N).GetRefractoryPeriod(), C.RP) << C.Rate << " element " << N;
        EXPECT_EQ(E(9).GetRefractoryPeriod(), std::min(C.RP, 320)) << C.Rate;
        EXPECT_EQ(EL->GetBlockRate(), C.BlockRate) << C.Rate;
        EXPECT_EQ(EL->GetDesiredBlockRate(), C.BlockRate) << C.Rate;
        // Element 8 publishes the block rate whenever its refractory period is set.
        EXPECT_EQ(Published, std::vector<int>{C.BlockRate}) << C.Rate;
    }
    EL->GetOnElementListChanged()->Detach(Observer);
}

TEST_F(ElementProgramTest, AVNodeFollowsUpToTheBlockRate) {
    RunUntil(10000); // conducted beats at 68/min first: the periods are adjusted to that rate
    EL->SetBlockRate(100);
    for (auto [Rate, OneToOne] : {std::pair{95, true}, {110, false}}) {
        AutoList->GetAutoSinus()->SetRate(Rate);
        const TKordavexTime From = Now() + 3000;
        RunFor(15000);
        const auto A = ExcitationsOf(2, From), V = ExcitationsOf(8, From);
        if (OneToOne)
            EXPECT_LE(std::abs(int(A.size()) - int(V.size())), 1) << Rate;
        else
            EXPECT_LT(V.size() * 3, A.size() * 2) << Rate; // clearly fewer than the atrial beats
    }
}

TEST_F(ElementProgramTest, MobitzTwoConductsOneOfN) {
    for (int Ratio : {2, 3, 4}) {
        Restart();
        RunUntil(5000);
        Block().FAVBlock = TAvBlockType(avbIIM2 + Ratio - 2);
        List->StartAVBlockIIm(Ratio);
        AutoList->StartAVBlockIIm();
        EXPECT_EQ(EL->GetBlockRate(), 52);
        EXPECT_EQ(List->GetConductionRatio(), Ratio);
        RunUntil(40000);
        const auto A = ExcitationsOf(6, 10000), V = ExcitationsOf(23, 10000);
        ASSERT_GE(A.size(), 30u);
        EXPECT_NEAR(double(V.size()), double(A.size()) / Ratio, 1.0) << Ratio;
        // Sinus at 78/min: the ventricles beat every Ratio atrial intervals.
        for (auto I : Intervals(V))
            EXPECT_EQ(I, Ratio * 769) << Ratio;
        for (auto X : AVDelays(10000))
            EXPECT_EQ(X, 170) << Ratio;
    }
}

TEST_F(ElementProgramTest, MobitzTwoConductsEveryBeatBelowTheBlockRateAndStops) {
    RunUntil(5000);
    Block().FAVBlock = avbIIM2;
    List->StartAVBlockIIm(2);
    AutoList->StartAVBlockIIm();
    AutoList->GetAutoSinus()->SetRate(50); // 1200 ms apart, slower than Round(60000 / 52) = 1154
    RunUntil(30000);
    EXPECT_NEAR(double(ExcitationsOf(23, 10000).size()), double(ExcitationsOf(6, 10000).size()), 1.0);
    AutoList->GetAutoSinus()->SetRate(78);
    RunUntil(45000);
    EXPECT_NEAR(double(ExcitationsOf(23, 35000).size()), ExcitationsOf(6, 35000).size() / 2.0, 1.0);
    List->StopAVBlockIIm();
    AutoList->StopAVBlockIIm();
    Block().FAVBlock = avbOff;
    EXPECT_EQ(EL->GetBlockRate(), 171);
    EXPECT_FALSE(E(7).GetBlockTo(8));
    RunUntil(60000);
    EXPECT_NEAR(double(ExcitationsOf(23, 47000).size()), double(ExcitationsOf(6, 47000).size()), 1.0);
}

TEST_F(ElementProgramTest, WenckebachLengthensThenDrops) {
    RunUntil(5000);
    Block().FAVBlock = avbIIW;
    List->StartAVBlockIIw();
    EXPECT_EQ(EL->GetBlockRate(), 63); // Round(68.03) - 5
    RunUntil(40000);
    // Per atrial beat at the upper AV node (6): the AV delay to the His bundle (8), or 0 when dropped.
    const auto A = ExcitationsOf(6, 5100), H = ExcitationsOf(8, 5100);
    std::vector<int> Pattern;
    for (size_t I = 0; I + 1 < A.size(); ++I) {
        auto It = std::lower_bound(H.begin(), H.end(), A[I]);
        Pattern.push_back(It != H.end() && *It < A[I + 1] ? int(*It - A[I]) : 0);
    }
    // The first beats lengthen from the normal 100 ms; then the cycle repeats: after a dropped
    // beat the short delay of 45 + 45, then 70 ms longer per beat until the wait no longer fits.
    ASSERT_GE(Pattern.size(), 30u);
    EXPECT_EQ(std::vector<int>(Pattern.begin(), Pattern.begin() + 4), (std::vector<int>{170, 240, 310, 0}));
    for (size_t I = 4; I + 5 <= Pattern.size(); I += 5)
        EXPECT_EQ(std::vector<int>(Pattern.begin() + long(I), Pattern.begin() + long(I) + 5),
                  (std::vector<int>{90, 160, 230, 300, 0}))
            << I;
    List->StopAVBlockIIw();
    Block().FAVBlock = avbOff;
    EXPECT_EQ(EL->GetPRInterval(), 170);
    EXPECT_EQ(E(8).GetRefractoryPeriod(), 425);
}

TEST_F(ElementProgramTest, ThirdDegreeBlockProgramsAndTheSidePath) {
    List->StartAVBlockIII();
    EXPECT_TRUE(E(8).GetBlockTo(9));
    List->StopAVBlockIIIAsyst();
    EXPECT_FALSE(E(8).GetBlockTo(9));
    List->StartAVBlockI();
    EXPECT_EQ(EL->GetPRInterval(), 250);
    List->StopAVBlockI();
    EXPECT_EQ(EL->GetPRInterval(), 170);
}

TEST_F(ElementProgramTest, BundleBranchBlocksDelayTheMatchingVentricle) {
    struct TCase {
        const char* Name;
        bool LBBB;
        int RVLV;        // requested, 0: the default
        int First, Last; // the ventricle excited first and last
        int Delay;
    };
    const TCase Cases[] = {
        {"LBBB", true, 0, 23, 26, 100},
        {"LBBB RV-LV 60", true, 60, 23, 26, 60},
        {"RBBB", false, 0, 26, 23, 100},
        {"RBBB LV-RV 40", false, 40, 26, 23, 40},
    };
    for (const auto& C : Cases) {
        Restart();
        RunUntil(5000);
        if (C.LBBB)
            EL->SetLBBB(true);
        else
            EL->SetRBBB(true);
        if (C.RVLV) EL->SetRVLVInterval(C.RVLV);
        EXPECT_EQ(EL->GetRVLVInterval(), C.Delay) << C.Name;
        EXPECT_EQ(EL->GetPRInterval(), 170) << C.Name;
        RunUntil(15000);
        const auto F = ExcitationsOf(C.First, 6000), L = ExcitationsOf(C.Last, 6000);
        ASSERT_EQ(F.size(), L.size()) << C.Name;
        ASSERT_GE(F.size(), 8u);
        for (size_t I = 0; I < F.size(); ++I)
            EXPECT_EQ(L[I] - F[I], C.Delay) << C.Name;
        // The PR interval still reads as atrium to the first activated lead site.
        for (auto X : AVDelays(6000, C.LBBB ? 23 : 26))
            EXPECT_EQ(X, 170) << C.Name;
    }
}

TEST_F(ElementProgramTest, BundleBranchBlocksExcludeEachOtherAndYieldToTachyarrhythmias) {
    EL->SetPRInterval(200);
    EL->SetRBBB(true);
    EXPECT_TRUE(EL->GetRBBB());
    EXPECT_TRUE(E(10).GetBlockTo(14));
    EL->SetLBBB(true);
    EXPECT_TRUE(EL->GetLBBB());
    EXPECT_FALSE(EL->GetRBBB());
    EXPECT_EQ(EL->GetPRInterval(), 200);
    EXPECT_TRUE(E(10).GetBlockTo(14));
    EL->SetLBBB(false);
    EXPECT_FALSE(E(10).GetBlockTo(14)); // the crossing conducts only without either block
    Rhythm().FRhythms = {hrVentricularFibrillation};
    EL->SetLBBB(true);
    EL->SetRBBB(true);
    EXPECT_FALSE(EL->GetLBBB());
    EXPECT_FALSE(EL->GetRBBB());
}

TEST_F(ElementProgramTest, LeftVentricularElectrodeDelays) {
    // Without a bundle branch block the delays are the bare differences and cannot be set.
    EL->SetLVTipDelay(30);
    EXPECT_EQ(EL->GetLVTipDelay(), 0);
    EXPECT_EQ(EL->GetLVRing4Delay(), 0);
    EXPECT_EQ(EL->GetLVRing4DelayDiff(), 0);
    std::dynamic_pointer_cast<IReset>(EL)->Reset();
    EL->SetLBBB(true);
    EXPECT_EQ(EL->GetLVTipDelay(), 100);
    EXPECT_EQ(EL->GetLVRing4Delay(), 115);
    EL->SetLVTipDelay(60);
    EXPECT_EQ(EL->GetRVLVInterval(), 60);
    EXPECT_EQ(EL->GetLVRing2DelayDiff(), 45);
    EXPECT_EQ(EL->GetLVRing4Delay(), 115);
    EL->SetLVRing3Delay(500); // limited to the QRS width (150 without ECG settings)
    EXPECT_EQ(EL->GetLVRing3Delay(), 150);
    // A narrower QRS pulls the latest activation in.
    EL->LimitLVDelays(100);
    const int Latest =
        std::max({EL->GetLVTipDelay(), EL->GetLVRing2Delay(), EL->GetLVRing3Delay(), EL->GetLVRing4Delay()});
    EXPECT_LE(Latest, 100);
    EXPECT_EQ(EL->GetLVTipDelay(), 10); // max(100 + 60 - 150, 10)
    // Through the ECG settings' notification: the RV-LV interval cannot go below its minimum,
    // so the spread of the four stays.
    List->Update(nkBBBQRSWidth, MakeDataMessage<int>(60));
    EXPECT_EQ(EL->GetLVTipDelay(), 10);
    EXPECT_EQ(EL->GetLVRing3Delay(), 100);
    EL->SetRBBB(true);
    EXPECT_EQ(EL->GetRVLVInterval(), 100);
    EXPECT_EQ(EL->GetLVRing4Delay(), 85); // LV-RV interval minus the difference
}

TEST_F(ElementProgramTest, CoupledPrematureBeatsFollowTheNextNaturalBeat) {
    struct TCase {
        int Coupling;
        int Count;
        std::vector<int> After; // premature beats after the natural LV excitation
    };
    const TCase Cases[] = {
        // 250 is inside the refractory period (290 at 882 ms): 10 ms after its end, then the
        // second 10 ms after the end of the first one's shortened period (261).
        {250, 2, {301, 301 + 272}},
        {500, 1, {501}},
        {500, 2, {501, 1002}},
    };
    for (const auto& C : Cases) {
        Restart();
        RunUntil(5200); // the left ventricle rests between two beats
        EL->SetCouplingInterval(C.Coupling);
        EL->CoupledLeftVentricularPrematureContraction(C.Count);
        RunUntil(8000);
        const auto LV = ExcitationsOf(26, 5200);
        ASSERT_GE(LV.size(), 1 + C.After.size()) << C.Coupling;
        for (size_t I = 0; I < C.After.size(); ++I)
            EXPECT_EQ(LV[1 + I] - LV[0], C.After[I]) << C.Coupling << " " << I;
        EXPECT_EQ(E(26).GetNumberOfPrematures(), 0);
    }
}

TEST_F(ElementProgramTest, ImmediatePrematureBeatsFireAtOnce) {
    struct TCase {
        void (IElementList::*Fire)(int);
        int Element;
    };
    const TCase Cases[] = {{&IElementList::ImmediateAtrialPrematureContraction, 2},
                           {&IElementList::ImmediateAVNPrematureContraction, 7},
                           {&IElementList::ImmediateLeftVentricularPrematureContraction, 26},
                           {&IElementList::ImmediateRightVentricularPrematureContraction, 24}};
    for (const auto& C : Cases) {
        Restart();
        RunUntil(5500); // everything rests between two sinus beats
        ((*EL).*C.Fire)(1);
        Record();
        EXPECT_EQ(FirstExcitation(C.Element, 5500), 5500) << C.Element;
        EXPECT_TRUE(E(C.Element).GetAuto()) << C.Element;
        EXPECT_EQ(E(C.Element).GetActionPath().GetStartElement(), C.Element);
        EXPECT_EQ(E(C.Element).GetNumberOfPrematures(), 0);
    }
}

TEST_F(ElementProgramTest, ContinuousPrematuresFireUntilSwitchedOff) {
    RunUntil(5100);
    EL->SetRVContinuousPrematures(true);
    EXPECT_TRUE(EL->GetRVContinuousPrematures());
    RunUntil(9000);
    EL->SetRVContinuousPrematures(false);
    const auto During = ExcitationsOf(24, 5200);
    EXPECT_GE(During.size(), 10u); // every cycle it rests long enough
    RunUntil(15000);
    // Afterwards only the conducted beats (one per sinus beat).
    EXPECT_LE(ExcitationsOf(24, 9500).size(), 7u);
}

TEST_F(ElementProgramTest, ConductionSystemPacingTiming) {
    EL->SetCSPCSQRSInterval(40); // outside 16..35: unchanged, the path is re-timed anyway
    EXPECT_EQ(EL->GetCSPCSQRSInterval(), 25);
    EXPECT_EQ(D(41, 14), 10);
    EXPECT_EQ(D(7, 41), 50);
    EL->SetCSPCSQRSInterval(30);
    EXPECT_EQ(D(41, 14), 15); // 30 - (5 + 10)
    EXPECT_EQ(D(7, 41), 45);  // (50 + 5 + 5) - 15
    EXPECT_TRUE(E(7).GetBlockTo(41));
    EL->SetDeviceType(dtCSP);
    EXPECT_FALSE(E(7).GetBlockTo(41));
    EXPECT_TRUE(E(41).GetBlockTo(7)); // retrograde conduction is off
    EXPECT_FALSE(E(14).GetBlockTo(41));
    EXPECT_TRUE(E(23).GetBlockTo(28));
    // A natural beat reaches the pacing site through the side path before the left bundle.
    RunUntil(6000);
    const TKordavexTime AV = FirstExcitation(7, 5000);
    EXPECT_EQ(FirstExcitation(41, AV) - AV, 45);
    EXPECT_EQ(FirstExcitation(14, AV) - AV, 60);
    // A pace at the site reaches the right ventricle CS-QRS later.
    RunUntil(6500);
    E(41).DoAction(40);
    Record();
    const TKordavexTime P = Now();
    RunFor(100);
    EXPECT_EQ(FirstExcitation(22, P) - P, 30);
    EL->SetDeviceType(dtStandard);
    EXPECT_TRUE(E(7).GetBlockTo(41));
    EXPECT_FALSE(E(23).GetBlockTo(28));
}

TEST_F(ElementProgramTest, AccessoryPathwayPreExcitesTheLeftVentricle) {
    List->SetAccessoryPathwayIntern(true);
    EXPECT_TRUE(List->GetAccessoryPathwayIntern());
    for (auto [A, B] : {std::pair{5, 31}, {31, 5}, {26, 31}, {31, 26}})
        EXPECT_FALSE(E(A).GetBlockTo(B));
    RunUntil(2061);
    EXPECT_EQ(FirstExcitation(26), 2000 + 30 + 20 + 5 + 5); // 1->4->5->31->26, before the AV node
    EXPECT_EQ(E(26).GetInitiator(), 31);
}

TEST_F(ElementProgramTest, DemoPacemakerWiring) {
    List->SetRVLVPMInterval(0);
    EXPECT_EQ(List->GetRVLVPMInterval(), -1);
    List->SetRVLVPMInterval(20);
    EXPECT_EQ(D(30, 32), 21);
    EXPECT_EQ(D(30, 28), 1);
    List->SetRVLVPMInterval(-30);
    EXPECT_EQ(List->GetRVLVPMInterval(), -30);
    for (auto [In, Out] : {std::pair{20, 50}, {120, 120}, {300, 200}}) {
        List->SetStimulationAVDelay(In);
        EXPECT_EQ(List->GetStimulationAVDelay(), Out);
    }
    List->StartDDDPacemaker(150);
    EXPECT_EQ(E(29).GetRefractoryPeriod(), 480); // Round(60000 / (120 + 5))
    EXPECT_EQ(D(29, 30), 150);
    EXPECT_FALSE(E(29).GetBlockTo(30));
    EXPECT_FALSE(E(28).GetBlockTo(30));
    EXPECT_EQ(E(30).GetRefractoryPeriod(), 400);
    List->StartDDD0VPacemaker(120);
    EXPECT_FALSE(E(30).GetBlockTo(32));
    EXPECT_EQ(E(30).GetRefractoryPeriod(), 300);
    List->Start50HzV();
    EXPECT_TRUE(E(30).GetBlockTo(32)); // standard device
    EXPECT_EQ(E(32).GetRefractoryPeriod(), 10);
    List->StopPacemaker();
    EXPECT_TRUE(E(29).GetBlockTo(30));
    EXPECT_EQ(E(30).GetRefractoryPeriod(), 400);
    EXPECT_EQ(E(32).GetRefractoryPeriod(), 50);
    EXPECT_EQ(D(29, 30), 200);
}

TEST_F(ElementProgramTest, LatenciesDistanceAndSwitches) {
    EL->SetVPaceQLatency(20);
    EXPECT_EQ(D(28, 23), 20);
    EXPECT_EQ(D(40, 41), 20);
    EXPECT_EQ(D(42, 41), 20);
    EXPECT_EQ(D(32, 26), 20);
    EXPECT_EQ(dynamic_cast<TElectrodeElement32&>(E(32)).GetDelayedMPPConnection(), 2);
    EXPECT_EQ(E(32).GetConnection(2)->GetDelay(), 22); // the delayed multipoint connection
    EL->SetVPaceQLatency(500);
    EXPECT_EQ(EL->GetVPaceQLatency(), 150);
    EL->SetAPacePLatency(0);
    EXPECT_EQ(EL->GetAPacePLatency(), 1);
    EL->SetDistanceToVTCircuit(130);
    EXPECT_EQ(D(38, 23), 130);
    EXPECT_EQ(D(23, 38), 130); // one circuit
    EXPECT_EQ(D(39, 23), 165);
    EXPECT_EQ(D(39, 25), 130);
    // Limited to 10..150 ms: beyond, the circuit's positions would overflow.
    EL->SetDistanceToVTCircuit(5);
    EXPECT_EQ(EL->GetDistanceToVTCircuit(), 10);
    EL->SetDistanceToVTCircuit(2147483647);
    EXPECT_EQ(EL->GetDistanceToVTCircuit(), 150);
    EXPECT_EQ(D(39, 23), 185);
    EL->StartAtrialFlutter();
    EXPECT_TRUE(E(4).GetBlockTo(5) && E(5).GetBlockTo(4));
    EL->StopAtrialFibrillation();
    EXPECT_FALSE(E(4).GetBlockTo(5) || E(5).GetBlockTo(4));
    EL->StartLVTachy();
    EXPECT_FALSE(E(23).GetBlockTo(39) || E(39).GetBlockTo(23));
    EL->StopLVTachy();
    EXPECT_TRUE(E(23).GetBlockTo(39) && E(39).GetBlockTo(23));
    for (auto [In, Out] : {std::pair{50, 100}, {2000, 1000}, {400, 400}}) {
        EL->SetCouplingInterval(In);
        EXPECT_EQ(EL->GetCouplingInterval(), Out);
    }
    EL->SetVulnerablePhaseInterval(10);
    EXPECT_EQ(EL->GetVulnerablePhaseInterval(), 40);
    EL->SetIntrinsicFarfieldInterval(300);
    EXPECT_EQ(EL->GetIntrinsicFarfieldInterval(), 100);
    EL->SetPacedFarfieldInterval(0);
    EXPECT_EQ(EL->GetPacedFarfieldInterval(), 50);
    EL->SetFarfieldIntValue(2);
    EXPECT_EQ(EL->GetFarfield(), ffLarge);
    EL->SetFarfieldIntValue(5); // no member: falls back to ffOff
    EXPECT_EQ(EL->GetFarfield(), ffOff);
}

TEST_F(ElementProgramTest, PacemakerMediatedTachycardiaNeedsRetrogradeConduction) {
    EL->StartPMT();
    EXPECT_FALSE(E(12).GetBlockTo(11));
    EXPECT_EQ(D(23, 22), 50);
    List->SetRetrogradeConductionIntern(true);
    E(23).SetLineDelayTo(22, 40);
    EL->StartPMT();
    EXPECT_TRUE(E(12).GetBlockTo(11));
    EXPECT_EQ(D(23, 22), 60);
    EXPECT_EQ(dynamic_cast<TRVStimTissueElement23&>(E(23)).GetOldDelay(), 40);
    // The next beat passes both and puts them back.
    RunUntil(2500);
    EXPECT_FALSE(E(12).GetBlockTo(11));
    EXPECT_EQ(D(23, 22), 40);
}

TEST(ElementListSettingsTest, CrossTalkAndLatencies) {
    TElementListSettings S;
    S.Reset();
    EXPECT_FALSE(S.GetAPaceCrossTalk());
    EXPECT_EQ(S.GetPaceLSLatency(), 30);
    EXPECT_EQ(S.GetRVLSInterval(), 10);
    S.SetAPaceCrossTalk(true);
    EXPECT_EQ(S.GetAPaceCrossTalkAmplitude(), apcrLarge);
    S.SetAPaceCrossTalkAmplitude(apcrOff);
    EXPECT_TRUE(S.GetAPaceCrossTalk());
    S.SetAPaceCrossTalkAmplitudeIntValue(2);
    EXPECT_EQ(S.GetAPaceCrossTalkAmplitude(), apcrMedium);
    S.SetAPaceCrossTalkAmplitudeIntValue(9); // no member: apcrOff, reported to the error log
    EXPECT_EQ(S.GetAPaceCrossTalkAmplitude(), apcrOff);
    S.SetRVLSInterval(-400); // the setters do not limit
    EXPECT_EQ(S.GetRVLSInterval(), -400);
    S.SetAPaceCrossTalk(false);
    EXPECT_EQ(S.GetAPaceCrossTalkAmplitude(), apcrOff);
}

} // namespace
