// The parameters and programs of the element network: every clinical setting is made by
// re-timing, blocking or unblocking connections and by changing refractory periods.
#include "ElementList.h"

#include "core/HeartModelMessages.h"
#include "core/KordavexError.h"
#include "interfaces/NotificationKinds.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Grid stepping of the fast change commands with the two breakpoints AMin, AMax and one step.
int ChangeFast(int ACurrent, bool AUp, int AMin, int AMax, int AStep) {
    // Moves one step first, so a value already on the grid leaves it. For example, min 50, step
    // 10: up from 170 gives R 171, floors to 170, is not above 170 and becomes 180. Down from 170
    // gives 169, which floors to 160. Up from 173 gives 180, and down from 173 gives 170.
    const int R = ACurrent + (AUp ? 1 : -1);
    // Reaching or passing a bound returns the bound, even when it is not on the grid.
    if (R <= AMin) return AMin;
    if (R >= AMax) return AMax;
    // R - AMin is positive here, so the integer division floors onto the grid that starts at AMin.
    int V = AMin + AStep * ((R - AMin) / AStep);
    if (AUp && V <= ACurrent) V += AStep;
    return V;
}

// The 25 atrial and conduction-system connections that a short PR interval scales.
constexpr int CScaledConnections[25][2] = {
    {2, 3},   {3, 6},   {4, 5},   {5, 6},   {8, 9},   {9, 10},  {10, 11}, {11, 12}, {11, 22},
    {12, 23}, {12, 13}, {13, 24}, {15, 16}, {16, 17}, {16, 25}, {17, 26}, {18, 19}, {19, 20},
    {19, 25}, {20, 26}, {9, 14},  {14, 15}, {14, 18}, {15, 22}, {18, 22}};

using TPairs = std::initializer_list<std::pair<int, int>>;

} // namespace

// ConnectionTo gives null when A has no connection to B. In that case the reset is skipped.
void TElementList::ResetD(int A, int B) {
    if (auto* C = Element(A)->ConnectionTo(B)) C->ResetDelay();
}

// Adds D over each pair of neighbours. For example {2,3,6} is D(2,3) + D(3,6). A list with one or
// no number gives 0. Prev points into the list, which stays alive for the whole loop.
int TElementList::PathDelay(std::initializer_list<int> APath) const {
    int Sum = 0;
    const int* Prev = nullptr;
    for (const int& N : APath) {
        if (Prev) Sum += D(*Prev, N);
        Prev = &N;
    }
    return Sum;
}

// --- PR interval and AV node timing ---

int TElementList::GetPRInterval() const {
    // With RBBB the ventricles are reached over the left bundle (14 to 26), so the LV tip
    // difference is part of the PR interval. Otherwise the path runs over the right bundle to 23.
    if (GetRBBB()) return PathDelay({2, 3, 6, 7, 8, 9, 14, 15, 16, 17, 26}) + FLVTipDelay;
    return PathDelay({2, 3, 6, 7, 8, 9, 10, 11, 12, 23});
}

int TElementList::PRFixedPart() const {
    if (GetRBBB()) return PathDelay({2, 3, 6}) + PathDelay({8, 9, 14, 15, 16, 17, 26}) + FLVTipDelay;
    return PathDelay({2, 3, 6}) + PathDelay({8, 9, 10, 11, 12, 23});
}

int TElementList::WenckebachFixedPart() const {
    return PathDelay({2, 3, 6}) + PathDelay({8, 9, 10, 11, 22});
}

// Clamps first, so values outside 50..400 ms act as the nearest bound.
void TElementList::SetPRInterval(int AValue) {
    const int V = std::clamp(AValue, CPRIntervalMin, CPRIntervalMax);
    for (const auto& C : CScaledConnections) {
        TBaseConnection* Conn = Element(C[0])->ConnectionTo(C[1]);
        // Below 115 ms each of the 25 connections gets its start delay times V/115, at least 1.
        // For example, V 100 with a start delay of 20 gives 17.39, which rounds to 17. From 115 up
        // they get their start delays back.
        if (V < 115)
            Conn->SetDelay(std::max(1, RoundHalfEven(Conn->GetDelayInit() * V / 115.0)));
        else
            Conn->ResetDelay();
    }
    // The fixed part is measured after the scaling, so the AV node gets exactly V minus the rest
    // and GetPRInterval adds up to V again.
    SetAVNodeInterval(V - PRFixedPart());
    // 0 is outside the CSP range, so the stored CSP interval stays. It is then applied again
    // against the new delays.
    SetCSPCSQRSInterval(0);
}

