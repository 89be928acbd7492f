#pragma once
// The program without a window: the registry's lifecycle as the desktop program runs it, the
// main-thread dispatcher driven here, and the simulation run for a number of simulated
// milliseconds or until SIGINT/SIGTERM.
#include "Arguments.h"

#include <cstdint>
#include <string>

struct TLagSummary;

class THeadlessRun {
public:
    explicit THeadlessRun(TArguments AOptions) : FOptions(std::move(AOptions)) {}
    // After the guards and folder checks; returns the exit code.
    int Run();

    // The lines --report-lag prints.
    static std::string LagReport(const TLagSummary& ASummary, int64_t ASimulated, double AWallMs,
                                 const std::string& APriority);

private:
    TArguments FOptions;
};
