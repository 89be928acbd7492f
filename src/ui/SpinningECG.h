#pragma once
// The sweeping chart: stripes one above the other form one page; the newest samples are written
// left to right, stripe after stripe, and an erase bar one unit ahead removes the old curves.
#include "ECGDrawing.h"

using TSpinningCoordinates = std::vector<TStripeCoordinates>;

class TSpinningECG final : public TECGDrawing {
public:
    using TECGDrawing::TECGDrawing;
    ~TSpinningECG() override;

    // Page position of the erase bar (for tests).
    int64_t GetXClear() const;
    TKordavexTime GetLeftUpperTime() const;

protected:
    void LayOut(int AWidth, int AHeight) override;
    void InitTimeAxis(TKordavexTime AOrigin, TKordavexTime ANow) override;
    void PrepareSpan(TKordavexTime ANow) override;
    void AfterSpan(TKordavexTime ANow) override;
    TKordavexTime ShownSpan() const override;
    void InitReviewAxis(bool AKeepLayout) override;
    int64_t StripeColumns() const override { return FClientWidth - 1; }
    int64_t PagePosition(int64_t AQ) const override;
    int64_t GridPhase() const override { return 0; }
    TKordavexTime CursorTime(const TCursor& ACursor) const override;
    int StripeTop(int AStripe) const override { return AStripe * (StripeHeight() + FGapBetweenStripes); }
    void PublishLayout() override;

private:
    TSpinningCoordinates FSpinningCoordinates;
    int FGapBetweenStripes = 8;
    TKordavexTime FLeftUpperTime = 0;
    int64_t FNextX0 = 0;
    int64_t FXClear = 0;
    int64_t PageColumns() const { return int64_t(FNumberOfStripes) * (FClientWidth - 1); }
    void ClearUnit(int64_t APos);
};