void TElementList::SetAVNodeInterval(int AValue) {
    SetD(6, 7, AValue / 2);
    // Reading D(6,7) back, not AValue/2, keeps the sum exact for odd values. For example, 125
    // becomes 62 and 63.
    SetD(7, 8, AValue - D(6, 7));
}

void TElementList::ChangePRIntervalFast(bool AUp) {
    SetPRInterval(ChangeFast(GetPRInterval(), AUp, CPRIntervalMin, CPRIntervalMax, 10));
}

// --- Retrograde conduction time ---

int TElementList::GetRPInterval() const {
    return PathDelay({23, 12, 11, 10, 9, 8, 7, 6, 3, 2});
}

void TElementList::SetRPInterval(int AValue) {
    const int V = std::clamp(AValue, CRPIntervalMin, CRPIntervalMax);
    // The two atrial retrograde delays are 20 when the requested value is above 80, else 9.
    const int Atrial = AValue > 80 ? 20 : 9;
    SetD(6, 3, Atrial);
    SetD(3, 2, Atrial);
    // The rest of the path is GetRPInterval() minus the old AV-node part, so C is the new AV-node
    // part, at least 2. For example, V 250 with a rest of 150 gives C 100, split 50 and 50.
    const int C = std::max(2, V + D(8, 7) + D(7, 6) - GetRPInterval());
    SetD(7, 6, C / 2);
    SetD(8, 7, C - D(7, 6));
}

void TElementList::ChangeRPIntervalFast(bool AUp) {
    SetRPInterval(ChangeFast(GetRPInterval(), AUp, CRPIntervalMin, CRPIntervalMax, 10));
}

// --- Block rate ---

int TElementList::GetBlockRate() const {
    if (SecondDegreeAVBlock()) return RoundHalfEven(FBlockRateMobitz);
    return RoundHalfEven(Element(8)->GetlimitRate());
}

int TElementList::GetDesiredBlockRate() const {
    return FDesiredBlockRate == 0 ? 285 : FDesiredBlockRate;
}

void TElementList::SetBlockRate(double AValue) {
    const double C = std::clamp(AValue, double(CWenckeRateMin), double(CWenckeRateMax));
    // During a second-degree block, the rate is only stored as the Mobitz rate and published as
    // nkBlockRate, and the refractory periods stay. The Mobitz rate then acts through AVBlockBeat.
    if (FBlock && SecondDegreeAVBlock() && !FStoppingAVBlock) {
        FBlockRateMobitz = C;
        DoNotify(nkBlockRate, MakeDataMessage<int>(RoundHalfEven(C)));
        return;
    }
    FDesiredBlockRate = RoundHalfEven(C);
    ApplyBlockRateRefractoryPeriods(C);
}

void TElementList::ApplyBlockRateRefractoryPeriods(double ARate) {
    // The set refractory period whose rate-adjusted value is the interval of ARate, so that the
    // AV node follows up to ARate beats per minute and blocks faster ones.
    const double R = std::clamp(ARate, double(CWenckeRateMin), double(CWenckeRateMax));
    const double I = 60000.0 / R;
    int P;
    if (I < 2000) {
        const double X = 2000.0 - I;
        P = RoundHalfEven(I / (1.0 - 0.00004 * X - 0.00000004 * X * X));
    } else {
        P = RoundHalfEven(I);
    }
    // The AV node and His elements 8, 6, 7 and 9 get the same period, and the ventricles follow
    // with it.
    for (int N : {8, 6, 7, 9})
        Element(N)->SetRefractoryPeriod(P);
    AdjustVentricleRefraktoryPeriods(P);
}

// --- Plain stored parameters ---

