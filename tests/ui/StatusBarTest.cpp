// The status bar's panels: each message sets its own panels' texts, the hardware and lag panels
// name their states, the lag falls back to NONE when no delay follows, and the classroom panel
// shows the connection and the remaining session time.
#include "../heartmodel/ManualClock.h"
#include "DesktopFixture.h"
#include "core/HeartModelMessages.h"
#include "core/Subject.h"
#include "heartmodel/SimulatorState.h"
#include "interfaces/Classroom.h"
#include "interfaces/Macro.h"
#include "interfaces/NotificationKinds.h"
#include "ui/status/StatusBar.h"

#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

#include <atomic>

namespace {

class StatusBarTest : public DesktopFixture {};

// In the listed cases, without the interface the state is NOHW whatever the other flags are. With
// it, Extern off gives OFF, and Extern on gives DHF or ON according to the DHF flag.
TEST(StatusBarStates, HardwareStateTable) {
    const struct {
        bool Interface, Extern, DHF;
        const char* Text;
    } Cases[] = {
        {false, false, false, "NOHW"}, {false, true, true, "NOHW"}, {true, false, true, "OFF"},
        {true, true, true, "DHF"},     {true, true, false, "ON"},
    };
    // The failure text prints the three flags as digits, e.g. 101 for interface, no extern, DHF.
    for (const auto& C : Cases)
        EXPECT_EQ(HardwareStateText(HardwareState(C.Interface, C.Extern, C.DHF)).toStdString(), C.Text)
            << C.Interface << C.Extern << C.DHF;
}

TEST_F(StatusBarTest, EachMessageSetsItsOwnPanels) {
    QMainWindow Window;
    TStatusBarModule Panels(Window.statusBar());
    bool Trainer = false;
    // The query reads a local flag, so the test can change what RefreshState sees later.
    Panels.SetTrainerQuery([&] { return Trainer; });
    const auto Data = [](auto V) { return MakeDataMessage(V); };
    // Cases run in order against one set of panels, so the states carry over. The first case
    // leaves "Sinus rhythm", ceSession replaces it with "Remote", and ceNoClassroom must bring
    // back "Sinus rhythm". nkBlockChanged is listed five times, once for each of its panels.
    const struct {
        TGUID Kind;
        TMessagePtr Message;
        TStatusPanel Panel;
        const char* Text;
    } Cases[] = {
        {nkRhythmChanged, std::make_shared<const TRhythmMessage>("Sinus rhythm", 1, 1), spRhythm, "Sinus rhythm"},
        {nkBlockChanged, std::make_shared<const TBlockMessage>("AV Block III", "VA", "WPW", "LBBB", "RBBB"), spAVBlock,
         "AV Block III"},
        {nkBlockChanged, std::make_shared<const TBlockMessage>("AV Block III", "VA", "WPW", "LBBB", "RBBB"),
         spRetrograde, "VA"},
        {nkBlockChanged, std::make_shared<const TBlockMessage>("AV Block III", "VA", "WPW", "LBBB", "RBBB"),
         spAccessoryPathway, "WPW"},
        {nkBlockChanged, std::make_shared<const TBlockMessage>("AV Block III", "VA", "WPW", "LBBB", "RBBB"), spLBBB,
         "LBBB"},
        {nkBlockChanged, std::make_shared<const TBlockMessage>("AV Block III", "VA", "WPW", "LBBB", "RBBB"), spRBBB,
         "RBBB"},
        {nkPacemakerChanged, std::make_shared<const TPacemakerMessage>("VVI 75/min", false), spPacemaker, "VVI 75/min"},
        {nkDemoDefiChanged, Data(true), spDefi, "Defi"},
        {nkDemoDefiChanged, Data(false), spDefi, ""},
        {nkExerciseChanged, std::make_shared<const TExerciseMessage>(esActive, 50, 50, 20.0, "Exercise 50 W"),
         spExercise, "Exercise 50 W"},
        {nkMacroState, std::make_shared<const TMacroStateMessage>(msStarted, "a"), spMacro, "Macro"},
        {nkMacroState, std::make_shared<const TMacroStateMessage>(msStep, "a"), spMacro, "Step"},
        {nkMacroState, std::make_shared<const TMacroStateMessage>(msPaused, "a"), spMacro, "Pause"},
        {nkMacroState, std::make_shared<const TMacroStateMessage>(msStopped, "a"), spMacro, ""},
        {nkLargeDelay, std::make_shared<const TLargeDelayMessage>(ldMean), spLag, "MEAN"},
        {nkLargeDelay, std::make_shared<const TLargeDelayMessage>(ldHigh), spLag, "HIGH"},
        {nkRemoteConnection, std::make_shared<const TRemoteConnectionMessage>(ceConnected, true), spClassroom,
         "Trainer: connected"},
        {nkRemoteConnection, std::make_shared<const TRemoteConnectionMessage>(ceFailure, false, "no route"),
         spClassroom, "Trainee: failure (no route)"},
        {nkRemoteConnection, std::make_shared<const TRemoteConnectionMessage>(ceSession, false), spRhythm, "Remote"},
        {nkRemoteConnection, std::make_shared<const TRemoteConnectionMessage>(ceNoClassroom, false), spRhythm,
         "Sinus rhythm"},
        {nkRemoteUpdateSession, Data(std::string("00:41:10")), spClassroom, "Remaining Time: 00:41:10"},
    };
    for (const auto& C : Cases) {
        // Every other panel keeps its text.
        std::vector<QString> Before;
        for (int P = 0; P < spCount; ++P)
            Before.push_back(Panels.Text(TStatusPanel(P)));
        Panels.Update(C.Kind, C.Message);
        EXPECT_EQ(Panels.Text(C.Panel).toStdString(), C.Text) << "panel " << int(C.Panel);
        for (int P = 0; P < spCount; ++P) {
            // Own marks the panels a message may change: its target, every panel from spAVBlock to
            // spRBBB for a block message, and both rhythm and classroom for a connection message.
            // Every other panel must equal its snapshot.
            const bool Own = P == C.Panel || (C.Kind == nkBlockChanged && P >= spAVBlock && P <= spRBBB) ||
                             (C.Kind == nkRemoteConnection && (P == spRhythm || P == spClassroom));
            if (!Own) {
                EXPECT_EQ(Panels.Text(TStatusPanel(P)), Before[size_t(P)]) << "panel " << P;
            }
        }
    }
    // A trainee session's failure starts the retry timer; any other event stops it.
    Panels.Update(nkRemoteConnection, std::make_shared<const TRemoteConnectionMessage>(ceFailure, true));
    EXPECT_TRUE(Panels.FailureTimer().isActive());
    Panels.Update(nkRemoteConnection, std::make_shared<const TRemoteConnectionMessage>(ceConnected, true));
    EXPECT_FALSE(Panels.FailureTimer().isActive());
    // The trainer state shows in panel 0 on the next refresh.
    Trainer = true;
    Panels.RefreshState();
    EXPECT_EQ(Panels.Text(spRhythm), QStringLiteral("Trainer"));
    // The panels explain their words.
    EXPECT_TRUE(Panels.Panel(spHardware)->toolTip().contains(QStringLiteral("NOHW")));
    EXPECT_TRUE(Panels.Panel(spLag)->toolTip().contains(QStringLiteral("MEAN")));
    // Every panel must have an accessible name.
    for (int P = 0; P < spCount; ++P)
        EXPECT_FALSE(Panels.Panel(TStatusPanel(P))->accessibleName().isEmpty()) << P;
}

TEST_F(StatusBarTest, TheLagPanelShowsTheSimulationsDelayAndFallsBackToNone) {
    auto State = std::dynamic_pointer_cast<TSimState>(TKordavexFactory::GetInterface<ISimState>());
    ASSERT_TRUE(State);
    // A manual clock lets the test decide exactly how late a cycle is.
    auto Clock = std::make_shared<TManualClock>();
    State->SetLoopClock(Clock);
    QMainWindow Window;
    TStatusBarModule Panels(Window.statusBar());
    Panels.InitializeInterfaceLinks();
    EXPECT_EQ(Panels.Text(spLag), QStringLiteral("NONE"));
    EXPECT_EQ(Panels.Text(spHardware), QStringLiteral("NOHW")) << "no adapter box in this registry";
    // The first simulated second is not measured; then one cycle 30 ms late.
    State->StartSimulation();
    for (int I = 0; I < 1001; ++I)
        State->IncSimulationTime();
    // Setting the clock 30'000 past the next due time makes the following IncSimulationTime see a
    // late cycle.
    Clock->Now = State->GetNextTime() + 30'000;
    State->IncSimulationTime();
    // Each wait allows up to 2 s: first for HIGH to appear, then for the lag timer to fall back to
    // NONE.
    ASSERT_TRUE(PumpUntil([&] { return Panels.Text(spLag) == QStringLiteral("HIGH"); }, 2000));
    // No further delay: NONE again after the lag timer.
    ASSERT_TRUE(PumpUntil([&] { return Panels.Text(spLag) == QStringLiteral("NONE"); }, 2000));
    // The panels are finalized while the window and the registry's state still exist.
    Panels.Finalize();
}

// The network panel is filled at linking and looked at again on every third time-delay report of
// the running clock (one per thousand measured cycles), not on the others.
TEST_F(StatusBarTest, TheNetworkIsLookedAtOnEveryThirdTimeDelayReport) {
    auto State = std::dynamic_pointer_cast<TSimState>(TKordavexFactory::GetInterface<ISimState>());
    ASSERT_TRUE(State);
    State->SetLoopClock(std::make_shared<TManualClock>());
    QMainWindow Window;
    TStatusBarModule Panels(Window.statusBar());
    int Asked = 0;
    bool Network = false;
    Panels.SetNetworkQuery([&] {
        ++Asked;
        return Network;
    });
    Panels.InitializeInterfaceLinks();
    // Linking asks the network query exactly once; Network is still false, so the panel shows NO
    // NET.
    EXPECT_EQ(Asked, 1);
    EXPECT_EQ(Panels.Text(spNetwork), QStringLiteral("NO NET"));
    EXPECT_FALSE(Panels.Panel(spNetwork)->accessibleName().isEmpty());
    // Counts the reports after the panels saw them (observers are served in order).
    std::atomic<int> Reports{0};
    TObserverPtr Counter = MakeObserver([&](const TGUID& AKind, const TMessagePtr&) {
        if (AKind == nkTimeDelay) ++Reports;
    });
    State->GetOnSimulatorStateChanged()->AttachThreaded(Counter);
    // Network turns true only after linking, so NET can appear only when the query is asked again.
    Network = true;
    State->StartSimulation();
    for (int I = 0; I < 1000; ++I) // the first simulated second is not measured
        State->IncSimulationTime();
    const struct {
        int Asked;
        const char* Text;
    } AfterReport[] = {{1, "NO NET"}, {1, "NO NET"}, {2, "NET"}, {2, "NET"}, {2, "NET"}, {3, "NET"}};
    for (int R = 0; R < 6; ++R) {
        SCOPED_TRACE("report " + std::to_string(R + 1));
        // Each block of 1000 cycles produces exactly one time-delay report.
        for (int I = 0; I < 1000; ++I)
            State->IncSimulationTime();
        ASSERT_TRUE(PumpUntil([&] { return Reports.load() == R + 1; }, 2000));
        EXPECT_EQ(Asked, AfterReport[R].Asked);
        EXPECT_EQ(Panels.Text(spNetwork), QString::fromLatin1(AfterReport[R].Text));
    }
    // Counter is detached before Reports, which it captures by reference, goes out of scope.
    State->GetOnSimulatorStateChanged()->DetachThreaded(Counter);
    Panels.Finalize();
}

} // namespace
