#pragma once
// "--load-state" and "--save-state" of a run: a state file loaded before the run and saved at
// its end, through the state file component. Both raise EKordavexError with the text for the user.
#include <string>

void LoadStateFileOfRun(const std::string& AFileName);
// Prints "State saved to FILE".
void SaveStateFileOfRun(const std::string& AFileName);