void TElementList::SetCouplingInterval(int AValue) {
    FCouplingInterval = std::clamp(AValue, CCouplingIntervalMin, CCouplingIntervalMax);
}
void TElementList::SetVulnerablePhaseInterval(int AValue) {
    FVulnerablePhaseInterval = std::clamp(AValue, CVulnerablePhaseIntervalMin, CVulnerablePhaseIntervalMax);
}
void TElementList::SetIntrinsicFarfieldInterval(int AValue) {
    FIntrinsicFarfieldInterval =
        std::clamp(AValue, CIntrinsicFarfieldIntervalMin, CIntrinsicFarfieldIntervalMax);
}
void TElementList::SetPacedFarfieldInterval(int AValue) {
    FPacedFarfieldInterval = std::clamp(AValue, CPacedFarfieldIntervalMin, CPacedFarfieldIntervalMax);
}

void TElementList::SetFarfieldIntValue(int AValue) {
    // For example, -1 or a value at EnumCount sets ffOff and logs the number.
    if (AValue >= 0 && AValue < EnumCount<TFarFieldEnum>()) {
        FFarfield = TFarFieldEnum(AValue);
        return;
    }
    FFarfield = ffOff;
    TKordavexFactory::ErrorLog()->Write(
        std::string("TElementList"),
        EKordavexError("SetFarfieldIntValue: " + std::to_string(AValue) + " is no TFarFieldEnum value"));
}

// --- Pace latencies ---

int TElementList::GetAPacePLatency() const {
    return D(27, 2);
}
void TElementList::SetAPacePLatency(int AValue) {
    SetD(27, 2, std::clamp(AValue, CLatencyMin, CLatencyMax));
}

int TElementList::GetVPaceQLatency() const {
    // The reference dynamic_cast throws std::bad_cast when element 28 is not an IElectrodeElement.
    return dynamic_cast<const IElectrodeElement&>(*Element(28)).GetPaceLatency();
}

void TElementList::SetVPaceQLatency(int AValue) {
    const int V = std::clamp(AValue, CLatencyMin, CLatencyMax);
    for (int N : {28, 32, 40, 42})
        dynamic_cast<IElectrodeElement&>(*Element(N)).SetPaceLatency(V);
}

// --- Conduction-system pacing ---

void TElementList::SetCSPSidePathBlock() {
    const bool CSP = DeviceType() == dtCSP;
    const bool CompleteBlock = Blocked(8, 9);
    // The side path 7<->41 is open only for a CSP device without LBBB and without a complete block
    // at 8->9. Its backward direction is also closed while retrograde conduction 7->6 is blocked.
    const bool Side = GetLBBB() || CompleteBlock || !CSP;
    Block(7, 41, Side);
    Block(41, 7, Side || Blocked(7, 6));
    // The link between 41 and the left bundle (14) is open only for CSP devices.
    Block(14, 41, !CSP);
    Block(41, 14, !CSP);
    // With conduction-system pacing the right ventricular electrode is out of use.
    Block(23, 28, CSP);
    Block(28, 23, CSP);
}

void TElementList::SetCSPCSQRSInterval(int AValue) {
    // Values outside 16..35, such as 0, leave the stored interval as it is.
    if (AValue >= CCSPCSQRSIntervalMin && AValue <= CCSPCSQRSIntervalMax) FCSPCSQRSInterval = AValue;
    if (FCSPCSQRSInterval == 0) return;
    // The side delay 41->14 is what remains of the QRS interval after 14->15->22, at least 1. For
    // example, 25 with a path of 15 gives 10.
    const int Side = FCSPCSQRSInterval - PathDelay({14, 15, 22});
    SetD(41, 14, Side > 0 ? Side : 1);
    // 7->41 is the normal path 7->8->9->14 minus the side delay, at least 1. The side path then
    // reaches 14 no sooner than the normal path does.
    const int Conduction = PathDelay({7, 8, 9, 14}) - D(41, 14);
    SetD(7, 41, Conduction > 0 ? Conduction : 1);
}

// --- Distance to the ventricular re-entry circuit ---

int TElementList::GetDistanceToVTCircuit() const {
    return D(38, 23);
}

void TElementList::SetDistanceToVTCircuit(int AValue) {
    // Limited like the other intervals: a distance beyond the range would overflow the
    // re-entry circuit's positions.
    const int V = std::clamp(AValue, CDistanceToVTCircuitMin, CDistanceToVTCircuitMax);
    SetD(38, 23, V);
    // The circuit reaches 23 from 39 35 ms later than it reaches 25.
    SetD(39, 23, V + 35);
    SetD(39, 25, V);
}

