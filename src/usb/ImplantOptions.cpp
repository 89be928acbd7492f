/*
 * Parses and prints the virtual implant's settings text through one table of keys. Each key holds
 * its name, its range text, a help line, and a setter and getter bound to a settings field.
 * ParseImplantSettings starts from the mode's defaults and applies each key=value through the
 * setters. FormatImplantSettings walks the same table through the getters, and ImplantOptionsHelp
 * prints ranges and defaults from it, so a key added to Keys appears in all three. Mode names and
 * LV electrode names come from two small lookup arrays.
 */
#include "ImplantOptions.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using S = TVirtualImplantSettings;

// One settable key. Set refuses text outside Range without touching the settings, since each
// setter writes only after its checks pass.
struct TKey {
    const char* Name;
    std::string Range; // shown by --help
    const char* Help;
    // Sets the value from text; false when the text is not a value of the key.
    std::function<bool(S&, std::string_view)> Set;
    std::function<std::string(const S&)> Get;
};

// The whole text must be a number: from_chars stops at the first character it cannot read, so
// "60x" leaves R.ptr short and is refused, as are empty text, a leading '+' or a blank. The
// negated range test also refuses a NaN, whose comparisons are all false.
template <class T> bool Number(std::string_view AText, T& AOut, T AMin, T AMax) {
    T V{};
    auto R = std::from_chars(AText.data(), AText.data() + AText.size(), V);
    if (R.ec != std::errc() || R.ptr != AText.data() + AText.size() || !(V >= AMin && V <= AMax))
        return false;
    AOut = V;
    return true;
}

std::string Text(double AValue) {
    char B[32];
    std::snprintf(B, sizeof B, "%g", AValue);
    return B;
}

// The member pointer and limits are captured by value, so one lambda pair serves each key; the
// range text, e.g. "30..200", is built once.
TKey Int(const char* AName, int S::*AField, int AMin, int AMax, const char* AHelp) {
    return {AName, std::to_string(AMin) + ".." + std::to_string(AMax), AHelp,
            [=](S& A, std::string_view V) { return Number(V, A.*AField, AMin, AMax); },
            [=](const S& A) { return std::to_string(A.*AField); }};
}

// A rate with 0 for "off".
TKey IntOrOff(const char* AName, int S::*AField, int AMin, int AMax, const char* AHelp) {
    return {AName, "0|" + std::to_string(AMin) + ".." + std::to_string(AMax), AHelp,
            [=](S& A, std::string_view V) {
                // The comma expression stores 0 and yields true. Any other text must lie in
                // AMin..AMax, so hyst=20 is refused.
                return V == "0" ? (A.*AField = 0, true) : Number(V, A.*AField, AMin, AMax);
            },
            [=](const S& A) { return std::to_string(A.*AField); }};
}

TKey Real(const char* AName, double S::*AField, double AMin, double AMax, const char* AHelp) {
    return {AName, Text(AMin) + ".." + Text(AMax), AHelp,
            [=](S& A, std::string_view V) { return Number(V, A.*AField, AMin, AMax); },
            [=](const S& A) { return Text(A.*AField); }};
}

// Only "0" and "1" are flags; "true" or an empty value is refused.
TKey Flag(const char* AName, bool S::*AField, const char* AHelp) {
    return {AName, "0|1", AHelp,
            [=](S& A, std::string_view V) {
                if (V != "0" && V != "1") return false;
                A.*AField = V == "1";
                return true;
            },
            [=](const S& A) { return std::string(A.*AField ? "1" : "0"); }};
}

