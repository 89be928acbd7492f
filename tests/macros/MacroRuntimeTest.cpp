// The macro component on its own libraries: states and messages, stepping, pausing, stopping,
// waits and the tools library's objects.
#include "macros/KordavexMacro.h"

#include "../core/TempFolder.h"
#include "core/HeartModelMessages.h"
#include "core/MainThread.h"
#include "core/Subject.h"
#include "usb/DeviceMessages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono;

// What the component published, as short texts: "started", "compiled", "stopped",
// "result:<error>@<line>", "line:<n>", "message:<text>", "reset".
class MacroFixture : public ::testing::Test {
protected:
    // The macro's file folder. Its path goes to the constructor, and a missing file is reported as
    // that path plus "/missing.kuf".
    TTempFolder Files;
    // Adopted in SetUp as the main-thread dispatcher for this thread; After schedules its timers
    // on it.
    std::shared_ptr<TEventLoopDispatcher> Dispatcher = std::make_shared<TEventLoopDispatcher>();
    std::unique_ptr<TKordavexMacro> Macro;
    // Guards Events, because Record may be called from another thread, as when the macro runs on
    // its own thread while this one reads the list.
    std::mutex Lock;
    std::vector<std::string> Events;
    TObserverPtr Observer;

    // Makes this thread the main thread before the macro is built, then links and initializes the
    // macro before attaching the recorder. TearDown undoes these steps in reverse.
    void SetUp() override {
        Dispatcher->AdoptCurrentThread();
        SetMainThreadDispatcher(Dispatcher);
        Macro = std::make_unique<TKordavexMacro>(Files.Path());
        Macro->InitializeInterfaceLinks();
        Macro->Initialize();
        Observer = MakeObserver([this](const TGUID& K, const TMessagePtr& M) { Record(K, M); });
        Macro->GetOnMacro()->Attach(Observer);
    }

    void TearDown() override {
        Macro->GetOnMacro()->Detach(Observer);
        Macro->Finalize();
        Macro->FinalizeInterfaceLinks();
        Macro.reset();
        // Installs a fresh dispatcher so no later test keeps this fixture's one as the main-thread
        // dispatcher.
        SetMainThreadDispatcher(std::make_shared<TEventLoopDispatcher>());
    }

    void Record(const TGUID& K, const TMessagePtr& M) {
        std::string E;
        if (K == nkMacroState) {
            // Indexed directly by GetMacroState(), so the order of the names must follow the
            // numbering of the states.
            static const char* Names[] = {"started",    "step",     "paused",   "resumed", "stopped",
                                          "terminated", "compiled", "recstart", "recstop"};
            E = Names[dynamic_cast<const IMacroStateMessage&>(*M).GetMacroState()];
        } else if (K == nkCompileResult) {
            auto& R = dynamic_cast<const ICompileResultMessage&>(*M);
            E = "result:" + R.GetError() + "@" + std::to_string(R.GetErrorLine());
        } else if (K == nkCurrentLine) {
            E = "line:" + std::to_string(dynamic_cast<const IDataInterface<int>&>(*M).GetData());
        } else if (K == nkMacroTextMessage) {
            auto& T = dynamic_cast<const IMacroMessage&>(*M);
            E = T.GetReset() ? "reset" : "message:" + T.GetMessage();
        }
        // Only the push is locked; the text is built before the lock is taken.
        std::lock_guard G(Lock);
        Events.push_back(E);
    }

    std::vector<std::string> Take() {
        std::lock_guard G(Lock);
        // Returns what was recorded and leaves an empty list, so each Take sees only the events
        // since the previous one.
        return std::exchange(Events, {});
    }

    // Without the per-statement line messages, which depend on timing.
    std::vector<std::string> WithoutLines(std::vector<std::string> AEvents) {
        std::erase_if(AEvents, [](const std::string& E) { return E.starts_with("line:"); });
        return AEvents;
    }

    // Locked because timer callbacks count lines while the macro is still publishing them.
    int Count(const std::string& AEvent) {
        std::lock_guard G(Lock);
        return int(std::count(Events.begin(), Events.end(), AEvent));
    }

