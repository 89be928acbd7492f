#pragma once
// Blocks (400-423): the block manager's AV block, retrograde conduction, accessory pathway and
// bundle branch blocks.
#include "ModelCmds.h"
#include "interfaces/HeartBlock.h"

#include <vector>

// Selects one AV block type; active while that type is the current one.
template <class TSelf, TAvBlockType AType>
class TAVBlockTypeCmd : public TComponentActionCmd<TSelf, IHeartBlock> {
public:
    using TComponentActionCmd<TSelf, IHeartBlock>::TComponentActionCmd;
    static void Run(IHeartBlock& B) { B.SetAVBlock(AType); }
    static bool Active(IHeartBlock& B) { return B.GetAVBlock() == AType; }
};

#define KX_AV_BLOCK_CMD(CLASS, IDX, NAME, TYPE)                                                              \
    class CLASS final : public TAVBlockTypeCmd<CLASS, TYPE> {                                                \
    public:                                                                                                  \
        using TAVBlockTypeCmd::TAVBlockTypeCmd;                                                              \
        KX_CMD_NAMES(IDX, NAME)                                                                              \
    }

KX_AV_BLOCK_CMD(TNoAVBlockCmd, 400, "NoAVBlock", avbOff);
KX_AV_BLOCK_CMD(TAVBlockICmd, 401, "AVBlockI", avbI);
KX_AV_BLOCK_CMD(TAVBlockIIMobitzII_2to1Cmd, 402, "AVBlockIIMobitzII_2to1", avbIIM2);
KX_AV_BLOCK_CMD(TAVBlockIIMobitzII_3to1Cmd, 403, "AVBlockIIMobitzII_3to1", avbIIM3);
KX_AV_BLOCK_CMD(TAVBlockIIMobitzII_4to1Cmd, 404, "AVBlockIIMobitzII_4to1", avbIIM4);
KX_AV_BLOCK_CMD(TAVBlockIIMobitzICmd, 405, "AVBlockIIMobitzI", avbIIW);
KX_AV_BLOCK_CMD(TAVBlockIIICmd, 406, "AVBlockIII", avbIII);
KX_AV_BLOCK_CMD(TAVBlockIIIAsystoleCmd, 407, "AVBlockIIIAsystole", avbIIIAsyst);

// The AV block type as a value: the "Temp AV Block" button saves it, runs "AVBlockIII" and
// writes it back.
class TAVBlockCmd final : public TComponentEnumCmd<TAVBlockCmd, IHeartBlock> {
public:
    using TComponentEnumCmd::TComponentEnumCmd;
    KX_CMD_NAMES(408, "AVBlock")
    static const TEnumInfo* Enumeration() { return KX_ENUM_INFO(TAvBlockType); }
    static int32_t Read(IHeartBlock& B) { return B.GetAVBlockIntValue(); }
    static void Write(IHeartBlock& B, int32_t AValue) { B.SetAVBlockIntValue(AValue); }
};

KX_BOOL_CMD(TRetrogradeConductionCmd, 410, "RetrogradeConduction", IHeartBlock, RetrogradeConduction);
KX_BOOL_CMD(TAccessoryPathwayCmd, 413, "AccessoryPathway", IHeartBlock, AccessoryPathway);
KX_BOOL_CMD(TLBBBCmd, 420, "LBBB", IHeartBlock, LBBB);
KX_BOOL_CMD(TRBBBCmd, 423, "RBBB", IHeartBlock, RBBB);

void AddBlockCommands(std::vector<const TKordavexCmdClass*>& AList);
