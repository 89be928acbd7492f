// The ECG chart paints stored channel records: pixels of traces, pace markers, the erase bar,
// freeze and review, cursors, messages, and the drawing thread next to the running heart loop.
#include "UITestSupport.h"
#include "core/Factory.h"
#include "core/Subject.h"
#include "ecg/Registration.h"
#include "heartmodel/HeartModel.h"
#include "heartmodel/Registration.h"
#include "interfaces/ECGChart.h"
#include "interfaces/Messages.h"
#include "ui/ShiftingECG.h"
#include "ui/SpinningECG.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace {
constexpr TFColor KBlack = FColorRGB(0, 0, 0);
constexpr TFColor KFrozen = FColorRGB(0, 0, 160);

// Collects what the chart publishes (synchronous observer: on the publishing thread).
struct TChartMessages {
    std::vector<std::pair<TGUID, TMessagePtr>> List;
    TObserverPtr Observer =
        MakeObserver([this](const TGUID& K, const TMessagePtr& M) { List.emplace_back(K, M); });
    template <class I> std::vector<std::shared_ptr<const I>> Of(const TGUID& AKind) const {
        std::vector<std::shared_ptr<const I>> R;
        for (auto& [K, M] : List)
            if (K == AKind) R.push_back(std::dynamic_pointer_cast<const I>(M));
        return R;
    }
};

class ECGChartTest : public ::testing::Test {
protected:
    std::shared_ptr<TECGStorage> Storage = std::make_shared<TECGStorage>();
    void SetUp() override { TestApp(); }
    // 96 dpi, zoom 0: one unit is 15 pixels; 25 mm/s: 75 pixels per second.
    template <class TChart> std::unique_ptr<TChart> MakeChart(TECGLeads ALeads, int AWidth, int AHeight) {
        auto C = std::make_unique<TChart>(Storage);
        C->SetPixelsPerInch(96);
        C->SetZoomIdx(0);
        C->SetTraces(ALeads);
        C->InitECG(true, AWidth, AHeight);
        return C;
    }
};

// Column of a time on the scrolling strip whose newest time ANow sits one unit before the edge.
int ShiftCol(TKordavexTime T, TKordavexTime ANow) {
    return int(std::lround(T * 0.075) - std::lround(ANow * 0.075)) + 600 - 15 + 1;
}
} // namespace