    // Runs ACallable on the main thread after ADelay (from inside the macro's waits).
    void After(milliseconds ADelay, std::function<void()> ACallable) {
        // Fired and Id are shared pointers for two reasons: the callback is copied into the
        // dispatcher, and Id is known only after StartTimer returns. Stopping the timer on the
        // first call, together with the Fired check, makes it fire once.
        auto Fired = std::make_shared<bool>(false);
        auto Id = std::make_shared<int>(0);
        *Id = Dispatcher->StartTimer(int(ADelay.count()), [this, Fired, Id, ACallable] {
            if (*Fired) return;
            *Fired = true;
            Dispatcher->StopTimer(*Id);
            ACallable();
        });
    }
};

TEST_F(MacroFixture, SyntaxErrorPublishesStartedResultLineAndStoppedAndRunsNothing) {
    Macro->Run("begin\n  Message('x');\n  Message('y') Message('z')\nend.");
    EXPECT_EQ(Take(),
              (std::vector<std::string>{"reset", "started", "result:';' expected@3", "line:3", "stopped"}));
}

// Compile publishes the same frame as a run that executes no statements: result line -1 goes with
// an empty error, and the current line ends at 0.
TEST_F(MacroFixture, CompileOnlyPublishesCompiledWithLineMinusOneAndRunsNothing) {
    Macro->Compile("begin Message('x') end.");
    EXPECT_EQ(Take(),
              (std::vector<std::string>{"reset", "started", "compiled", "result:@-1", "line:0", "stopped"}));
}

TEST_F(MacroFixture, StopWithNothingRunningPublishesTerminatedOnly) {
    Macro->Stop();
    EXPECT_EQ(Take(), (std::vector<std::string>{"terminated"}));
}

TEST_F(MacroFixture, RunPublishesLinesMessagesAndStopped) {
    Macro->Run("begin\n  Message('one');\n  Message(IntToStr(2))\nend.");
    EXPECT_EQ(Take(), (std::vector<std::string>{"reset", "started", "compiled", "result:@-1", "line:2",
                                                "message:one", "line:3", "message:2", "line:0", "stopped"}));
}

TEST_F(MacroFixture, RunTimeAndLibraryErrorsBecomeCompileResultsWithTheirLine) {
    Macro->Run("var h: Integer;\nbegin\n  h := FileOpen('missing', 'r');\n  Message('never')\nend.");
    auto E = WithoutLines(Take());
    ASSERT_EQ(E.size(), 6u);
    EXPECT_EQ(E[4], "result:File not found: " + Files.Path() + "/missing.kuf@3");
    EXPECT_EQ(E[5], "stopped");
}

// 1000 empty statements at a millisecond each take at least one second.
TEST_F(MacroFixture, EveryStatementCostsAMillisecond) {
    std::string Source = "begin\n";
    for (int I = 0; I < 1000; ++I)
        Source += ";\n";
    Source += "end.";
    auto Start = steady_clock::now();
    Macro->Run(Source);
    EXPECT_GE(steady_clock::now() - Start, seconds(1));
    EXPECT_EQ(WithoutLines(Take()).back(), "stopped");
}

TEST_F(MacroFixture, WaitLastsItsTimeAndWaitZeroReturnsAtOnce) {
    auto Start = steady_clock::now();
    Macro->Run("begin Wait(0); Wait(1) end.");
    auto Short = steady_clock::now() - Start;
    Start = steady_clock::now();
    Macro->Run("begin Wait(100) end.");
    auto Long = steady_clock::now() - Start;
    EXPECT_LT(Short, milliseconds(100));
    EXPECT_GE(Long, milliseconds(100));
}

// Timeline: Pause at 50 ms during Wait(5000), then Run with no source at 400 ms resumes. The wait
// ends on resume instead of finishing its 5 s, so 'after' follows quickly.
TEST_F(MacroFixture, PauseDuringAWaitHoldsUntilRunAndThenEndsTheWait) {
    After(milliseconds(50), [this] { Macro->Pause(); });
    steady_clock::time_point Resumed;
    After(milliseconds(400), [this, &Resumed] {
        Resumed = steady_clock::now();
        Macro->Run({});
    });
    Macro->Run("begin\n  Wait(5000);\n  Message('after')\nend.");
    auto Ended = steady_clock::now();
    EXPECT_LT(Ended - Resumed, milliseconds(1000)); // not the rest of the 5 s
    EXPECT_EQ(WithoutLines(Take()),
              (std::vector<std::string>{"reset", "started", "compiled", "result:@-1", "paused", "resumed",
                                        "message:after", "stopped"}));
}

