/*
 * Renders ECG traces onto a grid-paper QImage and publishes a copy of it for the GUI. DrawStep
 * runs on the TECGThread made in StartThread. Under FCriticalSection it copies new records from
 * storage and draws them as stripe-wrapped polylines with pace and shock markers. It then copies
 * the changed rectangle into FScreenImage under the separate FScreenLock. Layout changes go
 * through InitECGLocked, which rebuilds the image, the row kinds and the grid; while frozen,
 * RepaintReview redraws a stored time window in freeze colours. Public methods change state under
 * the lock, queue messages with Publish, and deliver them in FlushNotifications once the lock is
 * released.
 */
#include "ECGDrawing.h"

#include "core/Factory.h"
#include "core/HeartModelMessages.h"
#include "core/Subject.h"
#include "interfaces/ECGChart.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
// Keeps the low 24 colour bits of a TFColor and sets alpha to 0xff, the opaque form that
// Format_RGB32 pixels expect.
QRgb ToRgb(TFColor C) {
    return 0xff000000u | (C & 0xffffffu);
}
// Rounds the quotient toward negative infinity for a positive B, where C++ division truncates
// toward zero. For example, FloorDiv(-1, 5) is -((1 + 4) / 5) = -1, where -1 / 5 gives 0.
int64_t FloorDiv(int64_t A, int64_t B) {
    return A >= 0 ? A / B : -((-A + B - 1) / B);
}
// For a positive B the result lies in [0, B), so negative positions still map to a column or grid
// phase: FloorMod(-1, 5) = -1 - (-1 * 5) = 4.
int64_t FloorMod(int64_t A, int64_t B) {
    return A - FloorDiv(A, B) * B;
}
} // namespace

TECGDrawing::TECGDrawing(std::shared_ptr<IECGStorage> AStorage, std::shared_ptr<ISimState> ASimState)
    : FCursorList(this), FECGStorage(std::move(AStorage)), FSimState(std::move(ASimState)), FTraceList(this),
      FOnDrawingChanged(MakeCombinedSubject()) {
    // Missing storage or simulation state is taken from the factory. Either can still be null
    // afterwards, which ReadSimulationTime and DrawStep check.
    if (!FECGStorage) FECGStorage = TKordavexFactory::GetInterface<IECGStorage>(false);
    if (!FSimState) FSimState = TKordavexFactory::GetInterface<ISimState>(false);
    // Set now because ReLayout, and with it InitECGLocked, does nothing before the first InitECG,
    // and GetUnitSize must answer before then.
    FUnitSize = ECGUnitSize(FPixelsPerInch, FZoomIdx);
}

// The thread's lambda calls DrawStep on this object, so the thread is ended before the members it
// uses are destroyed.
TECGDrawing::~TECGDrawing() {
    Stop();
}

void TECGDrawing::StartThread() {
    TLock L(FCriticalSection);
    // Only one thread is made, and a second call returns here. The thread is resumed only when a
    // layout already exists; otherwise InitECGLocked resumes it once the image is built.
    if (FECGThread) return;
    FECGThread = std::make_unique<TECGThread>([this] { DrawStep(); });
    if (FInitialized) FECGThread->Resume();
}

void TECGDrawing::Stop() {
    std::unique_ptr<TECGThread> T;
    {
        TLock L(FCriticalSection);
        // Taking the thread out under the lock means StartThread and InitECGLocked no longer see
        // it.
        T = std::move(FECGThread);
    }
    // Joined without the chart's lock: the thread's last step may still want it.
    if (T) T->Terminate();
}

// ---- layout -------------------------------------------------------------------------------

int TECGDrawing::StripeHeight() const {
    // Height of one stripe: N bands of four units each, the gaps between them, and one closing
    // row. With N = 3, a gap of 10 and U = 20 this is 2 * 10 + 240 + 1 = 261. Zero traces count as
    // one.
    const int N = std::max(1, FCurrentNumberOfTraces);
    return (N - 1) * FGapBetweenTraces + 4 * FUnitSize * N + 1;
}

void TECGDrawing::LayoutRows() {
    // One entry per image row: 0 is plain background, 1 has vertical grid lines only, 2 is a small
    // horizontal line and 3 is a unit line. PaintGrid picks its row template by this value.
    FRowKind.assign(size_t(std::max(0, FClientHeight)), 0);
    // Small lines fall every fifth of a unit, and at least every row. With U = 20 they are every 4
    // rows, so R = 0 gives 3, R = 4 gives 2 and R = 5 gives 1.
    const int U = FUnitSize, Small = std::max(1, U / 5);
    for (int S = 0; S < FNumberOfStripes; ++S) {
        for (int I = 0; I < FCurrentNumberOfTraces && I < int(FCoordinates.size()); ++I) {
            const int Top = StripeTop(S) + FCoordinates[size_t(I)].YTop;
            // Each band spans 4 * U + 1 rows, so both its top and bottom unit lines get drawn.
            for (int R = 0; R <= 4 * U; ++R) {
                const int Y = Top + R;
                // Rows outside the image are skipped, so bands cut off by a short client area stay
                // within FRowKind.
                if (Y < 0 || Y >= FClientHeight) continue;
                FRowKind[size_t(Y)] = R % U == 0 ? 3 : (R % Small == 0 ? 2 : 1);
            }
        }
    }
    // Paper below the last shown band keeps that band's phase by counting rows from its YTop, so
    // the grid continues without a seam.
    if (PaperBelowTraces() && !FCoordinates.empty()) {
        const int Top =
            FCoordinates[size_t(std::min<int>(FCurrentNumberOfTraces, int(FCoordinates.size())) - 1)].YTop;
        for (int Y = Top + 4 * U + 1; Y < FClientHeight; ++Y) {
            const int R = Y - Top;
            FRowKind[size_t(Y)] = R % U == 0 ? 3 : (R % Small == 0 ? 2 : 1);
        }
    }
}

