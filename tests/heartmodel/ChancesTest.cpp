// The ATP and induction chances: draws, settings, normalising and the outcomes on the rhythm
// manager, through the commands as a trainer sets them.
#include "heartmodel/hardware/Chances.h"
#include "TherapyFixture.h"

#include <map>

class ChancesTest : public TTherapyFixture {
protected:
    // The dynamic_cast to a reference throws std::bad_cast if the fixture's ATP is not a
    // TATPChances. The cast gives the tests ResultOfDraw, which maps a fixed draw to an outcome
    // with no randomness.
    TATPChances& ATPImpl() const { return dynamic_cast<TATPChances&>(*ATP); }
    TInductionChances& InductionImpl() const { return dynamic_cast<TInductionChances&>(*Induction); }
};

// With one slot at 100 and the rest at 0, every draw lands in that slot, so 50 draws in a row must
// all give termination and fibrillation.
TEST_F(ChancesTest, DefaultsTerminateEveryATPAndFibrillateEveryInduction) {
    // ATP slots run termination, acceleration 50, acceleration 70, degeneration, no response.
    // Induction slots run tachycardia, polymorphic tachycardia, fibrillation, no response. The
    // draw tests below confirm this order.
    EXPECT_EQ(Array("ATPChances"), (TIntArray{100, 0, 0, 0, 0}));
    EXPECT_EQ(Array("InductionChances"), (TIntArray{0, 0, 100, 0}));
    for (int I = 0; I < 50; ++I) {
        EXPECT_EQ(ATP->GetATPResult(), atpTermination);
        EXPECT_EQ(Induction->GetInductionResult(), indFibrillation);
    }
    // The induction is started on a sinus rhythm, so the fibrillation outcome must replace it.
    Induction->StartVentricularRhythm("T Wave Shock");
    EXPECT_TRUE(Has(hrVentricularFibrillation));
    EXPECT_EQ(Rhythm->GetVentricularFibrillationType(), vfCoarse) << "vfAuto starts the coarse form";
}

// A draw from 0 to 99 is matched against the running sum of the slots. With {40, 30, 0, 0, 30}:
// 0–39 is termination, 40–69 is acceleration 50, the two empty slots take no draws, and 70–99 is
// no response.
TEST_F(ChancesTest, DrawsWalkTheChancesInOrder) {
    SetArray("ATPChances", {40, 30, 0, 0, 30});
    const std::pair<int, TATPResult> ATPCases[] = {{0, atpTermination},     {39, atpTermination},
                                                   {40, atpAcceleration50}, {69, atpAcceleration50},
                                                   {70, atpNoResponse},     {99, atpNoResponse}};
    for (auto [Draw, Result] : ATPCases)
        EXPECT_EQ(ATPImpl().ResultOfDraw(Draw), Result) << Draw;
    // Here the running sums are 10, 30, 60 and 100. Draw 9 gives termination, 10 and 29 give
    // acceleration 50, 30 gives acceleration 70, and 60 up to 99 give degeneration.
    SetArray("ATPChances", {10, 20, 30, 40, 0});
    const std::pair<int, TATPResult> Four[] = {{9, atpTermination},     {10, atpAcceleration50},
                                               {29, atpAcceleration50}, {30, atpAcceleration70},
                                               {60, atpDegeneartion},   {99, atpDegeneartion}};
    for (auto [Draw, Result] : Four)
        EXPECT_EQ(ATPImpl().ResultOfDraw(Draw), Result) << Draw;

    // The running sums 25, 50, 50 and 100 leave fibrillation with no draws. Draw 24 is
    // tachycardia, 25 and 49 are polymorphic, and 50 upward is no response.
    SetArray("InductionChances", {25, 25, 0, 50});
    const std::pair<int, TInductionResult> IndCases[] = {{24, indTachycardia},
                                                         {25, indPolyTachycardia},
                                                         {49, indPolyTachycardia},
                                                         {50, indNoResponse},
                                                         {99, indNoResponse}};
    for (auto [Draw, Result] : IndCases)
        EXPECT_EQ(InductionImpl().ResultOfDraw(Draw), Result) << Draw;
}

// With 20000 draws the standard deviation of a 0.40 share is about 0.0035. The 0.02 tolerance is
// near six deviations, so the test only fails if the weighting itself is off.
TEST_F(ChancesTest, DrawShareFollowsTheChances) {
    SetArray("ATPChances", {40, 30, 0, 0, 30});
    std::map<TATPResult, int> Count;
    constexpr int N = 20000;
    for (int I = 0; I < N; ++I)
        ++Count[ATP->GetATPResult()];
    EXPECT_NEAR(Count[atpTermination] / double(N), 0.40, 0.02);
    EXPECT_NEAR(Count[atpAcceleration50] / double(N), 0.30, 0.02);
    EXPECT_NEAR(Count[atpNoResponse] / double(N), 0.30, 0.02);
    // Slots set to zero must never be drawn, not even rarely.
    EXPECT_EQ(Count[atpAcceleration70] + Count[atpDegeneartion], 0);
}