// Built once on first use. Its order is the order of FormatImplantSettings and of the help. vf and
// zone both write VFRate, and since keys are applied in turn, the later one in the text wins.
const std::vector<TKey>& Keys() {
    static const std::vector<TKey> Table = {
        Int("rate", &S::Rate, 30, 200, "lower rate (per minute)"),
        Int("upper", &S::UpperRate, 80, 200, "upper tracking rate (per minute)"),
        IntOrOff("hyst", &S::HysteresisRate, 30, 200, "hysteresis rate after a sensed beat (0: off)"),
        Int("av", &S::AVDelay, 30, 350, "paced AV delay (ms)"),
        Int("sav", &S::SensedAVDelay, 30, 350, "sensed AV delay (ms)"),
        Int("pvarp", &S::PVARP, 150, 500, "post-ventricular atrial refractory period (ms)"),
        Int("vblank", &S::VBlank, 12, 100, "ventricular blanking after an atrial pace (ms)"),
        Int("arp", &S::ARefractory, 150, 500, "atrial refractory period, AAI (ms)"),
        Int("vrp", &S::VRefractory, 150, 500, "ventricular refractory period (ms)"),
        IntOrOff("mode-switch", &S::ModeSwitchRate, 100, 250,
                 "atrial rate that switches DDD/VDD to a non-tracking mode (0: off)"),
        Real("amp", &S::Amplitude, 0.1, 10.0, "atrial and RV pulse amplitude (V)"),
        Real("width", &S::Width, 0.05, 2.0, "pulse width (ms)"),
        Real("lv-amp", &S::LVAmplitude, 0.1, 10.0, "LV pulse amplitude (V)"),
        {"pol", "bi|uni", "pacing polarity of the atrial and RV leads",
         [](S& A, std::string_view V) {
             if (V != "bi" && V != "uni") return false;
             A.Bipolar = V == "bi";
             return true;
         },
         [](const S& A) { return std::string(A.Bipolar ? "bi" : "uni"); }},
        Real("sens-a", &S::AtrialSense, 0.1, 10.0, "atrial sensitivity (mV)"),
        Real("sens-v", &S::VentricularSense, 0.1, 20.0,
             "ventricular sensitivity; ICD: the threshold's floor (mV)"),
        Int("vv", &S::VVDelay, -80, 80, "CRT VV delay (ms; > 0 LV first, < 0 RV first)"),
        {"lv-vector", "CATHODE-ANODE",
         "CRT LV vector: tip1|ring2|ring3|ring4 - ring2|ring3|ring4|rvring|rvc|can",
         [](S& A, std::string_view V) { return LVVectorFromName(V, A.LVCathode, A.LVAnode); },
         [](const S& A) { return LVVectorName(A.LVCathode, A.LVAnode); }},
        {"lv-lead", "bipolar|quad", "the LV lead the box reports",
         [](S& A, std::string_view V) {
             if (V != "bipolar" && V != "quad") return false;
             A.LVQuadripolar = V == "quad";
             return true;
         },
         [](const S& A) { return std::string(A.LVQuadripolar ? "quad" : "bipolar"); }},
        Flag("lv-only", &S::LVOnly, "CRT: pace the left ventricle alone"),
        Flag("trigger", &S::Trigger, "CRT: pace the LV at once after a sensed RV event"),
        Int("vt", &S::VTRate, 100, 250, "ICD: VT zone from this rate (at or above vf: no VT zone)"),
        Int("vf", &S::VFRate, 120, 300, "ICD: VF zone from this rate"),
        Int("zone", &S::VFRate, 120, 300, "ICD: the same as vf"),
        Int("vt-nid", &S::VTIntervals, 4, 100, "ICD: consecutive VT-zone intervals that detect VT"),
        {"vf-nid", "N/M", "ICD: N of the last M intervals in the VF zone detect VF (M 4..32)",
         [](S& A, std::string_view V) {
             // Splits at the first slash: "12/16" gives N 12 and M 16. "18/12" is refused because
             // N exceeds M, and "12/" because the empty part is no number. Neither field changes
             // unless both parts pass.
             const size_t Slash = V.find('/');
             int N = 0, M = 0;
             if (Slash == std::string_view::npos || !Number(V.substr(0, Slash), N, 1, 32) ||
                 !Number(V.substr(Slash + 1), M, 4, 32) || N > M)
                 return false;
             A.VFIntervals = N;
             A.VFWindow = M;
             return true;
         },
         [](const S& A) { return std::to_string(A.VFIntervals) + "/" + std::to_string(A.VFWindow); }},
        {"atp", "off|burst|ramp", "ICD: antitachycardia pacing in the VT zone",
         [](S& A, std::string_view V) {
             if (V == "off")
                 A.ATP = atpOff;
             else if (V == "burst")
                 A.ATP = atpBurst;
             else if (V == "ramp")
                 A.ATP = atpRamp;
             else
                 return false;
             return true;
         },
         [](const S& A) {
             return std::string(A.ATP == atpOff ? "off" : A.ATP == atpBurst ? "burst" : "ramp");
         }},
        Int("atp-pulses", &S::ATPPulses, 1, 20, "ICD: pulses per ATP sequence"),
        Int("atp-seq", &S::ATPSequences, 0, 6, "ICD: ATP sequences before the shocks"),
        Int("atp-cl", &S::ATPCoupling, 50, 100, "ICD: ATP coupling and cycle (% of the tachycardia cycle)"),
        Int("atp-dec", &S::ATPDecrement, 0, 40, "ICD: ramp decrement per pulse (ms)"),
        Real("energy", &S::ShockEnergy, 0.1, 40.0, "ICD: first shock (J)"),
        Real("energy-max", &S::ShockEnergyMax, 0.1, 40.0, "ICD: the later shocks rise to this (J)"),
        Int("shocks", &S::Shocks, 0, 6, "ICD: shocks per episode"),
        Int("end", &S::EpisodeEnd, 3, 50, "ICD: consecutive slow intervals that end an episode"),
        Int("ps-pause", &S::PostShockPause, 0, 10000, "ICD: pause before post-shock pacing (ms)"),
        Int("ps-time", &S::PostShockTime, 0, 120000, "ICD: post-shock pacing time (ms)"),
    };
    return Table;
}

