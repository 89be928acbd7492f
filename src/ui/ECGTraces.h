#pragma once
// The leads a chart can show, one trace object per shown lead, and the trace list that keeps
// only the leads allowed for the device type. Qt-free: the chart does the painting.
#include "interfaces/ECGLeads.h"
#include "interfaces/ECGStorage.h"
#include "interfaces/Types.h"

#include <memory>
#include <string>
#include <vector>

class TECGDrawing;

// 24-bit RGB colour (0xRRGGBB).
using TFColor = uint32_t;
constexpr TFColor FColorRGB(int R, int G, int B) {
    return TFColor((R & 255) << 16 | (G & 255) << 8 | (B & 255));
}

// Display name of a lead ("I", "RV", ...); empty for values without a lead.
std::string ECGLeadName(TECGLead ALead);
// The leads a chart may show for a device type.
TECGLeads ECGAllowedLeads(TDeviceTypeEnum ADeviceType);

// A piece of a chart the helpers below hang on.
class TECGBaseParts {
public:
    explicit TECGBaseParts(TECGDrawing* AOwner) : FOwner(AOwner) {}
    virtual ~TECGBaseParts() = default;
    TECGDrawing* Owner() const { return FOwner; }

protected:
    TECGDrawing* FOwner;
};

struct TIntSegment {
    int XFrom = 0, XTo = 0, YFrom = 0, YTo = 0, Stripe = 0;
};

// One shown lead: where its samples come from, its scale and colours.
class TTrace : public TECGBaseParts {
public:
    TTrace(TECGDrawing* AOwner, TECGLead ALead);

    // Whether a pace of this electrode event number gets a full marker on this trace.
    virtual bool ShowsPaceEvent(int AEventNumber) const;
    virtual TECGLead GetLead() const { return FLead; }
    // Storage channel (-1: none).
    virtual int GetChannel() const;
    // "%.0f mV/cm" of the scale.
    virtual std::string GetResolutionCaption() const;
    // The trace's value (volts) in a channel record.
    virtual double GetValue(const TECGNewValues& ARecord) const;
    // The value range of the last seconds of storage (volts, always containing 0).
    virtual TChannelMinMaxValues GetMinMaxValues(const IECGStorage& AStorage) const;
    // Pace event of a record: the first of 1, 2, 3, 4, 10 present, 0 when none.
    static int PaceEventOf(const TPace& APace);

    TFColor GetColor() const { return FColor; }
    void SetColor(TFColor A) { FColor = A; }
    TFColor GetFreezeColor() const { return FFreezeColor; }
    void SetFreezeColor(TFColor A) { FFreezeColor = A; }
    bool GetFreeze() const { return FFreeze; }
    void SetFreeze(bool A) { FFreeze = A; }
    // The colour to draw with now.
    TFColor DrawColor() const { return FFreeze ? FFreezeColor : FColor; }
    bool GetPaintPaces() const { return FPaintPaces; }
    void SetPaintPaces(bool A) { FPaintPaces = A; }
    double GetScale() const { return FScale; }
    // V/cm; values outside 1..50 mV/cm are ignored. Returns whether the scale was taken.
    bool SetScale(double AScale);
    static double InitialScale(TECGLead ALead);

    TIntSegment FLastDrawSegment;

protected:
    TECGLead FLead;
    TFColor FColor = FColorRGB(0, 0, 0);
    TFColor FFreezeColor = FColorRGB(0, 0, 160);
    bool FPaintPaces = true;
    double FScale;
    bool FFreeze = false;
};

// The trace classes, one per lead.
template <TECGLead L> class TTraceOf final : public TTrace {
public:
    explicit TTraceOf(TECGDrawing* AOwner) : TTrace(AOwner, L) {}
};
using TTraceAI = TTraceOf<elI>;
using TTraceAII = TTraceOf<elII>;
using TTraceAIII = TTraceOf<elIII>;
using TTraceA = TTraceOf<elA>;
using TTraceRV = TTraceOf<elRV>;
using TTraceLV = TTraceOf<elLV>;
using TTraceRVC = TTraceOf<elShk>;
using TTraceSVC = TTraceOf<elSVC>;
using TTracePri = TTraceOf<elPri>;
using TTraceSec = TTraceOf<elSec>;
using TTraceCSP = TTraceOf<elCS>;

// A lead derived from two channels: ASign2 * channel1 + ASign1 * channel2 (the storage's form).
// Lead 0 has no channel and shows nothing.
class TCombinedTrace final : public TTrace {
public:
    TCombinedTrace(TECGDrawing* AOwner, int AChannel1 = -1, int AChannel2 = -1, int ASign1 = 1,
                   int ASign2 = 1)
        : TTrace(AOwner, elNone), FChannel2(AChannel2), FSign1(ASign1), FSign2(ASign2), FChannel1(AChannel1) {
    }
    int GetChannel() const override { return FChannel1; }
    int GetChannel2() const { return FChannel2; }
    double GetValue(const TECGNewValues& ARecord) const override;
    TChannelMinMaxValues GetMinMaxValues(const IECGStorage& AStorage) const override;

private:
    int FChannel2, FSign1, FSign2, FChannel1;
};

// Creates the trace class of a lead (TCombinedTrace for lead 0 and unknown values).
std::unique_ptr<TTrace> CreateTrace(TECGDrawing* AOwner, TECGLead ALead);

class TTraceList : public TECGBaseParts {
public:
    explicit TTraceList(TECGDrawing* AOwner) : TECGBaseParts(AOwner) { SetTraces(TECGLeads{elI}); }

    static TECGLeads AllowedTraces(TDeviceTypeEnum ADeviceType) { return ECGAllowedLeads(ADeviceType); }
    TECGLeads AllowedTraces() const { return AllowedTraces(FDeviceType); }
    // Shows ATraces that the device type allows, in lead order; keeps the scales of leads shown
    // before; never leaves the list empty (lead I).
    void SetTraces(TECGLeads ATraces);
    TECGLeads GetTraces() const;
    // Drops the traces the new type does not allow (lead I when none remains).
    void SetDeviceType(TDeviceTypeEnum ADeviceType);
    TDeviceTypeEnum GetDeviceType() const { return FDeviceType; }

    int Count() const { return int(FList.size()); }
    TTrace& operator[](int AIdx) const { return *FList.at(size_t(AIdx)); }
    void SetTraceColor(TFColor A);
    TFColor GetTraceColor() const { return FTraceColor; }
    void SetFreezeColor(TFColor A);
    TFColor GetFreezeColor() const { return FFreezeColor; }
    void SetFreeze(bool A);

private:
    TDeviceTypeEnum FDeviceType = dtStandard;
    TFColor FFreezeColor = FColorRGB(0, 0, 160);
    std::vector<std::unique_ptr<TTrace>> FList;
    TFColor FTraceColor = FColorRGB(0, 0, 0);
};