TEST_F(ECGChartTest, ScrollingStripDrawsTheStoredSignalAtItsRowsAndColumns) {
    auto Chart = MakeChart<TShiftingECG>({elI, elII}, 601, 200);
    ASSERT_EQ(Chart->GetUnitSize(), 15);
    ASSERT_EQ(Chart->GetClientWidth(), 601);
    ASSERT_EQ(Chart->GetCurrentNumberOfTraces(), 2);
    const int Y0I = Chart->GetTraceY0(0, 0), Y0II = Chart->GetTraceY0(0, 1);
    EXPECT_EQ(Y0I, 30);
    EXPECT_EQ(Y0II, 90);
    // Lead I steps from 0 to 1 mV at 2 s; lead II stays at -1 mV.
    FillStorage(*Storage, 1, 6000, [](TECGNewValues& R) {
        R.WaveData[hcLeadI] = R.SimulationTime >= 2000 ? 0.001f : 0.0f;
        R.WaveData[hcLeadII] = -0.001f;
    });
    Chart->DrawStep();
    const QImage Img = Chart->GetScreenImage();
    ASSERT_EQ(Img.width(), 601);
    const int Before = ShiftCol(1000, 6000), Step = ShiftCol(2000, 6000), After = ShiftCol(4000, 6000);
    EXPECT_EQ(Step, 286);
    EXPECT_EQ(Chart->TimeToScreen(2000).first, Step);
    // Trace rows of lead I (rows 0..60): baseline before the step, one unit up after it.
    auto TraceI = [&](int Col) {
        std::vector<int> R;
        for (int Y : RowsWithColor(Img, Col, KBlack))
            if (Y <= 60) R.push_back(Y);
        return R;
    };
    EXPECT_EQ(TraceI(Before), std::vector<int>{Y0I});
    EXPECT_EQ(TraceI(After), std::vector<int>{Y0I - 15});
    // The step itself is a vertical line through both levels.
    auto StepRows = TraceI(Step);
    EXPECT_EQ(StepRows.front(), Y0I - 15);
    EXPECT_EQ(StepRows.back(), Y0I);
    EXPECT_EQ(StepRows.size(), 16u);
    EXPECT_TRUE(PixelIs(Img, Before, Y0II + 15, KBlack)); // -1 mV on 2 mV/cm: one unit down
    EXPECT_FALSE(PixelIs(Img, Before, Y0II, KBlack));
    // Nothing newer than now: the last unit is empty paper.
    EXPECT_TRUE(RowsWithColor(Img, ShiftCol(6000, 6000) + 5, KBlack).empty());
    // The grid: unit lines in their colour, thin lines in theirs, paper white.
    EXPECT_TRUE(PixelIs(Img, 5, 0, FColorRGB(224, 224, 0))); // top unit line
    // Below the last trace (rows 120..199) the paper goes on: a unit line every 15 rows.
    for (int Y : {135, 150, 195}) EXPECT_TRUE(PixelIs(Img, 1, Y, FColorRGB(224, 224, 0))) << Y;
    // Row 1 is paper crossed by vertical lines: unit lines every 15 columns, thin ones every 3.
    std::vector<int> UnitCols, ThinCols, PaperCols;
    for (int X = 0; X < Img.width(); ++X) {
        if (PixelIs(Img, X, 1, FColorRGB(224, 224, 0))) UnitCols.push_back(X);
        if (PixelIs(Img, X, 1, FColorRGB(255, 255, 160))) ThinCols.push_back(X);
        if (PixelIs(Img, X, 1, FColorRGB(255, 255, 255))) PaperCols.push_back(X);
    }
    ASSERT_GE(UnitCols.size(), 39u);
    for (size_t I = 1; I < UnitCols.size(); ++I)
        EXPECT_EQ(UnitCols[I] - UnitCols[I - 1], 15);
    EXPECT_EQ(PaperCols.size() + ThinCols.size() + UnitCols.size(), 601u);
    std::vector<int> Lines = ThinCols;
    Lines.insert(Lines.end(), UnitCols.begin(), UnitCols.end());
    std::sort(Lines.begin(), Lines.end());
    for (size_t I = 1; I < Lines.size(); ++I)
        EXPECT_EQ(Lines[I] - Lines[I - 1], 3) << "a line every third column";
}

TEST_F(ECGChartTest, NewSamplesScrollThePaperLeft) {
    auto Chart = MakeChart<TShiftingECG>({elI}, 601, 80);
    FillStorage(*Storage, 1, 3000,
                [](TECGNewValues& R) { R.WaveData[hcLeadI] = R.SimulationTime >= 2000 ? 0.001f : 0.f; });
    Chart->DrawStep();
    EXPECT_TRUE(PixelIs(Chart->GetScreenImage(), ShiftCol(2500, 3000), 15, KBlack));
    FillStorage(*Storage, 3001, 4000, [](TECGNewValues& R) { R.WaveData[hcLeadI] = 0.001f; });
    Chart->DrawStep();
    const QImage Img = Chart->GetScreenImage();
    // The same sample moved 75 pixels (one second) to the left; the new second is drawn.
    EXPECT_EQ(ShiftCol(2500, 4000), ShiftCol(2500, 3000) - 75);
    EXPECT_TRUE(PixelIs(Img, ShiftCol(2500, 4000), 15, KBlack));
    EXPECT_TRUE(PixelIs(Img, ShiftCol(1500, 4000), 30, KBlack));
    EXPECT_TRUE(PixelIs(Img, ShiftCol(3500, 4000), 15, KBlack));
    // A step of less than 8 ms draws nothing new.
    FillStorage(*Storage, 4001, 4005, [](TECGNewValues& R) { R.WaveData[hcLeadI] = -0.002f; });
    Chart->DrawStep();
    EXPECT_EQ(Chart->GetScreenImage(), Img);
}