// A set is ignored unless the entries sum to exactly 100. Both 50+50+10 and 50+40+20 sum to 110,
// and 50+40 sums to 90, so the earlier valid values stay. ScenarioReset then brings back the
// defaults checked in the first test.
TEST_F(ChancesTest, SumsOtherThan100AreIgnoredAndResetRestores) {
    SetArray("ATPChances", {20, 20, 20, 20, 20});
    SetArray("ATPChances", {50, 50, 10, 0, 0});
    EXPECT_EQ(Array("ATPChances"), (TIntArray{20, 20, 20, 20, 20}));
    SetArray("InductionChances", {10, 10, 10, 70});
    SetArray("InductionChances", {50, 40, 20, 0});
    SetArray("InductionChances", {50, 40, 0, 0});
    EXPECT_EQ(Array("InductionChances"), (TIntArray{10, 10, 10, 70}));
    ScenarioReset();
    EXPECT_EQ(Array("ATPChances"), (TIntArray{100, 0, 0, 0, 0}));
    EXPECT_EQ(Array("InductionChances"), (TIntArray{0, 0, 100, 0}));
}

// SetTo100 keeps each entry only up to what is left of 100 and gives the last slot the remainder.
// For {80, 30, 10, 0, 5}: 80 stays, 30 is cut to 20, 10 becomes 0, and the 5 becomes 0. For five
// 10s the last slot gets 100 − 40 = 60. For all zeros it gets 100.
TEST_F(ChancesTest, SetTo100HonoursEntriesInOrderAndNoResponseTakesTheRest) {
    struct TCase {
        std::array<int, 5> In, Out;
    } const Cases[] = {{{80, 30, 10, 0, 5}, {80, 20, 0, 0, 0}},
                       {{10, 10, 10, 10, 10}, {10, 10, 10, 10, 60}},
                       {{100, 100, 100, 100, 100}, {100, 0, 0, 0, 0}},
                       {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 100}}};
    for (const auto& C : Cases) {
        auto V = C.In;
        ATP->SetTo100(V[0], V[1], V[2], V[3], V[4]);
        EXPECT_EQ(V, C.Out);
    }
    // SetTo100 only changes the variables passed to it. The stored termination chance is still the
    // default 100.
    EXPECT_EQ(ATP->GetChanceOfTermination(), 100) << "SetTo100 stores nothing";
    // 60 is kept, the second 60 is cut to the remaining 40, the third becomes 0, and the last slot
    // gets the remainder 0.
    int S = 60, P = 60, F = 60, N = 0;
    Induction->SetTo100(S, P, F, N);
    EXPECT_EQ((std::array{S, P, F, N}), (std::array{60, 40, 0, 0}));
}

