/*
 * Registers the eight rate commands of RateCmds.h (200 to 206, then 664) by appending each class
 * object from TKordavexCmdClass::Of to the caller's list.
 */
#include "RateCmds.h"

void AddRateCommands(std::vector<const TKordavexCmdClass*>& AList) {
    AList.push_back(&TKordavexCmdClass::Of<TSinusRateCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TSinusRateVariationCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TLeftAtriumRateCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TAVNodeRateCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TLeftVentricleRateCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TRightVentricleRateCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TTempAsystoleCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TPostShockAsystoleCmd>());
}