TEST_F(ECGChartTest, PaceMarkersOnTheirTracesAndCrossPulsesOnOthers) {
    auto Chart = MakeChart<TShiftingECG>({elA, elRV}, 601, 200);
    FillStorage(*Storage, 1, 4000, [](TECGNewValues& R) {
        if (R.SimulationTime == 3000) R.Pace.PaceOriginTypes[1] = psHardware; // event 2: RV pace
    });
    Chart->DrawStep();
    const int Col = ShiftCol(3000, 4000);
    const int Y0A = Chart->GetTraceY0(0, 0), Y0RV = Chart->GetTraceY0(0, 1);
    auto Marker = [&](const QImage& Img, int Y0) {
        int H = 0;
        while (PixelIs(Img, Col, Y0 - H - 1, KBlack))
            ++H;
        return H;
    };
    QImage Img = Chart->GetScreenImage();
    EXPECT_EQ(Marker(Img, Y0RV), 15); // one unit on the RV trace
    EXPECT_EQ(Marker(Img, Y0A), 0);   // the atrial trace does not show RV paces
    Chart->SetDrawCrossPulses(true);
    Chart->InitECG(true, 601, 200);
    Chart->DrawStep();
    Img = Chart->GetScreenImage();
    EXPECT_EQ(Marker(Img, Y0RV), 15);
    EXPECT_EQ(Marker(Img, Y0A), 12); // 0.8 unit as a cross pulse
    Chart->SetDrawPulses(false);
    Chart->InitECG(true, 601, 200);
    Chart->DrawStep();
    Img = Chart->GetScreenImage();
    EXPECT_EQ(Marker(Img, Y0RV), 0);
}

// A shock crosses every trace from top to bottom under a wedge, with or without the pace markers;
// a pace beside it keeps its one unit.
TEST_F(ECGChartTest, AShockIsMarkedAcrossEveryTrace) {
    auto Chart = MakeChart<TShiftingECG>({elI, elA, elRV}, 601, 200);
    FillStorage(*Storage, 1, 4000, [](TECGNewValues& R) {
        if (R.SimulationTime == 3000) R.Pace.PaceOriginTypes[KShockPaceEvent - 1] = psHardware;
        if (R.SimulationTime == 2000) R.Pace.PaceOriginTypes[1] = psHardware; // event 2: RV pace
    });
    const int U = 15, Shock = ShiftCol(3000, 4000), Pace = ShiftCol(2000, 4000);
    // Rows of the trace colour in a column of trace I (0), A (1) or RV (2).
    auto Rows = [&](const QImage& Img, int ACol, int ATrace) {
        const int Top = Chart->GetTraceY0(0, ATrace) - 2 * U;
        int N = 0;
        for (int Y = Top; Y <= Top + 4 * U; ++Y)
            N += PixelIs(Img, ACol, Y, KBlack);
        return N;
    };
    for (bool Pulses : {true, false}) {
        SCOPED_TRACE(Pulses ? "pace markers on" : "pace markers off");
        Chart->SetDrawPulses(Pulses);
        Chart->InitECG(true, 601, 200);
        Chart->DrawStep();
        const QImage Img = Chart->GetScreenImage();
        for (int T = 0; T < 3; ++T) {
            EXPECT_EQ(Rows(Img, Shock, T), 4 * U + 1) << "trace " << T;
            EXPECT_EQ(Rows(Img, Shock + 1, T), 4 * U + 1) << "trace " << T;
            // The wedge at the top reaches to both sides; a plain pace line has none.
            const int Top = Chart->GetTraceY0(0, T) - 2 * U;
            EXPECT_TRUE(PixelIs(Img, Shock - 2, Top, KBlack)) << "trace " << T;
            EXPECT_TRUE(PixelIs(Img, Shock + 3, Top, KBlack)) << "trace " << T;
        }
        // The RV pace: one unit above the baseline plus the flat trace's own pixel.
        EXPECT_EQ(Rows(Img, Pace, 2), Pulses ? U + 1 : 1);
    }
}