// Each ATP outcome during a monomorphic tachycardia, with the chances set to make it certain.
TEST_F(ChancesTest, VentricularATPOutcomesChangeTheRhythmAndJournal) {
    struct TCase {
        TIntArray Chances;
        bool Left;
        THeartRhythmType After;
        // The rate is 60000 divided by the interval in ms. 150/min is 400 ms, 200/min is 300 ms,
        // and 214/min is about 280 ms.
        int Rate; // of the accelerated tachycardia's centre, per minute
        std::string Line;
    } const Cases[] = {
        {{100, 0, 0, 0, 0}, false, hrSinus, 0, "Termination due to ATP: Burst (81%-88%)"},
        {{0, 100, 0, 0, 0}, false, hrRVTachy, 200, "Acceleration 50 ms due to ATP: Burst (81%-88%)"},
        {{0, 100, 0, 0, 0}, true, hrLVTachy, 200, "Acceleration 50 ms due to ATP: Burst (81%-88%)"},
        {{0, 0, 100, 0, 0}, false, hrRVTachy, 214, "Acceleration 70 ms due to ATP: Burst (81%-88%)"},
        {{0, 0, 100, 0, 0}, true, hrLVTachy, 214, "Acceleration 70 ms due to ATP: Burst (81%-88%)"},
        {{0, 0, 0, 100, 0},
         false,
         hrVentricularFibrillation,
         0,
         "Ventricular fibrillation due to ATP: Burst (81%-88%)"},
        {{0, 0, 0, 0, 100}, true, hrLVTachy, 150, ""},
    };
    // Restart gives each case a fresh model. The two seconds of running let the tachycardia set in
    // before the ATP. NewLines discards the journal up to that point, so only lines from the ATP
    // are matched.
    for (const auto& C : Cases) {
        Restart();
        SetArray("ATPChances", C.Chances);
        C.Left ? Rhythm->LVTachy(150) : Rhythm->RVTachy(150);
        RunFor(2000);
        NewLines();
        ATP->StartVentricularRhythm("Burst (81%-88%)");
        RunFor(3000);
        SCOPED_TRACE(C.Line);
        EXPECT_TRUE(Has(C.After));
        // Checks the case both ways: a ventricular tachycardia must be present after acceleration
        // or no response, and absent after termination or fibrillation.
        EXPECT_EQ(Rhythm->GetRhythms().Contains(hrLVTachy) || Rhythm->GetRhythms().Contains(hrRVTachy),
                  C.After == hrLVTachy || C.After == hrRVTachy);
        if (C.Rate) {
            auto Centre = C.Left ? std::static_pointer_cast<IAuto>(AutoList->GetAutoLeftVentricle())
                                 : std::static_pointer_cast<IAuto>(AutoList->GetAutoRightVentricle());
            EXPECT_NEAR(60000.0 / Centre->GetInterval(), C.Rate, 1.0);
        }
        const auto Lines = Matching(NewLines(), "ATP");
        EXPECT_EQ(Lines, C.Line.empty() ? std::vector<std::string>{} : std::vector<std::string>{C.Line});
    }
}

// Induction is applied to the plain starting rhythm, and each outcome must write exactly one
// Induction journal line.
TEST_F(ChancesTest, InductionOutcomesStartTheirRhythmAndJournal) {
    struct TCase {
        TIntArray Chances;
        THeartRhythmType After;
        std::string Line;
    } const Cases[] = {
        {{100, 0, 0, 0}, hrRVTachy, "Tachycardia due to Induction: QRS Shock"},
        {{0, 100, 0, 0}, hrPolymorphousVT, "Polymorphic Tachycardia due to Induction: QRS Shock"},
        {{0, 0, 100, 0}, hrVentricularFibrillation, "Ventricular Fibrillation due to Induction: QRS Shock"},
        {{0, 0, 0, 100}, hrSinus, "Induction: No Response - QRS Shock"},
    };
    for (const auto& C : Cases) {
        Restart();
        SetArray("InductionChances", C.Chances);
        RunFor(1500);
        NewLines();
        Induction->StartVentricularRhythm("QRS Shock");
        RunFor(2000);
        SCOPED_TRACE(C.Line);
        EXPECT_TRUE(Has(C.After));
        EXPECT_EQ(Matching(NewLines(), "Induction"), std::vector<std::string>{C.Line});
        // An induced tachycardia runs on the right ventricle at 170/min, an interval of about 353
        // ms.
        if (C.After == hrRVTachy) {
            EXPECT_NEAR(60000.0 / AutoList->GetAutoRightVentricle()->GetInterval(), 170, 1.0);
        }
    }
}

// Atrial ATP acts on a sinus tachycardia at 150/min. Acceleration shortens the sinus interval,
// degeneration turns it into atrial flutter, and no response leaves it at 150. No termination case
// is listed.
TEST_F(ChancesTest, AtrialATPOutcomes) {
    struct TCase {
        TIntArray Chances;
        THeartRhythmType After;
        int SinusRate;
    } const Cases[] = {
        {{0, 100, 0, 0, 0}, hrSinusTachy, 200},
        {{0, 0, 100, 0, 0}, hrSinusTachy, 214},
        {{0, 0, 0, 100, 0}, hrAtrialFlutter, 0},
        {{0, 0, 0, 0, 100}, hrSinusTachy, 150},
    };
    for (const auto& C : Cases) {
        Restart();
        SetArray("ATPChances", C.Chances);
        Rhythm->SinusTachy(150);
        RunFor(2000);
        NewLines();
        ATP->StartAtrialRhythm();
        RunFor(2000);
        // The outcome rhythm is traced as its integer value, since this table has no journal text
        // to name it by.
        SCOPED_TRACE(int(C.After));
        EXPECT_TRUE(Has(C.After));
        if (C.SinusRate) {
            EXPECT_NEAR(60000.0 / AutoList->GetAutoSinus()->GetInterval(), C.SinusRate, 1.0);
        }
        EXPECT_TRUE(Matching(NewLines(), "ATP").empty()) << "atrial outcomes write nothing";
    }
}