struct TModeName {
    TImplantMode Mode;
    const char* Name;
};
// Used in both directions. "off" is in the table, so ImplantModeFromName accepts it too.
constexpr TModeName KModes[] = {{imAAI, "aai"}, {imVVI, "vvi"},    {imDDD, "ddd"},
                                {imDDI, "ddi"}, {imVDD, "vdd"},    {imCRT, "crt"},
                                {imICD, "icd"}, {imCRTD, "crt-d"}, {imOff, "off"}};

struct TLVName {
    int Electrode;
    const char* Name;
};
constexpr TLVName KLVElectrodes[] = {{beLVTip1, "tip1"},   {beLVRing2, "ring2"}, {beLVRing3, "ring3"},
                                     {beLVRing4, "ring4"}, {beRVRing, "rvring"}, {beRVC, "rvc"},
                                     {beCAN, "can"}};

} // namespace

// AHint becomes the runtime_error message; the key and refused value are kept so the caller can
// show which text failed.
EImplantOptionError::EImplantOptionError(std::string AKey, std::string AValue, const std::string& AHint)
    : std::runtime_error(AHint), FKey(std::move(AKey)), FValue(std::move(AValue)) {}

// Builds "cathode-anode" by lookup. An electrode missing from KLVElectrodes adds nothing, leaving
// its side of the dash empty.
std::string LVVectorName(int ACathode, int AAnode) {
    std::string R;
    for (const auto& E : KLVElectrodes)
        if (E.Electrode == ACathode) R = E.Name;
    R += "-";
    for (const auto& E : KLVElectrodes)
        if (E.Electrode == AAnode) R += E.Name;
    return R;
}

bool LVVectorFromName(std::string_view AName, int& ACathode, int& AAnode) {
    // Splits at the first dash, e.g. "tip1-rvc". C and A are looked up independently, so an anode
    // not in the table leaves A at -1 and is refused.
    const size_t Dash = AName.find('-');
    if (Dash == std::string_view::npos) return false;
    int C = -1, A = -1;
    for (const auto& E : KLVElectrodes) {
        if (AName.substr(0, Dash) == E.Name) C = E.Electrode;
        if (AName.substr(Dash + 1) == E.Name) A = E.Electrode;
    }
    // The cathode is on the LV lead; the anode is another electrode.
    if (C < beLVTip1 || C > beLVRing4 || A < 0 || A == C || A == beLVTip1) return false;
    ACathode = C;
    AAnode = A;
    return true;
}