// --- Ventricular activation intervals and LV electrode delays ---

int TElementList::GetRVLVIntervalMin() const {
    return GetLBBB() || GetRBBB() ? 10 : 0;
}

int TElementList::GetRVLVIntervalMax() const {
    if (!GetLBBB() && !GetRBBB()) return 0;
    // The QRS width of the ECG settings. Without them, CBBBQRSWidthDefault.
    return FECGSettings ? FECGSettings->GetBBBQRSWidth() : CBBBQRSWidthDefault;
}

// For example, LBBB with base 100 and difference 10 gives 110. RBBB with base 100 and difference
// 10 gives 90. Without a block, the difference itself.
int TElementList::LVDelay(int ADiff) const {
    if (GetLBBB()) return FRVLVInterval + ADiff;
    if (GetRBBB()) return FLVRVInterval - ADiff;
    return ADiff;
}

int TElementList::GetRVLVInterval() const {
    if (GetLBBB()) return FRVLVInterval + FLVTipDelay;
    if (GetRBBB()) return FLVRVInterval - FLVTipDelay;
    return 0;
}

void TElementList::SetRVLVInterval(int AValue) {
    // The max with the minimum keeps clamp's bounds in order even when the ECG width is below 10.
    const int V =
        std::clamp(AValue, GetRVLVIntervalMin(), std::max(GetRVLVIntervalMin(), GetRVLVIntervalMax()));
    // Each branch stores its base and then re-times the delays of its block.
    if (GetLBBB()) {
        FRVLVInterval = V;
        AdjustLBBBDelays();
    } else if (GetRBBB()) {
        FLVRVInterval = V;
        AdjustRBBBDelays();
    }
}

void TElementList::SetOneLVDelay(int AWhich, int AValue) {
    const int Min = GetRVLVIntervalMin(), Max = std::max(Min, GetRVLVIntervalMax());
    // All four absolute delays are read and clamped, because SetLVDelays rebuilds the base from
    // all of them.
    int V[4] = {GetLVTipDelay(), GetLVRing2Delay(), GetLVRing3Delay(), GetLVRing4Delay()};
    V[AWhich] = AValue;
    for (int& X : V)
        X = std::clamp(X, Min, Max);
    SetLVDelays(V[0], V[1], V[2], V[3]);
}

void TElementList::SetLVTipDelay(int AValue) {
    SetOneLVDelay(0, AValue);
}
void TElementList::SetLVRing2Delay(int AValue) {
    SetOneLVDelay(1, AValue);
}
void TElementList::SetLVRing3Delay(int AValue) {
    SetOneLVDelay(2, AValue);
}
void TElementList::SetLVRing4Delay(int AValue) {
    SetOneLVDelay(3, AValue);
}

void TElementList::SetLVDelays(int ATip, int ARing2, int ARing3, int ARing4) {
    const int PR = GetPRInterval();
    const bool RBBB = GetRBBB();
    const int S = RBBB ? -1 : 1;
    // G is the earliest delay (LBBB or none) or the latest (RBBB), so every difference is 0 or
    // more. For example, LBBB 120, 125, 130, 140 gives base 120 and differences 0, 5, 10, 20. RBBB
    // 80, 90, 95, 100 gives base 100 and differences 20, 10, 5, 0.
    const int G = RBBB ? std::max({ATip, ARing2, ARing3, ARing4}) : std::min({ATip, ARing2, ARing3, ARing4});
    FLVTipDelay = S * (ATip - G);
    FLVRing2Delay = S * (ARing2 - G);
    FLVRing3Delay = S * (ARing3 - G);
    FLVRing4Delay = S * (ARing4 - G);
    // Without a bundle branch block this stores nothing, so only the differences change.
    SetRVLVInterval(G);
    // Under RBBB the PR interval includes FLVTipDelay, so the PR read before the change is set
    // again.
    SetPRInterval(PR);
}

void TElementList::ResetRVLVDelays() {
    FRVLVInterval = CRVLVIntervalInit;
    FLVRVInterval = CRVLVIntervalInit;
    FLVTipDelay = 0;
    FLVRing2Delay = 5;
    FLVRing3Delay = 10;
    FLVRing4Delay = 15;
}