TEST_F(ECGChartTest, FreezeStopsDrawingAndReviewMovesByHalfAScreen) {
    auto Chart = MakeChart<TShiftingECG>({elI}, 601, 80);
    // A 1 mV pulse from 14.0 to 14.5 s.
    auto Pulse = [](TECGNewValues& R) {
        R.WaveData[hcLeadI] = R.SimulationTime >= 14000 && R.SimulationTime < 14500 ? 0.001f : 0.f;
    };
    FillStorage(*Storage, 1, 20000, Pulse);
    Chart->DrawStep();
    const int Edge = ShiftCol(14000, 20000);
    EXPECT_TRUE(PixelIs(Chart->GetScreenImage(), Edge + 5, 15, KBlack));

    Chart->SetFreeze(true);
    const QImage Frozen = Chart->GetScreenImage();
    EXPECT_TRUE(PixelIs(Frozen, Edge + 5, 15, KFrozen)) << "repainted in the freeze colour";
    EXPECT_EQ(Chart->GetMaxTime(), 20000);
    const TKordavexTime Span = Chart->GetMaxTime() - Chart->GetMinTime();
    EXPECT_EQ(Span, TKordavexTime((601 - 15) / 0.075));

    // The storage goes on; the frozen chart does not draw.
    FillStorage(*Storage, 20001, 22000, [](TECGNewValues& R) { R.WaveData[hcLeadI] = 0.002f; });
    Chart->DrawStep();
    EXPECT_EQ(Chart->GetScreenImage(), Frozen);

    Chart->ReviewLeft();
    EXPECT_EQ(Chart->GetMaxTime(), 20000 - Span / 2);
    EXPECT_EQ(Chart->GetMaxTime() - Chart->GetMinTime(), Span);
    QImage Back = Chart->GetScreenImage();
    const int Moved = Chart->TimeToScreen(14000).first;
    EXPECT_NEAR(Moved - Edge, (601 - 15) / 2, 1) << "half a screen to the right";
    EXPECT_TRUE(PixelIs(Back, Moved + 5, 15, KFrozen));
    EXPECT_FALSE(PixelIs(Back, Edge + 5, 15, KFrozen));

    Chart->ReviewRight();
    EXPECT_EQ(Chart->GetMaxTime(), 20000);
    EXPECT_TRUE(PixelIs(Chart->GetScreenImage(), Edge + 5, 15, KFrozen));

    // Not before the oldest stored time.
    for (int I = 0; I < 20; ++I)
        Chart->ReviewLeft();
    EXPECT_EQ(Chart->GetMinTime(), Storage->GetMinStorageTime());

    // Unfrozen, the chart draws live again in the trace colour.
    Chart->SetFreeze(false);
    Chart->DrawStep();
    const QImage Live = Chart->GetScreenImage();
    EXPECT_TRUE(PixelIs(Live, ShiftCol(21000, 22000), 0, KBlack)) << "2 mV: two units up";
    EXPECT_TRUE(RowsWithColor(Live, ShiftCol(21000, 22000), KFrozen).empty());
}