TImplantMode ImplantModeFromName(std::string_view AName) {
    for (const auto& M : KModes)
        if (AName == M.Name) return M.Mode;
    throw EImplantOptionError("", std::string(AName), "aai, vvi, ddd, ddi, vdd, crt, icd or crt-d");
}

std::string ImplantModeName(TImplantMode AMode) {
    for (const auto& M : KModes)
        if (AMode == M.Mode) return M.Name;
    return "off";
}

// Starts from the struct's member defaults and changes only what differs per mode; every other
// field keeps its struct default.
TVirtualImplantSettings DefaultImplantSettings(TImplantMode AMode) {
    TVirtualImplantSettings R;
    R.Mode = AMode;
    if (AMode == imICD || AMode == imCRTD) {
        // Defibrillators sense with an adjusting threshold down to a low floor.
        R.VentricularSense = 0.3;
        R.AtrialSense = 0.3;
    }
    if (AMode == imICD) R.Rate = 40; // VVI back-up only
    return R;
}

TVirtualImplantSettings ParseImplantSettings(std::string_view AText) {
    // The mode ends at the first comma or at the end. With no comma, Pos becomes size + 1 and the
    // loop does not run, so "vvi" alone gives the defaults.
    const size_t First = std::min(AText.find(','), AText.size());
    TVirtualImplantSettings R = DefaultImplantSettings(ImplantModeFromName(AText.substr(0, First)));
    size_t Pos = First + 1;
    // Each pass takes one comma-separated part: "ddd,rate=60,av=150" gives "rate=60", then
    // "av=150". A text ending in a comma still yields an empty last part, which matches no key and
    // raises.
    while (Pos <= AText.size()) {
        const size_t End = std::min(AText.find(',', Pos), AText.size());
        const std::string_view Part = AText.substr(Pos, End - Pos);
        Pos = End + 1;
        const size_t Eq = Part.find('=');
        const std::string_view Key = Part.substr(0, Eq);
        const std::string_view Value =
            Eq == std::string_view::npos ? std::string_view() : Part.substr(Eq + 1);
        const TKey* Found = nullptr;
        for (const auto& K : Keys())
            if (Key == K.Name) Found = &K;
        // An unknown key is reported with an empty key and the whole part as the value.
        if (!Found) throw EImplantOptionError("", std::string(Part), "unknown key");
        // A key without '=' is refused like a bad value, with the key's range as the hint. Since R
        // is local, nothing parsed so far reaches the caller.
        if (Eq == std::string_view::npos || !Found->Set(R, Value))
            throw EImplantOptionError(std::string(Key), std::string(Value), Found->Range);
    }
    // Keeps the later shocks at least as strong as the first whatever the key order:
    // energy=35,energy-max=20 gives 35 for both.
    if (R.ShockEnergyMax < R.ShockEnergy) R.ShockEnergyMax = R.ShockEnergy;
    return R;
}

std::string FormatImplantSettings(const TVirtualImplantSettings& ASettings) {
    std::string R = ImplantModeName(ASettings.Mode);
    for (const auto& K : Keys()) {
        // zone reads the same field as vf, so printing it would only repeat vf's value.
        if (std::string_view(K.Name) == "zone") continue; // the same value as vf
        R += ",";
        R += K.Name;
        R += "=" + K.Get(ASettings);
    }
    return R;
}

std::string ImplantOptionsHelp() {
    std::string R = "  --implant keys (MODE aai|vvi|ddd|ddi|vdd|crt|icd|crt-d, then key=value,...):\n";
    // The help shows DDD's defaults and appends the ICD default only where its text differs.
    const TVirtualImplantSettings D = DefaultImplantSettings(imDDD), I = DefaultImplantSettings(imICD);
    for (const auto& K : Keys()) {
        std::string Line = std::string("    ") + K.Name + "=" + K.Range;
        // Pads name and range to 30 columns so the help texts line up; longer entries are not cut.
        if (Line.size() < 30) Line.append(30 - Line.size(), ' ');
        Line += std::string(K.Help) + " [" + K.Get(D);
        if (K.Get(I) != K.Get(D)) Line += "; icd " + K.Get(I);
        R += Line + "]\n";
    }
    return R;
}