void TElementList::LimitLVDelays(int AWidth) {
    const bool LBBB = GetLBBB(), RBBB = GetRBBB();
    if (!LBBB && !RBBB) return;
    const int V[4] = {GetLVTipDelay(), GetLVRing2Delay(), GetLVRing3Delay(), GetLVRing4Delay()};
    const int Mx = *std::max_element(V, V + 4), Mn = *std::min_element(V, V + 4);
    // Nothing to do while the latest LV delay already fits into AWidth.
    if (AWidth >= Mx) return;
    if (LBBB)
        FRVLVInterval = std::max(AWidth + Mn - Mx, GetRVLVIntervalMin());
    else
        FLVRVInterval = std::max(AWidth, GetRVLVIntervalMin());
    // Each delay goes through the clamp of SetOneLVDelay against the new range and base.
    SetLVTipDelay(GetLVTipDelay());
    SetLVRing2Delay(GetLVRing2Delay());
    SetLVRing3Delay(GetLVRing3Delay());
    SetLVRing4Delay(GetLVRing4Delay());
}

void TElementList::AdjustLBBBDelays() {
    if (GetLBBB()) {
        // Element 26 (LV lead site) follows element 23 by the RV-LV interval.
        const int A = D(11, 12) + FRVLVInterval + D(12, 23) - D(11, 22);
        SetD(22, 25, A / 2);
        SetD(25, 26, A - D(22, 25));
    } else {
        // Without LBBB, these four connections get their start delays back.
        ResetD(23, 22);
        ResetD(23, 12);
        ResetD(22, 25);
        ResetD(25, 26);
    }
}

void TElementList::AdjustRBBBDelays() {
    if (GetRBBB()) {
        // Element 23 (RV lead site) follows element 26 by the LV-RV interval.
        SetD(22, 23, D(14, 15) + FLVRVInterval + D(15, 16) + D(16, 17) + D(17, 26) - D(14, 18) - D(18, 22));
    } else {
        ResetD(22, 23);
    }
}

// --- Bundle branch blocks ---

bool TElementList::GetLBBB() const {
    return Blocked(9, 14);
}
bool TElementList::GetRBBB() const {
    return Blocked(9, 10);
}

void TElementList::SetLBBB(bool AValue) {
    // Ignored while the factory finalizes.
    if (TKordavexFactory::Finalizing()) return;
    // Refused while any ventricular tachyarrhythmia rhythm is active. With no heart rhythm
    // component the set is empty, so it never refuses.
    if (AValue && (Rhythms().Bits & CVentricularTachyarrhythmias.Bits) != 0) AValue = false;
    if (AValue == GetLBBB()) return;
    // The two bundle branch blocks exclude each other, so RBBB is cleared first.
    if (AValue && GetRBBB()) SetRBBB(false);
    // The PR interval is read before the blocks change its path and is set again afterwards.
    const int PR = GetPRInterval();
    // The crossing 10<->14 is closed while either branch is blocked.
    const bool Cross = AValue || GetRBBB();
    Block(10, 14, Cross);
    Block(14, 10, Cross);
    for (auto [A, B] :
         TPairs{{9, 14}, {14, 9}, {21, 14}, {22, 15}, {22, 18}, {25, 16}, {25, 19}, {26, 17}, {26, 20}})
        Block(A, B, AValue);
    // CSP side paths depend on LBBB, so they are recomputed here.
    SetCSPSidePathBlock();
    ResetRVLVDelays();
    SetPRInterval(PR);
    AdjustLBBBDelays();
}

void TElementList::SetRBBB(bool AValue) {
    // Refused like LBBB during a ventricular tachyarrhythmia. This setter has no finalizing check.
    if (AValue && FHeartRhythm && (Rhythms().Bits & CVentricularTachyarrhythmias.Bits) != 0) AValue = false;
    if (AValue == GetRBBB()) return;
    if (AValue && GetLBBB()) SetLBBB(false);
    const int PR = GetPRInterval();
    Block(9, 10, AValue);
    Block(10, 9, AValue);
    const bool Cross = AValue || GetLBBB();
    Block(10, 14, Cross);
    Block(14, 10, Cross);
    for (auto [A, B] : TPairs{{10, 21}, {21, 10}, {11, 22}, {22, 11}, {12, 23}, {23, 12}, {13, 24}, {24, 13}})
        Block(A, B, AValue);
    ResetRVLVDelays();
    AdjustRBBBDelays();
    SetPRInterval(PR);
}

