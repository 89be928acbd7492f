// Renders the ECG pattern library to one PNG contact sheet: rhythm strips composed of the
// patterns as the heart would start them, every pattern number on its own, and every stored
// record. Usage: kx_plot_patterns [output.png]  (default docs/patterns.png)
#include "PngImage.h"

#include "ecg/ECGFactory.h"
#include "ecg/PatternEnvironment.h"
#include "ecg/PatternList.h"
#include "ecg/generated/PatternTables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Stands in for one ECG trace. It keeps the started patterns in a TECGPatternList, and a sample is
// the list's sum at time T. AbortECG(bool) clears every pattern, while the class abort and
// AbortEmi do nothing.
class TSheetTrace final : public IECG {
public:
    double GetECGNewValue(TKordavexTime T, bool AOnlyWave) override { return List.Sum(T, AOnlyWave); }
    TECGPatternPtr GetQRSPattern(TKordavexTime T) override { return List.GetQRSPattern(T); }
    TECGPatternPtr IsWaveTypeActive(TKordavexTime T, const IECGPattern& P, bool O) override {
        return List.IsWaveTypeActive(T, P.GetECGClassEvent(), O);
    }
    void FinishPattern(TKordavexTime T, const IECGPattern& P) override {
        List.FinishPattern(T, P.GetECGClassEvent());
    }
    void StartECG(const TECGPatternPtr& P) override { List.Add(P); }
    void AbortECG(bool) override { List.Clear(); }
    void AbortECG(TECGClassEvent) override {}
    void AbortEmi() override {}
    // Public so the environment can clear it and RunStrip can read samples from it.
    TECGPatternList List;
};

// Initial model values, with the far field, crosstalk and currents of injury switched on so
// that their patterns show.
class TSheetEnvironment final : public IECGPatternEnvironment {
public:
    // There is one trace per ECG location, indexed by the location's numeric value.
    TSheetEnvironment() {
        for (auto& T : Traces)
            T = std::make_shared<TSheetTrace>();
    }
    // Called before every strip and cell: it empties all traces and resets the clock to 1000. Each
    // drawing then starts from the same state, except for the random engine, which keeps its
    // position.
    void Clear() {
        for (auto& T : Traces)
            T->List.Clear();
        Time = 1000;
    }
    TKordavexTime Now() const override { return Time; }
    // L must be below KECGLocationCount, since it indexes the array directly.
    TECGPtr GetECG(TECGLocationType L) const override { return Traces[static_cast<size_t>(L)]; }
    TDeviceTypeEnum GetDeviceType() const override { return dtStandard; }
    int GetAPaceCrosstalkWidth() const override { return 80; }
    int GetBBBQRSWidth() const override { return 150; }
    bool GetBBBQRSReductionByMPP() const override { return false; }
    TEMIFrequencyEnum GetEMIFrequency() const override { return ef50Hz; }
    bool GetAffectSurfaceECGTWaves() const override { return false; }
    TWaveAmplitudeType GetTWaveAmplitudeType() const override { return twNormal; }
    int GetLeftPVCAmplitude() const override { return 100; }
    int GetRightPVCAmplitude() const override { return 100; }
    // The comma expression sets the percentage to 0 and reports the current as present.
    bool GetAtrialCurrentOfInjury(int& P) const override { return (P = 0), true; }
    bool GetVentricularCurrentOfInjury(int& P) const override { return (P = 0), true; }
    bool GetConductionSystemCurrentOfInjury(int& P) const override { return (P = 0), true; }
    TECGFarfieldSetting GetFarfield() const override { return efLarge; }
    TECGCrossTalkSetting GetAPaceCrossTalkAmplitude() const override { return ecLarge; }
    int GetPRInterval() const override { return 170; }
    bool GetLBBB() const override { return false; }
    bool GetRBBB() const override { return false; }
    bool VentricularTachyActive() const override { return false; }
    bool TorsadesDePointesFine() const override { return false; }
    bool VentricularFibrillationCoarse() const override { return true; }
    int GetQTInterval(int B) const override { return ECGRestingQTInterval(B); }
    // The paced QT is the resting QT for the same argument plus 30 ms.
    int GetPacedQTInterval(int B) const override { return ECGRestingQTInterval(B) + 30; }
    double GetCSPConductionSystemAmplitude() const override { return 1; }
    TCombinedSubjectPtr GetOnMPPace() const override { return nullptr; }
    const TECGStoredPatternNew* GetUserPattern(int) const override { return nullptr; }
    // Gives a value in [0, 1) built from 53 random bits of the seeded engine.
    double Random() override { return std::generate_canonical<double, 53>(Engine); }
    int RandomInt(int R) override {
        // Gives a value in 0..R-1; a range of zero or less gives 0 without drawing.
        return R <= 0 ? 0 : std::uniform_int_distribution<int>(0, R - 1)(Engine);
    }
    TSheetTrace& Trace(TECGLocationType L) { return *Traces[static_cast<size_t>(L)]; }

