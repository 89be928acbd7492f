#include "Arguments.h"

#include "HeadlessCommands.h"

#include <cctype>
#include <charconv>
#include <functional>
#include <limits>

namespace {

using TSetter = std::function<void(TArguments&, const std::string&)>;

struct TOption {
    const char* Name;
    const char* Value; // placeholder shown in the usage text; nullptr: the option takes none
    const char* Help;
    TSetter Set;
};

// A whole number or decimal within [AMin, AMax] (NaN never is).
template <class T>
T Number(const std::string& AOption, const std::string& AText, T AMin,
         T AMax = std::numeric_limits<T>::max()) {
    T V{};
    auto R = std::from_chars(AText.data(), AText.data() + AText.size(), V);
    if (R.ec != std::errc() || R.ptr != AText.data() + AText.size() || !(V >= AMin && V <= AMax))
        throw EArgumentError("Invalid value for " + AOption + ": \"" + AText + "\"");
    return V;
}

TImplantOption ParseImplant(const std::string& AText) {
    TImplantOption R;
    size_t Pos = 0;
    bool First = true;
    while (Pos <= AText.size()) {
        const size_t End = std::min(AText.find(',', Pos), AText.size());
        const std::string Part = AText.substr(Pos, End - Pos);
        Pos = End + 1;
        if (First) {
            if (Part != "vvi" && Part != "ddd" && Part != "icd")
                throw EArgumentError("Invalid value for --implant: \"" + Part + "\" (vvi, ddd or icd)");
            R.Mode = Part;
            First = false;
            continue;
        }
        const size_t Eq = Part.find('=');
        const std::string Key = Part.substr(0, Eq), Value = Eq == std::string::npos ? "" : Part.substr(Eq + 1);
        const std::string Option = "--implant " + Key;
        if (Key == "rate")
            R.Rate = Number(Option, Value, 30, 200);
        else if (Key == "amp")
            R.Amplitude = Number(Option, Value, 0.1, 10.0);
        else if (Key == "width")
            R.Width = Number(Option, Value, 0.05, 2.0);
        else if (Key == "energy")
            R.Energy = Number(Option, Value, 0.1, 40.0);
        else if (Key == "zone")
            R.ShockZoneRate = Number(Option, Value, 100, 300);
        else
            throw EArgumentError("Invalid value for --implant: \"" + Part + "\"");
    }
    return R;
}

std::string FileArgument(const std::string& AOption, const std::string& AValue) {
    if (AValue.empty()) throw EArgumentError(AOption + " needs a file name");
    return AValue;
}

const std::vector<TOption>& Options() {
    static const std::vector<TOption> Table = {
        {"--headless", nullptr, "run without a window",
         [](TArguments& A, const std::string&) { A.Headless = true; }},
        {"--duration", "MS", "simulated milliseconds to run (default: until Ctrl-C or SIGTERM)",
         [](TArguments& A, const std::string& V) { A.Duration = Number<int64_t>("--duration", V, 0); }},
        {"--speed", "real|fast|max", "real time, fast, or cycles back to back without pacing",
         [](TArguments& A, const std::string& V) {
             if (V == "real")
                 A.Speed = rsReal;
             else if (V == "fast")
                 A.Speed = rsFast;
             else if (V == "max")
                 A.Speed = rsMax;
             else
                 throw EArgumentError("Invalid value for --speed: \"" + V + "\" (real, fast or max)");
         }},
        {"--seed", "N", "seed of the random source (default: a fresh one, written to the journal)",
         [](TArguments& A, const std::string& V) { A.Seed = Number<uint64_t>("--seed", V, 0); }},
        {"--report-lag", nullptr, "print the heart loop's lag statistics at the end",
         [](TArguments& A, const std::string&) { A.ReportLag = true; }},
        {"--log-level", "N", "journal level for this run",
         [](TArguments& A, const std::string& V) { A.LogLevel = Number<int>("--log-level", V, 0); }},
        {"--no-fifo", nullptr, "keep the heart loop off the real-time scheduler",
         [](TArguments& A, const std::string&) { A.NoFifo = true; }},
        {"--dump-ecg", "FILE.csv", "write every simulated millisecond's channel record to FILE.csv",
         [](TArguments& A, const std::string& V) { A.DumpECG = FileArgument("--dump-ecg", V); }},
        {"--record", "FILE.rec", "headless: record every simulated millisecond's channel record to FILE.rec",
         [](TArguments& A, const std::string& V) { A.Record = FileArgument("--record", V); }},
        {"--rec-info", "FILE.rec", "print the header and the record count of a recording and exit",
         [](TArguments& A, const std::string& V) { A.RecInfo = FileArgument("--rec-info", V); }},
        {"--export", "FILE.rec", "export a recording (with --to) and exit",
         [](TArguments& A, const std::string& V) { A.Export = FileArgument("--export", V); }},
        {"--to", "FILE.edf|FILE.csv", "the export's file: EDF+ or the CSV of --dump-ecg",
         [](TArguments& A, const std::string& V) { A.ExportTo = FileArgument("--to", V); }},
        {"--command", "[@MS:]NAME[=VALUE]",
         "run a command at MS simulated ms (default: at the start); repeatable",
         [](TArguments& A, const std::string& V) {
             ParseHeadlessCommand(V);
             A.Commands.push_back(V);
         }},
        {"--load-state", "FILE", "load a state file before the run",
         [](TArguments& A, const std::string& V) { A.LoadState = FileArgument("--load-state", V); }},
        {"--save-state", "FILE", "save the state file at the end of the run",
         [](TArguments& A, const std::string& V) { A.SaveState = FileArgument("--save-state", V); }},
        {"--list-commands", nullptr, "print index, name, alias, kind and range of every command and exit",
         [](TArguments& A, const std::string&) {
             A.ListCommands = true;
             A.Headless = true;
         }},
        {"--box", "none|virtual|usb", "the adapter box (headless default none, desktop default usb)",
         [](TArguments& A, const std::string& V) {
             if (V == "none")
                 A.Box = bcNone;
             else if (V == "virtual")
                 A.Box = bcVirtual;
             else if (V == "usb")
                 A.Box = bcUsb;
             else
                 throw EArgumentError("Invalid value for --box: \"" + V + "\" (none, virtual or usb)");
         }},
        {"--implant", "MODE[,rate=PPM][,amp=VOLTS][,width=MS][,energy=J][,zone=PPM]",
         "the virtual box's implant: vvi, ddd or icd", [](TArguments& A, const std::string& V) {
             A.Implant = ParseImplant(V);
         }},
        {"--macro", "FILE", "run the macro FILE while the simulation runs; the run ends with the macro",
         [](TArguments& A, const std::string& V) {
             if (V.empty()) throw EArgumentError("--macro needs a file name");
             A.Macro = V;
         }},
        {"--create-user-folder", nullptr, "create the user data folder and exit",
         [](TArguments& A, const std::string&) { A.CreateUserFolder = true; }},
        {"--help", nullptr, "show this text", [](TArguments& A, const std::string&) { A.Help = true; }},
        {"--version", nullptr, "print the program's version and exit",
         [](TArguments& A, const std::string&) { A.Version = true; }},
    };
    return Table;
}

bool IsDatapath(const std::string& A) {
    auto Eq = A.find('=');
    if (Eq == std::string::npos || Eq != 8) return false;
    for (size_t I = 0; I < Eq; ++I)
        if (std::toupper(static_cast<unsigned char>(A[I])) != "DATAPATH"[I]) return false;
    return true;
}

} // namespace