void TECGDrawing::PaintGrid(const QRect& ARect) {
    // Only the part of ARect inside the image is painted; an empty overlap does nothing.
    const QRect R = ARect & FDrawImage.rect();
    if (R.isEmpty()) return;
    const int U = FUnitSize, Small = std::max(1, U / 5), W = R.width();
    const int64_t Phase = GridPhase();
    const QRgb Bg = ToRgb(FBackGroundColor), Unit = ToRgb(FUnitLineColor), Half = ToRgb(FHalfUnitLineColor);
    // The four row templates are rebuilt at the width of R and then copied into every row
    // according to its kind.
    for (auto& Row : FGridRows)
        Row.resize(size_t(W));
    for (int C = 0; C < W; ++C) {
        // Column phase lies in [0, U). With U = 20 and x + Phase = -3, FloorMod gives 17, which is
        // neither a unit column nor a small-line column; a plain % would give -3.
        const int64_t A = FloorMod(int64_t(R.left() + C) + Phase, U);
        const bool Major = A == 0, Minor = A % Small == 0;
        FGridRows[0][size_t(C)] = Bg;
        FGridRows[1][size_t(C)] = Major ? Unit : (Minor ? Half : Bg);
        // Kind 2 rows use the half-unit colour except where a unit column crosses them; kind 3
        // rows use the unit colour throughout.
        FGridRows[2][size_t(C)] = Major ? Unit : Half;
        FGridRows[3][size_t(C)] = Unit;
    }
    for (int Y = R.top(); Y <= R.bottom(); ++Y) {
        // Rows beyond FRowKind fall back to kind 0, plain background.
        const uint8_t Kind = Y < int(FRowKind.size()) ? FRowKind[size_t(Y)] : 0;
        auto* Line = reinterpret_cast<QRgb*>(FDrawImage.scanLine(Y));
        // Pixels are written directly. The RGB32 image holds one QRgb per pixel, so W *
        // sizeof(QRgb) bytes cover the span of R.
        std::memcpy(Line + R.left(), FGridRows[Kind].data(), size_t(W) * sizeof(QRgb));
    }
    AddDirty(R);
}

void TECGDrawing::InitECGLocked(bool AForce, int AWidth, int AHeight) {
    // Kept so that ReLayout can rebuild at the same size later.
    FRequestedWidth = AWidth;
    FRequestedHeight = AHeight;
    const int OldW = FClientWidth, OldH = FClientHeight, OldU = FUnitSize, OldTraces = FCurrentNumberOfTraces;
    FUnitSize = ECGUnitSize(FPixelsPerInch, FZoomIdx);
    // Offsets of the five small lines within a unit, rounded down. With U = 22 they are 0, 4, 8,
    // 13 and 17.
    for (int I = 0; I < 5; ++I)
        FSmallLines[size_t(I)] = I * FUnitSize / 5;
    // The width is at least 2 * U + 1 and the height at least one row, so LayOut never gets an
    // empty area.
    LayOut(std::max(AWidth, 2 * FUnitSize + 1), std::max(AHeight, 1));
    // Without AForce, an unchanged size, unit and trace count leaves the image, grid and cursors
    // as they are.
    if (!AForce && FInitialized && OldW == FClientWidth && OldH == FClientHeight && OldU == FUnitSize &&
        OldTraces == FCurrentNumberOfTraces)
        return;
    FDrawImage = QImage(FClientWidth, FClientHeight, QImage::Format_RGB32);
    LayoutRows();
    // Cursor positions belong to the old layout, so both cursors are hidden.
    FCursorList.Clear();
    FDirty = QRect();
    PaintGrid(FDrawImage.rect());
    // Set before PublishLayout and RepaintReview, since RepaintReview returns at once on an
    // uninitialized chart.
    FInitialized = true;
    PublishLayout();
    if (FFreeze) {
        RepaintReview(true);
    } else {
        // In live mode the next DrawStep resets the time origin and redraws from storage onto the
        // fresh grid.
        FTimeInitialized = false;
        PublishScreen(FDrawImage.rect());
    }
    // The drawing thread is resumed only now that the image and layout exist.
    if (FECGThread) {
        FECGThread->Resume();
        FECGThread->SetEvent();
    }
}

void TECGDrawing::InitECG(bool AForce, int AWidth, int AHeight) {
    {
        TLock L(FCriticalSection);
        InitECGLocked(AForce, AWidth, AHeight);
    }
    // FlushNotifications runs outside the lock, so subscribers and the screen callback are called
    // without the chart's lock held.
    FlushNotifications();
}

void TECGDrawing::ReLayout() {
    // Called with the lock held. Before the first InitECG there is no size to rebuild at, so it
    // does nothing.
    if (FInitialized) InitECGLocked(true, FRequestedWidth, FRequestedHeight);
}

// ---- drawing ------------------------------------------------------------------------------

TKordavexTime TECGDrawing::ReadSimulationTime() const {
    // The simulation clock comes first; without it the newest stored time is used. With neither, 0
    // is returned, which DrawStep treats as nothing to draw.
    if (FSimState) return FSimState->GetSimulationTime();
    return FECGStorage ? FECGStorage->GetMaxStorageTime() : 0;
}