    std::array<std::shared_ptr<TSheetTrace>, KECGLocationCount> Traces;
    TKordavexTime Time = 1000;
    // The fixed seed makes the sheet reproducible, as long as strips and cells are run in the same
    // order, because Clear never reseeds.
    std::mt19937_64 Engine{7};
};

// Registered with the ECG factory in main and cleared again before the factory frees its
// interfaces.
std::shared_ptr<TSheetEnvironment> GEnv;

const TRgb White{255, 255, 255}, Ink{20, 30, 90}, Grey{170, 170, 170}, Label{60, 60, 60},
    GridFine{250, 222, 222}, GridBold{238, 170, 170}, Title{120, 0, 0}, Frame{215, 215, 215};

// One pattern start of a strip.
struct TStripEvent {
    int Time; // ms from the strip's start
    int Number;
    // TWaveDelay, Beat2Beat and Origin are passed to StartECG unchanged, in that order.
    int TWaveDelay = 0;
    int Beat2Beat = 0;
    int Origin = 0;
    TECGLocationType Location = ltECGII;
};

// Samples one value per millisecond on ALocation for ADuration ms, with the clock at 1000 + T. The
// events are taken by value, so sorting and re-targeting do not touch the caller's list.
std::vector<double> RunStrip(TECGLocationType ALocation, std::vector<TStripEvent> AEvents, int ADuration) {
    GEnv->Clear();
    // Surface strips start every pattern on the strip's own lead.
    if (ALocation == ltECGI || ALocation == ltECGII)
        for (auto& E : AEvents)
            E.Location = ALocation;
    // The single forward cursor below starts events in ascending time, so the list must be sorted
    // first.
    std::sort(AEvents.begin(), AEvents.end(), [](auto& A, auto& B) { return A.Time < B.Time; });
    std::vector<double> V;
    size_t Next = 0;
    for (int T = 0; T < ADuration; ++T) {
        GEnv->Time = 1000 + T;
        // Every event due at or before T starts before sample T is read. Two events at time 160
        // therefore both contribute to sample 160.
        while (Next < AEvents.size() && AEvents[Next].Time <= T) {
            const auto& E = AEvents[Next++];
            TECGFactory::StartECG(E.Location, E.Number, 0, E.TWaveDelay, E.Beat2Beat, E.Origin);
        }
        // Only the strip's own trace is sampled. Patterns started on other locations run but are
        // not drawn.
        V.push_back(GEnv->Trace(ALocation).GetECGNewValue(GEnv->Time, false));
    }
    return V;
}

