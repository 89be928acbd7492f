/*
 * Registers the sixteen premature-beat commands of PrematureCmds.h, indices 700 to 715 in order,
 * by appending to the caller's list the class object that TKordavexCmdClass::Of returns for each.
 * Each action comes directly before its continuous switch.
 */
#include "PrematureCmds.h"

// Only appends, with no clearing of the list or duplicate check.
void AddPrematureCommands(std::vector<const TKordavexCmdClass*>& AList) {
    AList.push_back(&TKordavexCmdClass::Of<TPACCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TPrematureAtriumContinuousCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TImmediatePACCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TPrematureAtriumNowContinuousCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TPJCCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TPrematureAVNodeContinuousCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TImmdiatePJCCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TPrematureAVNodeNowContinuousCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TLeftPVCCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TPrematureLeftVentricleContinuousCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TImmediateLeftPVCCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TPrematureLeftVentricleNowContinuousCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TRightPVCCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TPrematureRightVentricleContinuousCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TImmediateRightPVCCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TPrematureRightVentricleNowContinuousCmd>());
}
