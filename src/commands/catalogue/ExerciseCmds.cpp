/*
 * Appends the six exercise commands, 240 to 245, in index order: the switch, the workload, and
 * then the rest and limit values of sinus rate and PR interval.
 */
#include "ExerciseCmds.h"

void AddExerciseCommands(std::vector<const TKordavexCmdClass*>& AList) {
    AList.push_back(&TKordavexCmdClass::Of<TExerciseCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TWorkLoadCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TExSinusRateRestCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TExSinusRateMaxCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TExPRIntervalRestCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TExPRIntervalMinCmd>());
}