// Sinus-like beats: P, then QRS and T after the PR interval.
void AddBeats(std::vector<TStripEvent>& E, int AFirst, int ALast, int AInterval, int P, int Q, int T,
              int APR = 160, int ATDelay = 144) {
    // Each beat puts P at S and both QRS and T at S + APR. The T wave also gets ATDelay and the
    // beat interval. A negative P leaves the P wave out. Example: 100 to 5500 every 800 gives
    // beats at 100, 900 … 4900, seven in all.
    for (int S = AFirst; S < ALast; S += AInterval) {
        if (P >= 0) E.push_back({S, P});
        E.push_back({S + APR, Q});
        E.push_back({S + APR, T, ATDelay, AInterval});
    }
}

// Starts ANumber every ACycle ms from 0, with Beat2Beat set to the cycle. For example, 220 over
// 6000 ms gives starts at 0 … 5940, 28 in all.
void AddCycles(std::vector<TStripEvent>& E, int ANumber, int ACycle, int ADuration) {
    for (int S = 0; S < ADuration; S += ACycle)
        E.push_back({S, ANumber, 0, ACycle});
}

struct TStrip {
    std::string Name;
    TECGLocationType Location;
    std::vector<TStripEvent> Events;
    double MvPerDivision; // vertical size of the strip's display
};

std::vector<TStrip> Strips() {
    std::vector<TStrip> S;
    // D only spaces the events. DrawStrip samples (2400 − 20) / 0.4 = 5950 ms, so anything after
    // that is not shown.
    const int D = 6000;
    {
        TStrip A{"SINUS RHYTHM 75/MIN, LEAD II", ltECGII, {}, 1};
        AddBeats(A.Events, 100, D - 500, 800, 73, 76, 84);
        S.push_back(A);
    }
    {
        TStrip A{"SINUS RHYTHM, LEAD I", ltECGI, {}, 1};
        AddBeats(A.Events, 100, D - 500, 800, 26, 32, 48);
        S.push_back(A);
    }
    {
        TStrip A{"LEFT BUNDLE BRANCH BLOCK, LEAD I", ltECGI, {}, 1};
        AddBeats(A.Events, 100, D - 500, 900, 26, 36, 56);
        S.push_back(A);
    }
    {
        TStrip A{"RIGHT BUNDLE BRANCH BLOCK, LEAD II", ltECGII, {}, 1};
        AddBeats(A.Events, 100, D - 500, 900, 73, 79, 85);
        S.push_back(A);
    }
    {
        TStrip A{"PRE-EXCITATION (DELTA WAVE), LEAD II", ltECGII, {}, 1};
        AddBeats(A.Events, 100, D - 500, 850, 73, 77, 84, 100);
        S.push_back(A);
    }
    {
        TStrip A{"SINUS WITH RV AND LV ECTOPIC BEATS, LEAD II", ltECGII, {}, 1};
        AddBeats(A.Events, 100, D - 500, 1600, 73, 76, 84);
        // Ectopic beats fall at 960, 2560 and 4160, between the sinus beats at 100, 1700, 3300 and
        // 4900. They alternate 81/89 on even K and 80/86 on odd K.
        for (int B = 900, K = 0; B < D - 800; B += 1600, ++K) {
            A.Events.push_back({B + 60, K % 2 ? 80 : 81});
            A.Events.push_back({B + 60, K % 2 ? 86 : 89, 160, 900});
        }
        S.push_back(A);
    }
    {
        TStrip A{"AV SEQUENTIAL PACING (PACED P, RV PACED QRS), LEAD II", ltECGII, {}, 1};
        // Every 857 ms the atrial pattern starts at B and the ventricular patterns 150 ms later.
        for (int B = 100; B < D - 500; B += 857) {
            A.Events.push_back({B, 75});
            A.Events.push_back({B + 150, 83, 0, 28});
            A.Events.push_back({B + 150, 87, 170, 857});
        }
        S.push_back(A);
    }
    {
        TStrip A{"ATRIAL FIBRILLATION, LEAD II", ltECGII, {}, 1};
        // A locally seeded generator makes the atrial waves fall every 140–199 ms and the QRS
        // every 500–949 ms, the same on each run.
        std::mt19937 R(3);
        for (int T = 0; T < D; T += 140 + static_cast<int>(R() % 60))
            A.Events.push_back({T, 95, 0, 150});
        for (int T = 200; T < D - 500; T += 500 + static_cast<int>(R() % 450)) {
            A.Events.push_back({T, 76});
            A.Events.push_back({T, 84, 144, 700});
        }
        S.push_back(A);
    }
    {
        TStrip A{"ATRIAL FLUTTER 2:1, LEAD II", ltECGII, {}, 1};
        AddCycles(A.Events, 94, 220, D);
        // A QRS every 440 ms meets every second flutter wave of the 220 ms cycle.
        for (int T = 150; T < D - 500; T += 440) {
            A.Events.push_back({T, 76});
            A.Events.push_back({T, 84, 144, 440});
        }
        S.push_back(A);
    }
    {
        TStrip A{"TORSADE DE POINTES, LEAD II", ltECGII, {}, 1};
        AddCycles(A.Events, 90, 300, D);
        S.push_back(A);
    }
    {
        TStrip A{"POLYMORPHIC VT, LEAD II", ltECGII, {}, 1};
        AddCycles(A.Events, 92, 260, D);
        S.push_back(A);
    }
    {
        TStrip A{"VENTRICULAR FLUTTER, LEAD II", ltECGII, {}, 1};
        AddCycles(A.Events, 91, 230, D);
        S.push_back(A);
    }
    {
        // A single start at time 0 is left to run for the whole strip.
        TStrip A{"VENTRICULAR FIBRILLATION (COARSE), LEAD II", ltECGII, {{0, 93}}, 1};
        S.push_back(A);
    }
    {
        // A scale of 4 makes PxPerMv 17.5, so the bold grid lines mark 2 mV.
        TStrip A{"ATRIAL BIPOLAR ELECTROGRAM WITH VENTRICULAR FAR FIELD", ltAtrialTip, {}, 4};
        for (int B = 100; B < D - 500; B += 800) {
            A.Events.push_back({B, 0, 0, 0, 0, ltAtrialTip});
            A.Events.push_back({B + 190, 4, 0, 0, 0, ltAtrialTip});
        }
        S.push_back(A);
    }
    {
        TStrip A{"RV TIP ELECTROGRAM (CONDUCTED, THEN PACED AT 70/MIN)", ltVentricularRightTip, {}, 4};
        // The conducted beats run for B below 3000 (100 to 2500). Paced beats follow from 3300
        // every 857 ms.
        for (int B = 100; B < 3000; B += 800) {
            A.Events.push_back({B + 160, 7, 0, 0, 0, ltVentricularRightTip});
            A.Events.push_back({B + 160, 21, 100, 800, 0, ltVentricularRightTip});
        }
        for (int B = 3300; B < D - 500; B += 857) {
            A.Events.push_back({B, 15, 0, 0, 0, ltVentricularRightTip});
            A.Events.push_back({B, 23, 100, 857, 0, ltVentricularRightTip});
        }
        S.push_back(A);
    }
    return S;
}

