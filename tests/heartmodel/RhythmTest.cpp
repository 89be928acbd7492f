// The rhythm manager with the real engine: every rhythm command, starting and stopping,
// automatic sinus transitions, alternating rhythms, dual tachycardia and therapy.
#include "RhythmFixture.h"
#include "heartmodel/Exercise.h"
#include "heartmodel/HeartRhythmAlteration.h"
#include "heartmodel/HeartRhythmTachy.h"
#include "interfaces/Exercise.h"

#include <limits>
#include <map>
#include <tuple>

namespace {

using RhythmTest = TRhythmFixture;

constexpr double CNone = 0;                                        // no beat at all
// NaN is needed as the marker because it compares unequal to everything, so it is tested with
// std::isnan, while CNone at 0 is matched with == and means the beat list must be empty.
constexpr double CSkip = std::numeric_limits<double>::quiet_NaN(); // not checked

// Each case starts its command after 3000 ms of sinus rhythm, checks the reported sets,
// description and the one published message, then measures both chambers' rates between 5000 and
// 12000 ms with a tolerance of 1.5 per minute.
TEST_F(RhythmTest, RhythmCommandsSetTheRatesAndReportTheRhythm) {
    // Rhythms is what GetRhythms must report and Display the single rhythm shown; they differ
    // where the command runs another rhythm underneath, as CombinedAFibAFlut reporting atrial
    // flutter.
    struct TCase {
        const char* Name;
        THeartRhythms Rhythms;
        THeartRhythmType Display;
        const char* Description;
        double AtrialRate, VentricularRate;
    } const Cases[] = {
        {"SinusRhythm", {hrSinus}, hrSinus, "Sinus Rhythm", 68, 68},
        {"SinusBrady", {hrSinusBrady}, hrSinusBrady, "Sinus Brady", 39, 39},
        // The AV node escapes; without retrograde conduction the atria stay silent.
        {"SinusArrest", {hrSinusArrest}, hrSinusArrest, "Sinus Arrest", CNone, 33},
        {"IdioventricularRhythm", {hrIdioVentricular}, hrIdioVentricular, "Idiov Rhythm", 41, 41},
        {"SinusTachy", {hrSinusTachy}, hrSinusTachy, "Sinus Tachy", 120, 120},
        // The flutter waves at 230/min, conducted 2:1, 3:1, 4:1.
        {"AtrialFlutter", {hrAtrialFlutter}, hrAtrialFlutter, "A Flutter", 229.9, 114.9},
        {"AtrialFlutter2_1", {hrAtrialFlutter}, hrAtrialFlutter, "A Flutter", 229.9, 114.9},
        {"AtrialFlutter3_1", {hrAtrialFlutter}, hrAtrialFlutter, "A Flutter", 229.9, 76.6},
        {"AtrialFlutter4_1", {hrAtrialFlutter}, hrAtrialFlutter, "A Flutter", 229.9, 57.5},
        {"CombinedAFibAFlut", {hrAtrialFlutter}, hrCombinedAFibAFlut, "CombFibFlut", 229.9, 114.9},
        {"AVNodeReentryTachy", {hrAVNodeReentryTachy}, hrAVNodeReentryTachy, "AVNRT", 180, 180},
        {"ParoxysmalAtrialTachy", {hrAtrialTachy}, hrParoxysmalAtrialTachy, "ParoxysmalT", 180, 180},
        // The atria go on in sinus rhythm beside the ventricular tachycardias.
        {"LeftVentricleTachy", {hrLVTachy}, hrLVTachy, "LeftV Tachy", 68, 165},
        {"LeftVentricleTachySlow", {hrLVTachy}, hrLVTachy, "LeftV Tachy", 68, 130},
        {"LeftVentricleTachyMedium", {hrLVTachy}, hrLVTachy, "LeftV Tachy", 68, 165},
        {"LeftVentricleTachyFast", {hrLVTachy}, hrLVTachy, "LeftV Tachy", 68, 220},
        {"RightVentricleTachy", {hrRVTachy}, hrRVTachy, "RightV Tachy", 68, 165},
        {"RightVentricleTachySlow", {hrRVTachy}, hrRVTachy, "RightV Tachy", 68, 130},
        {"RightVentricleTachyMedium", {hrRVTachy}, hrRVTachy, "RightV Tachy", 68, 165},
        {"RightVentricleTachyFast", {hrRVTachy}, hrRVTachy, "RightV Tachy", 68, 220},
        {"PolymorphousVentricularTachy", {hrPolymorphousVT}, hrPolymorphousVT, "PolyV Tachy", 68, 200},
        {"TorsadeDePointesCoarse", {hrTorsadeDePointes}, hrTorsadeDePointes, "Tors Point", 68, 166.7},
        {"TorsadeDePointesFine", {hrTorsadeDePointes}, hrTorsadeDePointes, "Tors Point", 68, 166.7},
        {"VentricularFlutter", {hrVentricularFlutter}, hrVentricularFlutter, "V Flutter", 68, 229.9},
        {"VentricularFibrillationCoarse",
         {hrVentricularFibrillation},
         hrVentricularFibrillation,
         "V Fib",
         68,
         CSkip},
        {"VentricularFibrillationFine",
         {hrVentricularFibrillation},
         hrVentricularFibrillation,
         "V Fib",
         68,
         CSkip},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        Restart();
        RunUntil(3000);
        // Cleared after the start-up run so that only the message of the command itself is
        // counted.
        RhythmMessages.clear();
        Run(C.Name);
        EXPECT_EQ(Rhythm->GetRhythms(), C.Rhythms);
        EXPECT_EQ(Rhythm->GetDisplayRhythms(), THeartRhythms{C.Display});
        EXPECT_EQ(Rhythm->GetDescription(), C.Description);
        EXPECT_TRUE(BoolValue(C.Name)) << "the command reports its rhythm as active";
        // ASSERT ends the case before Messages[0] is read when no message or more than one came.
        ASSERT_EQ(RhythmMessages.size(), 1u);
        EXPECT_EQ(RhythmMessages[0]->Description(), C.Description);
        EXPECT_EQ(RhythmMessages[0]->Rhythms(), C.Rhythms.Bits);
        EXPECT_EQ(RhythmMessages[0]->DisplayRhythms(), THeartRhythms{C.Display}.Bits);
        RunUntil(12000);
        // The window leaves out the first 2000 ms after the switch. Rates are 60000 over the
        // median interval, e.g. intervals of 261 ms give 229.9 and 522 ms give 114.9, so a single
        // irregular interval cannot move the result.
        const auto ABeats = Beats(CAtrium, 5000, 12000);
        // Checking for an empty list is stricter than a rate of 0, which Rate also returns for a
        // single beat.
        if (C.AtrialRate == CNone) {
            EXPECT_TRUE(ABeats.empty());
        } else if (!std::isnan(C.AtrialRate)) {
            EXPECT_NEAR(Rate(CAtrium, 5000, 12000), C.AtrialRate, 1.5);
        }
        if (!std::isnan(C.VentricularRate)) {
            EXPECT_NEAR(Rate(CVentricle, 5000, 12000), C.VentricularRate, 1.5);
        }
    }
}

// The alias selects the coarse torsade; choosing a fibrillation then clears the torsade type, and
// vfAuto resolves to the coarse fibrillation.
TEST_F(RhythmTest, CoarseAndFineVariantsAndTheirCommands) {
    Run("TorsadeDePointes"); // the alias of the coarse form
    EXPECT_EQ(Rhythm->GetTorsadesDePointesType(), tdpCoarse);
    EXPECT_TRUE(BoolValue("TorsadeDePointesCoarse"));
    EXPECT_FALSE(BoolValue("TorsadeDePointesFine"));
    Run("VentricularFibrillationFine");
    EXPECT_EQ(Rhythm->GetTorsadesDePointesType(), tdpNone);
    EXPECT_EQ(Rhythm->GetVentricularFibrillationType(), vfFine);
    EXPECT_FALSE(BoolValue("VentricularFibrillationCoarse"));
    EXPECT_TRUE(BoolValue("VentricularFibrillationFine"));
    Rhythm->VentricularFibrillation(vfAuto);
    EXPECT_EQ(Rhythm->GetVentricularFibrillationType(), vfCoarse)
        << "automatic fibrillation is the coarse form";
    // No rhythm command other than the running one reports itself active.
    EXPECT_FALSE(BoolValue("SinusRhythm"));
}

// Right and left ventricular tachycardias share one classification by rate; a polymorphous VT has
// no type at all.
TEST_F(RhythmTest, VentricularTachyTypeByRate) {
    EXPECT_EQ(Rhythm->GetVentricularTachyType(), vtNone);
    // Pairs on both sides of each boundary pin it: 146 slow and 147 medium, 195 medium and 196
    // fast; between 245 and 250 only the two listed values are fixed.
    const std::pair<int, TVentricularTachyType> Cases[] = {{130, vtSlow},    {146, vtSlow}, {147, vtMedium},
                                                           {195, vtMedium},  {196, vtFast}, {245, vtFast},
                                                           {250, vtVeryFast}};
    for (auto [R, Type] : Cases) {
        Rhythm->RVTachy(R);
        EXPECT_EQ(Rhythm->GetVentricularTachyType(), Type) << R;
        Rhythm->LVTachy(R);
        EXPECT_EQ(Rhythm->GetVentricularTachyType(), Type) << R;
    }
    Rhythm->PolymorphousVT();
    EXPECT_EQ(Rhythm->GetVentricularTachyType(), vtNone);
}

// What a rhythm may leave behind: the centres' schedules aside, every centre's state and rate,
// every connection's block and delay, every element's refractory period, the block settings.
std::string Snapshot(TRhythmFixture& F) {
    // Builds one text block so that two states can be compared with a single string equality and
    // printed as a readable difference when they do not match.
    std::string S;
    // lround makes the text equal for intervals that differ by less than half a unit.
    auto Centre = [&](const char* N, const std::shared_ptr<IAuto>& A) {
        // The interval without the variation of the next beat (the ventricles keep a polymorphic
        // variation until they fire again).
        S += std::string(N) + (A->GetActive() ? " on " : " off ") +
             std::to_string(std::lround(A->GetInterval())) + "\n";
    };
    Centre("S", F.AutoList->GetAutoSinus());
    Centre("LA", F.AutoList->GetAutoLeftAtrium());
    Centre("AVN", F.AutoList->GetAutoAVNode());
    Centre("LV", F.AutoList->GetAutoLeftVentricle());
    Centre("RV", F.AutoList->GetAutoRightVentricle());
    // Indices 1 to 42 are scanned; an index without an element returns null and is skipped.
    for (int N = 1; N <= 42; ++N) {
        auto E = F.EL->GetItem(N);
        if (!E) continue;
        S += "element " + std::to_string(N) + " refractory " + std::to_string(E->GetRefractoryPeriod()) + ":";
        // Connections are numbered from 1 to GetConnectionCount.
        for (int K = 1; K <= E->GetConnectionCount(); ++K) {
            auto C = E->GetConnection(K);
            // Each connection becomes target, then x when blocked or / when open, then the delay;
            // an open connection to element 5 with delay 40 reads " 5/40".
            S += " " + std::to_string(C->GetActionElementIdx()) + (C->GetBlock() ? "x" : "/") +
                 std::to_string(C->GetDelay());
        }
        S += "\n";
    }
    // The block and interval settings close the snapshot because a rhythm may change them too.
    S += "AV " + std::to_string(F.Block->GetAVBlock()) + " retro " +
         std::to_string(F.Block->GetRetrogradeConduction()) + " acc " +
         std::to_string(F.Block->GetAccessoryPathway()) + " LBBB " + std::to_string(F.Block->GetLBBB()) +
         " RBBB " + std::to_string(F.Block->GetRBBB()) + " PR " + std::to_string(F.EL->GetPRInterval()) +
         " RP " + std::to_string(F.EL->GetRPInterval()) + " block rate " +
         std::to_string(F.EL->GetBlockRate()) + "\n";
    return S;
}

// After each rhythm runs and sinus rhythm is selected again, the whole snapshot must equal the one
// taken before any rhythm, the ventricular rhythm slot must be empty and both chambers must beat
// at 68 per minute.
TEST_F(RhythmTest, EveryRhythmStartsAndStopsCleanly) {
    RunUntil(3000);
    const std::string Sinus = Snapshot(*this);
    for (const char* Name :
         {"SinusBrady", "SinusArrest", "IdioventricularRhythm", "SinusTachy", "BradyTachySyndrome",
          "ParoxysmalAtrialTachy", "AtrialFlutter", "AtrialFlutter3_1", "AtrialFlutter4_1",
          "AtrialFibrillation", "CombinedAFibAFlut", "AVNodeReentryTachy", "LeftVentricleTachy",
          "RightVentricleTachyFast", "PolymorphousVentricularTachy", "TorsadeDePointesFine",
          "VentricularFlutter", "VentricularFibrillationCoarse"}) {
        SCOPED_TRACE(Name);
        Run(Name);
        RunFor(25000); // long enough for the alternating rhythms to change
        // Proves the snapshot notices each rhythm; without it the later equality could hold
        // because nothing was switched at all.
        EXPECT_NE(Snapshot(*this), Sinus) << "the rhythm switched something";
        Run("SinusRhythm");
        // Three seconds of sinus rhythm before the comparison let the centres settle.
        RunFor(3000);
        EXPECT_EQ(Snapshot(*this), Sinus);
        EXPECT_EQ(Rhythm->GetRhythms(), THeartRhythms{hrSinus});
        EXPECT_EQ(RhythmManager->VentricularRhythm(), nullptr);
        // At 68 per minute the interval is about 882 ms, so the last 2000 ms hold two or three
        // beats and the median comes from one or two intervals.
        EXPECT_NEAR(Rate(CAtrium, Now() - 2000, Now()), 68, 1);
        EXPECT_NEAR(Rate(CVentricle, Now() - 2000, Now()), 68, 1);
    }
}

// Tachycardia begins at 121.0 but not 120.9 and ends at 118.6 but not 119.2; bradycardia begins at
// 48.9 but not 49 and ends at 51 but not 50.9. Each transition rounds the rate and keeps the PR
// interval.
TEST_F(RhythmTest, SinusRateCrossesIntoTachycardiaAndBradycardiaWithHysteresis) {
    auto Sinus = AutoList->GetAutoSinus();
    // A PR interval different from the reset value shows whether a transition resets it.
    EL->SetPRInterval(200);
    Sinus->SetRate(120.9);
    EXPECT_EQ(Rhythm->GetRhythms(), THeartRhythms{hrSinus});
    Sinus->SetRate(121.0);
    EXPECT_EQ(Rhythm->GetRhythms(), THeartRhythms{hrSinusTachy});
    EXPECT_NEAR(Sinus->GetRate(), 121, 1e-9);
    EXPECT_EQ(EL->GetPRInterval(), 200) << "the PR interval survives the transition";
    Sinus->SetRate(119.2); // inside the hysteresis
    EXPECT_EQ(Rhythm->GetRhythms(), THeartRhythms{hrSinusTachy});
    Sinus->SetRate(118.6);
    EXPECT_EQ(Rhythm->GetRhythms(), THeartRhythms{hrSinus});
    // 118.6 rounded gives 119.
    EXPECT_NEAR(Sinus->GetRate(), 119, 1e-9) << "rounded";
    EXPECT_EQ(EL->GetPRInterval(), 200);
    Sinus->SetRate(49);
    EXPECT_EQ(Rhythm->GetRhythms(), THeartRhythms{hrSinus});
    Sinus->SetRate(48.9);
    EXPECT_EQ(Rhythm->GetRhythms(), THeartRhythms{hrSinusBrady});
    Sinus->SetRate(50.9);
    EXPECT_EQ(Rhythm->GetRhythms(), THeartRhythms{hrSinusBrady});
    Sinus->SetRate(51);
    EXPECT_EQ(Rhythm->GetRhythms(), THeartRhythms{hrSinus});
    EXPECT_NEAR(Sinus->GetRate(), 51, 1e-9);
    // Through the rate commands, as a trainer does it.
    Cmd("SinusRate")->SetValue(int32_t(125), true);
    EXPECT_EQ(Rhythm->GetRhythms(), THeartRhythms{hrSinusTachy});
    EXPECT_EQ(IntValue("SinusRate"), 125);
    Run("DecreaseSinusRateFast"); // 125 -> 120 on the grid: still tachycardia
    EXPECT_EQ(IntValue("SinusRate"), 120);
    EXPECT_EQ(Rhythm->GetRhythms(), THeartRhythms{hrSinusTachy});
    // Two steps down end at 118, below the 118.6 that left tachycardia above.
    Run("DecreaseSinusRate");
    Run("DecreaseSinusRate");
    EXPECT_EQ(Rhythm->GetRhythms(), THeartRhythms{hrSinus});
    EXPECT_EQ(IntValue("SinusRate"), 118);
}

// With atrial flutter running, a sinus rate of 250 does not turn it into sinus tachycardia; with
// the alternating rhythm running, rates of 130 and 30, which would cross both thresholds, change
// neither set.
TEST_F(RhythmTest, TransitionsLeaveOtherRhythmsAlone) {
    Run("AtrialFlutter");
    AutoList->GetAutoSinus()->SetRate(250);
    EXPECT_EQ(Rhythm->GetRhythms(), THeartRhythms{hrAtrialFlutter});
    Run("BradyTachySyndrome"); // an alternating rhythm holds its sub-rhythm itself
    const auto Before = Rhythm->GetRhythms();
    AutoList->GetAutoSinus()->SetRate(130);
    AutoList->GetAutoSinus()->SetRate(30);
    EXPECT_EQ(Rhythm->GetRhythms(), Before);
    EXPECT_EQ(Rhythm->GetDisplayRhythms(), THeartRhythms{hrAtrialBradyTachySyndrom});
}

// The sub-rhythms an alternating rhythm runs, with the times they began.
std::vector<std::pair<TKordavexTime, int>> Phases(TRhythmFixture& F, TKordavexTime AUntil) {
    // Steps the engine one cycle at a time until AUntil and returns pairs of start time and
    // sub-rhythm type.
    std::vector<std::pair<TKordavexTime, int>> R;
    while (F.Now() < AUntil) {
        auto A = dynamic_cast<const HeartRhythms::TAlterationRhythm*>(F.RhythmManager->AtrialRhythm());
        // Without an alternating atrial rhythm the test fails here, and the loop stops so no null
        // pointer is read.
        EXPECT_TRUE(A && A->GetCurrentRhythm());
        if (!A || !A->GetCurrentRhythm()) break;
        const int T = A->GetCurrentRhythm()->GetRhythmType();
        // A new entry is added only when the type differs from the last one, so a run of cycles
        // with one type gives one entry with its first time.
        if (R.empty() || R.back().second != T) R.emplace_back(F.Now(), T);
        F.Step();
    }
    return R;
}

// Over 300000 ms the alternation must change often enough, keep each phase inside its time range
// in whole seconds, use all four sub-rhythms, publish no message and repeat exactly with the same
// seed.
TEST_F(RhythmTest, BradyTachySyndromeAlternatesWithoutRepeatsOnTheSeededTimer) {
    RunUntil(3000);
    Run("BradyTachySyndrome");
    RhythmMessages.clear();
    const auto P = Phases(*this, 300000);
    ASSERT_GE(P.size(), 20u);
    std::map<int, int> Seen;
    // The last phase is left out because its end lies beyond the run and its length is unknown.
    for (size_t I = 0; I + 1 < P.size(); ++I) {
        EXPECT_NE(P[I].second, P[I + 1].second) << "never the same sub-rhythm twice in a row";
        // A phase starting at 3001 and the next at 8002 give D 5001, which passes the whole-second
        // check since 5000 % 1000 is 0.
        const TKordavexTime D = P[I + 1].first - P[I].first;
        // A change happens in the first cycle after the change time (hence + 1).
        if (P[I].second == hrSinusArrest) {
            EXPECT_GE(D, 2000 + 1);
            EXPECT_LE(D, 9000 + 1);
        } else {
            EXPECT_GE(D, 3000 + 1);
            EXPECT_LE(D, 20000 + 1);
        }
        EXPECT_EQ((D - 1) % 1000, 0) << "whole seconds";
        ++Seen[P[I].second];
    }
    EXPECT_EQ(Seen.size(), 4u) << "sinus rhythm, bradycardia, arrest and atrial tachycardia all occur";
    EXPECT_TRUE(RhythmMessages.empty()) << "the alternation publishes nothing";
    EXPECT_EQ(Rhythm->GetDisplayRhythms(), THeartRhythms{hrAtrialBradyTachySyndrom});
    EXPECT_TRUE(BoolValue("BradyTachySyndrome"));

    // The same seed gives the same phases.
    const auto First = P;
    // Reseeding before Restart makes the timer draw the same sequence, so both times and types
    // must match.
    KordavexRandom().SetSeed(20240611);
    Restart();
    RunUntil(3000);
    Run("BradyTachySyndrome");
    EXPECT_EQ(Phases(*this, 300000), First);
}

// The paroxysmal rhythm alternates tachycardia and sinus rhythm beginning with the tachycardia;
// the combined rhythm alternates flutter and fibrillation beginning with flutter, while its
// description stays the combined one.
TEST_F(RhythmTest, ParoxysmalTachycardiaAndCombinedFlutterFibrillationTakeTurns) {
    Run("ParoxysmalAtrialTachy");
    auto P = Phases(*this, 120000);
    ASSERT_GE(P.size(), 4u);
    EXPECT_EQ(P[0].second, hrAtrialTachy) << "starts with the tachycardia";
    for (size_t I = 0; I < P.size(); ++I)
        EXPECT_EQ(P[I].second, I % 2 == 0 ? hrAtrialTachy : hrSinus);
    Run("CombinedAFibAFlut");
    // The window is relative to Now because the clock continues from the first half.
    P = Phases(*this, Now() + 120000);
    ASSERT_GE(P.size(), 4u);
    for (size_t I = 0; I < P.size(); ++I)
        EXPECT_EQ(P[I].second, I % 2 == 0 ? hrAtrialFlutter : hrAtrialFibrillation);
    EXPECT_EQ(Rhythm->GetDescription(), "CombFibFlut");
}

TEST_F(RhythmTest, DualTachycardiaLetsAnAtrialAndAVentricularTachycardiaRunTogether) {
    Run("AtrialFibrillation");
    Rhythm->LVTachy(220);
    // Without dual mode a ventricular tachycardia replaces an atrial one.
    EXPECT_EQ(Rhythm->GetRhythms(), THeartRhythms{hrLVTachy}) << "without dual mode the fibrillation ends";
    Cmd("DualTachycardia")->SetValue(true, true);
    EXPECT_TRUE(Rhythm->GetDualTachycardia());
    EXPECT_EQ(Rhythm->GetRhythms(), THeartRhythms{hrLVTachy}) << "switching the mode on changes no rhythm";
    Run("AtrialFibrillation");
    RhythmMessages.clear();
    Rhythm->LVTachy(220);
    // In dual mode both bits are set and the description joins both names with " / ".
    EXPECT_EQ(Rhythm->GetRhythms(), (THeartRhythms{hrAtrialFibrillation, hrLVTachy}));
    EXPECT_EQ(Rhythm->GetDescription(), "AFib / LVT");
    ASSERT_EQ(RhythmMessages.size(), 1u);
    EXPECT_EQ(RhythmMessages[0]->Description(), "AFib / LVT");
    // A basic rhythm ends both.
    Run("SinusBrady");
    EXPECT_EQ(Rhythm->GetRhythms(), THeartRhythms{hrSinusBrady});
    // Atrial fibrillation over an accessory pathway degenerates into ventricular fibrillation.
    Cmd("AccessoryPathway")->SetValue(true, true);
    Run("AtrialFibrillation");
    EXPECT_EQ(Rhythm->GetRhythms(), (THeartRhythms{hrAtrialFibrillation, hrVentricularFibrillation}));
    EXPECT_EQ(Rhythm->GetVentricularFibrillationType(), vfCoarse);
    // Selecting it again ends the atrial fibrillation; the ventricles keep fibrillating.
    RhythmMessages.clear();
    Run("AtrialFibrillation");
    EXPECT_EQ(Rhythm->GetRhythms(), THeartRhythms{hrVentricularFibrillation});
    ASSERT_EQ(RhythmMessages.size(), 1u);
    EXPECT_EQ(RhythmMessages[0]->Description(), "V Fib");
    // Switching the mode off always restarts sinus rhythm.
    Cmd("DualTachycardia")->SetValue(false, true);
    EXPECT_EQ(Rhythm->GetRhythms(), THeartRhythms{hrSinus});
    // Switching dual mode off while it is already off leaves sinus rhythm as it is.
    Rhythm->SetDualTachycardia(false);
    EXPECT_EQ(Rhythm->GetRhythms(), THeartRhythms{hrSinus});
}

// CeaseRhythm must leave brady, sinus tachycardia and idioventricular rhythm untouched and publish
// nothing then, must end ventricular fibrillation into sinus rhythm, and in dual mode must end the
// ventricular tachycardia while keeping the atrial flutter.
TEST_F(RhythmTest, TherapyEndsTheTerminatedTachycardias) {
    Run("SinusBrady");
    RhythmMessages.clear();
    Rhythm->CeaseRhythm(true, false, false);
    EXPECT_EQ(Rhythm->GetRhythms(), THeartRhythms{hrSinusBrady});
    EXPECT_TRUE(RhythmMessages.empty()) << "nothing to end, nothing published";
    Run("SinusTachy");
    RhythmMessages.clear();
    Rhythm->CeaseRhythm(true, false, true);
    EXPECT_EQ(Rhythm->GetRhythms(), THeartRhythms{hrSinusTachy})
        << "a shock does not end a sinus tachycardia";
    EXPECT_TRUE(RhythmMessages.empty());
    Run("VentricularFibrillationCoarse");
    Rhythm->CeaseRhythm(false, true, true);
    EXPECT_EQ(Rhythm->GetRhythms(), THeartRhythms{hrSinus});
    EXPECT_EQ(Rhythm->GetDescription(), "Sinus Rhythm");
    Run("IdioventricularRhythm");
    Rhythm->CeaseRhythm(false, true, false);
    EXPECT_EQ(Rhythm->GetRhythms(), THeartRhythms{hrIdioVentricular})
        << "an escape rhythm is no therapy target";
    // In dual mode ATP may end only the ventricular one.
    Rhythm->SetDualTachycardia(true);
    Run("AtrialFlutter");
    Run("RightVentricleTachy");
    RhythmMessages.clear();
    Rhythm->CeaseRhythm(false, true, false);
    EXPECT_EQ(Rhythm->GetRhythms(), THeartRhythms{hrAtrialFlutter});
    ASSERT_EQ(RhythmMessages.size(), 1u);
    EXPECT_EQ(RhythmMessages[0]->Description(), "A Flutter");
}

// Every ventricular tachyarrhythmia clears both bundle branch blocks, and while it runs a request
// to switch one on is refused but still published, with an empty description.
TEST_F(RhythmTest, VentricularTachycardiaSwitchesBothBundleBranchBlocksOff) {
    for (const char* Name : {"LeftVentricleTachy", "RightVentricleTachy", "PolymorphousVentricularTachy",
                             "TorsadeDePointesCoarse", "VentricularFlutter", "VentricularFibrillationFine"}) {
        SCOPED_TRACE(Name);
        Run("SinusRhythm");
        Cmd("LBBB")->SetValue(true, true);
        EXPECT_TRUE(Block->GetLBBB());
        Run(Name);
        EXPECT_FALSE(Block->GetLBBB());
        EXPECT_FALSE(Block->GetRBBB());
        // Nor can one be switched on while it runs; the change is still published.
        BlockMessages.clear();
        // The second argument differs from the other SetValue calls; the block must still stay
        // off.
        Cmd("RBBB")->SetValue(true, false);
        EXPECT_FALSE(Block->GetRBBB());
        ASSERT_EQ(BlockMessages.size(), 1u);
        EXPECT_EQ(BlockMessages[0]->RBBBDescription(), "");
    }
    // A bundle branch block switched off by a tachycardia stays off after it.
    Run("SinusRhythm");
    // LBBB was switched on only before the first rhythm, so it stays off after the loop ends.
    EXPECT_FALSE(Block->GetLBBB());
}

// Both rhythms switch retrograde conduction on and restore the earlier setting when another rhythm
// is chosen, so a setting made by the user survives them.
TEST_F(RhythmTest, AVNRTAndIdioventricularRhythmSwitchRetrogradeConductionOnForTheirDuration) {
    for (const char* Name : {"AVNodeReentryTachy", "IdioventricularRhythm"}) {
        SCOPED_TRACE(Name);
        Run("SinusRhythm");
        ASSERT_FALSE(Block->GetRetrogradeConduction());
        Run(Name);
        EXPECT_TRUE(Block->GetRetrogradeConduction());
        EXPECT_TRUE(BoolValue("RetrogradeConduction"));
        RunFor(3000);
        Run("SinusTachy");
        EXPECT_FALSE(Block->GetRetrogradeConduction()) << "back as it was";
        // With retrograde conduction chosen before, it stays on afterwards.
        Cmd("RetrogradeConduction")->SetValue(true, true);
        Run(Name);
        Run("SinusRhythm");
        EXPECT_TRUE(Block->GetRetrogradeConduction());
        // Switched off again so the ASSERT at the start of the next name holds.
        Cmd("RetrogradeConduction")->SetValue(false, true);
    }
}

// Reset must clear dual mode, rhythms, AV block and accessory pathway, restore the default rates
// and intervals, publish sinus rhythm last and beat at 68 per minute within 0.5.
TEST_F(RhythmTest, ResetReturnsToSinusRhythm68) {
    Rhythm->SetDualTachycardia(true);
    Run("AtrialFlutter");
    Run("VentricularFibrillationCoarse");
    Run("AVBlockIII");
    Cmd("AccessoryPathway")->SetValue(true, true);
    // Five seconds let the combined state take effect in the engine before Reset.
    RunFor(5000);
    RhythmMessages.clear();
    Run("Reset");
    EXPECT_FALSE(Rhythm->GetDualTachycardia());
    EXPECT_EQ(Rhythm->GetRhythms(), THeartRhythms{hrSinus});
    EXPECT_EQ(Rhythm->GetDescription(), "Sinus Rhythm");
    EXPECT_EQ(Block->GetAVBlock(), avbOff);
    EXPECT_FALSE(Block->GetAccessoryPathway());
    EXPECT_EQ(IntValue("SinusRate"), 68);
    EXPECT_EQ(IntValue("PRInterval"), 170);
    EXPECT_EQ(IntValue("RPInterval"), 250);
    EXPECT_EQ(IntValue("DistanceToVTCircuit"), 100);
    ASSERT_FALSE(RhythmMessages.empty());
    EXPECT_EQ(RhythmMessages.back()->Description(), "Sinus Rhythm");
    const TKordavexTime T = Now();
    RunFor(10000);
    // The first 2000 ms after the reset are left out of the measurement.
    EXPECT_NEAR(Rate(CAtrium, T + 2000, T + 10000), 68, 0.5);
    EXPECT_NEAR(Rate(CVentricle, T + 2000, T + 10000), 68, 0.5);
}

TEST_F(RhythmTest, FlutterBlockRateFollowsTheConductionRatio) {
    // For a flutter at 300 the block rates are 240, 135 and 90 for 2:1, 3:1 and 4:1.
    EXPECT_EQ(HeartRhythms::TAtrialFlutter::BlockRateFor(300, afr3_1), 135);
    EXPECT_EQ(HeartRhythms::TAtrialFlutter::BlockRateFor(300, afr2_1), 240);
    EXPECT_EQ(HeartRhythms::TAtrialFlutter::BlockRateFor(300, afr4_1), 90);
    // Kept so the value after the flutter can be compared with it.
    const int Before = IntValue("BlockRate");
    Run("AtrialFlutter3_1");
    // The flutter rate is read from the sinus centre, and the block rate the command reports must
    // match BlockRateFor of that rate.
    const double Flutter = AutoList->GetAutoSinus()->GetRate();
    EXPECT_EQ(IntValue("BlockRate"), HeartRhythms::TAtrialFlutter::BlockRateFor(Flutter, afr3_1));
    Run("SinusRhythm");
    EXPECT_EQ(IntValue("BlockRate"), Before) << "the block rate comes back when the flutter ends";
}

} // namespace

