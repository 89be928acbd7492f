#pragma once
// The ECG chart: paints the display storage's channel records as traces on millimetre paper
// into an off-screen image on its own drawing thread (about every 50 ms). The window thread only
// shows the last finished picture (GetScreenImage). Two variants: the scrolling strip
// (TShiftingECG) and the sweeping stripes with an erase bar (TSpinningECG).
#include "ECGCursors.h"
#include "ECGGeometry.h"
#include "ECGThread.h"
#include "ECGTraces.h"
#include "interfaces/ECGStorage.h"
#include "interfaces/HeartModel.h"
#include "interfaces/Subject.h"

#include <QImage>
#include <QRect>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class QColor;
class QPainter;

// Where a trace sits in a stripe.
struct TTraceCoordinate {
    int XLeft = 0, XRight = 0, Y0 = 0, YBottom = 0, YTop = 0;
};
using TStripeCoordinates = std::vector<TTraceCoordinate>;

class TECGDrawing {
public:
    // Empty links are fetched from the registry (the simulation clock may be missing: the chart
    // then follows the newest stored record).
    explicit TECGDrawing(std::shared_ptr<IECGStorage> AStorage = {},
                         std::shared_ptr<ISimState> ASimState = {});
    virtual ~TECGDrawing();
    TECGDrawing(const TECGDrawing&) = delete;
    TECGDrawing& operator=(const TECGDrawing&) = delete;

    // The drawing thread: StartThread creates it (suspended until InitECG lays the chart out);
    // Stop ends it. Derived charts call Stop in their destructors.
    void StartThread();
    void Stop();

    // Every public operation takes the chart's lock.
    void InitECG(bool AForce, int AWidth, int AHeight);
    void SetTraces(TECGLeads ATraces);
    TECGLeads GetTraces() const;
    TECGLeads AllowedTraces() const;
    void SetDeviceType(TDeviceTypeEnum ADeviceType, TECGLeads ATraces, bool& AInit);
    TDeviceTypeEnum GetDeviceType() const;
    TECGLead GetECGLeadForTrace(int AIdx) const;
    static std::string GetLeadName(TECGLead ALead) { return ECGLeadName(ALead); }
    std::string GetLeadString() const;
    std::string GetResolutionCaption(int AIdx) const;
    std::string GetScaleString() const;
    int GetTraceCount() const;
    double GetTraceScale(int AIdx) const;
    void SetTraceScale(int AIdx, double AScale);
    void Normalize();

    void IncSpeed();
    void DecSpeed();
    void RollOverSpeed();
    void IncZoom();
    void DecZoom();
    void RollOverZoom();
    int GetSpeedIdx() const;
    void SetSpeedIdx(int AValue);
    int GetZoomIdx() const;
    void SetZoomIdx(int AValue);
    double GetSpeed() const;

    bool GetFreeze() const;
    void SetFreeze(bool AValue);
    void RefreshReview();
    void ReviewLeft();
    void ReviewRight();
    TKordavexTime GetMinTime() const;
    TKordavexTime GetMaxTime() const;

    // Mouse: left button places the left cursor, right button the right one.
    void PlaceCursor(bool ALeft, int AX, int AY);
    void CursorLeftInc(int AStep);
    void CursorLeftDec(int AStep);
    void CursorRightInc(int AStep);
    void CursorRightDec(int AStep);
    bool AreBothCursorVisible() const;
    TKordavexTime GetCursorTime(bool ALeft) const;

    int GetMinHeight() const;
    double GetPixelsPerInch() const;
    void SetPixelsPerInch(double AValue);
    bool GetDrawPulses() const;
    void SetDrawPulses(bool AValue);
    bool GetDrawCrossPulses() const;
    void SetDrawCrossPulses(bool AValue);

    TFColor GetBackGroundColor() const;
    void SetBackGroundColor(TFColor A);
    TFColor GetUnitLineColor() const;
    void SetUnitLineColor(TFColor A);
    TFColor GetHalfUnitLineColor() const;
    void SetHalfUnitLineColor(TFColor A);
    TFColor GetTraceColor() const;
    void SetTraceColor(TFColor A);
    TFColor GetFreezeColor() const;
    void SetFreezeColor(TFColor A);
    TFColor GetCursorColor(bool ALeft) const;
    void SetCursorColor(bool ALeft, TFColor A);
    int GetGapBetweenTraces() const;
    void SetGapBetweenTraces(int A);

    // Speed, time, layout and cursor messages (kinds in interfaces/ECGChart.h).
    TCombinedSubjectPtr GetOnDrawingChanged() const { return FOnDrawingChanged; }

    // The last finished picture; any thread (a copy of its own).
    QImage GetScreenImage() const;
    // Draws the last finished picture at ATopLeft (window thread); returns its size. Holds the
    // picture's small lock while blitting, so the drawing thread never writes pixels being read.
    QSize PaintScreen(QPainter& APainter, const QPoint& ATopLeft) const;
    // Called (without the chart's lock) whenever a new picture is finished; on the drawing
    // thread for repaints, on the caller's thread for public operations.
    void SetOnScreenChanged(std::function<void()> ACallback);

    // The draw step; the drawing thread calls it, tests call it directly.
    void DrawStep();

    // Layout facts (for the window and tests).
    int GetClientWidth() const;
    int GetClientHeight() const;
    int GetUnitSize() const;
    int GetCurrentNumberOfTraces() const;
    int GetNumberOfStripes() const;
    // Baseline row and top row of a trace in a stripe.
    int GetTraceY0(int AStripe, int ATrace) const;
    int GetTraceYTop(int AStripe, int ATrace) const;
    // Screen column and stripe of a time in the current layout (-1 stripe when not shown).
    std::pair<int, int> TimeToScreen(TKordavexTime ATime) const;
    int64_t DrawStepCount() const;

protected:
    using TLock = std::unique_lock<std::recursive_mutex>;