void DrawStrip(TPngImage& Img, int Y0, int AWidth, const TStrip& S) {
    const int H = 190;
    const double PxPerMs = 0.4;
    const double PxPerMv = 70.0 / S.MvPerDivision;
    // At 0.4 px per ms the 2400 px sheet gives 5950 ms, or one sample per 2.5 px.
    int Duration = static_cast<int>((AWidth - 20) / PxPerMs);
    auto V = RunStrip(S.Location, S.Events, Duration);
    // The trace band runs from Y0 + 20 to Y0 + 190, and its midline at Y0 + 105 is 0 mV.
    int X0 = 10, Mid = Y0 + 20 + (H - 20) / 2;
    // ECG paper: 40 ms / 0.1 mV small squares, bold every 200 ms / 0.5 mV (surface scale).
    for (int Ms = 0; Ms <= Duration; Ms += 40) {
        int X = X0 + static_cast<int>(Ms * PxPerMs);
        Img.Line(X, Y0 + 20, X, Y0 + H, Ms % 200 == 0 ? GridBold : GridFine);
    }
    for (int K = -20; K <= 20; ++K) {
        // PxPerMv × MvPerDivision is always 70, so lines sit 7 px apart at any scale. Only K from
        // −12 to 12 falls inside the 85 px half-band.
        int Y = Mid - static_cast<int>(K * 0.1 * PxPerMv * S.MvPerDivision);
        if (Y < Y0 + 20 || Y > Y0 + H) continue;
        Img.Line(X0, Y, X0 + static_cast<int>(Duration * PxPerMs), Y, K % 5 == 0 ? GridBold : GridFine);
    }
    char Scale[64];
    std::snprintf(Scale, sizeof Scale, "   (BOLD GRID 200 MS / %.1f MV)", 0.5 * S.MvPerDivision);
    Img.Text(X0, Y0 + 6, S.Name + Scale, Title);
    int PrevX = X0, PrevY = Mid;
    for (size_t I = 0; I < V.size(); ++I) {
        int X = X0 + static_cast<int>(I * PxPerMs);
        // Samples beyond the band are clamped to its edge instead of drawn outside it.
        int Y = std::clamp(Mid - static_cast<int>(std::lround(V[I] * PxPerMv)), Y0 + 20, Y0 + H);
        // The first sample only sets the starting point of the polyline.
        if (I) Img.Line(PrevX, PrevY, X, Y, Ink);
        PrevX = X;
        PrevY = Y;
    }
}

