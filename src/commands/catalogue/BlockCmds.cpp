/*
 * Appends to AList what TKordavexCmdClass::Of returns for each of the 13 commands of BlockCmds.h,
 * in header order: eight AV block selectors, the AV block value command and four conduction
 * switches. Nothing in AList is removed.
 */
#include "BlockCmds.h"

void AddBlockCommands(std::vector<const TKordavexCmdClass*>& AList) {
    AList.push_back(&TKordavexCmdClass::Of<TNoAVBlockCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TAVBlockICmd>());
    AList.push_back(&TKordavexCmdClass::Of<TAVBlockIIMobitzII_2to1Cmd>());
    AList.push_back(&TKordavexCmdClass::Of<TAVBlockIIMobitzII_3to1Cmd>());
    AList.push_back(&TKordavexCmdClass::Of<TAVBlockIIMobitzII_4to1Cmd>());
    AList.push_back(&TKordavexCmdClass::Of<TAVBlockIIMobitzICmd>());
    AList.push_back(&TKordavexCmdClass::Of<TAVBlockIIICmd>());
    AList.push_back(&TKordavexCmdClass::Of<TAVBlockIIIAsystoleCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TAVBlockCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TRetrogradeConductionCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TAccessoryPathwayCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TLBBBCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TRBBBCmd>());
}
