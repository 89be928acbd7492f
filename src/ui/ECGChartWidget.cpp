/*
 * Hosts a chart drawing object of the chosen kind in a Qt widget. The chart draws on its own
 * thread and reports each new picture through a callback, which the widget turns into at most one
 * queued repaint on the GUI thread. Resizes restart a 100 ms single-shot timer, so the chart is
 * laid out again only once the size settles. Changing the kind builds a new chart, copies the old
 * chart's settings over, and stops the old one before attaching the new one.
 */
#include "ECGChartWidget.h"

#include "ShiftingECG.h"
#include "SpinningECG.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>

namespace {
// Any type other than ctSpinning gives the shifting chart.
std::unique_ptr<TECGDrawing> MakeChart(TECGChartType AType) {
    if (AType == ctSpinning) return std::make_unique<TSpinningECG>();
    return std::make_unique<TShiftingECG>();
}
} // namespace

TECGChartWidget::TECGChartWidget(TECGChartType AType, QWidget* AParent)
    : QWidget(AParent), FType(AType), FChart(MakeChart(AType)) {
    // paintEvent covers every pixel with the chart and the background strips, so Qt need not clear
    // the widget first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    FInitTimer.setSingleShot(true);
    FInitTimer.setInterval(100);
    QObject::connect(&FInitTimer, &QTimer::timeout, this, [this]() { InitECG(false); });
    Attach();
}

TECGChartWidget::~TECGChartWidget() {
    // No repaint may arrive from the drawing thread once the widget goes.
    FChart->Stop();
    FChart->SetOnScreenChanged({});
}

void TECGChartWidget::Attach() {
    FChart->SetPixelsPerInch(ScreenPixelsPerInch());
    // From the drawing thread: one queued repaint at a time.
    FChart->SetOnScreenChanged([this]() {
        // A picture finished while a repaint is still queued posts nothing more. The flag is
        // cleared on the GUI thread just before update, so the next picture can post again.
        if (FUpdatePending.exchange(true)) return;
        QMetaObject::invokeMethod(
            this,
            [this]() {
                FUpdatePending.store(false);
                FUpdates.fetch_add(1);
                update();
            },
            Qt::QueuedConnection);
    });
    FChart->StartThread();
}

// Falls back to KECGDefaultPixelsPerInch while the widget has no screen.
double TECGChartWidget::ScreenPixelsPerInch() const {
    const QScreen* S = screen();
    return S ? S->logicalDotsPerInch() : KECGDefaultPixelsPerInch;
}

void TECGChartWidget::SetChartType(TECGChartType AType) {
    if (AType == FType) return;
    auto New = MakeChart(AType);
    New->SetTraces(FChart->GetTraces());
    New->SetSpeedIdx(FChart->GetSpeedIdx());
    New->SetZoomIdx(FChart->GetZoomIdx());
    New->SetDrawPulses(FChart->GetDrawPulses());
    New->SetDrawCrossPulses(FChart->GetDrawCrossPulses());
    New->SetBackGroundColor(FChart->GetBackGroundColor());
    New->SetUnitLineColor(FChart->GetUnitLineColor());
    New->SetHalfUnitLineColor(FChart->GetHalfUnitLineColor());
    New->SetTraceColor(FChart->GetTraceColor());
    New->SetFreezeColor(FChart->GetFreezeColor());
    // The freeze state is read before the old chart stops, and set again only after the new chart
    // is laid out.
    const bool Frozen = FChart->GetFreeze();
    // The old chart is stopped and its callback emptied before the move destroys it.
    FChart->Stop();
    FChart->SetOnScreenChanged({});
    FChart = std::move(New);
    FType = AType;
    Attach();
    InitECG(true);
    if (Frozen) FChart->SetFreeze(true);
}

void TECGChartWidget::InitECG(bool AForce) {
    FChart->SetPixelsPerInch(ScreenPixelsPerInch());
    FChart->InitECG(AForce, width(), height());
    update();
}

QSize TECGChartWidget::sizeHint() const {
    return {800, 500};
}

QSize TECGChartWidget::minimumSizeHint() const {
    return {200, FChart->GetMinHeight() + 1};
}

void TECGChartWidget::paintEvent(QPaintEvent*) {
    QPainter P(this);
    const QColor Bg = QColor::fromRgb(0xff000000u | FChart->GetBackGroundColor());
    const QSize Shown = FChart->PaintScreen(P, QPoint(0, 0));
    // Paper beyond the chart's whole units (or all of it before the first layout).
    if (Shown.width() < width()) P.fillRect(Shown.width(), 0, width() - Shown.width(), height(), Bg);
    if (Shown.height() < height())
        P.fillRect(0, Shown.height(), Shown.width(), height() - Shown.height(), Bg);
    if (FOverlay) FOverlay(P);
}

void TECGChartWidget::resizeEvent(QResizeEvent* AEvent) {
    QWidget::resizeEvent(AEvent);
    // Each resize restarts the single-shot timer, so a drag lays the chart out once, 100 ms after
    // the last size change.
    FInitTimer.start();
}

void TECGChartWidget::mousePressEvent(QMouseEvent* AEvent) {
    // Clicks with a modifier go to QWidget. A plain left click places the cursor with true, a
    // plain right click with false, and other buttons are ignored.
    if (AEvent->modifiers() != Qt::NoModifier) return QWidget::mousePressEvent(AEvent);
    const QPoint Pos = AEvent->position().toPoint();
    if (AEvent->button() == Qt::LeftButton)
        FChart->PlaceCursor(true, Pos.x(), Pos.y());
    else if (AEvent->button() == Qt::RightButton)
        FChart->PlaceCursor(false, Pos.x(), Pos.y());
}
