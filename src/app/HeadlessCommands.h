#pragma once
// Commands given on the command line of a headless run: "--command [@MS:]NAME[=VALUE]". Each
// runs through the command manager as a user's command (kind ckNormal), between two loop cycles
// once the clock stands MS simulated milliseconds after the start (default 0: before the first
// cycle). Without a value an action, switch or step command is executed; with one the value is
// set: true/false, an integer, a float with a point, an enumeration member name or ordinal, or
// comma-separated integers for arrays.
#include "interfaces/Commands.h"
#include "interfaces/HeartModel.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class THeartModel;
class TEventLoopDispatcher;

struct THeadlessCommand {
    std::string Spec; // as given
    int64_t Time = 0; // simulated ms after the start
    std::string Name;
    std::optional<std::string> Value;
};

// Syntax only; raises EArgumentError naming the argument.
THeadlessCommand ParseHeadlessCommand(const std::string& ASpec);

class THeadlessCommands {
public:
    explicit THeadlessCommands(const std::vector<std::string>& ASpecs);

    // Checks every name and value against the command manager; raises EArgumentError for an
    // unknown name or a value the command cannot take. Nothing runs here.
    void Resolve(ICommandManager& AManager);

    bool Empty() const { return FPending.empty(); }
    // Time after the start of the next command to run, -1 when none is left.
    int64_t NextTime() const;
    // Runs, in argument order, every command due at AElapsed ms after the start.
    int RunDue(int64_t AElapsed);
    // The commands not run yet (their specs), e.g. those beyond the end of the run.
    std::vector<std::string> Remaining() const;
    // Journals and prints every command not run.
    void ReportNotRun() const;

    // Starts the simulation and runs it until the clock reaches AEnd (absolute; -1: no end) or
    // AStopRequested answers true. The commands due at the start run before the first cycle,
    // after ASpeedSetup; for each later one the loop halts when the clock reaches its time and
    // the command runs before the next cycle.
    void RunSimulation(THeartModel& AModel, ISimState& AState, TEventLoopDispatcher& ADispatcher,
                       int64_t AStart, int64_t AEnd, const std::function<void()>& ASpeedSetup,
                       const std::function<bool()>& AStopRequested);

    // The two steps of RunSimulation for a caller with its own event loop (the desktop). Inside
    // the model's Synchronize: runs what is due now and sets the loop to halt at the next
    // command's time or at AEnd (absolute; -1: no end).
    void RunDueAndHalt(THeartModel& AModel, ISimState& AState, int64_t AStart, int64_t AEnd);
    // Once the loop halted: runs what is due and lets the loop go on; false when the halt is
    // AEnd (the loop stays halted).
    bool ContinueAfterHalt(THeartModel& AModel, ISimState& AState, int64_t AStart, int64_t AEnd);

private:
    struct TResolved {
        THeadlessCommand Command;
        int CmdIdx = -1;
        TKordavexCommandTypes Type = kcUnknown;
        TKordavexSubCommandTypes SubType = kcsUnknown;
        TCommandValue Value; // empty: execute
    };
    std::vector<TResolved> FPending; // ordered by time, then by argument order
    size_t FNext = 0;
    ICommandManager* FManager = nullptr;

    void RunOne(const TResolved& ACommand);
    // The loop's next halt: the next command's time or AEnd, whichever comes first.
    int64_t NextHalt(int64_t AStart, int64_t AEnd) const;
};