// --- Device type and the demo pacemaker wiring ---

void TElementList::SetDeviceType(TDeviceTypeEnum AValue) {
    // Stored as the fallback that DeviceType returns while no device type component is linked.
    FDeviceTypeValue = AValue;
    SetCSPSidePathBlock();
    if (FPaceMaker) {
        const TPacemakerMode M = FPaceMaker->GetMode();
        // A running demo pacemaker is moved to the electrode of the new type. The sensing modes
        // listed keep ventricular sensing open.
        if (M != pmExtern && M != pmOff) {
            const bool Sensing = M == pmDDD || M == pmVVI || M == pmVDD || M == pmDDI || M == pmDDD0V;
            ConnectDemoVentricle(!Sensing);
        }
    }
    // Clamps the RV-LV interval again against the current range and re-times its connections.
    SetRVLVInterval(GetRVLVInterval());
}

void TElementList::ConnectDemoVentricle(bool ASensingBlocked) {
    // Other types pace and sense over RV electrode 28 and cut 40. CSP uses 40 and cuts 28. The
    // pace direction from 30 is always open, and only sensing back to 30 depends on
    // ASensingBlocked.
    if (DeviceType() != dtCSP) {
        Block(30, 28, false);
        Block(28, 30, ASensingBlocked);
        Block(30, 40, true);
        Block(40, 30, true);
    } else {
        Block(30, 28, true);
        Block(28, 30, true);
        Block(30, 40, false);
        Block(40, 30, ASensingBlocked);
    }
}

void TElementList::Wake(int AIndex, int ARefractoryPeriod) {
    TElement* E = Element(AIndex);
    E->SetRefractory(false);
    E->SetRefractoryPeriod(ARefractoryPeriod);
}

void TElementList::StartA00Pacemaker() {
    // Asynchronous: only 29->27 is opened, so element 29 paces without sensing 27.
    Block(29, 27, false);
    Wake(29, 120);
}

void TElementList::StartAAIPacemaker() {
    // With 27->29 also open, atrial events reach element 29.
    Block(27, 29, false);
    Block(29, 27, false);
    Wake(29, 400);
}

void TElementList::StartV00Pacemaker() {
    ConnectDemoVentricle(true);
    Wake(30, 120);
}

void TElementList::StartVVIPacemaker() {
    ConnectDemoVentricle(false);
    Wake(30, 480);
}

void TElementList::StartD00Pacemaker(int AAVDelay) {
    Block(29, 27, false);
    Block(29, 30, false);
    Wake(29, 120);
    SetD(29, 30, AAVDelay);
    ConnectDemoVentricle(true);
    Wake(30, 120);
}

void TElementList::StartDDIPacemaker(int AAVDelay) {
    Block(27, 29, false);
    Block(29, 27, false);
    Block(29, 30, false);
    Wake(29, 400);
    SetD(29, 30, AAVDelay);
    ConnectDemoVentricle(false);
    Wake(30, 480);
}

void TElementList::StartVDDPacemaker(int AAVDelay) {
    // Opens atrial sensing 27->29 but not atrial pacing 29->27. It also opens 30->29.
    Block(27, 29, false);
    Block(29, 30, false);
    Wake(29, 400);
    SetD(29, 30, AAVDelay);
    ConnectDemoVentricle(false);
    Block(30, 29, false);
    Wake(30, 480);
}

void TElementList::StartDDDPacemaker(int AAVDelay) {
    // The atrial refractory period follows the upper rate (the pacemaker's, else the demo centres').
    int RateMax = 120;
    if (FPaceMaker)
        RateMax = FPaceMaker->GetStimulationRateMax();
    else if (auto PM = std::dynamic_pointer_cast<IAutoListPacemaker>(FAutoList))
        RateMax = PM->GetStimulationRateMax();
    Block(27, 29, false);
    Block(29, 27, false);
    Block(29, 30, false);
    // Element 29's refractory period is the interval of RateMax + 5. For example, 120 gives
    // 60000/125 = 480 ms.
    Wake(29, RoundHalfEven(60000.0 / (RateMax + 5)));
    SetD(29, 30, AAVDelay);
    ConnectDemoVentricle(false);
    Wake(30, 400);
}