void TECGDrawing::ResetTimeOrigin(TKordavexTime ANow) {
    TKordavexTime Origin = ANow;
    // With stored history, the origin goes back one shown span but not before the oldest record.
    // Now = 10000, span 6000 and oldest 7000 give 7000, so the stored history is drawn at once.
    if (!FECGStorage->GetEmpty())
        Origin = std::clamp(ANow - ShownSpan(), FECGStorage->GetMinStorageTime(), ANow);
    FInitECGTime = Origin;
    FLastDrawingTime = Origin;
    FCurrentDrawingTime = Origin;
    // The grid repaint wipes out everything drawn before the reset.
    PaintGrid(FDrawImage.rect());
    InitTimeAxis(Origin, ANow);
    FTimeInitialized = true;
}

void TECGDrawing::DrawStep() {
    {
        TLock L(FCriticalSection);
        // Counted on every call, including calls that draw nothing; DrawStepCount reads it.
        ++FDrawSteps;
        // A frozen chart returns here, so only RepaintReview draws it.
        if (!FInitialized || FFreeze || !FECGStorage || FDrawImage.isNull()) return;
        const TKordavexTime Now = ReadSimulationTime();
        if (Now <= 0) return;
        // FDirty collects the rectangles changed in this step, and PublishScreen copies them.
        FDirty = QRect();
        bool Fresh = false;
        // A clock that went back (model reset) starts the chart afresh.
        if (!FTimeInitialized || Now < FCurrentDrawingTime) {
            ResetTimeOrigin(Now);
            Fresh = true;
        }
        // Records are fetched only after a reset, or once Now is more than 8 time units past the
        // last fetch, so each pass draws a batch.
        if (Fresh || Now - FCurrentDrawingTime > 8) {
            FECGStorage->BeforePaint();
            PrepareSpan(Now);
            FECGStorage->CopyRecords(FLastDrawingTime, Now, FBuffer);
            FECGStorage->AfterPaint();
            DrawRecords(FBuffer, false);
            // The next batch starts where the drawn data ended, even when storage lags behind Now.
            if (!FBuffer.empty()) FLastDrawingTime = FBuffer.back().SimulationTime;
            FCurrentDrawingTime = Now;
            AfterSpan(Now);
            // The window drawn so far becomes the range a freeze starts from. It reaches back at
            // most one span and never before the origin.
            FMaxTime = FLastDrawingTime;
            FMinTime = std::max(FInitECGTime, FMaxTime - ShownSpan());
            // Only the area touched in this step is copied to the screen image.
            PublishScreen(FDirty);
        }
    }
    FlushNotifications();
}