TEST_F(ECGChartTest, CursorsAreDrawnOnTheScreenPictureAndReportTheirTime) {
    auto Chart = MakeChart<TShiftingECG>({elI}, 601, 80);
    TChartMessages Messages;
    Chart->GetOnDrawingChanged()->Attach(Messages.Observer);
    FillStorage(*Storage, 1, 20000, [](TECGNewValues&) {});
    Chart->DrawStep();
    Chart->SetFreeze(true);
    const int Col = ShiftCol(14000, 20000);
    Chart->PlaceCursor(true, Col, 10);
    Chart->PlaceCursor(false, Col + 75, 10);
    EXPECT_TRUE(Chart->AreBothCursorVisible());
    const QImage Img = Chart->GetScreenImage();
    EXPECT_TRUE(PixelIs(Img, Col, 40, FColorRGB(0, 0, 255)));
    EXPECT_TRUE(PixelIs(Img, Col + 75, 40, FColorRGB(255, 0, 0)));
    auto Cursors = Messages.Of<ICursorMessage>(nkECGCursor);
    ASSERT_EQ(Cursors.size(), 2u);
    EXPECT_TRUE(Cursors[0]->Left());
    EXPECT_NEAR(double(Cursors[0]->Time()), 14000, 14);
    EXPECT_FALSE(Cursors[1]->Left());
    EXPECT_NEAR(double(Cursors[1]->Time() - Cursors[0]->Time()), 1000, 14);
    Chart->CursorRightDec(75);
    EXPECT_EQ(Chart->GetCursorTime(false), Chart->GetCursorTime(true));
    Chart->CursorLeftDec(100000); // stays on the chart
    EXPECT_NEAR(double(Chart->GetCursorTime(true)), double(Chart->GetMinTime()), 14);
}

TEST_F(ECGChartTest, SpeedAndTimeMessages) {
    auto Chart = MakeChart<TShiftingECG>({elI}, 601, 80);
    TChartMessages Messages;
    Chart->GetOnDrawingChanged()->Attach(Messages.Observer);
    Chart->IncSpeed();
    Chart->IncSpeed();
    auto Speeds = Messages.Of<IChangeSpeedMessage>(nkECGChangeSpeed);
    ASSERT_EQ(Speeds.size(), 2u);
    EXPECT_DOUBLE_EQ(Speeds[0]->Speed(), 50.0);
    EXPECT_DOUBLE_EQ(Speeds[1]->Speed(), 100.0);
    FillStorage(*Storage, 1, 1250, [](TECGNewValues&) {});
    Chart->DrawStep();
    FillStorage(*Storage, 1251, 1470, [](TECGNewValues&) {});
    Chart->DrawStep();
    auto Times = Messages.Of<ITimeMessage>(nkECGTime);
    ASSERT_EQ(Times.size(), 2u);
    EXPECT_EQ(Times[0]->Time(), 1200);
    EXPECT_EQ(Times[1]->Time(), 1400);
}

TEST_F(ECGChartTest, NormaliseScalesEachTraceToItsLastTenSeconds) {
    auto Chart = MakeChart<TShiftingECG>({elI, elII, elIII}, 601, 300);
    FillStorage(*Storage, 1, 12000, [](TECGNewValues& R) {
        const double S = std::sin(R.SimulationTime * 0.01);
        R.WaveData[hcLeadI] = float(0.0008 * S);                              // +-0.8 mV
        R.WaveData[hcLeadII] = float(R.SimulationTime < 1000 ? 0.04 : 0.004); // old peak is forgotten
        R.WaveData[hcLeadIII] = float(-0.060 * std::fabs(S));                 // 60 mV
    });
    Chart->Normalize();
    EXPECT_DOUBLE_EQ(Chart->GetTraceScale(0), 0.001);
    EXPECT_DOUBLE_EQ(Chart->GetTraceScale(1), 0.005);
    EXPECT_DOUBLE_EQ(Chart->GetTraceScale(2), 0.010);
    EXPECT_EQ(Chart->GetResolutionCaption(0), "1 mV/cm");
}