// The span a pattern is shown over, and how it is started.
std::vector<double> RunSingle(int N) {
    auto Class = TECGFactory::PatternClass(N);
    // These number ranges decide how a pattern is started and for how long.
    bool Tachy = (N >= 60 && N <= 70) || (N >= 90 && N <= 95) || (N >= 114 && N <= 119);
    bool TWave =
        (N >= 21 && N <= 24) || (N >= 48 && N <= 58) || (N >= 84 && N <= 89) || (N >= 108 && N <= 113);
    bool Emi = N >= 260 && N <= 276;
    TECGLocationType L = ltECGII;
    if (N == 48 || N == 50 || N == 52 || N == 54 || N == 56 || N == 58) L = ltECGI;
    GEnv->Clear();
    std::vector<TStripEvent> E;
    int Duration = 0;
    if (Tachy) {
        // Cycles are 300 ms for 60, 90 and 114, 160 ms for 70, 95 and 119, 220 ms for the even
        // numbers from 68 and for 94 and 118, and 250 ms otherwise. For example, 94 with 1500 ms
        // gives seven starts.
        int Cycle = (N == 60 || N == 90 || N == 114)                 ? 300
                    : (N % 2 == 0 && N >= 68) || N == 94 || N == 118 ? 220
                                                                     : 250;
        if (N == 70 || N == 95 || N == 119) Cycle = 160;
        // 66, 93 and 117 are started once and watched for 5000 ms, and 60, 90 and 114 run for 5700
        // ms.
        Duration = (N == 60 || N == 90 || N == 114) ? 5700 : (N == 66 || N == 93 || N == 117) ? 5000 : 1500;
        if (N == 66 || N == 93 || N == 117)
            E.push_back({0, N});
        else
            AddCycles(E, N, Cycle, Duration);
    } else if (TWave) {
        // The electrogram T waves behind their QRS (the paced one starts at the QRS end).
        if (N >= 21 && N <= 24) E.push_back({0, N <= 22 ? 7 : 15});
        // The T wave gets delay 100 at 800 ms, the values named in the sheet's heading, and it is
        // sampled for 460 ms.
        E.push_back({0, N, 100, 800});
        Duration = 460;
    } else if (Emi) {
        E.push_back({0, N});
        Duration = N == 276 ? 6000 : N == 273 ? 8000 : N == 274 ? 1000 : 600;
    } else if (N == 121) {
        GEnv->Time = 1000;
        auto Z = TECGFactory::StartZeroPattern(L);
        // Time++ inside the loop advances the clock after each read, one sample per ms from 1000.
        Z->StartFrom(3.0, GEnv->Time);
        std::vector<double> V;
        for (int T = 0; T < 40; ++T)
            V.push_back(GEnv->Trace(L).GetECGNewValue(GEnv->Time++, false));
        return V;
    } else if (N >= 415) {
        GEnv->Time = 1000;
        // Numbers from 415 are started as a QRS with this number, and the callback always returns
        // 1.0. 130 ms are sampled.
        TECGFactory::StartECG(L, ceQRS, N, 0, 800, [] { return 1.0; });
        std::vector<double> V;
        for (int T = 0; T < 130; ++T)
            V.push_back(GEnv->Trace(L).GetECGNewValue(GEnv->Time++, false));
        return V;
    } else {
        // This copy of the pattern only measures the display span. The drawn one is started again
        // through RunStrip. A stored pattern gives its stop time + 1 + 10 ms, so a stop time of 99
        // gives 110 ms. Anything else falls back to at least 20 ms.
        auto P = TECGFactory::CreatePattern(N, L);
        E.push_back({0, N, 1, 0, 28});
        Duration = 0;
        if (auto Stored = std::dynamic_pointer_cast<TECGBasePattern>(P)) {
            Stored->StartAt(0);
            Duration = static_cast<int>(Stored->GetStopTime() + 1) + 10;
        }
        if (N >= 280 && N <= 282) Duration = 520;
        if (Duration < 20) Duration = 20;
    }
    (void)Class;
    for (auto& Ev : E)
        Ev.Location = L;
    return RunStrip(L, E, Duration);
}