// Draws the records as one polyline per shown trace, wrapping from stripe to stripe, and then
// draws that trace's markers. Traces with a negative channel are skipped. AFreezeColors forces the
// freeze colour, as RepaintReview does.
void TECGDrawing::DrawRecords(const std::vector<TECGNewValues>& ARecords, bool AFreezeColors) {
    const size_t N = ARecords.size();
    if (N == 0 || FDrawImage.isNull()) return;
    const TECGGeometry G = Geometry();
    const int64_t Cols = StripeColumns();
    const int U = FUnitSize;
    const int StripeH = StripeHeight();
    QPainter P(&FDrawImage);
    P.setRenderHint(QPainter::Antialiasing, false);
    // Markers are gathered while the records are walked and drawn after the trace's line, so they
    // sit above it. Height 0 marks a shock; other heights are pace-line lengths.
    struct TMarker {
        int Stripe, Col, Height; // Height 0: a shock
    };
    std::vector<TMarker> Markers;
    for (int I = 0; I < FCurrentNumberOfTraces && I < FTraceList.Count(); ++I) {
        const TTrace& T = FTraceList[I];
        if (T.GetChannel() < 0) continue;
        const TTraceCoordinate& C = FCoordinates[size_t(I)];
        const QColor Color =
            QColor::fromRgb(ToRgb(AFreezeColors || T.GetFreeze() ? T.GetFreezeColor() : T.GetColor()));
        // Pen width 0 gives a one-pixel cosmetic line.
        P.setPen(QPen(Color, 0));
        const double Scale = T.GetScale();
        int CurStripe = -1, MinCol = 0, MaxCol = 0;
        Markers.clear();
        FPoints.clear();
        // The trace's band within a stripe, 4 * U + 1 rows tall. Used as the clip, so lines and
        // markers cannot spill into the neighbouring trace.
        auto TraceRect = [&](int AStripe) {
            return QRect(0, StripeTop(AStripe) + C.YTop, FClientWidth, 4 * U + 1);
        };
        auto Flush = [&]() {
            // Nothing is drawn before the first record has set a stripe. A lone point is drawn as
            // a dot.
            if (FPoints.empty() || CurStripe < 0) return;
            P.setClipRect(TraceRect(CurStripe));
            if (FPoints.size() == 1)
                P.drawPoint(FPoints.front());
            else
                P.drawPolyline(FPoints.data(), int(FPoints.size()));
            // The dirty area covers columns MinCol through MaxCol + 1 over the whole stripe
            // height.
            AddDirty(QRect(MinCol, StripeTop(CurStripe), MaxCol - MinCol + 2, StripeH) & FDrawImage.rect());
            FPoints.clear();
        };
        auto Add = [&](int64_t ACol, int AY) {
            // Columns are clamped to ±100000 before being narrowed to int for QPoint. A point
            // equal to the previous one is dropped, so the polyline has no zero-length segments.
            const QPoint Pt(int(std::clamp<int64_t>(ACol, -100000, 100000)), AY);
            if (FPoints.empty()) {
                MinCol = MaxCol = Pt.x();
            } else {
                if (FPoints.back() == Pt) return;
                MinCol = std::min(MinCol, Pt.x());
                MaxCol = std::max(MaxCol, Pt.x());
            }
            FPoints.push_back(Pt);
        };
        int64_t PrevQ = 0;
        int PrevRel = 0;
        for (size_t K = 0; K < N; ++K) {
            const TECGNewValues& R = ARecords[K];
            // Q is the record's column relative to FX0int. PagePosition turns it into a running
            // position, which the stripe width splits into a stripe index and a column within that
            // stripe.
            const int64_t Q = G.TimeToX(R.SimulationTime) - FX0int;
            const int Rel = G.ValueToY(T.GetValue(R), Scale, 0);
            const int64_t Pos = PagePosition(Q);
            const int Stripe = int(Pos / Cols);
            const int64_t Col = Pos % Cols;
            // Example with Cols = 1000, PrevQ = 995 at Rel 10 and Q = 1005 at Rel 30: EdgeQ =
            // 1000, Frac = 5 / 10 = 0.5 and EdgeRel = 20. The old stripe ends at column 1000 and
            // the new one starts at column 0, both at Rel 20.
            if (K > 0 && Stripe != CurStripe) {
                // The segment leaves its stripe: end it at the edge, go on at the next stripe's start.
                const int64_t EdgeQ = FloorDiv(Q, Cols) * Cols;
                // When both records share a column, Frac is 1 and no division by zero occurs.
                const double Frac = Q != PrevQ ? double(EdgeQ - PrevQ) / double(Q - PrevQ) : 1.0;
                const int EdgeRel = PrevRel + int(std::lround((Rel - PrevRel) * Frac));
                Add(Cols, StripeTop(CurStripe) + C.Y0 + EdgeRel);
                Flush();
                CurStripe = Stripe;
                Add(0, StripeTop(Stripe) + C.Y0 + EdgeRel);
            } else if (K == 0) {
                CurStripe = Stripe;
            }
            Add(Col, StripeTop(Stripe) + C.Y0 + Rel);
            // A shock is marked across the whole trace, with or without the pace markers: it must
            // be found on the paper.
            if (K + 1 < N && T.GetPaintPaces() && R.Pace.Origin(KShockPaceEvent) != psNone)
                Markers.push_back({Stripe, int(Col), 0});
            // Pace marker of the segment that starts here (the last record only ends a segment).
            if (K + 1 < N && T.GetPaintPaces() && FDrawPulses) {
                const int Event = TTrace::PaceEventOf(R.Pace);
                if (Event != 0) {
                    if (T.ShowsPaceEvent(Event))
                        Markers.push_back({Stripe, int(Col), U});
                    else if (FDrawCrossPulses)
                        Markers.push_back({Stripe, int(Col), int(std::lround(0.8 * U))});
                }
            }
            // Kept for the stripe-edge interpolation at the next record.
            PrevQ = Q;
            PrevRel = Rel;
        }
        // Draws the points of the last stripe reached.
        Flush();
        for (const TMarker& M : Markers) {
            const QRect Rect = TraceRect(M.Stripe);
            // Each marker is clipped to this trace's band in its own stripe.
            P.setClipRect(Rect);
            if (M.Height == 0) {
                DrawShockMark(P, Color, Rect, M.Col);
                continue;
            }
            const int Y0 = StripeTop(M.Stripe) + C.Y0;
            // Pace lines rise from the baseline Y0 by their height. Events the trace shows get U;
            // other events get 0.8 * U when cross pulses are on, which is 16 rows at U = 20.
            P.drawLine(M.Col, Y0, M.Col, Y0 - M.Height);
            AddDirty(QRect(M.Col, Y0 - M.Height, 1, M.Height + 1) & FDrawImage.rect());
        }
    }
}

void TECGDrawing::DrawShockMark(QPainter& AP, const QColor& AColor, const QRect& ATrace, int ACol) {
    // Two pixels wide through the trace's whole height, under a filled wedge pointing down.
    const int Top = ATrace.top(), Bottom = ATrace.bottom();
    AP.drawLine(ACol, Top, ACol, Bottom);
    AP.drawLine(ACol + 1, Top, ACol + 1, Bottom);
    // The wedge's half-width is a quarter unit, at least 2. At U = 20 it is 5, so the wedge spans
    // ACol - 5 to ACol + 6 and its tip sits 6 rows below the top.
    const int Half = std::max(2, FUnitSize / 4);
    const QPoint Wedge[] = {{ACol - Half, Top}, {ACol + 1 + Half, Top}, {ACol, Top + Half + 1}};
    AP.setBrush(AColor);
    AP.drawPolygon(Wedge, 3);
    // The brush is cleared so that later drawing with this painter is not filled.
    AP.setBrush(Qt::NoBrush);
    // The dirty area is the wedge's full width, 2 * Half + 2 columns, over the trace's height.
    AddDirty(QRect(ACol - Half, Top, 2 * Half + 2, ATrace.height()) & FDrawImage.rect());
}

// Called with the lock held. Redraws the frozen window [FMinTime, FMaxTime] from storage onto a
// fresh grid in freeze colours, then publishes the whole image.
void TECGDrawing::RepaintReview(bool AKeepLayout) {
    if (!FInitialized || FDrawImage.isNull()) return;
    InitReviewAxis(AKeepLayout);
    PaintGrid(FDrawImage.rect());
    if (FECGStorage) {
        FECGStorage->CopyRecords(FMinTime, FMaxTime, FBuffer);
        DrawRecords(FBuffer, true);
    }
    PublishScreen(FDrawImage.rect());
}

// ---- the finished picture -----------------------------------------------------------------