namespace {

// The real exercise component, counting how often a rhythm start ends it.
class TTestExercise final : public TExercise {
public:
    // Counts first and then forwards, so the real stop still happens.
    void StopImmediately() override {
        ++FStops;
        TExercise::StopImmediately();
    }
    int FStops = 0;
};

class RhythmExerciseTest : public TRhythmFixture {
protected:
    // The base registers the command components first; the counting exercise is then added as the
    // IExercise interface.
    void RegisterExtra() override {
        TRhythmFixture::RegisterExtra();
        TKordavexFactory::AddInterface<TTestExercise, IExercise>();
    }
    int Stops() const {
        // The reference dynamic_cast throws std::bad_cast if the interface is not a TTestExercise.
        return dynamic_cast<TTestExercise&>(*TKordavexFactory::GetInterface<IExercise>()).FStops;
    }
};

// Sinus rhythm, sinus tachycardia and the automatic return to sinus rhythm leave exercise running,
// while bradycardia, atrial fibrillation and left ventricular tachycardia each end it once.
TEST_F(RhythmExerciseTest, EveryRhythmButSinusAndSinusTachycardiaEndsExercise) {
    // A baseline because the count may already be nonzero after set-up.
    const int Before = Stops();
    Run("SinusRhythm");
    Run("SinusTachy");
    AutoList->GetAutoSinus()->SetRate(100); // back to sinus rhythm by the transition
    EXPECT_EQ(Stops(), Before);
    Run("SinusBrady");
    EXPECT_EQ(Stops(), Before + 1);
    Run("AtrialFibrillation");
    Run("LeftVentricleTachy");
    EXPECT_EQ(Stops(), Before + 3);
}

} // namespace
