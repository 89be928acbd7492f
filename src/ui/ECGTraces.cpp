/*
 * Maps each lead to its storage channel, initial scale and pace markers, and builds trace objects
 * from that table. TTraceList rebuilds or prunes its traces when the wanted leads or the device
 * type change. It keeps scales across rebuilds and hands the list's colours and freeze state to
 * each new trace. TCombinedTrace mixes two channels with signs and shows zero when it has no
 * channels.
 */
#include "ECGTraces.h"

#include "ECGGeometry.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <map>

namespace {
struct TLeadInfo {
    TECGLead Lead;
    const char* Name;
    int Channel;
    double ScaleMilliVolts; // initial mV/cm
    // A mask of 0 means every pace event gets a full marker on that lead.
    uint32_t PaceEvents;    // bit n: pace event number n gets a full marker; 0 = all
};
constexpr uint32_t Ev(int N) {
    return uint32_t(1) << N;
}

// Lead vocabulary: name, storage channel, initial scale and pace markers.
constexpr std::array<TLeadInfo, 12> KLeads{{
    {elNone, "", -1, 10, 0},
    {elI, "I", hcLeadI, 2, 0},
    {elII, "II", hcLeadII, 2, 0},
    {elIII, "III", hcLeadIII, 2, 0},
    {elA, "A", hcAtrialTip, 5, Ev(1) | Ev(4)},
    {elRV, "RV", hcRVTip, 20, Ev(2) | Ev(4)},
    {elLV, "LV", hcLVTip, 20, Ev(3) | Ev(4)},
    {elShk, "Shk", hcRVCoil, 10, 0},
    {elSVC, "SVC", hcSVCCoil, 10, 0},
    {elPri, "Pri", hcRVRing, 10, 0},
    {elSec, "Sec", hcRVTip, 10, 0},
    {elCS, "CS", hcRVTip, 10, Ev(4) | Ev(10)},
}};

// Linear search; a value missing from KLeads yields nullptr, which callers turn into an empty
// name, channel -1 or 10 mV/cm.
const TLeadInfo* Info(TECGLead ALead) {
    for (const auto& I : KLeads)
        if (I.Lead == ALead) return &I;
    return nullptr;
}

// Channels outside 0..KHWChannelCount-1, including -1 for no channel, read as 0 V, so such traces
// draw a flat baseline.
double ChannelValue(const TECGNewValues& R, int AChannel) {
    return AChannel >= 0 && AChannel < KHWChannelCount ? double(R.WaveData[size_t(AChannel)]) : 0.0;
}
} // namespace

std::string ECGLeadName(TECGLead ALead) {
    const TLeadInfo* I = Info(ALead);
    return I ? I->Name : "";
}

TECGLeads ECGAllowedLeads(TDeviceTypeEnum ADeviceType) {
    switch (ADeviceType) {
    case dtStandard:
        return {elI, elII, elIII, elA, elRV, elShk};
    case dtBiventricular:
    case dtQuadripolar:
        return {elI, elII, elIII, elA, elRV, elLV, elShk};
    case dtSICD:
        return {elI, elII, elIII, elPri, elSec};
    case dtTemporary:
        return {elI, elII, elIII, elA, elRV};
    case dtCSP:
        return {elI, elII, elIII, elA, elLV, elShk, elCS};
    default:
        return {elI, elII, elIII}; // types without a defined set: the surface leads
    }
}

TTrace::TTrace(TECGDrawing* AOwner, TECGLead ALead)
    : TECGBaseParts(AOwner), FLead(ALead), FScale(InitialScale(ALead)) {}

double TTrace::InitialScale(TECGLead ALead) {
    const TLeadInfo* I = Info(ALead);
    // Example: lead RV's table value 20 mV/cm becomes 0.020 V/cm. This path bypasses SetScale's
    // range check.
    return (I ? I->ScaleMilliVolts : 10.0) / 1000.0;
}

bool TTrace::ShowsPaceEvent(int AEventNumber) const {
    const TLeadInfo* I = Info(FLead);
    if (!I || I->PaceEvents == 0) return true;
    // Example: lead A (events 1 and 4) gets a full marker for event 4 but not for event 2. Numbers
    // outside 0..31 are refused before the shift.
    return AEventNumber >= 0 && AEventNumber < 32 && (I->PaceEvents & Ev(AEventNumber)) != 0;
}

int TTrace::GetChannel() const {
    const TLeadInfo* I = Info(FLead);
    return I ? I->Channel : -1;
}

std::string TTrace::GetResolutionCaption() const {
    char B[32];
    // Example: a scale of 0.002 V/cm gives "2 mV/cm"; the 32-byte buffer bounds the text.
    std::snprintf(B, sizeof B, "%.0f mV/cm", FScale * 1000.0);
    return B;
}

double TTrace::GetValue(const TECGNewValues& ARecord) const {
    return ChannelValue(ARecord, GetChannel());
}

TChannelMinMaxValues TTrace::GetMinMaxValues(const IECGStorage& AStorage) const {
    return AStorage.GetMinMaxValues(GetChannel());
}