TArguments ParseArguments(const std::vector<std::string>& AArguments) {
    TArguments R;
    for (size_t I = 0; I < AArguments.size(); ++I) {
        const std::string& A = AArguments[I];
        if (IsDatapath(A)) continue;
        std::string Name = A, Value;
        bool Inline = false;
        if (auto Eq = A.find('='); A.starts_with("--") && Eq != std::string::npos) {
            Name = A.substr(0, Eq);
            Value = A.substr(Eq + 1);
            Inline = true;
        }
        const TOption* Found = nullptr;
        for (const auto& O : Options())
            if (Name == O.Name) Found = &O;
        if (!Found) throw EArgumentError("Unknown argument: \"" + A + "\"");
        if (Found->Value) {
            if (!Inline) {
                if (I + 1 >= AArguments.size())
                    throw EArgumentError(Name + " needs a value (" + Found->Value + ")");
                Value = AArguments[++I];
            }
        } else if (Inline) {
            throw EArgumentError(Name + " takes no value");
        }
        Found->Set(R, Value);
    }
    if (R.Export.has_value() != R.ExportTo.has_value())
        throw EArgumentError(R.Export ? "--export needs --to FILE.edf or --to FILE.csv"
                                      : "--to belongs to --export");
    if (R.Record && !R.Headless) throw EArgumentError("--record needs --headless");
    return R;
}

std::string UsageText() {
    std::string S = "Usage: kordavex3 [Datapath=FOLDER] [options]\n\nOptions:\n";
    for (const auto& O : Options()) {
        std::string Left = std::string("  ") + O.Name + (O.Value ? std::string(" ") + O.Value : "");
        // A long option gets its description on a line of its own.
        if (Left.size() < 29)
            Left.append(30 - Left.size(), ' ');
        else
            Left += "\n" + std::string(30, ' ');
        S += Left + O.Help + "\n";
    }
    return S;
}

std::string VersionText() {
    return std::string("kordavex3 (Kordavex III) ") + KX_VERSION + "\n";
}
