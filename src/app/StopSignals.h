#pragma once
// SIGTERM (a logout), SIGINT (Ctrl-C) and SIGHUP (a closed terminal) end the program the way a
// user would: the run stops, the journal is completed and the components are released. The
// handlers are installed as the main routine's first step, so a signal during start-up is kept
// and acted on as soon as the run can stop.
#include <csignal>

// Installs the handlers once; later calls do nothing.
void InstallStopSignals();
// True once one of the three signals arrived.
bool StopRequested();
// The number of the first signal that arrived, 0 before.
int StopSignalNumber();
// Read end of a non-blocking pipe that gets one byte per signal (event loops watch it);
// -1 when the pipe could not be made.
int StopSignalFd();
// Reads what the pipe holds, so that a watcher is not woken again for the same signals.
void DrainStopSignalFd();
