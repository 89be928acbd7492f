// Exercise on the whole model (real rhythm and block managers, element network, ECG container,
// amplitudes, commands): the workload raises the sinus rate and shortens PR and QT by the
// amounts of its level, breathing modulates the intracardiac amplitudes at its rate, and
// ending exercise brings the model back to rest.
#include "heartmodel/Exercise.h"
#include "SurfaceFixture.h"
#include "ecg/ECGContainer.h"
#include "ecg/PatternEnvironment.h"
#include "heartmodel/hardware/Registration.h"
#include "interfaces/Amplitude.h"

#include <numbers>

namespace {

// Surface fixture with a TExercise registered. SetUp collects the exercise-changed messages in
// Messages, so tests can read the last description or state the component published.
class ExerciseTest : public TSurfaceFixture {
protected:
    void SetUp() override {
        TSurfaceFixture::SetUp();
        // Return at once if the base set-up already failed fatally, so no factory lookup runs on a
        // half-built fixture.
        if (HasFatalFailure()) return;
        // The concrete TExercise is needed for the members the tests call directly, such as
        // GetCurrentExercise, Breath and BreathAt. The cast yields null, and the assertion fails,
        // if the registered IExercise is of another class.
        X = std::dynamic_pointer_cast<TExercise>(TKordavexFactory::GetInterface<IExercise>());
        ASSERT_TRUE(X);
        // Only messages that are IExerciseMessage and arrive with kind nkExerciseChanged are kept.
        // Anything else on the same event is dropped.
        ExerciseObserver = MakeObserver([this](const TGUID& AKind, const TMessagePtr& AData) {
            if (auto M = std::dynamic_pointer_cast<const IExerciseMessage>(AData);
                M && AKind == nkExerciseChanged)
                Messages.push_back(M);
        });
        X->GetOnExerciseChanged()->Attach(ExerciseObserver);
    }
    void TearDown() override {
        // The observer captures this, so it is detached before the fixture goes away and can no
        // longer be called on a destroyed test.
        if (X) X->GetOnExerciseChanged()->Detach(ExerciseObserver);
        X.reset();
        TSurfaceFixture::TearDown();
    }
    // These registrations are what let the GetInterface call in SetUp find a TExercise and the
    // hardware components it drives.
    void RegisterExtra() override {
        TSurfaceFixture::RegisterExtra();
        RegisterHardwareComponents();
        TKordavexFactory::AddInterface<TExercise, IExercise>();
    }
    void SetExercise(bool AOn) { Cmd("Exercise")->SetValue(AOn, false); }
    void SetInt(const std::string& AName, int32_t AValue) { Cmd(AName)->SetValue(AValue, false); }
    // Simulation time counts milliseconds, so RunSeconds(300) runs RunFor(300000).
    void RunSeconds(int ASeconds) { RunFor(TKordavexTime(ASeconds) * 1000); }
    double SinusRate() const { return AutoList->GetAutoSinus()->GetRate(); }
    // Expected QT at rest: 390 ms times the square root of the beat-to-beat interval in seconds,
    // with the interval capped at 3000 ms. An interval of 1000 gives 390, 2000 gives lround(551.5)
    // = 552, and any interval above 3000 gives the same as 3000.
    int RestingQT(int ABeatToBeat) const {
        return int(std::lround(390.0 * std::sqrt(std::min(ABeatToBeat, 3000) / 1000.0)));
    }