void TElementList::StartDDD0VPacemaker(int AAVDelay) {
    StartDDDPacemaker(AAVDelay);
    // Adds the link between 30 and LV electrode 32 both ways, and shortens 30's period to 300.
    Block(32, 30, false);
    Block(30, 32, false);
    Wake(30, 300);
}

void TElementList::Start50HzA() {
    // 10 ms refractory periods let the pulses follow at 100 per second.
    Element(27)->SetRefractoryPeriod(10);
    Block(29, 27, false);
    Wake(29, 10);
}

void TElementList::Start50HzV() {
    Element(28)->SetRefractoryPeriod(10);
    ConnectDemoVentricle(true);
    const TDeviceTypeEnum T = DeviceType();
    // The LV electrode is cut off for standard and temporary devices. For other device types
    // 30->32 is opened.
    Block(30, 32, T == dtStandard || T == dtTemporary);
    Element(30)->SetRefractory(false);
    Element(30)->SetRefractoryPeriod(10);
    Element(32)->SetRefractoryPeriod(10);
}

void TElementList::StopPacemaker() {
    for (int N : {27, 28, 32, 40, 29, 30})
        Element(N)->Reset();
}

int TElementList::GetStimulationAVDelay() const {
    return D(29, 30);
}

void TElementList::SetStimulationAVDelay(int AValue) {
    // Limited by the AV connection's CAVMin and CAVMax.
    SetD(29, 30, std::clamp(AValue, GetDemoPMAVMin(), GetDemoPMAVMax()));
}

int TElementList::GetDemoPMAVMin() const {
    return TPMAVConnection::CAVMin;
}
int TElementList::GetDemoPMAVMax() const {
    return TPMAVConnection::CAVMax;
}

int TElementList::GetRVLVPMInterval() const {
    return D(30, 32) - D(30, 28);
}

void TElementList::SetRVLVPMInterval(int AValue) {
    // 0 becomes -1, so one ventricle always leads by at least 1 ms. For example, 0 gives 30->32 1
    // and 30->28 2. 20 gives 21 and 1. -20 gives 1 and 21.
    const int V = AValue == 0 ? -1 : AValue;
    if (V <= 0) {
        SetD(30, 32, 1); // the left ventricle is paced first
        SetD(30, 28, 1 - V);
    } else {
        SetD(30, 32, V + 1);
        SetD(30, 28, 1);
    }
}

// --- Arrhythmia switches ---

void TElementList::StartPMT() {
    if (!GetRetrogradeConductionIntern()) return;
    Element(12)->StartPMT();
    Element(23)->StartPMT();
}

void TElementList::StartAtrialFlutter() {
    Block(4, 5, true);
    Block(5, 4, true);
}
void TElementList::StopAtrialFlutter() {
    Block(4, 5, false);
    Block(5, 4, false);
}
void TElementList::StartAtrialFibrillation() {
    StartAtrialFlutter();
}
void TElementList::StopAtrialFibrillation() {
    StopAtrialFlutter();
}

void TElementList::StartLVTachy() {
    Block(23, 39, false);
    Block(39, 23, false);
}
void TElementList::StopLVTachy() {
    Block(23, 39, true);
    Block(39, 23, true);
}

// --- AV block programs ---

void TElementList::StartAVBlockOff() {
    SetPRInterval(CPRIntervalInit);
}
void TElementList::StartAVBlockI() {
    SetPRInterval(250);
}
void TElementList::StopAVBlockI() {
    StartAVBlockOff();
}

void TElementList::StartAVBlockIIm(int AConductionRatio) {
    // The rate goes to FBlockRateMobitz only when the block manager already reports a
    // second-degree block. Otherwise it goes to the plain path.
    SetBlockRate(52);
    FConductionRatio = AConductionRatio;
    // 250 per minute gives a period of 298 ms, so the AV node itself blocks little and AVBlockBeat
    // decides which beats drop.
    ApplyBlockRateRefractoryPeriods(CWenckeRateMax);
}

