/*
 * Turns the desktop program's command-line words into a TArguments through one table of options.
 * Each entry pairs a name, an optional value placeholder and help text with a setter lambda.
 * ParseArguments looks each word up in that table, takes its value either inline after '=' or from
 * the next word, and runs the setter. It then checks combinations that no single setter can see,
 * such as --record needing --headless. UsageText prints the same table, so the help text and the
 * accepted options never come from two lists.
 */
#include "Arguments.h"

#include "HeadlessCommands.h"
#include "usb/ImplantOptions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <limits>
#include <set>

namespace {

using TSetter = std::function<void(TArguments&, const std::string&)>;

// A non-null Value makes ParseArguments demand a value for the option; for options without one,
// Set receives an empty string.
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
    // from_chars must consume the whole text, so "12ms" and " 12" fail, and it accepts no leading
    // '+'; e.g. Number<int>("--log-level", "-1", 0) parses -1 but then fails V >= 0.
    if (R.ec != std::errc() || R.ptr != AText.data() + AText.size() || !(V >= AMin && V <= AMax))
        throw EArgumentError("Invalid value for " + AOption + ": \"" + AText + "\"");
    return V;
}

// The first pass only looks for repeated keys, starting at the first comma so the mode word is
// never taken as a key: "vvi,rate=60,rate=70" fails on "rate" before ParseImplantSettings runs.
// Errors from that parser are rethrown as EArgumentError, naming the key when the error carries
// one.
TVirtualImplantSettings ParseImplantText(const std::string& AText) {
    // A key given twice would silently take the last value.
    std::set<std::string> Seen;
    for (size_t Pos = AText.find(','); Pos != std::string::npos;) {
        // End is the next comma or the end of the text; an empty item such as the one in ",," has
        // an empty key, is not counted, and is left for ParseImplantSettings to judge.
        const size_t End = std::min(AText.find(',', Pos + 1), AText.size());
        const std::string Part = AText.substr(Pos + 1, End - Pos - 1);
        const std::string Key = Part.substr(0, Part.find('='));
        if (!Key.empty() && !Seen.insert(Key).second)
            throw EArgumentError("--implant names \"" + Key + "\" twice");
        // After the last item Pos becomes npos, which ends the loop; otherwise the next search
        // starts at this comma.
        Pos = End < AText.size() ? End : std::string::npos;
    }
    try {
        return ParseImplantSettings(AText);
    } catch (const EImplantOptionError& E) {
        if (E.Key().empty())
            throw EArgumentError("Invalid value for --implant: \"" + E.Value() + "\" (" + E.what() + ")");
        throw EArgumentError("Invalid value for --implant " + E.Key() + ": \"" + E.Value() + "\" (" +
                             E.what() + ")");
    }
}

