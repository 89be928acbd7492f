/*
 * Appends the ATP-chances and then the induction-chances command classes.
 */
#include "ChanceCmds.h"

void AddChanceCommands(std::vector<const TKordavexCmdClass*>& AList) {
    AList.push_back(&TKordavexCmdClass::Of<TATPChancesCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TInductionChancesCmd>());
}