    // Relative depth of the modulation of a channel's beat peaks at AHertz over [AFrom, ATo):
    // a least-squares fit of mean + sine + cosine to the peaks around each ventricular beat.
    double ModulationDepth(int AChannel, int AElement, int AWindow, TKordavexTime AFrom, TKordavexTime ATo,
                           double AHertz) const {
        // Each pair holds a beat's start in seconds and the largest absolute sample of the channel
        // over the AWindow milliseconds that follow it.
        std::vector<std::pair<double, double>> P; // time (s), peak
        // Beats are taken only up to ATo - AWindow, so every peak window lies inside the span that
        // was run.
        for (TKordavexTime T : Beats(AElement, AFrom, ATo - AWindow)) {
            double M = 0;
            for (TKordavexTime U = T; U < T + AWindow; ++U)
                M = std::max(M, std::abs(Records->At(U, AChannel)));
            P.emplace_back(double(T) / 1000.0, M);
        }
        // Normal equations of y = a + b sin + c cos.
        double A[3][4] = {};
        // Sums F[I]·F[J] into the 3×3 part and F[I]·y into column 3, building the augmented normal
        // equations for the coefficients a, b and c.
        for (auto [T, Y] : P) {
            const double F[3] = {1.0, std::sin(2 * std::numbers::pi * AHertz * T),
                                 std::cos(2 * std::numbers::pi * AHertz * T)};
            for (int I = 0; I < 3; ++I) {
                for (int J = 0; J < 3; ++J)
                    A[I][J] += F[I] * F[J];
                A[I][3] += F[I] * Y;
            }
        }
        // Forward elimination makes the left 3×3 part upper-triangular.
        for (int I = 0; I < 3; ++I)
            for (int K = I + 1; K < 3; ++K) {
                const double R = A[K][I] / A[I][I];
                for (int J = I; J < 4; ++J)
                    A[K][J] -= R * A[I][J];
            }
        double S[3];
        // Back substitution from the last row gives S = {a, b, c}.
        for (int I = 2; I >= 0; --I) {
            S[I] = A[I][3];
            for (int J = I + 1; J < 3; ++J)
                S[I] -= A[I][J] * S[J];
            S[I] /= A[I][I];
        }
        // hypot(b, c) is the amplitude of the fitted sine whatever its phase, and dividing by the
        // mean makes it relative. Peaks swinging 12.5 ± 0.875 give 0.875 / 12.5 = 0.07.
        return std::hypot(S[1], S[2]) / S[0];
    }