// "virtual,unplug=MS,replug=MS,dropacks=MS[:N],malformed=MS[:KIND],refuseflips=MS[:N]".
std::vector<TVirtualBoxFault> ParseBoxFaults(const std::string& AText) {
    // Every comma item must be NAME=MS with NAME in KVirtualBoxFaultNames, and Kind is that name's
    // index in the table. An empty text still yields one empty item and so an error, never an
    // empty vector.
    std::vector<TVirtualBoxFault> R;
    size_t Pos = 0;
    // "<=" lets a trailing empty item (text ending in ',') be read, and it then fails the name
    // check; Pos = End + 1 passes size() after the last item, which ends the loop.
    while (Pos <= AText.size()) {
        const size_t End = std::min(AText.find(',', Pos), AText.size());
        const std::string Part = AText.substr(Pos, End - Pos);
        Pos = End + 1;
        const size_t Eq = Part.find('=');
        const std::string Key = Part.substr(0, Eq);
        const auto Name = std::find(std::begin(KVirtualBoxFaultNames), std::end(KVirtualBoxFaultNames), Key);
        if (Eq == std::string::npos || Name == std::end(KVirtualBoxFaultNames))
            throw EArgumentError("Invalid value for --box: \"" + Part +
                                 "\" (unplug, replug, dropacks, malformed or refuseflips=MS)");
        TVirtualBoxFault F;
        F.Kind = TVirtualBoxFaultKind(Name - std::begin(KVirtualBoxFaultNames));
        const std::string Value = Part.substr(Eq + 1);
        const size_t Colon = Value.find(':');
        const std::string Option = "--box " + Key;
        // The time is a whole number of milliseconds, at least 0; e.g. "dropacks=1500:3" gives At
        // 1500 and Extra "3".
        F.At = Number<int64_t>(Option, Value.substr(0, Colon), 0);
        const std::string Extra = Colon == std::string::npos ? "" : Value.substr(Colon + 1);
        // Without ":KIND" Value stays -1; with it, Value is the kind's index in
        // KMalformedKindNames, and a name outside that table is rejected.
        if (F.Kind == vfMalformed) {
            F.Value = -1; // all four kinds
            if (Colon != std::string::npos) {
                const auto K = std::find(std::begin(KMalformedKindNames), std::end(KMalformedKindNames), Extra);
                if (K == std::end(KMalformedKindNames))
                    throw EArgumentError("Invalid value for " + Option + ": \"" + Extra +
                                         "\" (shortlen, unknown, eeprom or zerolength)");
                F.Value = int(K - std::begin(KMalformedKindNames));
            }
        } else if (Colon != std::string::npos) {
            // unplug and replug take only a time. dropacks and refuseflips take a count from 1 to
            // 500 after the colon; without one, F.Value keeps whatever TVirtualBoxFault
            // initialises it to.
            if (F.Kind == vfUnplug || F.Kind == vfReplug)
                throw EArgumentError("Invalid value for " + Option + ": \"" + Value + "\" (MS only)");
            F.Value = Number(Option, Extra, 1, 500);
        }
        R.push_back(F);
    }
    return R;
}

// The first item must be the role, and every later item is KEY=VALUE, with a repeated key
// overriding the earlier one. Text keys need a non-empty value, so "url=" alone is reported as an
// invalid item. port and broadcast go through Number with 1..65535, so "port=0" fails.
TClassroomOption ParseClassroom(const std::string& AValue) {
    TClassroomOption R;
    size_t Start = 0;
    bool First = true;
    while (Start <= AValue.size()) {
        const size_t Comma = AValue.find(',', Start);
        const std::string Part = AValue.substr(Start, Comma == std::string::npos ? std::string::npos : Comma - Start);
        if (First) {
            if (Part == "trainer")
                R.Trainer = true;
            else if (Part != "trainee")
                throw EArgumentError("Invalid value for --classroom: \"" + Part + "\" (trainer or trainee)");
            First = false;
        } else if (Part == "type=web" || Part == "type=local")
            R.Web = Part == "type=web";
        else if (Part.starts_with("url=") && Part.size() > 4)
            R.Url = Part.substr(4);
        else if (Part.starts_with("session=") && Part.size() > 8)
            R.Session = Part.substr(8);
        else if (Part.starts_with("ca=") && Part.size() > 3)
            R.CaFile = Part.substr(3);
        else if (Part.starts_with("admin-file=") && Part.size() > 11)
            R.AdminFile = Part.substr(11);
        else if (Part.starts_with("admin=") || Part.starts_with("admin-key="))
            throw EArgumentError("--classroom takes no admin key: other users can read the command line; "
                                 "use admin-file=PATH or the settings file");
        else if (Part.starts_with("server=") && Part.size() > 7)
            R.Server = Part.substr(7);
        else if (Part.starts_with("port="))
            R.Port = unsigned(Number<int64_t>("--classroom port", Part.substr(5), 1, 65535));
        else if (Part.starts_with("broadcast="))
            R.Broadcast = unsigned(Number<int64_t>("--classroom broadcast", Part.substr(10), 1, 65535));
        else if (Part.starts_with("name=") && Part.size() > 5)
            R.Name = Part.substr(5);
        else
            throw EArgumentError("Invalid value for --classroom: \"" + Part + "\"");
        // The last item has no comma after it. A value ending in ',' goes round once more with an
        // empty Part, which no branch accepts.
        if (Comma == std::string::npos) break;
        Start = Comma + 1;
    }
    return R;
}

// Rejects an empty name such as the one in "--record=", which would otherwise be stored as an
// empty path.
std::string FileArgument(const std::string& AOption, const std::string& AValue) {
    if (AValue.empty()) throw EArgumentError(AOption + " needs a file name");
    return AValue;
}