// Step with no source at 100 ms switches the free run to stepping. The line counts sampled at 200
// ms and at 400 ms must be equal, and Stop at 400 ms ends the run as terminated.
TEST_F(MacroFixture, StepDuringAFreeRunHoldsBeforeTheNextStatement) {
    int LinesAtStep = 0, LinesLater = 0;
    After(milliseconds(100), [this] { Macro->Step({}); });
    After(milliseconds(200), [&] { LinesAtStep = Count("line:2") + Count("line:3"); });
    After(milliseconds(400), [&] {
        LinesLater = Count("line:2") + Count("line:3");
        Macro->Stop();
    });
    Macro->Run("begin\n  while True do\n    Wait(5)\nend.");
    EXPECT_GT(LinesAtStep, 0);
    EXPECT_EQ(LinesLater, LinesAtStep); // held
    auto E = WithoutLines(Take());
    EXPECT_NE(std::find(E.begin(), E.end(), "step"), E.end());
    EXPECT_EQ(E.back(), "terminated");
}

TEST_F(MacroFixture, SingleSteppingAdvancesOneStatementPerStep) {
    int Steps = 0;
    // Each call steps once and schedules itself again 20 ms later, at most ten times, which is
    // more than the two Message statements need.
    std::function<void()> Next = [&] {
        if (++Steps > 10) return;
        Macro->Step({});
        After(milliseconds(20), Next);
    };
    After(milliseconds(20), Next);
    Macro->Step("begin\n  Message('a');\n  Message('b')\nend.");
    auto E = WithoutLines(Take());
    EXPECT_EQ(std::count(E.begin(), E.end(), "step"), 2);
    EXPECT_EQ(E.back(), "stopped");
}

TEST_F(MacroFixture, FinishingTheProgramWhileAMacroWaitsTerminatesItFirst) {
    // The macro has its own thread here so that this thread can finish the program.
    std::thread Runner([this] { Macro->Run("begin Wait(5000) end."); });
    // Spins until the run has started, then waits 50 ms more so that Finalize meets the macro
    // inside Wait(5000).
    while (!Macro->IsRunning())
        std::this_thread::sleep_for(milliseconds(1));
    std::this_thread::sleep_for(milliseconds(50));
    auto Start = steady_clock::now();
    Macro->Finalize();
    EXPECT_FALSE(Macro->IsRunning());
    // Finalize has to break the wait well before its 5 s are up.
    EXPECT_LT(steady_clock::now() - Start, milliseconds(2000));
    Runner.join();
    EXPECT_EQ(WithoutLines(Take()).back(), "terminated");
    Macro->Initialize(); // for TearDown
}

TEST_F(MacroFixture, InputAsksTheInputFunction) {
    // The input function gets the caption, and its return value becomes Input's result, so the
    // message is the caption in angle brackets.
    Macro->SetInputFunc([](const std::string& ACaption) { return "<" + ACaption + ">"; });
    Macro->Run("begin Message(Input('Rate?')) end.");
    auto E = WithoutLines(Take());
    EXPECT_NE(std::find(E.begin(), E.end(), "message:<Rate?>"), E.end());
}