void TECGDrawing::DrawCursors(QImage& AImage) const {
    // Each visible cursor becomes a one-pixel vertical line in its own colour over the full image
    // height; a cursor outside the width is skipped. PublishScreen draws cursors only on the
    // screen copy, so FDrawImage never holds cursor pixels.
    for (bool Left : {true, false}) {
        const TCursor& C = Left ? FCursorList.Left() : FCursorList.Right();
        if (!C.GetVisible() || C.GetX() < 0 || C.GetX() >= AImage.width()) continue;
        const QRgb Rgb = ToRgb(C.GetColor());
        for (int Y = 0; Y < AImage.height(); ++Y)
            reinterpret_cast<QRgb*>(AImage.scanLine(Y))[C.GetX()] = Rgb;
    }
}

void TECGDrawing::PublishScreen(const QRect& ARect) {
    if (FDrawImage.isNull()) return;
    const bool Cursors = FCursorList.Left().GetVisible() || FCursorList.Right().GetVisible();
    QRect R = ARect & FDrawImage.rect();
    // Nothing changed and no cursor needs drawing, so the screen copy is already current.
    if (R.isEmpty() && !Cursors) return;
    std::lock_guard G(FScreenLock);
    // With a cursor showing, or after a size change, the whole image is copied. A partial copy
    // would leave a moved cursor's old line in place.
    if (Cursors || FScreenImage.size() != FDrawImage.size()) {
        FScreenImage = FDrawImage.copy();
        DrawCursors(FScreenImage);
    } else {
        // Otherwise only the rows and columns of R are copied.
        const size_t Bytes = size_t(R.width()) * sizeof(QRgb);
        for (int Y = R.top(); Y <= R.bottom(); ++Y)
            std::memcpy(reinterpret_cast<QRgb*>(FScreenImage.scanLine(Y)) + R.left(),
                        reinterpret_cast<const QRgb*>(FDrawImage.constScanLine(Y)) + R.left(), Bytes);
    }
    // Marks the change so that the next FlushNotifications calls the screen callback.
    FScreenPending = true;
}

QImage TECGDrawing::GetScreenImage() const {
    std::lock_guard G(FScreenLock);
    // A deep copy: sharing the pixels would hand their safety to Qt's reference count.
    return FScreenImage.copy();
}

// Holds FScreenLock while drawing, so PublishScreen cannot replace the copy mid-paint. Returns the
// copy's size, or an empty size before anything has been published.
QSize TECGDrawing::PaintScreen(QPainter& APainter, const QPoint& ATopLeft) const {
    std::lock_guard G(FScreenLock);
    if (FScreenImage.isNull()) return {};
    APainter.drawImage(ATopLeft, FScreenImage);
    return FScreenImage.size();
}

void TECGDrawing::SetOnScreenChanged(std::function<void()> ACallback) {
    TLock L(FCriticalSection);
    // Stored under the chart lock because FlushNotifications copies it under that lock.
    FOnScreenChanged = std::move(ACallback);
}

void TECGDrawing::Publish(const TGUID& AKind, TMessagePtr AMessage) {
    // Only queues the message, with the caller holding the chart lock; FlushNotifications delivers
    // it later.
    FPending.emplace_back(AKind, std::move(AMessage));
}

void TECGDrawing::FlushNotifications() {
    std::vector<std::pair<TGUID, TMessagePtr>> Pending;
    std::function<void()> Callback;
    {
        TLock L(FCriticalSection);
        // The queue and the callback are taken under the lock and used after it is released, so a
        // message published in the meantime waits for the next flush.
        Pending.swap(FPending);
        // The screen callback runs only if PublishScreen was called since the last flush.
        if (FScreenPending) Callback = FOnScreenChanged;
        FScreenPending = false;
    }
    for (auto& [Kind, Message] : Pending)
        FOnDrawingChanged->Notify(Kind, Message);
    if (Callback) Callback();
}

// ---- traces and device type ---------------------------------------------------------------

void TECGDrawing::SetTraces(TECGLeads ATraces) {
    {
        TLock L(FCriticalSection);
        FTraceList.SetTraces(ATraces);
        // New traces take on the current freeze state, so a frozen chart draws them in the freeze
        // colour.
        FTraceList.SetFreeze(FFreeze);
        FDesiredNumberOfTraces = FTraceList.Count();
        ReLayout();
    }
    FlushNotifications();
}

TECGLeads TECGDrawing::GetTraces() const {
    TLock L(FCriticalSection);
    return FTraceList.GetTraces();
}

TECGLeads TECGDrawing::AllowedTraces() const {
    TLock L(FCriticalSection);
    return FTraceList.AllowedTraces();
}

void TECGDrawing::SetDeviceType(TDeviceTypeEnum ADeviceType, TECGLeads ATraces, bool& AInit) {
    {
        TLock L(FCriticalSection);
        // AInit reports whether the device type changed.
        AInit = ADeviceType != FTraceList.GetDeviceType();
        const TECGLeads Before = FTraceList.GetTraces();
        FTraceList.SetDeviceType(ADeviceType);
        // Traces are set only when they differ from those the new device type left in place.
        if (ATraces != FTraceList.GetTraces()) {
            FTraceList.SetTraces(ATraces);
            FTraceList.SetFreeze(FFreeze);
        }
        FDesiredNumberOfTraces = FTraceList.Count();
        // The layout is rebuilt only for a new device type or a changed trace set.
        if (AInit || Before != FTraceList.GetTraces()) ReLayout();
    }
    FlushNotifications();
}

TDeviceTypeEnum TECGDrawing::GetDeviceType() const {
    TLock L(FCriticalSection);
    return FTraceList.GetDeviceType();
}