// Built once on the first call and shared by ParseArguments and UsageText; the order here is the
// order of the usage text. Names are matched exactly, so a prefix such as "--dur" is unknown.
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
             // Parsed only to validate, so a malformed command fails at startup; the raw text is
             // what is stored, in the order given.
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
             // Listing the commands implies a headless run.
             A.Headless = true;
         }},
        {"--box", "none|virtual[,rev=N][,FAULT=MS[:VALUE]...]|usb",
         "the adapter box (headless default none, desktop default usb); rev=N: the virtual box's "
         "hardware revision (default 600); faults of the virtual box at "
         "simulated MS: unplug=MS, replug=MS, dropacks=MS[:N] (N acknowledgements lost, default 4), "
         "malformed=MS[:shortlen|unknown|eeprom|zerolength] (default all four), refuseflips=MS[:N] "
         "(bank flips that do not take, default 1); repeatable",
         [](TArguments& A, const std::string& Text) {
             // The part before the first comma chooses the box, and comma items are allowed only
             // after "virtual". rev=N items set BoxRevision (0 to 0xFFFF), and the rest are joined
             // back for ParseBoxFaults; e.g. "virtual,rev=610,unplug=2000" gives revision 610 and
             // one unplug fault.
             const size_t Comma = Text.find(',');
             const std::string V = Text.substr(0, Comma);
             if (Comma != std::string::npos) {
                 std::string Rest = Text.substr(Comma + 1);
                 if (V != "virtual")
                     throw EArgumentError("Faults in --box are the virtual box's: --box virtual," + Rest);
                 // "rev=N" is the box's identity; every other item is a fault.
                 std::string Faults;
                 size_t Pos = 0;
                 while (Pos <= Rest.size()) {
                     const size_t End = std::min(Rest.find(',', Pos), Rest.size());
                     const std::string Item = Rest.substr(Pos, End - Pos);
                     Pos = End + 1;
                     if (Item.starts_with("rev="))
                         A.BoxRevision = Number<uint32_t>("--box virtual,rev", Item.substr(4), 0, 0xFFFF);
                     else
                         Faults += (Faults.empty() ? "" : ",") + Item;
                 }
                 // Faults are parsed when any are left, or when no revision is set, so "virtual,"
                 // with nothing usable reaches ParseBoxFaults with an empty text and raises, while
                 // "virtual,rev=610" alone leaves BoxFaults untouched.
                 if (!Faults.empty() || !A.BoxRevision) A.BoxFaults = ParseBoxFaults(Faults);
             }
             // Checked after the comma items, so "usb,unplug=5" has already failed above with the
             // hint to use --box virtual.
             if (V == "none")
                 A.Box = bcNone;
             else if (V == "virtual")
                 A.Box = bcVirtual;
             else if (V == "usb")
                 A.Box = bcUsb;
             else
                 throw EArgumentError("Invalid value for --box: \"" + V + "\" (none, virtual or usb)");
         }},
        {"--implant", "MODE[,KEY=VALUE...]",
         "the virtual box's implant: aai, vvi, ddd, ddi, vdd, crt, icd or crt-d (keys below)",
         [](TArguments& A, const std::string& V) { A.Implant = ParseImplantText(V); }},
        {"--update-firmware", "yes|no",
         "answer the firmware update's question without a window; a failed update ends the run with an error",
         [](TArguments& A, const std::string& V) {
             if (V == "yes")
                 A.UpdateFirmware = true;
             else if (V == "no")
                 A.UpdateFirmware = false;
             else
                 throw EArgumentError("Invalid value for --update-firmware: \"" + V + "\" (yes or no)");
         }},
        {"--macro", "FILE",
         "run the macro FILE while the simulation runs (headless: the run ends with the macro; desktop: "
         "in the macro window)",
         [](TArguments& A, const std::string& V) {
             // Same check and message as FileArgument.
             if (V.empty()) throw EArgumentError("--macro needs a file name");
             A.Macro = V;
         }},
        {"--classroom",
         "trainer|trainee[,type=local|web][,server=HOST][,port=N][,name=NAME][,broadcast=N]"
         "[,url=URL][,session=ID][,ca=FILE][,admin-file=PATH]",
         "headless: take part in a classroom; local: a trainee without a server searches by "
         "broadcast; web: the service's base address (https://HOST:PORT/api), the session, a "
         "private CA to trust, the trainer's admin key from a file",
         [](TArguments& A, const std::string& V) { A.Classroom = ParseClassroom(V); }},
        {"--create-user-folder", nullptr, "create the user data folder and exit",
         [](TArguments& A, const std::string&) { A.CreateUserFolder = true; }},
        {"--help", nullptr, "show this text", [](TArguments& A, const std::string&) { A.Help = true; }},
        {"--version", nullptr, "print the program's version and exit",
         [](TArguments& A, const std::string&) { A.Version = true; }},
    };
    return Table;
}

