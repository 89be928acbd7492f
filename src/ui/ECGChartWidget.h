#pragma once
// The window control that shows an ECG chart: it only blits the chart's last finished picture;
// the chart's drawing thread paints. Resizes lay the chart out again after a short pause.
#include "ECGDrawing.h"

#include <QTimer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

enum TECGChartType { ctShifting, ctSpinning };

class TECGChartWidget final : public QWidget {
public:
    explicit TECGChartWidget(TECGChartType AType = ctShifting, QWidget* AParent = nullptr);
    ~TECGChartWidget() override;

    TECGDrawing& Chart() const { return *FChart; }
    TECGChartType ChartType() const { return FType; }
    // Replaces the chart by one of the other type, keeping traces, speed, zoom, colours and freeze.
    void SetChartType(TECGChartType AType);
    // Lays the chart out for the widget's size now (otherwise after a resize pause).
    void InitECG(bool AForce = false);
    // Repaints handed over from the drawing thread (statistics).
    int64_t UpdateCount() const { return FUpdates.load(); }
    // Painted over the chart on every repaint (the window's lead names and scales).
    void SetOverlay(std::function<void(QPainter&)> AOverlay) { FOverlay = std::move(AOverlay); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;

private:
    TECGChartType FType;
    std::unique_ptr<TECGDrawing> FChart;
    QTimer FInitTimer;
    std::function<void(QPainter&)> FOverlay;
    std::atomic<bool> FUpdatePending{false};
    std::atomic<int64_t> FUpdates{0};
    void Attach();
    double ScreenPixelsPerInch() const;
};
