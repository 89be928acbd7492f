#include "SpinningECG.h"

#include "core/HeartModelMessages.h"
#include "interfaces/ECGChart.h"

#include <algorithm>

TSpinningECG::~TSpinningECG() {
    Stop();
}

void TSpinningECG::LayOut(int AWidth, int AHeight) {
    const int U = FUnitSize;
    FClientWidth = std::max(2, (AWidth - 1) / U) * U + 1;
    const int Wanted = std::max(1, std::min(FDesiredNumberOfTraces, FTraceList.Count()));
    // Fewer traces rather than no stripe.
    int N = Wanted, S = 0, H = 0;
    for (N = Wanted; N >= 1; --N) {
        H = (N - 1) * FGapBetweenTraces + 4 * U * N + 1;
        S = (AHeight + FGapBetweenStripes) / (H + FGapBetweenStripes);
        if (S >= 1) break;
    }
    if (N < 1) { // not even one trace fits: show one anyway
        N = 1;
        S = 1;
        H = 4 * U + 1;
    }
    FCurrentNumberOfTraces = N;
    FNumberOfStripes = S;
    FClientHeight = S * (H + FGapBetweenStripes) - FGapBetweenStripes;
    FCoordinates.assign(size_t(N), {});
    for (int I = 0; I < N; ++I) {
        TTraceCoordinate& C = FCoordinates[size_t(I)];
        C.XLeft = 0;
        C.XRight = FClientWidth - 1;
        C.YTop = I * (4 * U + FGapBetweenTraces);
        C.Y0 = C.YTop + 2 * U;
        C.YBottom = C.YTop + 4 * U;
    }
    FSpinningCoordinates.assign(size_t(S), FCoordinates);
    for (int St = 0; St < S; ++St)
        for (auto& C : FSpinningCoordinates[size_t(St)]) {
            C.YTop += StripeTop(St);
            C.Y0 += StripeTop(St);
            C.YBottom += StripeTop(St);
        }
}

void TSpinningECG::PublishLayout() {
    Publish(nkECGInit, std::make_shared<const TInitECGMessage>(FNumberOfStripes, FCurrentNumberOfTraces));
    for (int S = 0; S < FNumberOfStripes; ++S)
        for (int I = 0; I < FCurrentNumberOfTraces; ++I) {
            const TTraceCoordinate& C = FSpinningCoordinates[size_t(S)][size_t(I)];
            Publish(nkECGInitTrace, std::make_shared<const TInitTraceMessage>(S, I, C.YTop, C.Y0));
        }
}

int64_t TSpinningECG::PagePosition(int64_t AQ) const {
    const int64_t P = PageColumns();
    return ((AQ % P) + P) % P;
}

TKordavexTime TSpinningECG::ShownSpan() const {
    // A page less two units: the erase bar and the unit it keeps clear.
    return TKordavexTime(double(PageColumns() - 2 * FUnitSize) / Geometry().PixelsPerMs());
}

void TSpinningECG::InitTimeAxis(TKordavexTime AOrigin, TKordavexTime ANow) {
    const TECGGeometry G = Geometry();
    FX0int = G.TimeToX(AOrigin);
    FNextX0 = FX0int + PageColumns();
    FLeftUpperTime = AOrigin;
    // The erase bar starts one unit ahead of the write position.
    const int64_t Pos = PagePosition(G.TimeToX(ANow) - FX0int);
    FXClear = ((Pos / FUnitSize) + 1) * FUnitSize % PageColumns();
    Publish(nkECGTime, std::make_shared<const TTimeMessage>(FLeftUpperTime));
}

void TSpinningECG::ClearUnit(int64_t APos) {
    const int64_t Cols = FClientWidth - 1;
    const int Stripe = int(APos / Cols);
    const int Col = int(APos % Cols);
    // The last unit of a stripe also takes the closing column.
    const int Width = Col + FUnitSize >= Cols ? FClientWidth - Col : FUnitSize;
    PaintGrid(QRect(Col, StripeTop(Stripe), Width, StripeHeight()));
}

void TSpinningECG::PrepareSpan(TKordavexTime ANow) {
    const int64_t P = PageColumns();
    const int64_t Half = FClientWidth / 2;
    int64_t E = PagePosition(Geometry().TimeToX(ANow) + FUnitSize - FX0int);
    if (FXClear - E > Half) {
        E += P; // the write position went over the page end; the bar has not yet
    } else if (E - FXClear > Half) {
        return; // the bar is already ahead across the page end
    }
    while (FXClear < E) {
        ClearUnit(FXClear % P);
        FXClear += FUnitSize;
    }
    FXClear %= P;
}

void TSpinningECG::AfterSpan(TKordavexTime ANow) {
    // A new page begins where the old one ended; its start time labels the upper left corner.
    const int64_t X = Geometry().TimeToX(ANow);
    while (X >= FNextX0) {
        FX0int = FNextX0;
        FNextX0 += PageColumns();
        FLeftUpperTime = Geometry().XToTime(FX0int);
        Publish(nkECGTime, std::make_shared<const TTimeMessage>(FLeftUpperTime));
    }
}

void TSpinningECG::InitReviewAxis(bool AKeepLayout) {
    if (!AKeepLayout) {
        // A review page starts with its oldest time in the upper left corner.
        FX0int = Geometry().TimeToX(FMinTime);
        FLeftUpperTime = FMinTime;
        Publish(nkECGTime, std::make_shared<const TTimeMessage>(FLeftUpperTime));
    }
}

TKordavexTime TSpinningECG::CursorTime(const TCursor& ACursor) const {
    const TECGGeometry G = Geometry();
    const int Pitch = StripeHeight() + FGapBetweenStripes;
    const int Stripe = std::clamp(ACursor.GetY() / std::max(1, Pitch), 0, FNumberOfStripes - 1);
    int64_t Q = FX0int + int64_t(Stripe) * (FClientWidth - 1) + ACursor.GetX();
    // The page wraps: the cursor's time is the newest shown time at that position.
    const TKordavexTime Newest = std::max(FMaxTime, FCurrentDrawingTime);
    for (int I = 0; I < 1000 && G.XToTime(Q) > Newest; ++I)
        Q -= PageColumns();
    for (int I = 0; I < 1000 && G.XToTime(Q + PageColumns()) <= Newest; ++I)
        Q += PageColumns();
    return G.XToTime(Q);
}

int64_t TSpinningECG::GetXClear() const {
    TLock L(FCriticalSection);
    return FXClear;
}

TKordavexTime TSpinningECG::GetLeftUpperTime() const {
    TLock L(FCriticalSection);
    return FLeftUpperTime;
}