// Matches "Datapath=" in any letter case, e.g. "DATAPATH=/data" or "datapath=x", only when the
// first '=' comes right after the eight-letter key; ParseArguments skips such words entirely.
bool IsDatapath(const std::string& A) {
    auto Eq = A.find('=');
    if (Eq == std::string::npos || Eq != 8) return false;
    for (size_t I = 0; I < Eq; ++I)
        if (std::toupper(static_cast<unsigned char>(A[I])) != "DATAPATH"[I]) return false;
    return true;
}

} // namespace

// Gives callers outside this file the same duplicate check and error conversion that --implant
// gets.
TVirtualImplantSettings ParseImplant(const std::string& AValue) {
    return ParseImplantText(AValue);
}

// Options may come in any order and a later one overwrites an earlier one, except --command, which
// accumulates. The cross-option checks run only after every word is read, so "--implant vvi --box
// virtual" and "--box virtual --implant vvi" are equal.
TArguments ParseArguments(const std::vector<std::string>& AArguments) {
    TArguments R;
    for (size_t I = 0; I < AArguments.size(); ++I) {
        const std::string& A = AArguments[I];
        if (IsDatapath(A)) continue;
        std::string Name = A, Value;
        bool Inline = false;
        // Only a word starting with "--" is split at its first '=': "--seed=7" gives name "--seed"
        // and value "7", while "x=1" stays whole and is reported as unknown.
        if (auto Eq = A.find('='); A.starts_with("--") && Eq != std::string::npos) {
            Name = A.substr(0, Eq);
            Value = A.substr(Eq + 1);
            Inline = true;
        }
        const TOption* Found = nullptr;
        for (const auto& O : Options())
            if (Name == O.Name) Found = &O;
        if (!Found) throw EArgumentError("Unknown argument: \"" + A + "\"");
        // A missing next word raises with the placeholder, e.g. a final "--seed" gives "--seed
        // needs a value (N)". The next word is taken as it is, even when it begins with "--".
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
    // --export and --to must be given together; the message names whichever one is missing its
    // partner.
    if (R.Export.has_value() != R.ExportTo.has_value())
        throw EArgumentError(R.Export ? "--export needs --to FILE.edf or --to FILE.csv"
                                      : "--to belongs to --export");
    if (R.Macro && !R.Commands.empty()) throw EArgumentError("--macro and --command cannot be combined");
    if (R.Record && !R.Headless) throw EArgumentError("--record needs --headless");
    // The optional is tested for presence, so "--update-firmware no" also needs --headless and a
    // box.
    if (R.UpdateFirmware && !R.Headless) throw EArgumentError("--update-firmware needs --headless");
    // Since --headless is required just above, an absent --box means no box here, which matches
    // the headless default.
    if (R.UpdateFirmware && R.Box.value_or(bcNone) == bcNone)
        throw EArgumentError("--update-firmware needs --box virtual or --box usb");
    // Comparing the optional with bcVirtual is also true when --box was not given, so --box
    // virtual must be spelled out.
    if (R.Implant && R.Box != bcVirtual)
        throw EArgumentError("--implant needs --box virtual: the implant sits in the virtual adapter box");
    return R;
}

// The names column is 30 characters wide: "  --headless" has 12 characters and gets 18 spaces. An
// entry of 29 or more characters puts its help on the next line, indented 30 spaces. The implant
// keys follow the table.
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
    return S + "\n" + ImplantOptionsHelp();
}

std::string VersionText() {
    return std::string("kordavex3 (Kordavex III) ") + KX_VERSION + "\n";
}