TECGLead TECGDrawing::GetECGLeadForTrace(int AIdx) const {
    TLock L(FCriticalSection);
    // An index out of range gives elNone, just as the caption and scale getters below give an
    // empty string and 0.0.
    return AIdx >= 0 && AIdx < FTraceList.Count() ? FTraceList[AIdx].GetLead() : elNone;
}

std::string TECGDrawing::GetLeadString() const {
    TLock L(FCriticalSection);
    std::string S;
    for (int I = 0; I < FTraceList.Count(); ++I) {
        if (I) S += ", ";
        S += ECGLeadName(FTraceList[I].GetLead());
    }
    return S;
}

std::string TECGDrawing::GetResolutionCaption(int AIdx) const {
    TLock L(FCriticalSection);
    return AIdx >= 0 && AIdx < FTraceList.Count() ? FTraceList[AIdx].GetResolutionCaption() : std::string();
}

std::string TECGDrawing::GetScaleString() const {
    TLock L(FCriticalSection);
    char B[32];
    // One decimal place: a speed of 25 gives "25.0 mm/s".
    std::snprintf(B, sizeof B, "%.1f %s", FSpeed, "mm/s");
    return B;
}

int TECGDrawing::GetTraceCount() const {
    TLock L(FCriticalSection);
    return FTraceList.Count();
}

double TECGDrawing::GetTraceScale(int AIdx) const {
    TLock L(FCriticalSection);
    return AIdx >= 0 && AIdx < FTraceList.Count() ? FTraceList[AIdx].GetScale() : 0.0;
}

void TECGDrawing::SetTraceScale(int AIdx, double AScale) {
    {
        TLock L(FCriticalSection);
        // Nothing is redrawn when the index is out of range or SetScale returns false.
        if (AIdx < 0 || AIdx >= FTraceList.Count() || !FTraceList[AIdx].SetScale(AScale)) return;
        // When frozen, the stored window is redrawn at the new scale. When live, the layout
        // rebuild makes the next DrawStep redraw from storage.
        if (FFreeze)
            RepaintReview(true);
        else
            ReLayout();
    }
    FlushNotifications();
}

void TECGDrawing::Normalize() {
    {
        TLock L(FCriticalSection);
        if (!FECGStorage) return;
        for (int I = 0; I < FTraceList.Count(); ++I) {
            TTrace& T = FTraceList[I];
            // Each trace is measured at the fixed scale 0.010 and then gets the scale
            // ECGNormalizedScale returns for its largest absolute value. For example, a minimum of
            // -1.2 and a maximum of 0.8 give 1.2.
            T.SetScale(0.010);
            const TChannelMinMaxValues M = T.GetMinMaxValues(*FECGStorage);
            T.SetScale(ECGNormalizedScale(std::max(std::fabs(M.WaveDataMin), std::fabs(M.WaveDataMax))));
        }
        if (FFreeze)
            RepaintReview(true);
        else
            ReLayout();
    }
    FlushNotifications();
}

// ---- speed and zoom -----------------------------------------------------------------------

void TECGDrawing::SetSpeedIdxLocked(int AValue) {
    // ClampIndex keeps the index in range. An unchanged index publishes nothing and leaves the
    // layout alone.
    AValue = ClampIndex(AValue);
    if (AValue == FSpeedIdx) return;
    FSpeedIdx = AValue;
    FSpeed = KECGSpeeds[size_t(AValue)];
    Publish(nkECGChangeSpeed, std::make_shared<const TChangeSpeedMessage>(FSpeed));
    ReLayout();
}

void TECGDrawing::SetZoomIdxLocked(int AValue) {
    AValue = ClampIndex(AValue);
    if (AValue == FZoomIdx) return;
    FZoomIdx = AValue;
    // Updated here as well because ReLayout does nothing before the first InitECG.
    FUnitSize = ECGUnitSize(FPixelsPerInch, FZoomIdx);
    ReLayout();
}

// Defines a public method that runs BODY under the chart lock and flushes the queued notifications
// after the lock is released.
#define KX_LOCKED_OP(NAME, BODY)                                                                             \
    void TECGDrawing::NAME {                                                                                 \
        {                                                                                                    \
            TLock L(FCriticalSection);                                                                       \
            BODY;                                                                                            \
        }                                                                                                    \
        FlushNotifications();                                                                                \
    }
KX_LOCKED_OP(IncSpeed(), SetSpeedIdxLocked(FSpeedIdx + 1))
KX_LOCKED_OP(DecSpeed(), SetSpeedIdxLocked(FSpeedIdx - 1))
KX_LOCKED_OP(RollOverSpeed(), SetSpeedIdxLocked((FSpeedIdx + 1) % 4))
KX_LOCKED_OP(SetSpeedIdx(int AValue), SetSpeedIdxLocked(AValue))
KX_LOCKED_OP(IncZoom(), SetZoomIdxLocked(FZoomIdx + 1))
KX_LOCKED_OP(DecZoom(), SetZoomIdxLocked(FZoomIdx - 1))
KX_LOCKED_OP(RollOverZoom(), SetZoomIdxLocked((FZoomIdx + 1) % 4))
KX_LOCKED_OP(SetZoomIdx(int AValue), SetZoomIdxLocked(AValue))
#undef KX_LOCKED_OP

int TECGDrawing::GetSpeedIdx() const {
    TLock L(FCriticalSection);
    return FSpeedIdx;
}
int TECGDrawing::GetZoomIdx() const {
    TLock L(FCriticalSection);
    return FZoomIdx;
}
double TECGDrawing::GetSpeed() const {
    TLock L(FCriticalSection);
    return FSpeed;
}

// ---- freeze and review --------------------------------------------------------------------