    std::shared_ptr<TExercise> X;
    TObserverPtr ExerciseObserver;
    // Messages published since SetUp, oldest first. A test may clear it to look at one phase only.
    std::vector<std::shared_ptr<const IExerciseMessage>> Messages;
};

// Rate, PR and QT are expected to move linearly with the level. At workload 50 the rate is 68 + 34
// = 102 /min, the PR 170 − 27.5 = 142.5 ms and the QT 13.5 ms below the resting value. At 100 they
// reach the maximum of 136 and the minimum of 115.
TEST_F(ExerciseTest, WorkloadRaisesTheRateAndShortensPRAndQTByItsLevel) {
    struct TCase {
        int WorkLoad;
    } const Cases[] = {{0}, {50}, {100}};
    double LastRate = 0;
    int LastPR = 1000, LastQT = 1000;
    for (const auto& C : Cases) {
        // Each workload starts from a restarted model at rest, with the default settings checked
        // below.
        Restart();
        EXPECT_EQ(IntValue("ExSinusRateRest"), 68);
        EXPECT_EQ(IntValue("ExSinusRateMax"), 136);
        EXPECT_EQ(IntValue("ExPRIntervalRest"), 170);
        EXPECT_EQ(IntValue("ExPRIntervalMin"), 115);
        SetExercise(true);
        SetInt("WorkLoad", C.WorkLoad);
        EXPECT_TRUE(BoolValue("Exercise"));
        RunSeconds(300); // level and rate settle (time constants of about 33 s and 10 s)
        const double Level = C.WorkLoad;
        EXPECT_NEAR(X->GetCurrentExercise(), Level, 0.05) << C.WorkLoad;
        // The sinus rate measured from the atrial beats of the last 20 seconds.
        const double Measured = Rate(CAtrium, Now() - 20000, Now());
        // This is measured over many beats and so gets a wider tolerance than the sinus centre's
        // own rate, checked next.
        EXPECT_NEAR(Measured, 68 + 68 * Level / 100, 1.5) << C.WorkLoad;
        EXPECT_NEAR(SinusRate(), 68 + 68 * Level / 100, 0.1) << C.WorkLoad;
        const int PR = EL->GetPRInterval();
        EXPECT_NEAR(PR, 170 - 55 * Level / 100, 1) << C.WorkLoad;
        // QT depends on the beat-to-beat interval, so it is read at the interval that belongs to
        // the current rate.
        const int B2B = EL->BeatToBeatElement22();
        const int QT = X->GetQTInterval(B2B);
        EXPECT_NEAR(QT, RestingQT(B2B) - 27 * Level / 100, 1) << C.WorkLoad;
        // A paced beat's QT is 30 ms longer than a sensed one at the same interval.
        EXPECT_EQ(X->GetPacedQTInterval(B2B), QT + 30);
        // The T-wave creators read the same QT.
        EXPECT_EQ(ECGEnvironment().GetQTInterval(B2B), QT);
        // A higher workload must give a faster rate and a shorter PR and QT. The starting values 0
        // and 1000 let the first case pass.
        EXPECT_GT(Measured, LastRate);
        EXPECT_LT(PR, LastPR);
        EXPECT_LT(QT, LastQT);
        LastRate = Measured;
        LastPR = PR;
        LastQT = QT;
        // Once settled, the last message repeats the workload on both sides of the slash, for
        // example "W50/50".
        EXPECT_EQ(Messages.back()->Description(),
                  "W" + std::to_string(C.WorkLoad) + "/" + std::to_string(C.WorkLoad));
    }
}

TEST_F(ExerciseTest, TheLevelFollowsTheWorkloadWithItsTimeConstantAndTheRateLags) {
    SetExercise(true);
    SetInt("WorkLoad", 100);
    RunSeconds(33);
    // After one time constant of about 33 s, the level has covered about 63 % of the step from 0
    // to 100.
    EXPECT_NEAR(X->GetCurrentExercise(), 63.4, 1.0);
    // The target for that level would be 68 + 68 × 0.634 ≈ 111 /min. The sinus rate trails it by
    // more than 5 /min but has already passed 80.
    EXPECT_LT(SinusRate(), 68 + 68 * X->GetCurrentExercise() / 100 - 5) << "the rate follows with a lag";
    EXPECT_GT(SinusRate(), 80);
}

TEST_F(ExerciseTest, BreathingModulatesTheIntracardiacAmplitudesAtItsRate) {
    // At rest: 15 breaths per minute, ventricular depth 7 %, atrial 5 %.
    RunSeconds(10);
    TKordavexTime From = Now();
    // 80 s holds 20 whole breaths at 15 per minute and 12 at 9 per minute, so each fit sees
    // complete cycles.
    RunSeconds(80);
    EXPECT_NEAR(ModulationDepth(hcRVTip, CVentricle, 150, From, Now(), 15.0 / 60), 0.07, 0.01);
    // A frequency the model does not breathe at must show almost no modulation, which ties the
    // depth to the breath rate.
    EXPECT_LT(ModulationDepth(hcRVTip, CVentricle, 150, From, Now(), 9.0 / 60), 0.01);
    EXPECT_NEAR(ModulationDepth(hcAtrialTip, CAtrium, 100, From, Now(), 15.0 / 60), 0.05, 0.01);
    // At full exercise: 40 breaths per minute, depths 14 % and 10 %.
    SetExercise(true);
    SetInt("WorkLoad", 100);
    // 400 s is about twelve time constants of the level, enough to reach 100 within 0.01.
    RunSeconds(400);
    ASSERT_NEAR(X->GetCurrentExercise(), 100, 0.01);
    EXPECT_NEAR(X->GetCurrentBreathRate(), 40, 0.01);
    From = Now();
    // 60 s holds 40 whole breaths at 40 per minute and 15 at 15 per minute. The peak windows are
    // shorter at this faster heart rate.
    RunSeconds(60);
    EXPECT_NEAR(ModulationDepth(hcRVTip, CVentricle, 100, From, Now(), 40.0 / 60), 0.14, 0.015);
    EXPECT_NEAR(ModulationDepth(hcAtrialTip, CAtrium, 80, From, Now(), 40.0 / 60), 0.10, 0.015);
    // Once the breath rate has moved to 40, the resting frequency no longer shows.
    EXPECT_LT(ModulationDepth(hcRVTip, CVentricle, 100, From, Now(), 15.0 / 60), 0.015);
}

TEST_F(ExerciseTest, TheBreathingOfEachCycleIsTheSineOfItsPhaseWhileTheRateMoves) {
    // Each cycle's value comes from a table of earlier cycles at the same rate: it must be the
    // value worked out afresh, at rest and while exercise changes the rate from breath to breath.
    auto Check = [this](int ASeconds) {
        // Runs 1 ms at a time and counts each instant where the table value BreathAt differs from
        // the freshly computed Breath, so any mismatch makes the count non-zero.
        int Wrong = 0;
        for (int I = 0; I < ASeconds * 1000; ++I) {
            RunFor(1);
            Wrong += X->BreathAt(Now()) != X->Breath(Now());
        }
        return Wrong;
    };
    EXPECT_EQ(Check(12), 0);
    SetExercise(true);
    SetInt("WorkLoad", 100);
    // Read right after the start, while the breath rate is still near rest.
    const double Rest = X->GetCurrentBreathRate();
    EXPECT_EQ(Check(40), 0);
    // Without this rate change, the 40 s check would only have covered a constant rate.
    EXPECT_GT(X->GetCurrentBreathRate(), Rest + 1) << "the rate moved during the run";
    SetExercise(false);
    EXPECT_EQ(Check(8), 0);
}

TEST_F(ExerciseTest, EndingExerciseFadesBackToRest) {
    SetExercise(true);
    SetInt("WorkLoad", 80);
    RunSeconds(200);
    const double Peak = SinusRate();
    EXPECT_GT(Peak, 115);
    // Cleared so that only the messages of the fade-out are examined below.
    Messages.clear();
    SetExercise(false);
    EXPECT_EQ(X->GetExerciseState(), esFadingOut);
    EXPECT_FALSE(BoolValue("Exercise")) << "reads on only at the workload";
    // −1 means the inactive state has not been seen yet. The loop polls once per simulated second
    // for at most 400 s.
    TKordavexTime Ended = -1;
    for (int S = 0; S < 400 && Ended < 0; ++S) {
        RunSeconds(1);
        if (X->GetExerciseState() == esInactive) Ended = Now();
    }
    ASSERT_GT(Ended, 0) << "the fade-out ends";
    EXPECT_GT(Ended, 100000) << "the level decays with its time constant";
    ASSERT_FALSE(Messages.empty());
    // Every message but the last must begin with "W0/"; rfind at position 0 tests for that prefix.
    for (size_t I = 0; I + 1 < Messages.size(); ++I)
        EXPECT_EQ(Messages[I]->Description().rfind("W0/", 0), 0u) << Messages[I]->Description();
    EXPECT_EQ(Messages.back()->ExerciseState(), esInactive);
    EXPECT_EQ(Messages.back()->Description(), "");
    EXPECT_EQ(SinusRate(), 68) << "back at the sinus centre's initial rate";
    EXPECT_NEAR(EL->GetPRInterval(), 170, 2);
    // Back at rest an interval of 1000 gives 390 ms, 420 ms when paced, and intervals above 3000
    // ms are treated as 3000.
    EXPECT_EQ(X->GetQTInterval(1000), 390);
    EXPECT_EQ(X->GetPacedQTInterval(1000), 420);
    EXPECT_EQ(X->GetQTInterval(5000), X->GetQTInterval(3000));
    // Fading out from rest does nothing.
    X->FadeOut();
    EXPECT_EQ(X->GetExerciseState(), esInactive);
}

TEST_F(ExerciseTest, OnlySinusRhythmExercisesAndAWenckebachBlockEndsIt) {
    Run("AtrialFibrillation");
    const size_t Before = Messages.size();
    // Under atrial fibrillation the start is refused, and the state stays inactive.
    SetExercise(true);
    EXPECT_EQ(X->GetExerciseState(), esInactive);
    EXPECT_EQ(Messages.size(), Before) << "a refused start publishes nothing";
    // The fibrillation amplitude is back at 1.2 mV whenever fibrillation starts.
    auto AFib = TKordavexFactory::GetInterface<IAmplitudeAFibrillationTip>();
    // 3.0 mV is set directly, then fibrillation is left and started again to show that the
    // amplitude returns to 1.2 mV.
    AFib->SetValue(am0300mV);
    Run("SinusRhythm");
    Run("AtrialFibrillation");
    EXPECT_EQ(AFib->GetValue(), am0120mV);

    Run("SinusRhythm");
    SetExercise(true);
    SetInt("WorkLoad", 100);
    RunSeconds(60);
    const double Reached = SinusRate();
    EXPECT_GT(Reached, 90);
    Run("AVBlockIIMobitzI");
    EXPECT_EQ(X->GetExerciseState(), esInactive);
    EXPECT_EQ(SinusRate(), Reached) << "a Wenckebach block keeps the rate reached";
    // With the block removed, exercise can start again, and a switch to sinus bradycardia ends it
    // as well.
    Run("NoAVBlock");
    SetExercise(true);
    EXPECT_EQ(X->GetExerciseState(), esActive);
    RunSeconds(10);
    Run("SinusBrady");
    EXPECT_EQ(X->GetExerciseState(), esInactive);
}

TEST_F(ExerciseTest, RestAndExerciseValuesKeepTheirOrderAndRanges) {
    EXPECT_EQ(Cmd("WorkLoad")->GetType(), kcInteger);
    int32_t Min = -1, Max = -1;
    // GetMin and GetMax write into the variable passed. The rate range is the sinus centre's and
    // the PR range the element list's.
    Cmd("ExSinusRateMax")->GetMin(Min);
    Cmd("ExSinusRateMax")->GetMax(Max);
    EXPECT_EQ(Min, AutoList->GetSinusRateMin());
    EXPECT_EQ(Max, AutoList->GetSinusRateMax());
    Cmd("ExPRIntervalRest")->GetMin(Min);
    Cmd("ExPRIntervalRest")->GetMax(Max);
    EXPECT_EQ(Min, EL->GetPRIntervalMin());
    EXPECT_EQ(Max, EL->GetPRIntervalMax());
    Cmd("WorkLoad")->GetMax(Max);
    EXPECT_EQ(Max, 100);
    // Rest and exercise values are kept in order. Lowering the maximum rate to 60 drags rest down
    // to 60, raising rest to 150 lifts the maximum, and the PR pair behaves the same way.
    SetInt("ExSinusRateMax", 60);
    EXPECT_EQ(IntValue("ExSinusRateRest"), 60) << "the rest rate follows a lower maximum";
    SetInt("ExSinusRateRest", 150);
    EXPECT_EQ(IntValue("ExSinusRateMax"), 150);
    SetInt("ExPRIntervalMin", 200);
    EXPECT_EQ(IntValue("ExPRIntervalRest"), 200);
    SetInt("ExPRIntervalRest", 100);
    EXPECT_EQ(IntValue("ExPRIntervalMin"), 100);
    // Out-of-range values are clamped: PR to the element list's maximum, and workload to 0..100.
    SetInt("ExPRIntervalRest", 100000);
    EXPECT_EQ(IntValue("ExPRIntervalRest"), EL->GetPRIntervalMax());
    SetInt("WorkLoad", 250);
    EXPECT_EQ(IntValue("WorkLoad"), 100);
    SetInt("WorkLoad", -5);
    EXPECT_EQ(IntValue("WorkLoad"), 0);
    // Direct setters clamp too: variability to 40, breath rate to at least 12. A breath maximum of
    // 10 becomes 12 and pulls the rest breath rate down to 12.
    X->SetRWaveVariability(99);
    EXPECT_EQ(X->GetRWaveVariability(), 40);
    X->SetBreathRate(5);
    EXPECT_EQ(X->GetBreathRate(), 12);
    X->SetExBreathRateMax(10);
    EXPECT_EQ(X->GetExBreathRateRest(), 12);
    EXPECT_EQ(X->GetExBreathRateMax(), 12);
    // A reset restores every value.
    SetExercise(true);
    // Reset while exercising returns the state to inactive and every value to its initial setting.
    Model->Reset();
    EXPECT_EQ(X->GetExerciseState(), esInactive);
    EXPECT_EQ(IntValue("ExSinusRateRest"), 68);
    EXPECT_EQ(IntValue("ExSinusRateMax"), 136);
    EXPECT_EQ(IntValue("ExPRIntervalRest"), 170);
    EXPECT_EQ(IntValue("ExPRIntervalMin"), 115);
    EXPECT_EQ(IntValue("WorkLoad"), 0);
    EXPECT_EQ(X->GetRWaveVariability(), 7);
    EXPECT_EQ(X->GetExBreathRateMax(), 40);
}

} // namespace
