/*
 * Registers the sixteen step commands declared in IncDecCmds.h, indices 730 to 773, by appending
 * to the caller's list the address of the class object that TKordavexCmdClass::Of returns for
 * each.
 */
#include "IncDecCmds.h"

// Only appends: the list is neither cleared nor checked for duplicates, so calling this twice
// lists each command twice.
void AddIncDecCommands(std::vector<const TKordavexCmdClass*>& AList) {
    AList.push_back(&TKordavexCmdClass::Of<TIncreaseSinusRateCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TIncreaseSinusRateFastCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TDecreaseSinusRateCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TDecreaseSinusRateFastCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TIncreasePRIntervalCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TIncreasePRIntervalFastCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TDecreasePRIntervalCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TDecreasePRIntervalFastCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TIncreaseRPIntervalCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TIncreaseRPIntervalFastCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TDecreaseRPIntervalCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TDecreaseRPIntervalFastCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TIncreaseVentricleRateCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TIncreaseVentricleRateFastCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TDecreaseVentricleRateCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TDecreaseVentricleRateFastCmd>());
}
