#pragma once
// The program's command-line options. "Datapath=<folder>" is read by the folder layout, not
// here. Further options are added to the table in Arguments.cpp.
#include "interfaces/VirtualAdapterBox.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

enum TRunSpeed { rsReal, rsFast, rsMax };
enum TBoxChoice { bcNone, bcVirtual, bcUsb };

// "--classroom trainer|trainee[,type=local|web][,server=HOST][,port=N][,name=NAME][,broadcast=N]
// [,url=URL][,session=ID][,ca=FILE][,admin-file=PATH]".
struct TClassroomOption {
    bool Trainer = false;
    // The web classroom (type=web) instead of the local one; empty: the settings file's type.
    std::optional<bool> Web;
    // Web: the service's base address, the session, a private CA file, and the file holding the
    // admin key (never the key itself: the command line is readable by every user).
    std::string Url;
    std::string Session;
    std::string CaFile;
    std::string AdminFile;
    std::string Server;
    unsigned Port = 0;      // 0: the setting
    unsigned Broadcast = 0; // 0: the setting
    std::string Name;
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
    // "--box virtual,rev=N": the virtual box's hardware revision.
    std::optional<uint32_t> BoxRevision;
    // "--update-firmware yes|no": the answer to the firmware update's question, without a window.
    std::optional<bool> UpdateFirmware;
    // "--box virtual,NAME=MS[:VALUE],...": faults of the virtual box at simulated times.
    std::vector<TVirtualBoxFault> BoxFaults;
    // "--implant MODE[,key=value...]" for the virtual box (usb/ImplantOptions.h).
    std::optional<TVirtualImplantSettings> Implant;
    // "--macro FILE": a macro run on the main thread while the loop runs; the run ends with it.
    std::optional<std::string> Macro;
    // Take part in a local classroom as trainer or trainee.
    std::optional<TClassroomOption> Classroom;
    bool Help = false;
    bool Version = false;
};

class EArgumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "MODE[,rate=PPM]..." of --implant (and of the settings file's virtual implant); raises
// EArgumentError.
TVirtualImplantSettings ParseImplant(const std::string& AValue);

// AArguments without the program name. Raises EArgumentError with a message for the user.
TArguments ParseArguments(const std::vector<std::string>& AArguments);
std::string UsageText();
// "kordavex3 (Kordavex III) X.Y.Z" and a line end.
std::string VersionText();