TEST_F(MacroFixture, EventRecordsReachTheMacro) {
    auto& Tools = Macro->Library().ToolsLib();
    Tools.PaceEvent(2, 10, 2.5, 0.4, 1234); // unipolar atrial: anode is the can
    Tools.PaceEvent(4, 5, 3.5, 1.0, 2000);
    Tools.PaceEvent(1, 0, 9, 9, 9);                    // no record for that cathode
    Tools.SenseEvent(mekRightVentricularSense, 0, 50); // no interval yet: ignored
    Tools.SenseEvent(mekRightVentricularSense, 812, 60);
    Tools.ShockEvent(30.5, "-", 6, 3000);
    // BeforeExecution clears the records: read them from inside the run instead.
    Macro->Library().Script().AddMethod("procedure Fire", [&](TScriptCall&) {
        Tools.PaceEvent(2, 10, 2.5, 0.4, 1234);
        Tools.PaceEvent(4, 5, 3.5, 1.0, 2000);
        Tools.PaceEvent(1, 0, 9, 9, 9);
        Tools.SenseEvent(mekRightVentricularSense, 0, 50);
        Tools.SenseEvent(mekRightVentricularSense, 812, 60);
        Tools.ShockEvent(30.5, "-", 6, 3000);
        return TScriptValue();
    });
    Macro->Run(
        "begin\n Fire;\n"
        " Message(Format('%d %d %d %s', [AtrialPaceEvent.Cathode, AtrialPaceEvent.Anode,"
        " Integer(AtrialPaceEvent.EventTime), FloatToStr(AtrialPaceEvent.Voltage)]));\n"
        " Message(Format('%d %d %s', [RightVentricularPaceEvent.Cathode, RightVentricularPaceEvent.Anode,"
        " FloatToStr(RightVentricularPaceEvent.PulseWidth)]));\n"
        " Message(BoolToStr(LeftVentricularPaceEvent.Active) + ' ' + BoolToStr(AtrialSenseEvent.Active));\n"
        " Message(IntToStr(RightVentricularSenseEvent.BeatToBeat));\n"
        " Message(Format('%d %d %s', [DefiEvent.ShockType, DefiEvent.Polarity, "
        "FloatToStr(DefiEvent.Energy)]));\n"
        " AtrialPaceEvent.Clear;\n Message(BoolToStr(AtrialPaceEvent.Active) + BoolToStr(DefiEvent.Active))\n"
        "end.");
    auto E = WithoutLines(Take());
    std::vector<std::string> Messages;
    for (auto& X : E)
        if (X.starts_with("message:")) Messages.push_back(X.substr(8));
    // BoolToStr prints False as 0 and True as -1. The left-ventricular pace and atrial sense
    // records stay inactive ("0 0"), and after Clear the atrial pace record is inactive while the
    // shock record is active ("0-1"). 812 is the interval of the second sense.
    EXPECT_EQ(Messages, (std::vector<std::string>{"3 0 1234 2.5", "5 6 1", "0 0", "812", "4 2 30.5", "0-1"}));
}

// Same records as above, filled through Update from pace-pulse and shock messages instead of the
// direct calls. The atrial line matches the PaceEvent case except for the time and the added pulse
// width.
TEST_F(MacroFixture, AdapterBoxPaceAndShockMessagesFillTheirRecords) {
    auto& Tools = Macro->Library().ToolsLib();
    Macro->Library().Script().AddMethod("procedure Fire", [&](TScriptCall&) {
        // Unipolar atrial pace (anode: the can), bipolar right-ventricular pace, a shock.
        Tools.Update(nkPacePulseMessage, std::make_shared<const TPacePulseMessage>(0.4, 2.5, 10, 2, 0, 1500));
        Tools.Update(nkPacePulseMessage, std::make_shared<const TPacePulseMessage>(1.0, 3.5, 5, 4, 0, 1600));
        CMD_GCSTH_SHOCK_PARAM32 Shock{};
        Shock.Voltage1_RV = -700;
        Shock.ShockType = 2;
        Tools.Update(nkShockMessage, std::make_shared<const TShockMessage>(7, Shock, 35.0f, 0, 1700));
        return TScriptValue();
    });
    Macro->Run(
        "begin\n Fire;\n"
        " Message(Format('%d %d %d %s %s', [AtrialPaceEvent.Cathode, AtrialPaceEvent.Anode,"
        " Integer(AtrialPaceEvent.EventTime), FloatToStr(AtrialPaceEvent.Voltage),"
        " FloatToStr(AtrialPaceEvent.PulseWidth)]));\n"
        " Message(Format('%d %d', [RightVentricularPaceEvent.Cathode, RightVentricularPaceEvent.Anode]));\n"
        " Message(Format('%d %d %s %d', [DefiEvent.ShockType, DefiEvent.Polarity, "
        "FloatToStr(DefiEvent.Energy),"
        " Integer(DefiEvent.EventTime)]))\n"
        "end.");
    std::vector<std::string> Messages;
    for (auto& X : WithoutLines(Take()))
        if (X.starts_with("message:")) Messages.push_back(X.substr(8));
    EXPECT_EQ(Messages, (std::vector<std::string>{"3 0 1500 2.5 0.4", "5 6", "1 2 35 1700"}));
}