TEST_F(ECGChartTest, SweepingStripesWrapAndTheEraseBarRemovesOldCurves) {
    auto Chart = MakeChart<TSpinningECG>({elI}, 301, 200);
    TChartMessages Messages;
    Chart->GetOnDrawingChanged()->Attach(Messages.Observer);
    Chart->InitECG(true, 301, 200);
    ASSERT_EQ(Chart->GetClientWidth(), 301);
    ASSERT_EQ(Chart->GetNumberOfStripes(), 3); // stripes of 61 pixels, 8 apart
    ASSERT_EQ(Chart->GetClientHeight(), 3 * 69 - 8);
    auto Inits = Messages.Of<IInitECGMessage>(nkECGInit);
    ASSERT_EQ(Inits.size(), 1u);
    EXPECT_EQ(Inits[0]->NumberOfStripes(), 3);
    EXPECT_EQ(Inits[0]->NumberOfTraces(), 1);
    auto Traces = Messages.Of<IInitTraceMessage>(nkECGInitTrace);
    ASSERT_EQ(Traces.size(), 3u);
    EXPECT_EQ(Traces[2]->Stripe(), 2);
    EXPECT_EQ(Traces[2]->YTopPosition(), 138);
    EXPECT_EQ(Traces[2]->YMidPosition(), 168);

    // 0 before 4.5 s, 1 mV until 12 s, then -1 mV. A page is 900 columns = 12 s.
    auto Signal = [](TECGNewValues& R) {
        R.WaveData[hcLeadI] = R.SimulationTime < 4500 ? 0.f : (R.SimulationTime < 12000 ? 0.001f : -0.001f);
    };
    FillStorage(*Storage, 1, 5000, Signal);
    Chart->DrawStep();
    QImage Img = Chart->GetScreenImage();
    EXPECT_TRUE(PixelIs(Img, 150, 30, KBlack));     // 2 s: stripe 0, baseline
    EXPECT_TRUE(PixelIs(Img, 20, 69 + 30, KBlack)); // 4.27 s: stripe 1, baseline
    EXPECT_TRUE(PixelIs(Img, 60, 69 + 15, KBlack)); // 4.8 s: stripe 1, one unit up
    EXPECT_EQ(Chart->TimeToScreen(4800), std::make_pair(60, 1));
    EXPECT_EQ(Chart->GetXClear(), 390); // one unit ahead of the pen

    // Write on, step by step, past the page end.
    for (TKordavexTime T = 5000; T < 13000; T += 50) {
        FillStorage(*Storage, T + 1, T + 50, Signal);
        Chart->DrawStep();
    }
    Img = Chart->GetScreenImage();
    EXPECT_TRUE(PixelIs(Img, 40, 45, KBlack));  // 12.53 s: back on stripe 0, one unit down
    EXPECT_FALSE(PixelIs(Img, 40, 30, KBlack)); // the old curve there is gone
    for (int Y : RowsWithColor(Img, 80, KBlack))
        EXPECT_GT(Y, 60) << "the erase bar's unit is clean";
    EXPECT_TRUE(PixelIs(Img, 150, 30, KBlack)) << "older curve ahead of the bar stays";
    EXPECT_TRUE(PixelIs(Img, 150, 69 + 15, KBlack)); // 6 s on stripe 1
    EXPECT_EQ(Chart->GetLeftUpperTime(), 12000);
    auto Times = Messages.Of<ITimeMessage>(nkECGTime);
    ASSERT_FALSE(Times.empty());
    EXPECT_EQ(Times.back()->Time(), 12000) << "the new page's start labels the corner";
}