int TTrace::PaceEventOf(const TPace& APace) {
    // The order sets priority: a pace with both event 2 and event 4 present reports 2.
    for (int E : {1, 2, 3, 4, 10})
        if (APace.Origin(E) != psNone) return E;
    return 0;
}

bool TTrace::SetScale(double AScale) {
    // 1..50 mV/cm, with a little slack for values computed in mV.
    if (!(AScale >= KECGMinScale * 0.999 && AScale <= KECGMaxScale * 1.001)) return false;
    // Out-of-range values leave FScale unchanged, and the false result tells callers such as
    // SetTraces that the old scale stayed.
    FScale = AScale;
    return true;
}

double TCombinedTrace::GetValue(const TECGNewValues& ARecord) const {
    // A default-built TCombinedTrace has both channels at -1, so it draws 0 V and reports an empty
    // range.
    if (FChannel1 < 0 || FChannel2 < 0) return 0.0;
    return FSign2 * ChannelValue(ARecord, FChannel1) + FSign1 * ChannelValue(ARecord, FChannel2);
}

TChannelMinMaxValues TCombinedTrace::GetMinMaxValues(const IECGStorage& AStorage) const {
    if (FChannel1 < 0 || FChannel2 < 0) return {};
    return AStorage.GetMinMaxValues(FChannel1, FChannel2, FSign1, FSign2);
}

std::unique_ptr<TTrace> CreateTrace(TECGDrawing* AOwner, TECGLead ALead) {
    switch (ALead) {
    case elI:
        return std::make_unique<TTraceAI>(AOwner);
    case elII:
        return std::make_unique<TTraceAII>(AOwner);
    case elIII:
        return std::make_unique<TTraceAIII>(AOwner);
    case elA:
        return std::make_unique<TTraceA>(AOwner);
    case elRV:
        return std::make_unique<TTraceRV>(AOwner);
    case elLV:
        return std::make_unique<TTraceLV>(AOwner);
    case elShk:
        return std::make_unique<TTraceRVC>(AOwner);
    case elSVC:
        return std::make_unique<TTraceSVC>(AOwner);
    case elPri:
        return std::make_unique<TTracePri>(AOwner);
    case elSec:
        return std::make_unique<TTraceSec>(AOwner);
    case elCS:
        return std::make_unique<TTraceCSP>(AOwner);
    default:
        return std::make_unique<TCombinedTrace>(AOwner);
    }
}

void TTraceList::SetTraces(TECGLeads ATraces) {
    std::map<int, double> Scales;
    for (const auto& T : FList)
        Scales[T->GetLead()] = T->GetScale();
    // The first trace stands for the whole list's freeze state, since TTraceList::SetFreeze sets
    // every trace alike.
    const bool Frozen = !FList.empty() && FList.front()->GetFreeze();
    FList.clear();
    const TECGLeads Allowed = AllowedTraces();
    // Walking lead values in order gives the list lead order and makes duplicates impossible,
    // whatever order ATraces holds.
    for (int L = 0; L <= KECGLeadMax; ++L) {
        const auto Lead = TECGLead(L);
        if (!ATraces.Contains(Lead) || !Allowed.Contains(Lead) || !Info(Lead)) continue;
        auto T = CreateTrace(FOwner, Lead);
        // Example: switching from {I, RV} to {RV, LV} keeps RV's scale; LV starts at its table
        // scale.
        if (auto It = Scales.find(L); It != Scales.end()) T->SetScale(It->second);
        FList.push_back(std::move(T));
    }
    // Reached when nothing requested is allowed, e.g. only LV on dtStandard.
    if (FList.empty()) FList.push_back(CreateTrace(FOwner, elI));
    for (const auto& T : FList) {
        T->SetColor(FTraceColor);
        T->SetFreezeColor(FFreezeColor);
        // New traces take the list's colours and the freeze state captured before clearing.
        T->SetFreeze(Frozen);
    }
}

TECGLeads TTraceList::GetTraces() const {
    TECGLeads R;
    for (const auto& T : FList)
        R.Include(T->GetLead());
    return R;
}

void TTraceList::SetDeviceType(TDeviceTypeEnum ADeviceType) {
    FDeviceType = ADeviceType;
    const TECGLeads Allowed = AllowedTraces();
    // Kept traces retain their order and scales; nothing is added for leads the new type newly
    // allows.
    std::erase_if(FList, [&](const std::unique_ptr<TTrace>& T) { return !Allowed.Contains(T->GetLead()); });
    if (FList.empty()) {
        FList.push_back(CreateTrace(FOwner, elI));
        // Only the colours are set here; the new trace keeps its own default freeze state.
        FList.back()->SetColor(FTraceColor);
        FList.back()->SetFreezeColor(FFreezeColor);
    }
}

void TTraceList::SetTraceColor(TFColor A) {
    FTraceColor = A;
    for (const auto& T : FList)
        T->SetColor(A);
}

void TTraceList::SetFreezeColor(TFColor A) {
    FFreezeColor = A;
    for (const auto& T : FList)
        T->SetFreezeColor(A);
}

void TTraceList::SetFreeze(bool A) {
    for (const auto& T : FList)
        T->SetFreeze(A);
}
