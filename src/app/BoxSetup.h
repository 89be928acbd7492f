#pragma once
// The adapter box as the command line chooses it: which USB backend, the virtual implant, and
// lockstep of the virtual box with simulated time when the run is not in real time.
#include "Arguments.h"

// Whether the box components are registered for these options (usb by default on the desktop).
bool BoxWanted(const TArguments& AOptions);
// After the registry is initialised, before the simulation starts. Journals the choice.
void SetUpBox(const TArguments& AOptions);
