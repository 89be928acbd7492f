/*
 * Implements the scrolling strip's hooks of TECGDrawing. LayOut stacks the traces in one stripe.
 * SetAxis pins the current time's absolute pixel one unit before the right edge. PrepareSpan
 * shifts FDrawImage left by the pixels that time advanced and paints fresh grid only on the freed
 * right strip. AfterSpan and InitReviewAxis publish time labels rounded down to 200 ms.
 */
#include "ShiftingECG.h"

#include "core/HeartModelMessages.h"
#include "interfaces/ECGChart.h"

#include <algorithm>
#include <cstring>

TShiftingECG::~TShiftingECG() {
    Stop();
}

void TShiftingECG::LayOut(int AWidth, int AHeight) {
    const int U = FUnitSize;
    // The width is cut to whole units plus one closing column: U 5 and AWidth 103 give 20 units,
    // so 101. With AHeight 200 and gap 8, the pitch is 28 and Fit is (199+8)/28 = 7. At least one
    // trace is kept even when none fits.
    FClientWidth = std::max(1, (AWidth - 1) / U) * U + 1;
    FClientHeight = AHeight;
    const int Pitch = 4 * U + FGapBetweenTraces;
    const int Fit = std::max(1, (AHeight - 1 + FGapBetweenTraces) / Pitch);
    FCurrentNumberOfTraces = std::max(1, std::min(FTraceList.Count(), Fit));
    FNumberOfStripes = 1;
    FCoordinates.assign(size_t(FCurrentNumberOfTraces), {});
    for (int I = 0; I < FCurrentNumberOfTraces; ++I) {
        TTraceCoordinate& C = FCoordinates[size_t(I)];
        C.XLeft = 0;
        C.XRight = FClientWidth - 1;
        C.YTop = I * Pitch;
        C.Y0 = C.YTop + 2 * U;
        C.YBottom = C.YTop + 4 * U;
    }
}

void TShiftingECG::SetAxis(int64_t AXAbs) {
    FXAbs = AXAbs;
    // FX0int is the absolute pixel of column 0. With width 101 and U 5, an FXAbs of 1000 gives
    // FX0int 904, so the current time sits at column 96.
    FX0int = AXAbs - (FClientWidth - FUnitSize);
    FX0Grid = FX0int;
}

TKordavexTime TShiftingECG::ShownSpan() const {
    return TKordavexTime((FClientWidth - FUnitSize) / Geometry().PixelsPerMs());
}

void TShiftingECG::InitTimeAxis(TKordavexTime, TKordavexTime ANow) {
    SetAxis(Geometry().TimeToX(ANow));
    PaintGrid(FDrawImage.rect());
    FNextDisplayTime = -1;
}

void TShiftingECG::PrepareSpan(TKordavexTime ANow) {
    const int64_t NewAbs = Geometry().TimeToX(ANow);
    const int64_t E = NewAbs - FXAbs;
    SetAxis(NewAbs);
    // Time standing still or going back only moves the axis. A jump of the full width or more
    // repaints the whole picture instead of moving it.
    if (E <= 0) return;
    if (E >= FClientWidth) {
        PaintGrid(FDrawImage.rect());
        return;
    }
    // Move the paper left by E pixels; fresh paper on the right.
    const int Shift = int(E);
    // With width 101 and E 3, each row moves 98 pixels left and columns 98 to 100 get fresh grid.
    // The row copy assumes one QRgb per pixel, and memmove is used because source and target
    // overlap.
    const size_t Bytes = size_t(FClientWidth - Shift) * sizeof(QRgb);
    for (int Y = 0; Y < FClientHeight; ++Y) {
        auto* Line = reinterpret_cast<QRgb*>(FDrawImage.scanLine(Y));
        std::memmove(Line, Line + Shift, Bytes);
    }
    PaintGrid(QRect(FClientWidth - Shift, 0, Shift, FClientHeight));
    AddDirty(FDrawImage.rect());
}

void TShiftingECG::AfterSpan(TKordavexTime ANow) {
    // The window labels the time axis every 200 ms.
    const TKordavexTime Mark = ANow / 200 * 200;
    // Publishes only when the mark changes: ANow 1399 gives 1200, and ANow 1400 gives 1400.
    // InitTimeAxis sets -1, so the first span after it always publishes.
    if (Mark != FNextDisplayTime) {
        FNextDisplayTime = Mark;
        Publish(nkECGTime, std::make_shared<const TTimeMessage>(Mark));
    }
}

void TShiftingECG::InitReviewAxis(bool) {
    // The newest reviewed time sits where the newest time sits while running.
    SetAxis(Geometry().TimeToX(FMaxTime));
    Publish(nkECGTime, std::make_shared<const TTimeMessage>(FMaxTime / 200 * 200));
}

TKordavexTime TShiftingECG::CursorTime(const TCursor& ACursor) const {
    // The cursor's column plus FX0int is its absolute pixel, which is converted back to time.
    return Geometry().XToTime(FX0int + ACursor.GetX());
}
