/*
 * Implements the start forms and value replay of the pattern tree. Start and StartReplacing look
 * up the trace, refuse when it reports an active pattern for this one at the start time, let the
 * family veto through PrepareStart, place the window through Begin and StartAt, and then hand the
 * pattern to the trace. StartWithAmplitude skips PrepareStart and Begin. Stored patterns replay
 * record samples scaled by sign and amplitude, and variable-width ones stretch a record by linear
 * interpolation.
 */
#include "BasePattern.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

TECGBasePattern::TECGBasePattern(TECGLocationType ALocation)
    : TECGPatternObject(ALocation), FLocationType(ALocation) {}

// Must run before any start form: until it has run, the weak trace link is empty and every start
// returns false.
void TECGBasePattern::AfterConstruction() {
    auto& E = Env();
    FECG = E.GetECG(FLocationType);
    FDeviceType = E.GetDeviceType();
    FRandomTachyAmplitude = E.Random();
}

// The window is inclusive, so 40 samples started at 1000 run from 1000 to 1039. Zero samples give
// a stop before the start, so IsActiveAt is never true.
void TECGBasePattern::StartAt(TKordavexTime ATime) {
    FStartTime = ATime;
    FStopTime = ATime + GetSampleCount() - 1;
}

bool TECGBasePattern::AppendToTrace() {
    const TECGPtr ECG = GetECG();
    if (!ECG) return false;
    ECG->StartECG(shared_from_this());
    return true;
}

// The beat-to-beat value is unused here; calculated patterns override Begin to take it.
void TECGBasePattern::Begin(int ATWaveDelay, int, TKordavexTime AStartTime) {
    FTWaveDelay = ATWaveDelay;
    StartAt(AStartTime);
}

// FPaceOrigin is stored before any check, so a refused start still changes it.
bool TECGBasePattern::Start(int ATWaveDelay, int ABeat2Beat, int APaceOrigin, TKordavexTime AStartTime) {
    FPaceOrigin = APaceOrigin;
    const TECGPtr ECG = GetECG();
    if (!ECG) return false;
    if (ECG->IsWaveTypeActive(AStartTime, *this, false)) return false;
    if (!PrepareStart()) return false;
    Begin(ATWaveDelay, ABeat2Beat, AStartTime);
    return AppendToTrace();
}

bool TECGBasePattern::StartReplacing(int ATWaveDelay, int ABeat2Beat, int APaceOrigin,
                                     TKordavexTime AStartTime) {
    const TECGPtr ECG = GetECG();
    if (!ECG) return false;
    TECGPatternPtr Active = ECG->IsWaveTypeActive(AStartTime, *this, false);
    if (!Active) return Start(ATWaveDelay, ABeat2Beat, APaceOrigin, AStartTime);
    // The same kind of wave is already on its way: nothing to replace.
    if (typeid(*Active) == typeid(*this)) return true;
    FPaceOrigin = APaceOrigin;
    if (!PrepareStart()) return false;
    Begin(ATWaveDelay, ABeat2Beat, AStartTime);
    if (!AppendToTrace()) return false;
    // The old wave is cut only after this one has joined the trace, so a failed start leaves it
    // running. An old stop of 1200 and a new start of 1100 give an old stop of 1099.
    Active->SetStopTime(AStartTime - 1);
    return true;
}

bool TECGBasePattern::StartWithAmplitude(int AStartDelay, TECGClassEvent AECGClassEvent,
                                         const TECGAmplitudeFunc& AAmplitude, int) {
    FECGClassEvent = AECGClassEvent;
    const TECGPtr ECG = GetECG();
    if (!ECG) return false;
    TKordavexTime Now = Env().Now();
    // Like the other start form, a delay before now means now.
    int Delay = std::max(AStartDelay, 0);
    if (ECG->IsWaveTypeActive(Now + Delay, *this, false)) return false;
    FStartDelay = Delay;
    FAmplitudeFunc = AAmplitude;
    // The amplitude function is read once here; a null one gives 1.
    FAmplitude = AAmplitude ? AAmplitude() : 1.0;
    // StartAt selects the record first, so the count read on the next line is the chosen record's.
    // With a delay of 20, 50 samples and now at 1000, the window is 1000 to 1069.
    StartAt(Now);
    FStopTime = Now + FStartDelay + GetSampleCount() - 1;
    return AppendToTrace();
}

void TECGPattern::StartAt(TKordavexTime ATime) {
    SelectPattern();
    TECGBasePattern::StartAt(ATime);
}

double TECGPattern::GetECGValue(TKordavexTime ATime) {
    TKordavexTime I = ATime - FStartTime;
    // N also honours a stop cut by SetStopTime. 40 samples from 1000 cut to stop 1019 give N 20,
    // so time 1025 yields 0 and leaves FLastValue as it was.
    TKordavexTime N = std::min<TKordavexTime>(GetSampleCount(), FStopTime - FStartTime + 1);
    if (I < 0 || I >= N || !FECGPattern) return 0;
    FLastValue = FSign * FAmplitude * ShapeAt(static_cast<int>(I));
    return FLastValue;
}

double InterpolateStored(const TECGStoredPatternNew& ARecord, double AX) {
    int Count = ARecord.Count;
    if (Count <= 0 || AX < 0) return 0;
    // Interpolates linearly between the samples around AX: values [2, 6] at AX 0.25 give 3. Past
    // the last index the last sample is held.
    double Lo = std::floor(AX), Hi = std::ceil(AX);
    auto L = static_cast<int>(Lo), H = static_cast<int>(Hi);
    if (L > Count - 1) return ARecord.Values[static_cast<size_t>(Count - 1)];
    if (L == H || H > Count - 1) return ARecord.Values[static_cast<size_t>(L)];
    double A = ARecord.Values[static_cast<size_t>(L)], B = ARecord.Values[static_cast<size_t>(H)];
    return A + (B - A) * (AX - Lo);
}

void TECGVariableWidthPattern::StartAt(TKordavexTime ATime) {
    // The record is selected first because the default GetWidth reads its count.
    SelectPattern();
    FWidth = GetWidth();
    TECGBasePattern::StartAt(ATime);
}

double TECGVariableWidthPattern::ShapeAt(int AIndex) const {
    int Count = FECGPattern->Count;
    // A width below 2 has no stretch; it keeps the first sample.
    if (FWidth < 2) return FECGPattern->Values[0];
    // Maps 0..FWidth-1 onto 0..Count-1 so the ends hit the first and last sample. Count 11, width
    // 21 and index 10 give X 5.
    double X = static_cast<double>(AIndex) * (Count - 1) / (FWidth - 1);
    return InterpolateStored(*FECGPattern, X);
}
