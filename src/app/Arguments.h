#pragma once
// The program's command-line options. "Datapath=<folder>" is read by the folder layout, not
// here. Further options are added to the table in Arguments.cpp.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

enum TRunSpeed { rsReal, rsFast, rsMax };
enum TBoxChoice { bcNone, bcVirtual, bcUsb };

// "--implant MODE[,rate=PPM][,amp=VOLTS][,width=MS][,energy=J][,zone=PPM]" for the virtual box.
struct TImplantOption {
    std::string Mode; // "vvi", "ddd" or "icd"
    int Rate = 60;
    double Amplitude = 2.5;
    double Width = 0.4;
    double Energy = 20;
    int ShockZoneRate = 180; // ICD: sensed rates above it count towards a shock
};

struct TArguments {
    bool Headless = false;
    // Simulated milliseconds to run; empty: until SIGINT or SIGTERM.
    std::optional<int64_t> Duration;
    TRunSpeed Speed = rsReal;
    std::optional<uint64_t> Seed;
    bool ReportLag = false;
    // Raise the journal's level for this run (the settings file sets it otherwise).
    std::optional<int> LogLevel;
    // Keep the heart loop off the real-time scheduler (nice value only).
    bool NoFifo = false;
    // CSV file that receives every channel record as stored for display.
    std::optional<std::string> DumpECG;
    // Headless: record every channel record into this ".rec" file.
    std::optional<std::string> Record;
    // Offline tools on a ".rec" file: print its header, or export it to ExportTo (.edf or .csv).
    std::optional<std::string> RecInfo;
    std::optional<std::string> Export;
    std::optional<std::string> ExportTo;
    bool CreateUserFolder = false;
    // State file loaded before the run starts, and saved when it ends.
    std::optional<std::string> LoadState;
    std::optional<std::string> SaveState;
    // Print the command reference and exit.
    bool ListCommands = false;
    // "--command [@MS:]NAME[=VALUE]" in the order given (see HeadlessCommands.h).
    std::vector<std::string> Commands;
    // The adapter box: headless default none, desktop default usb.
    std::optional<TBoxChoice> Box;
    std::optional<TImplantOption> Implant;
    // "--macro FILE": a macro run on the main thread while the loop runs; the run ends with it.
    std::optional<std::string> Macro;
    bool Help = false;
    bool Version = false;
};

class EArgumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// AArguments without the program name. Raises EArgumentError with a message for the user.
TArguments ParseArguments(const std::vector<std::string>& AArguments);
std::string UsageText();
// "kordavex3 (Kordavex III) X.Y.Z" and a line end.
std::string VersionText();