// 3000000000 needs more than 32 bits. Remaining equals the interval because no Start is called
// here.
TEST_F(MacroFixture, TimesKeepSixtyFourBits) {
    Macro->Run("begin\n  Timer0.Interval := 3000000000;\n  Message(IntToStr(Timer0.Interval));\n"
               "  Message(IntToStr(Timer0.Remaining))\nend.");
    std::vector<std::string> Messages;
    for (auto& X : WithoutLines(Take()))
        if (X.starts_with("message:")) Messages.push_back(X.substr(8));
    EXPECT_EQ(Messages, (std::vector<std::string>{"3000000000", "3000000000"}));
}

// The statements of a busy macro wait by sleeping: at real speed the macro's thread uses a
// small share of a core (a spinning wait took all of it).
TEST_F(MacroFixture, ABusyMacroSleepsBetweenStatements) {
    timespec CpuBefore{}, CpuAfter{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &CpuBefore);
    const auto WallBefore = steady_clock::now();
    Macro->Run("var i: Integer;\nbegin\n  while i < 300 do\n    i := i + 1\nend.");
    const auto Wall = duration<double>(steady_clock::now() - WallBefore).count();
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &CpuAfter);
    const double Cpu =
        double(CpuAfter.tv_sec - CpuBefore.tv_sec) + (CpuAfter.tv_nsec - CpuBefore.tv_nsec) / 1e9;
    EXPECT_GE(Wall, 0.3) << "300 statements cost a millisecond each";
    EXPECT_LT(Cpu, Wall * 0.5) << "cpu " << Cpu << " s in " << Wall << " s";
}

// Simulation time comes from Clock.Now. Trace: a negative interval is stored as 500. Started at
// 1000, the timer has 200 left at 1300, and the new interval is ignored. At 1500 it has expired,
// and at 1700 Remaining stays at 0.
TEST(MacroTimers, TimerAndStopWatchRunInSimulationTime) {
    TMacroClock Clock;
    TKordavexTime Now = 1000;
    Clock.Now = [&] { return Now; };
    TMacroTimer T(Clock);
    T.SetInterval(-500);
    EXPECT_EQ(T.Interval(), 500);
    T.Start();
    Now = 1300;
    T.SetInterval(100); // running: no effect
    EXPECT_EQ(T.Remaining(), 200);
    EXPECT_FALSE(T.Expired());
    Now = 1500;
    EXPECT_TRUE(T.Expired());
    Now = 1700;
    EXPECT_EQ(T.Remaining(), 0);
    T.Start(); // elapsed is not below the interval
    EXPECT_TRUE(T.Expired());

    // The stopwatch adds up its running spans: 1700 to 1750 gives 50, and the stop holds that
    // through 2000. Restarting adds 10, for 60. A change of ResetCount clears it and stops it.
    TMacroStopWatch W(Clock);
    W.Start();
    Now = 1750;
    W.Stop();
    Now = 2000;
    EXPECT_EQ(W.Elapsed(), 50);
    W.Start();
    Now = 2010;
    EXPECT_EQ(W.Elapsed(), 60);
    Clock.ResetCount++; // a model reset
    EXPECT_EQ(W.Elapsed(), 0);
    EXPECT_FALSE(W.IsRunning());
}

// A writer, a clearer and this reader run at once. Every written state has equal Voltage,
// PulseWidth and EventTime with Active set, and a cleared state must pass the same check, so any
// mismatch means a read saw only part of an update.
TEST(MacroEventRecord, ReadersSeeOneConsistentCopyWhileWritersWrite) {
    TMacroEvent Event;
    std::atomic<bool> Done{false};
    std::thread Writer([&] {
        for (int I = 1; I < 200000; ++I)
            Event.Record.Modify([&](TMacroEventData& D) {
                D.Voltage = I;
                D.PulseWidth = I;
                D.EventTime = I;
                D.Active = true;
            });
        Done = true;
    });
    std::thread Clearer([&] {
        while (!Done)
            Event.Clear();
    });
    int Torn = 0;
    while (!Done) {
        TMacroEventData D = Event.Record.Load();
        if (D.Voltage != D.PulseWidth || double(D.EventTime) != D.Voltage || D.Active != (D.EventTime != 0))
            ++Torn;
    }
    Writer.join();
    Clearer.join();
    EXPECT_EQ(Torn, 0);
}

} // namespace