bool TECGDrawing::GetFreeze() const {
    TLock L(FCriticalSection);
    return FFreeze;
}

void TECGDrawing::SetFreeze(bool AValue) {
    {
        TLock L(FCriticalSection);
        // Setting the current state again does nothing.
        if (AValue == FFreeze) return;
        FFreeze = AValue;
        FTraceList.SetFreeze(AValue);
        if (AValue) {
            // Show what is on screen now, in the freeze colour.
            FMaxTime = FLastDrawingTime;
            TKordavexTime Oldest = FECGStorage ? FECGStorage->GetMinStorageTime() : FMaxTime;
            FMinTime = std::max(Oldest, FMaxTime - ShownSpan());
            RepaintReview(true);
        } else {
            // Unfreezing hides the cursors and rebuilds the layout, which makes the next DrawStep
            // restart live drawing from a new time origin.
            FCursorList.Clear();
            ReLayout();
        }
    }
    FlushNotifications();
}

void TECGDrawing::RefreshReview() {
    {
        TLock L(FCriticalSection);
        // Only a frozen chart has a review window to repaint.
        if (!FFreeze) return;
        RepaintReview(true);
    }
    FlushNotifications();
}

void TECGDrawing::ReviewLeft() {
    {
        TLock L(FCriticalSection);
        if (!FFreeze || !FECGStorage) return;
        const TKordavexTime Span = ShownSpan();
        // Steps back half a span, stopping at the oldest record, and keeps the window one span
        // wide. Span 6000, FMinTime 10000 and oldest 8000 give a window of 8000 to 14000.
        FMinTime = std::max(FECGStorage->GetMinStorageTime(), FMinTime - Span / 2);
        FMaxTime = FMinTime + Span;
        // The cursors are hidden because their columns would now mark other times.
        FCursorList.Clear();
        RepaintReview(false);
    }
    FlushNotifications();
}

void TECGDrawing::ReviewRight() {
    {
        TLock L(FCriticalSection);
        if (!FFreeze || !FECGStorage) return;
        const TKordavexTime Span = ShownSpan();
        const TKordavexTime Oldest = FECGStorage->GetMinStorageTime();
        const TKordavexTime Newest = FECGStorage->GetMaxStorageTime();
        // Steps forward half a span but not past the newest record, then puts the start one span
        // earlier, not before the oldest.
        FMaxTime = std::min(Newest, FMaxTime + Span / 2);
        FMinTime = std::max(Oldest, FMaxTime - Span);
        // Pulls the end forward again so the window stays one span wide when the start was held at
        // the oldest record, but never past the newest. Oldest 1000, newest 9000, span 6000 and
        // FMaxTime 3000 give an end of 6000, a start of 1000, then an end of 7000.
        FMaxTime = std::max(FMaxTime, std::min(Newest, FMinTime + Span));
        FCursorList.Clear();
        RepaintReview(false);
    }
    FlushNotifications();
}

TKordavexTime TECGDrawing::GetMinTime() const {
    TLock L(FCriticalSection);
    return FMinTime;
}
TKordavexTime TECGDrawing::GetMaxTime() const {
    TLock L(FCriticalSection);
    return FMaxTime;
}

// ---- cursors ------------------------------------------------------------------------------

void TECGDrawing::PlaceCursor(bool ALeft, int AX, int AY) {
    {
        TLock L(FCriticalSection);
        // Ignored before the first layout, when there is no width to clamp to.
        if (!FInitialized) return;
        TCursor& C = FCursorList.Get(ALeft);
        // The position is clamped into the client area, because Place does not clamp.
        C.Place(std::clamp(AX, 0, std::max(0, FClientWidth - 1)),
                std::clamp(AY, 0, std::max(0, FClientHeight - 1)));
        // Subscribers get the cursor's time, and the screen copy is rebuilt with the cursor drawn.
        Publish(nkECGCursor, std::make_shared<const TCursorMessage>(ALeft, CursorTime(C)));
        PublishScreen(FDrawImage.rect());
    }
    FlushNotifications();
}

void TECGDrawing::MoveCursor(bool ALeft, int AStep) {
    {
        TLock L(FCriticalSection);
        if (!FInitialized) return;
        TCursor& C = FCursorList.Get(ALeft);
        // Move keeps the column within [0, FClientWidth - 1] and shows the cursor even if it was
        // hidden.
        C.Move(AStep, FClientWidth);
        Publish(nkECGCursor, std::make_shared<const TCursorMessage>(ALeft, CursorTime(C)));
        PublishScreen(FDrawImage.rect());
    }
    FlushNotifications();
}

void TECGDrawing::CursorLeftInc(int AStep) {
    MoveCursor(true, AStep);
}
void TECGDrawing::CursorLeftDec(int AStep) {
    MoveCursor(true, -AStep);
}
void TECGDrawing::CursorRightInc(int AStep) {
    MoveCursor(false, AStep);
}
void TECGDrawing::CursorRightDec(int AStep) {
    MoveCursor(false, -AStep);
}

bool TECGDrawing::AreBothCursorVisible() const {
    TLock L(FCriticalSection);
    return FCursorList.AreBothVisible();
}

TKordavexTime TECGDrawing::GetCursorTime(bool ALeft) const {
    TLock L(FCriticalSection);
    return CursorTime(ALeft ? FCursorList.Left() : FCursorList.Right());
}

// ---- settings -----------------------------------------------------------------------------

int TECGDrawing::GetMinHeight() const {
    TLock L(FCriticalSection);
    // Four units computed at zoom index 3, whatever the current zoom is.
    return 4 * ECGUnitSize(FPixelsPerInch, 3);
}

