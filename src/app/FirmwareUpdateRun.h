#pragma once
// The firmware update without a window (test benches, CI): "--update-firmware yes|no" answers the
// dialog's question; the steps go to stdout and the journal.
#include "core/MainThread.h"

// After the box is set up, before the simulation starts. True when no update was offered, the
// answer was "no", or the update succeeded.
bool RunHeadlessFirmwareUpdate(bool AAnswerYes, TEventLoopDispatcher& ADispatcher);