void TElementList::StopSecondDegreeAVBlock() {
    // The block manager still reports the second-degree block: take the plain path.
    FStoppingAVBlock = true;
    // The flag is cleared again on an exception before it is rethrown, so later SetBlockRate calls
    // are not stuck on the plain path.
    try {
        SetBlockRate(CBlockRateInit);
    } catch (...) {
        FStoppingAVBlock = false;
        throw;
    }
    FStoppingAVBlock = false;
}

void TElementList::StopAVBlockIIm() {
    StopSecondDegreeAVBlock();
    // Clears any drop that AVBlockBeat left on 7->8.
    Block(7, 8, false);
}

void TElementList::StartAVBlockIIw() {
    if (!FAutoList) return;
    // For example, a sinus rate of 72 gives a block rate of 67.
    if (auto S = FAutoList->GetAutoSinus()) SetBlockRate(RoundHalfEven(S->GetRate()) - 5);
}

void TElementList::StopAVBlockIIw() {
    StopSecondDegreeAVBlock();
    SetPRInterval(CPRIntervalInit);
    Block(7, 8, false);
    // Element 8 gets a fixed period of 425 ms after the Wenckebach pattern.
    Element(8)->SetRefractoryPeriod(425);
}

void TElementList::StartAVBlockIII() {
    Block(8, 9, true);
    // The CSP side path depends on the 8->9 block, so it is recomputed.
    SetCSPSidePathBlock();
}
void TElementList::StopAVBlockIII() {
    Block(8, 9, false);
    SetCSPSidePathBlock();
}
void TElementList::StartAVBlockIIIAsyst() {
    StartAVBlockIII();
}
void TElementList::StopAVBlockIIIAsyst() {
    StopAVBlockIII();
}

bool TElementList::GetAccessoryPathwayIntern() const {
    return !Blocked(5, 31);
}

void TElementList::SetAccessoryPathwayIntern(bool AValue) {
    for (auto [A, B] : TPairs{{5, 31}, {31, 5}, {26, 31}, {31, 26}})
        Block(A, B, !AValue);
}

bool TElementList::GetRetrogradeConductionIntern() const {
    return !Blocked(7, 6);
}
void TElementList::SetRetrogradeConductionIntern(bool AValue) {
    Block(7, 6, !AValue);
}

void TElementList::AVBlockBeat(IElement& ASender) {
    switch (AVBlock()) {
    case avbIIM2:
    case avbIIM3:
    case avbIIM4:
        // A beat is fast when the sender's beat-to-beat interval is shorter than the block
        // interval. For example, 52 per minute gives 1154 ms. Fast beats are dropped until
        // FConductionRatio - 1 are gone, then one conducts. Slower beats always conduct.
        if (ASender.GetBeatToBeat() < RoundHalfEven(60000.0 / GetBlockRate())) {
            if (FWKBLockCounter < FConductionRatio - 1) {
                ++FWKBLockCounter;
                Block(7, 8, true); // this beat is dropped
            } else {
                FWKBLockCounter = 0;
                Block(7, 8, false);
            }
        } else {
            Block(7, 8, false);
        }
        break;
    case avbIIW: {
        if (Blocked(7, 8)) {
            // The last beat was dropped: this one conducts with the short AV delay.
            Block(7, 8, false);
            break;
        }
        TElement* His = Element(8);
        // Wait is the time from now until His (element 8) is free again: the start of its
        // refractory period plus the longer of the block interval and its refractory period.
        const TKordavexTime Wait =
            His->GetBeginOfRefractoryPeriod() +
            std::max(RoundHalfEven(60000.0 / GetBlockRate()), His->GetRefractoryPeriod()) - Now();
        const int Limit =
            std::min(CPRIntervalMax, Element(2)->GetBeatToBeat() - CPRIntervalInit) - WenckebachFixedPart();
        // A beat that can wait within the limit conducts, with the wait split over the two AV-node
        // links, so the PR interval grows beat by beat. Otherwise the beat is dropped, and the
        // delays go back to 45 and 45 for the next beat.
        if (Wait > 0 && Wait < Limit) {
            SetD(6, 7, int(Wait / 2));
            SetD(7, 8, int(Wait / 2));
            His->SetRefractoryPeriod(RoundHalfEven(60000.0 / FBlockRateMobitz));
            Block(7, 8, false);
        } else {
            SetD(6, 7, 45);
            SetD(7, 8, 45);
            Block(7, 8, true);
        }
        break;
    }
    default:
        break;
    }
}