double TECGDrawing::GetPixelsPerInch() const {
    TLock L(FCriticalSection);
    return FPixelsPerInch;
}

void TECGDrawing::SetPixelsPerInch(double AValue) {
    TLock L(FCriticalSection);
    // Values that are not positive are ignored. No layout is rebuilt here, so the value takes
    // effect at the next InitECG or ReLayout.
    if (AValue > 0) FPixelsPerInch = AValue;
}

bool TECGDrawing::GetDrawPulses() const {
    TLock L(FCriticalSection);
    return FDrawPulses;
}
void TECGDrawing::SetDrawPulses(bool AValue) {
    TLock L(FCriticalSection);
    // Affects only records drawn from now on; nothing already on the paper is redrawn.
    FDrawPulses = AValue;
}
bool TECGDrawing::GetDrawCrossPulses() const {
    TLock L(FCriticalSection);
    return FDrawCrossPulses;
}
void TECGDrawing::SetDrawCrossPulses(bool AValue) {
    TLock L(FCriticalSection);
    FDrawCrossPulses = AValue;
}

// Defines a colour getter and setter. The setter stores the colour through AFTER and rebuilds the
// layout, which repaints the grid in the new colours.
#define KX_COLOR_PROPERTY(NAME, FIELD, AFTER)                                                                \
    TFColor TECGDrawing::Get##NAME() const {                                                                 \
        TLock L(FCriticalSection);                                                                           \
        return FIELD;                                                                                        \
    }                                                                                                        \
    void TECGDrawing::Set##NAME(TFColor A) {                                                                 \
        {                                                                                                    \
            TLock L(FCriticalSection);                                                                       \
            AFTER;                                                                                           \
            ReLayout();                                                                                      \
        }                                                                                                    \
        FlushNotifications();                                                                                \
    }
KX_COLOR_PROPERTY(BackGroundColor, FBackGroundColor, FBackGroundColor = A)
KX_COLOR_PROPERTY(UnitLineColor, FUnitLineColor, FUnitLineColor = A)
KX_COLOR_PROPERTY(HalfUnitLineColor, FHalfUnitLineColor, FHalfUnitLineColor = A)
KX_COLOR_PROPERTY(TraceColor, FTraceList.GetTraceColor(), FTraceList.SetTraceColor(A))
KX_COLOR_PROPERTY(FreezeColor, FTraceList.GetFreezeColor(), FTraceList.SetFreezeColor(A))
#undef KX_COLOR_PROPERTY

TFColor TECGDrawing::GetCursorColor(bool ALeft) const {
    TLock L(FCriticalSection);
    return ALeft ? FCursorList.Left().GetColor() : FCursorList.Right().GetColor();
}

void TECGDrawing::SetCursorColor(bool ALeft, TFColor A) {
    TLock L(FCriticalSection);
    // Nothing is republished here; the new colour shows at the next PublishScreen.
    FCursorList.Get(ALeft).SetColor(A);
}

int TECGDrawing::GetGapBetweenTraces() const {
    TLock L(FCriticalSection);
    return FGapBetweenTraces;
}

void TECGDrawing::SetGapBetweenTraces(int A) {
    {
        TLock L(FCriticalSection);
        // Negative gaps become 0.
        FGapBetweenTraces = std::max(0, A);
        ReLayout();
    }
    FlushNotifications();
}

// ---- layout facts -------------------------------------------------------------------------

int TECGDrawing::GetClientWidth() const {
    TLock L(FCriticalSection);
    return FClientWidth;
}
int TECGDrawing::GetClientHeight() const {
    TLock L(FCriticalSection);
    return FClientHeight;
}
int TECGDrawing::GetUnitSize() const {
    TLock L(FCriticalSection);
    return FUnitSize;
}
int TECGDrawing::GetCurrentNumberOfTraces() const {
    TLock L(FCriticalSection);
    return FCurrentNumberOfTraces;
}
int TECGDrawing::GetNumberOfStripes() const {
    TLock L(FCriticalSection);
    return FNumberOfStripes;
}
int TECGDrawing::GetTraceY0(int AStripe, int ATrace) const {
    TLock L(FCriticalSection);
    // Returns -1 for a trace index outside the coordinate list.
    if (ATrace < 0 || ATrace >= int(FCoordinates.size())) return -1;
    return StripeTop(AStripe) + FCoordinates[size_t(ATrace)].Y0;
}
int TECGDrawing::GetTraceYTop(int AStripe, int ATrace) const {
    TLock L(FCriticalSection);
    if (ATrace < 0 || ATrace >= int(FCoordinates.size())) return -1;
    return StripeTop(AStripe) + FCoordinates[size_t(ATrace)].YTop;
}

std::pair<int, int> TECGDrawing::TimeToScreen(TKordavexTime ATime) const {
    TLock L(FCriticalSection);
    // Floored division keeps the column in [0, Cols) and gives a negative stripe for positions
    // before the start.
    const int64_t Q = Geometry().TimeToX(ATime) - FX0int;
    const int64_t Pos = PagePosition(Q);
    const int64_t Cols = StripeColumns();
    const int Stripe = int(FloorDiv(Pos, Cols));
    const int64_t Col = FloorMod(Pos, Cols);
    // A stripe outside the shown ones, or a column beyond the width, gives stripe -1 while still
    // returning the column.
    if (Stripe < 0 || Stripe >= FNumberOfStripes || Col >= FClientWidth) return {int(Col), -1};
    return {int(Col), Stripe};
}

int64_t TECGDrawing::DrawStepCount() const {
    // Read under the same lock that DrawStep holds while incrementing it.
    TLock L(FCriticalSection);
    return FDrawSteps;
}