    // Variant hooks, all called under the chart's lock.
    // Chooses width, height, number of traces and stripes and FCoordinates for the space given.
    virtual void LayOut(int AWidth, int AHeight) = 0;
    // Sets the time axis so that the chart starts showing at AOrigin with ANow being current.
    virtual void InitTimeAxis(TKordavexTime AOrigin, TKordavexTime ANow) = 0;
    // Prepares the bitmap for the span up to ANow (scroll or erase bar); adds to FDirty.
    virtual void PrepareSpan(TKordavexTime ANow) = 0;
    // After the records up to ANow are drawn (page bookkeeping, time messages).
    virtual void AfterSpan(TKordavexTime ANow) = 0;
    // Time span shown on one screen (ms).
    virtual TKordavexTime ShownSpan() const = 0;
    // Lays the time axis out for a review of [FMinTime, FMaxTime]; AKeepLayout keeps the current
    // placement (freeze) instead of starting a fresh screen.
    virtual void InitReviewAxis(bool AKeepLayout) = 0;
    // Columns of one stripe before the next stripe continues (huge for the scrolling strip).
    virtual int64_t StripeColumns() const = 0;
    // Page position of an unwrapped position (identity for the scrolling strip).
    virtual int64_t PagePosition(int64_t AQ) const = 0;
    // Grid column phase: absolute pixel of screen column 0.
    virtual int64_t GridPhase() const = 0;
    virtual TKordavexTime CursorTime(const TCursor& ACursor) const = 0;
    // Top row of a stripe.
    virtual int StripeTop(int AStripe) const { return AStripe * StripeHeight(); }
    // Publishes the layout messages after a new layout.
    virtual void PublishLayout() {}
    // Whether the paper goes on below the last trace (the scrolling strip fills its height).
    virtual bool PaperBelowTraces() const { return false; }

    // Shared helpers (under the lock).
    void PaintGrid(const QRect& ARect);
    void AddDirty(const QRect& ARect) { FDirty |= ARect; }
    void DrawRecords(const std::vector<TECGNewValues>& ARecords, bool AFreezeColors);
    // The mark of a shock at column ACol of a trace's rectangle.
    void DrawShockMark(QPainter& AP, const QColor& AColor, const QRect& ATrace, int ACol);
    void RepaintReview(bool AKeepLayout);
    void PublishScreen(const QRect& ARect);
    void Publish(const TGUID& AKind, TMessagePtr AMessage);
    void FlushNotifications(); // without the lock
    void LayoutRows();         // row kinds from FStripeTop/FCoordinates
    TKordavexTime ReadSimulationTime() const;
    void ResetTimeOrigin(TKordavexTime ANow);
    int StripeHeight() const;
    void InitECGLocked(bool AForce, int AWidth, int AHeight);

    mutable std::recursive_mutex FCriticalSection;
    TFColor FBackGroundColor = FColorRGB(255, 255, 255);
    int FClientHeight = 0;
    int FClientWidth = 0;
    int FRequestedWidth = 0;
    int FRequestedHeight = 0;
    TKordavexTime FCurrentDrawingTime = 0;
    TCursorList FCursorList;
    std::shared_ptr<IECGStorage> FECGStorage;
    std::unique_ptr<TECGThread> FECGThread;
    bool FFreeze = false;
    int FGapBetweenTraces = 0;
    TFColor FHalfUnitLineColor = FColorRGB(255, 255, 160);
    TKordavexTime FInitECGTime = 0;
    bool FInitialized = false;
    TKordavexTime FLastDrawingTime = 0; // newest record drawn
    int FDesiredNumberOfTraces = 3;
    TKordavexTime FMaxTime = 0;
    TKordavexTime FMinTime = 0;
    std::array<int, 5> FSmallLines{};
    int FCurrentNumberOfTraces = 1;
    int FNumberOfStripes = 1;
    std::shared_ptr<ISimState> FSimState;
    double FSpeed = 25.0;
    bool FTimeInitialized = false;
    TTraceList FTraceList;
    TFColor FUnitLineColor = FColorRGB(224, 224, 0);
    int FUnitSize = 5;
    int64_t FX0int = 0;
    int FZoomIdx = 1;
    QImage FDrawImage;
    int FSpeedIdx = 1;
    bool FDrawPulses = true;
    bool FDrawCrossPulses = false;
    TCombinedSubjectPtr FOnDrawingChanged;
    double FPixelsPerInch = KECGDefaultPixelsPerInch;
    TStripeCoordinates FCoordinates; // traces of stripe 0; stripe s is shifted by StripeTop(s)

    TECGGeometry Geometry() const { return {FUnitSize, FSpeed}; }

private:
    mutable std::mutex FScreenLock;
    QImage FScreenImage;
    std::function<void()> FOnScreenChanged;
    std::vector<std::pair<TGUID, TMessagePtr>> FPending;
    std::vector<uint8_t> FRowKind; // per image row: 0 background, 1 plain, 2 thin line, 3 unit line
    std::vector<TECGNewValues> FBuffer;
    std::vector<QPoint> FPoints;
    std::vector<QRgb> FGridRows[4];
    QRect FDirty;
    bool FScreenPending = false;
    int64_t FDrawSteps = 0;
    void SetSpeedIdxLocked(int AValue);
    void SetZoomIdxLocked(int AValue);
    void ReLayout();
    void ScreenChanged();
    void MoveCursor(bool ALeft, int AStep);
    void DrawCursors(QImage& AImage) const;
};