std::string Range(const std::vector<double>& V) {
    // The guard keeps the end iterators from an empty vector from being read; an empty V prints
    // "0.000..0.000 MV  0 MS". The count is shown as ms because there is one sample per ms.
    auto [Lo, Hi] = std::minmax_element(V.begin(), V.end());
    char B[96];
    std::snprintf(B, sizeof B, "%.3f..%.3f MV  %d MS", V.empty() ? 0 : *Lo, V.empty() ? 0 : *Hi,
                  static_cast<int>(V.size()));
    return B;
}

void DrawCell(TPngImage& Img, int X0, int Y0, int W, int H, const std::string& Line1,
              const std::vector<double>& V) {
    Img.Rect(X0, Y0, X0 + W - 2, Y0, Frame);
    Img.Rect(X0, Y0, X0, Y0 + H - 2, Frame);
    // The label is cut to (W − 8) / 6 characters, taking 6 px per character, which is 48 for a 300
    // px cell.
    Img.Text(X0 + 4, Y0 + 4, Line1.substr(0, static_cast<size_t>((W - 8) / 6)), Label);
    Img.Text(X0 + 4, Y0 + H - 12, Range(V), Grey);
    if (V.empty()) return;
    auto [LoIt, HiIt] = std::minmax_element(V.begin(), V.end());
    // The scale always includes 0 so the baseline shows. A flat zero trace gets a 1 mV span to
    // avoid dividing by zero.
    double Lo = std::min(0.0, *LoIt), Hi = std::max(0.0, *HiIt);
    if (Hi - Lo < 1e-9) Hi = Lo + 1;
    int Top = Y0 + 16, Bottom = Y0 + H - 18, Left = X0 + 4, Right = X0 + W - 8;
    auto Y = [&](double Val) {
        return Bottom - static_cast<int>(std::lround((Val - Lo) / (Hi - Lo) * (Bottom - Top)));
    };
    Img.Line(Left, Y(0), Right, Y(0), Grey);
    int PrevX = Left, PrevY = Y(V[0]);
    for (size_t I = 0; I < V.size(); ++I) {
        int X = Left +
                static_cast<int>(static_cast<double>(I) * (Right - Left) / std::max<size_t>(1, V.size() - 1));
        int Yv = Y(V[I]);
        Img.Line(PrevX, PrevY, X, Yv, Ink);
        PrevX = X;
        PrevY = Yv;
    }
}

} // namespace

