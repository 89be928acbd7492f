#pragma once
// The program's main routine: guards and folder checks, the component registry's lifecycle,
// the run (headless for now) and the shutdown in reverse.
#include <string>

// Exit codes; a message that would be a box goes to stderr with one of the non-zero ones.
enum TExitCode {
    ecOk = 0,
    ecError = 1,
    ecUsage = 2,
    ecAlreadyRunning = 3,
    // A headless macro did not compile or stopped with a run-time error (the value the macro
    // runner's callers expect; it shares it with ecAlreadyRunning, which ends before any run).
    ecMacroError = 3,
    ecFolderMissing = 4,
    ecFolderNotWritable = 5,
};

// The box texts, lines separated by CR LF.
std::string AlreadyRunningText();
std::string FolderMissingText(const std::string& AFolder);
std::string FolderNotWritableText(const std::string& AFolder);

struct TArguments;

// The desktop program's part of the main routine (built with the window toolkit). Without one,
// the program runs headless only.
class TFrontEnd {
public:
    virtual ~TFrontEnd() = default;
    // Before the start-up checks of a desktop run: opens the window system; false with a reason
    // when there is none to open.
    virtual bool Open(std::string& AError) = 0;
    // A message box.
    virtual void ShowMessage(const std::string& AText) = 0;
    // After the guards and folder checks, before the components are registered: the settings
    // file is opened and fills in the options the command line left open (the adapter box).
    virtual void Prepare(TArguments& AOptions) = 0;
    // After the checks: the registry's lifecycle around the main window; returns the exit code.
    virtual int Run(const TArguments& AOptions) = 0;
};

// Every component of the simulation but the core's (logs, folders), the adapter box's with ABox.
// The main routine registers them; tests and benchmarks that run the whole engine do too.
void RegisterSimulationComponents(bool ABox);

int KordavexMain(int argc, const char* const* argv, TFrontEnd* AFrontEnd = nullptr);