TEST_F(ECGChartTest, SweepingChartShowsFewerTracesRatherThanNoStripe) {
    auto Chart = MakeChart<TSpinningECG>({elI, elII, elIII, elA}, 301, 130);
    EXPECT_EQ(Chart->GetCurrentNumberOfTraces(), 2); // 4 traces need 241 rows, 2 need 121
    EXPECT_EQ(Chart->GetNumberOfStripes(), 1);
    Chart->InitECG(true, 301, 1000);
    EXPECT_EQ(Chart->GetCurrentNumberOfTraces(), 4);
    EXPECT_EQ(Chart->GetNumberOfStripes(), 4); // (1000 + 8) / (241 + 8)
}

TEST_F(ECGChartTest, ModelResetStartsTheChartAfresh) {
    auto Chart = MakeChart<TShiftingECG>({elI}, 601, 80);
    FillStorage(*Storage, 1, 9000, [](TECGNewValues& R) { R.WaveData[hcLeadI] = 0.001f; });
    Chart->DrawStep();
    // The window unfreezes the storage, which clears it; the clock starts again.
    Storage->SetFreeze(true);
    Storage->SetFreeze(false);
    FillStorage(*Storage, 1, 1000, [](TECGNewValues&) {});
    Chart->DrawStep();
    const QImage Img = Chart->GetScreenImage();
    EXPECT_TRUE(PixelIs(Img, ShiftCol(500, 1000), 30, KBlack));
    EXPECT_TRUE(RowsWithColor(Img, ShiftCol(500, 1000) - 100, KBlack).empty()) << "old curves gone";
}

// The drawing thread reads the storage while the heart loop runs and a writer stores records
// for each new millisecond, as the ECG container does.
TEST(ECGChartThreads, DrawingThreadNextToTheRunningHeartLoop) {
    TestApp();
    TKordavexFactory::Clear();
    RegisterHeartModelComponents();
    RegisterECGComponents();
    TKordavexFactory::CreateInterfaces();
    TKordavexFactory::InitializeInterfaceLinks();
    TKordavexFactory::Initialize();
    auto Model = std::dynamic_pointer_cast<THeartModel>(TKordavexFactory::GetInterface<IHeartModel>());
    auto State = TKordavexFactory::GetInterface<ISimState>();
    auto Storage = TKordavexFactory::GetInterface<IECGStorage>();
    ASSERT_TRUE(Model && State && Storage);
    Model->SetLoopPriority(lpNormal);
    {
        TShiftingECG Chart; // links from the registry
        Chart.SetPixelsPerInch(96);
        Chart.SetTraces({elI, elII, elIII, elA, elRV, elShk});
        Chart.StartThread();
        Chart.InitECG(true, 800, 600);
        std::atomic<int> Screens{0};
        Chart.SetOnScreenChanged([&] { Screens.fetch_add(1); });
        Model->StartSimulation();
        std::atomic<bool> Stop{false};
        std::thread Writer([&] {
            TKordavexTime Next = 1;
            while (!Stop.load()) {
                const TKordavexTime Now = State->GetSimulationTime();
                for (; Next <= Now; ++Next) {
                    TECGNewValues R;
                    R.SimulationTime = Next;
                    R.WaveData[hcLeadI] = float(0.001 * std::sin(Next * 0.006));
                    Storage->PutECG(R);
                }
                std::this_thread::yield();
            }
        });
        const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (Screens.load() < 10 && std::chrono::steady_clock::now() < End)
            std::this_thread::yield();
        Stop = true;
        Writer.join();
        EXPECT_GE(Screens.load(), 10);
        EXPECT_GT(State->GetSimulationTime(), 400);
        Chart.Stop();
        const QImage Img = Chart.GetScreenImage();
        int Black = 0;
        for (int X = 0; X < Img.width(); ++X)
            Black += int(RowsWithColor(Img, X, KBlack).size());
        EXPECT_GT(Black, 100) << "the sine wave is on screen";
    }
    Model->StopSimulation();
    Model->WaitForLoopEnd();
    TKordavexFactory::Finalize();
    Model.reset();
    State.reset();
    Storage.reset();
    TKordavexFactory::FreeInterfaces();
    TKordavexFactory::Clear();
}
