#pragma once
// The scrolling strip: one stripe, the newest time one unit before the right edge; the picture
// moves left as time passes and the freed strip gets fresh paper.
#include "ECGDrawing.h"

class TShiftingECG final : public TECGDrawing {
public:
    using TECGDrawing::TECGDrawing;
    ~TShiftingECG() override;

protected:
    void LayOut(int AWidth, int AHeight) override;
    void InitTimeAxis(TKordavexTime AOrigin, TKordavexTime ANow) override;
    void PrepareSpan(TKordavexTime ANow) override;
    void AfterSpan(TKordavexTime ANow) override;
    TKordavexTime ShownSpan() const override;
    void InitReviewAxis(bool AKeepLayout) override;
    int64_t StripeColumns() const override { return int64_t(1) << 40; }
    int64_t PagePosition(int64_t AQ) const override { return AQ; }
    int64_t GridPhase() const override { return FX0Grid; }
    TKordavexTime CursorTime(const TCursor& ACursor) const override;
    bool PaperBelowTraces() const override { return true; }

private:
    TKordavexTime FNextDisplayTime = -1; // next 200 ms mark to publish
    int64_t FX0Grid = 0;                 // absolute pixel of column 0 (grid phase)
    int64_t FXAbs = 0;                   // absolute pixel of the current time
    void SetAxis(int64_t AXAbs);
};
