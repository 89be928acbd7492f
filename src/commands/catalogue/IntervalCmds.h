/*
 * Declares the commands that read and write integer, enumeration and on/off settings of the
 * element list, its settings component and the heart rhythm. Each command looks its component up
 * on every call, through the families of ModelCmds.h. Most are stamped out by macros that paste a
 * setting name into Get/Set calls. The macro for integers also pastes that name into the Min/Max
 * calls; the macro for on/off values has no range. A few classes are written out because their
 * range, alias or component differs from the macro pattern.
 */
#pragma once
// Intervals of the element network (210-233) and its further settings (251-253, 269, 272,
// 879, 880, 888), the crosstalk settings (266, 267), and the dual-tachycardia switch (260).
#include "ModelCmds.h"
#include "interfaces/ElementList.h"
#include "interfaces/HeartRhythm.h"

#include <vector>

// An integer parameter X of the element list: Get<X>/Set<X> with the range Get<X>Min..Max.
#define KX_ELEMENT_LIST_INT_CMD(CLASS, IDX, NAME, X)                                                         \
    class CLASS final : public TComponentIntCmd<CLASS, IElementList> {                                       \
    public:                                                                                                  \
        using TComponentIntCmd::TComponentIntCmd;                                                            \
        KX_CMD_NAMES(IDX, NAME)                                                                              \
        static int32_t Read(IElementList& C) { return C.Get##X(); }                                          \
        static void Write(IElementList& C, int32_t AValue) { C.Set##X(AValue); }                             \
        static int32_t Min(IElementList& C) { return C.Get##X##Min(); }                                      \
        static int32_t Max(IElementList& C) { return C.Get##X##Max(); }                                      \
    }

// A left ventricular electrode delay X: its own getter and setter, the range of the RV-LV
// interval. Without a bundle branch block the delays read their differences (0, 5, 10, 15)
// while the range is 0..0: writing a reading back would flatten all four.
#define KX_LV_DELAY_CMD(CLASS, IDX, NAME, X)                                                                 \
    class CLASS final : public TComponentIntCmd<CLASS, IElementList> {                                       \
    public:                                                                                                  \
        using TComponentIntCmd::TComponentIntCmd;                                                            \
        static constexpr bool KeepsItsReading = true;                                                        \
        KX_CMD_NAMES(IDX, NAME)                                                                              \
        static int32_t Read(IElementList& C) { return C.Get##X(); }                                          \
        static void Write(IElementList& C, int32_t AValue) { C.Set##X(AValue); }                             \
        static int32_t Min(IElementList& C) { return C.GetRVLVIntervalMin(); }                               \
        static int32_t Max(IElementList& C) { return C.GetRVLVIntervalMax(); }                               \
    }

// For example, TPRIntervalCmd reads GetPRInterval and offers GetPRIntervalMin..GetPRIntervalMax.
// Without an element list it reads 0, offers 0..0 and ignores writes.
KX_ELEMENT_LIST_INT_CMD(TPRIntervalCmd, 210, "PRInterval", PRInterval);
KX_ELEMENT_LIST_INT_CMD(TRPIntervalCmd, 212, "RPInterval", RPInterval);

// The highest atrial rate the AV node conducts 1:1 (during Mobitz blocks the Mobitz rate).
class TBlockRateCmd final : public TComponentIntCmd<TBlockRateCmd, IElementList> {
public:
    using TComponentIntCmd::TComponentIntCmd;
    // The range comes from the Wencke rate bounds, not from a BlockRate getter.
    KX_CMD_NAMES(214, "BlockRate")
    static int32_t Read(IElementList& C) { return C.GetBlockRate(); }
    static void Write(IElementList& C, int32_t AValue) { C.SetBlockRate(AValue); }
    static int32_t Min(IElementList& C) { return C.GetWenckeRateMin(); }
    static int32_t Max(IElementList& C) { return C.GetWenckeRateMax(); }
};

// RVLVInterval has its own range, and that range is also the one the four LV delay commands below
// offer.
KX_ELEMENT_LIST_INT_CMD(TRVLVIntervalCmd, 216, "RVLVInterval", RVLVInterval);
// Because KeepsItsReading is set, a write equal to the current reading is skipped. Example without
// a bundle branch block: Ring2 reads 5, and writing 5 returns before SetLVRing2Delay, so the 0, 5,
// 10, 15 spread survives. Writing 7 would still be passed to the setter.
KX_LV_DELAY_CMD(TLeftVentricleTipDelayCmd, 217, "LeftVentricleTipDelay", LVTipDelay);
KX_LV_DELAY_CMD(TLeftVentricleRing2DelayCmd, 218, "LeftVentricleRing2Delay", LVRing2Delay);
KX_LV_DELAY_CMD(TLeftVentricleRing3DelayCmd, 219, "LeftVentricleRing3Delay", LVRing3Delay);
KX_LV_DELAY_CMD(TLeftVentricleRing4DelayCmd, 220, "LeftVentricleRing4Delay", LVRing4Delay);
// These four intervals use the plain macro, with each range from its own Get<X>Min/Max.
KX_ELEMENT_LIST_INT_CMD(TCouplingIntervalCmd, 230, "CouplingInterval", CouplingInterval);
KX_ELEMENT_LIST_INT_CMD(TVulnerablePhaseIntervalCmd, 231, "VulnerablePhaseInterval", VulnerablePhaseInterval);
KX_ELEMENT_LIST_INT_CMD(TAPacePLatencyCmd, 232, "APacePLatency", APacePLatency);
KX_ELEMENT_LIST_INT_CMD(TVPaceQLatencyCmd, 233, "VPaceQLatency", VPaceQLatency);

// The component holds the choice as an integer, read and written through
// GetFarfieldIntValue/SetFarfieldIntValue and labelled by TFarFieldEnum. An enumeration command
// has no Min/Max.
class TFarfieldRWaveCmd final : public TComponentEnumCmd<TFarfieldRWaveCmd, IElementList> {
public:
    using TComponentEnumCmd::TComponentEnumCmd;
    KX_CMD_NAMES(251, "FarfieldRWave")
    static const TEnumInfo* Enumeration() { return KX_ENUM_INFO(TFarFieldEnum); }
    static int32_t Read(IElementList& C) { return C.GetFarfieldIntValue(); }
    static void Write(IElementList& C, int32_t AValue) { C.SetFarfieldIntValue(AValue); }
};

// The setting names differ from the command names: IntrinsicFarfieldInterval and
// PacedFarfieldInterval.
KX_ELEMENT_LIST_INT_CMD(TFarfieldRWaveIntrinsicIntervalCmd, 252, "FarfieldRWaveIntrinsicInterval",
                        IntrinsicFarfieldInterval);
KX_ELEMENT_LIST_INT_CMD(TFarfieldRWavePacedIntervalCmd, 253, "FarfieldRWavePacedInterval",
                        PacedFarfieldInterval);

// Reads False and ignores writes when no heart rhythm component is registered.
KX_BOOL_CMD(TDualTachycardiaCmd, 260, "DualTachycardia", IHeartRhythm, DualTachycardia);

// IElementListSettings is looked up separately from IElementList, so these two crosstalk commands
// depend only on that settings component being present.
KX_BOOL_CMD(TAPaceCrosstalkCmd, 266, "APaceCrosstalk", IElementListSettings, APaceCrossTalk);

class TAPaceCrosstalkLatencyCmd final
    : public TComponentIntCmd<TAPaceCrosstalkLatencyCmd, IElementListSettings> {
public:
    using TComponentIntCmd::TComponentIntCmd;
    // Written out because the range getters belong to IElementListSettings and use the CrossTalk
    // spelling.
    KX_CMD_NAMES(267, "APaceCrosstalkLatency")
    static int32_t Read(IElementListSettings& C) { return C.GetAPaceCrossTalkLatency(); }
    static void Write(IElementListSettings& C, int32_t AValue) { C.SetAPaceCrossTalkLatency(AValue); }
    static int32_t Min(IElementListSettings& C) { return C.GetAPaceCrossTalkLatencyMin(); }
    static int32_t Max(IElementListSettings& C) { return C.GetAPaceCrossTalkLatencyMax(); }
};

KX_BOOL_CMD(TERAFCmd, 269, "ERAF", IElementList, ERAF);
KX_BOOL_CMD(TERVTCmd, 272, "ERVT", IElementList, ERVT);
// DistanceToVTCircuit offers its own Min/Max range, like the other plain integer settings.
KX_ELEMENT_LIST_INT_CMD(TDistanceToVTCircuitCmd, 879, "DistanceToVTCircuit", DistanceToVTCircuit);

class TUseNewATPResponseCmd final : public TComponentBoolCmd<TUseNewATPResponseCmd, IElementList> {
public:
    using TComponentBoolCmd::TComponentBoolCmd;
    // Written out rather than through KX_BOOL_CMD, which takes no alias. The alias "RespondToIATP"
    // is served by GetAlternateDescription.
    KX_CMD_NAMES(880, "UseNewATPResponse")
    KX_CMD_ALIAS("RespondToIATP")
    static bool Read(IElementList& C) { return C.GetUseNewATPResponse(); }
    static void Write(IElementList& C, bool AValue) { C.SetUseNewATPResponse(AValue); }
};

// Last in index order, at 888.
KX_ELEMENT_LIST_INT_CMD(TCSPCSQRSIntervalCmd, 888, "CSPCSQRSInterval", CSPCSQRSInterval);

void AddIntervalCommands(std::vector<const TKordavexCmdClass*>& AList);