int main(int argc, char** argv) {
    // The default path is relative to the working directory.
    std::string Out = argc > 1 ? argv[1] : "docs/patterns.png";
    GEnv = std::make_shared<TSheetEnvironment>();
    // The environment must be registered before the patterns, because every start reads clock,
    // traces and settings from GEnv.
    SetECGEnvironment(GEnv);
    RegisterECGPatterns();

    auto StripList = Strips();
    std::vector<int> Numbers;
    // Numbers without a pattern class get no cell.
    for (int N = 0; N < KECGPatternCount; ++N)
        if (TECGFactory::PatternClass(N)) Numbers.push_back(N);

    const int W = 2400, Cols = 8, CellW = W / Cols, CellH = 120, StripH = 200;
    // Ceiling division, so 100 numbers give 13 rows of 8.
    int PatternRows = static_cast<int>((Numbers.size() + Cols - 1) / Cols);
    int RecordRows = (KStoredPatternCount + KStoredPatternLongCount + Cols - 1) / Cols;
    // Each section adds 40 px for its heading and gap, plus its rows and a 10 px bottom margin,
    // matching the Y steps below.
    int H = 40 + static_cast<int>(StripList.size()) * StripH + 40 + PatternRows * CellH + 40 +
            RecordRows * CellH + 10;
    TPngImage Img(W, H, White);

    int Y = 10;
    Img.Text(10, Y, "ECG PATTERN LIBRARY: RHYTHM STRIPS (25 MM/S EQUIVALENT GRID)", Title, 2);
    Y += 30;
    for (const auto& S : StripList) {
        DrawStrip(Img, Y, W, S);
        Y += StripH;
    }
    Y += 10;
    Img.Text(
        10, Y,
        "EVERY PATTERN NUMBER (T WAVES ALONE WITH DELAY 100 MS AT 800 MS; TACHYCARDIAS OVER SEVERAL CYCLES)",
        Title, 2);
    Y += 30;
    for (size_t I = 0; I < Numbers.size(); ++I) {
        int N = Numbers[I];
        auto V = RunSingle(N);
        // Cells fill the grid row by row, 300 × 120 px each.
        DrawCell(Img, static_cast<int>(I % Cols) * CellW, Y + static_cast<int>(I / Cols) * CellH, CellW,
                 CellH, std::to_string(N) + " " + TECGFactory::PatternClass(N)->ClassName, V);
    }
    Y += PatternRows * CellH + 10;
    Img.Text(10, Y, "EVERY STORED RECORD", Title, 2);
    Y += 30;
    // K carries on from the short records into the long ones, so both fill one grid.
    int K = 0;
    for (const auto& E : KStoredPatterns) {
        // Only the first Count values of the record are plotted.
        std::vector<double> V(E.Pattern->Values.begin(), E.Pattern->Values.begin() + E.Pattern->Count);
        DrawCell(Img, (K % Cols) * CellW, Y + (K / Cols) * CellH, CellW, CellH, E.Name, V);
        ++K;
    }
    for (const auto& E : KStoredPatternsLong) {
        std::vector<double> V(E.Pattern->Values.begin(), E.Pattern->Values.begin() + E.Pattern->Count);
        DrawCell(Img, (K % Cols) * CellW, Y + (K / Cols) * CellH, CellW, CellH, E.Name, V);
        ++K;
    }
    SetECGEnvironment(nullptr);
    TECGFactory::FreeInterfaces();
    // The PNG is written only after all drawing and after the ECG interfaces are freed; a failed
    // write returns 1.
    if (!Img.Save(Out)) {
        std::fprintf(stderr, "cannot write %s\n", Out.c_str());
        return 1;
    }
    std::printf("%s: %d x %d\n", Out.c_str(), W, H);
    return 0;
}
