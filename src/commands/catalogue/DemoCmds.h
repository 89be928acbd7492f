/*
 * Defines the commands for the demo pacemaker and the demo ICD on top of the component command
 * templates. Each class supplies static Read and Write, or Run and Active, plus optional Min and
 * Max, all forwarding to a model component; the template base does the rest. The demo pacemaker is
 * reached through a ModelPart specialisation that down-casts the registered IPaceMaker component.
 * Macros stamp out the integer settings and the mode actions, each with its own index and name.
 * The mode and ICD switch actions are parameterised by the value they apply.
 */
#pragma once
// Demo pacemaker and demo ICD (500-551). None is stored in state files; the mode actions never
// report themselves active.
#include "ModelCmds.h"
#include "interfaces/PaceMaker.h"

#include <vector>

// The demo pacemaker's settings belong to the component registered as IPaceMaker.
template <> inline std::shared_ptr<IDemoPaceMaker> ModelPart<IDemoPaceMaker>() {
    // The pointer is empty when the IPaceMaker component does not also implement IDemoPaceMaker,
    // because dynamic_pointer_cast yields an empty pointer on a failed cast.
    return std::dynamic_pointer_cast<IDemoPaceMaker>(TKordavexFactory::GetInterface<IPaceMaker>(false));
}

// Min and Max ask the component on every call instead of being fixed, so the range follows
// whatever the component currently reports. GET, SET, MIN and MAX are names of the component's
// member functions.
#define KX_DEMO_INT_CMD(CLASS, IDX, NAME, GET, SET, MIN, MAX)                                                \
    class CLASS final : public TComponentIntCmd<CLASS, IDemoPaceMaker> {                                     \
    public:                                                                                                  \
        using TComponentIntCmd::TComponentIntCmd;                                                            \
        KX_CMD_NAMES(IDX, NAME)                                                                              \
        static int32_t Read(IDemoPaceMaker& C) { return C.GET(); }                                           \
        static void Write(IDemoPaceMaker& C, int32_t AValue) { C.SET(AValue); }                              \
        static int32_t Min(IDemoPaceMaker& C) { return C.MIN(); }                                            \
        static int32_t Max(IDemoPaceMaker& C) { return C.MAX(); }                                            \
    }

KX_DEMO_INT_CMD(TDemoIPGStimulationRateCmd, 500, "DemoIPGStimulationRate", GetStimulationRate,
                SetStimulationRate, GetStimulationRateMin, GetModeStimulationRateMax);
KX_DEMO_INT_CMD(TDemoIPGHysteresisRateCmd, 501, "DemoIPGHysteresisRate", GetHysteresisRate, SetHysteresisRate,
                GetHysteresisRateMin, GetDemoStimulationRateMax);
// The model keeps the AV delay as a 16-bit unsigned value.
KX_DEMO_INT_CMD(TDemoIPGAVDelayCmd, 502, "DemoIPGAVDelay", GetStimulationAVDelay, SetStimulationAVDelay,
                GetAVMin, GetAVMax);
KX_DEMO_INT_CMD(TDemoIPGRLDelayCmd, 503, "DemoIPGRLDelay", GetStimulationRLDelay, SetStimulationRLDelay,
                GetRLDelayMin, GetRLDelayMax);
#undef KX_DEMO_INT_CMD

// The demo pacemaker's mode as an ordinal of TPacemakerMode; no range.
class TDemoIPGCmd final : public TComponentIntCmd<TDemoIPGCmd, IDemoPaceMaker> {
public:
    using TComponentIntCmd::TComponentIntCmd;
    // With HasRange false, the class supplies no Min or Max, and the ordinal is handed to
    // SetModeIntValue without any check here.
    KX_CMD_NAMES(510, "DemoIPG")
    static constexpr bool HasRange = false;
    static int32_t Read(IDemoPaceMaker& C) { return C.GetModeIntValue(); }
    static void Write(IDemoPaceMaker& C, int32_t AValue) { C.SetModeIntValue(AValue); }
};

// AMode is fixed per class at compile time. Each concrete mode action therefore differs only in
// its index, its name and the TPacemakerMode it applies.
template <class TSelf, TPacemakerMode AMode>
class TDemoModeCmd : public TComponentActionCmd<TSelf, IDemoPaceMaker> {
public:
    using TComponentActionCmd<TSelf, IDemoPaceMaker>::TComponentActionCmd;
    static void Run(IDemoPaceMaker& C) { C.SetMode(AMode); }
    static bool Active(IDemoPaceMaker& /*C*/) { return false; }
};

#define KX_DEMO_MODE_CMD(CLASS, IDX, NAME, MODE)                                                             \
    class CLASS final : public TDemoModeCmd<CLASS, MODE> {                                                   \
    public:                                                                                                  \
        using TDemoModeCmd::TDemoModeCmd;                                                                    \
        KX_CMD_NAMES(IDX, NAME)                                                                              \
    }

// Pacing is left to the real device on the adapter box.
KX_DEMO_MODE_CMD(TDemoIPGOffCmd, 511, "DemoIPGOff", pmExtern);
KX_DEMO_MODE_CMD(TA00DemoCmd, 512, "A00Demo", pmA00);
KX_DEMO_MODE_CMD(TAAIDemoCmd, 513, "AAIDemo", pmAAI);
KX_DEMO_MODE_CMD(TV00DemoCmd, 514, "V00Demo", pmV00);
KX_DEMO_MODE_CMD(TVVIDemoCmd, 515, "VVIDemo", pmVVI);
KX_DEMO_MODE_CMD(TD00DemoCmd, 516, "D00Demo", pmD00);
KX_DEMO_MODE_CMD(TDDIDemoCmd, 517, "DDIDemo", pmDDI);
KX_DEMO_MODE_CMD(TVD0DemoCmd, 518, "VD0Demo", pmVDD);
KX_DEMO_MODE_CMD(TDDDDemoCmd, 519, "DDDDemo", pmDDD);
KX_DEMO_MODE_CMD(TDDD0VDemoCmd, 520, "DDD0VDemo", pmDDD0V);
KX_DEMO_MODE_CMD(TInduction50HzAtrialDemoCmd, 550, "Induction50HzAtrialDemo", pmHz50A);
KX_DEMO_MODE_CMD(TInduction50HzVentricularDemoCmd, 551, "Induction50HzVentricularDemo", pmHz50V);
#undef KX_DEMO_MODE_CMD

// AActive is the flag handed to SetActive: true for DefiDemo and false for DefiDemoOff. Both act
// on the IDemoDefi component.
template <class TSelf, bool AActive> class TDefiDemoSwitchCmd : public TComponentActionCmd<TSelf, IDemoDefi> {
public:
    using TComponentActionCmd<TSelf, IDemoDefi>::TComponentActionCmd;
    static void Run(IDemoDefi& C) { C.SetActive(AActive); }
    static bool Active(IDemoDefi& /*C*/) { return false; }
};
class TDefiDemoCmd final : public TDefiDemoSwitchCmd<TDefiDemoCmd, true> {
public:
    using TDefiDemoSwitchCmd::TDefiDemoSwitchCmd;
    KX_CMD_NAMES(540, "DefiDemo")
};
class TDefiDemoOffCmd final : public TDefiDemoSwitchCmd<TDefiDemoOffCmd, false> {
public:
    using TDefiDemoSwitchCmd::TDefiDemoSwitchCmd;
    KX_CMD_NAMES(542, "DefiDemoOff")
};

// A floating-point energy whose range comes from the ICD component's GetMinEnergy and GetMaxEnergy
// on every query.
class TDemoICDEnergyCmd final : public TComponentFloatCmd<TDemoICDEnergyCmd, IDemoDefi> {
public:
    using TComponentFloatCmd::TComponentFloatCmd;
    KX_CMD_NAMES(541, "DemoICDEnergy")
    static double Read(IDemoDefi& C) { return C.GetEnergy(); }
    static void Write(IDemoDefi& C, double AValue) { C.SetEnergy(AValue); }
    static double Min(IDemoDefi& C) { return C.GetMinEnergy(); }
    static double Max(IDemoDefi& C) { return C.GetMaxEnergy(); }
};

// Appends all twenty concrete classes above; the two templates themselves are not registered.
void AddDemoCommands(std::vector<const TKordavexCmdClass*>& AList);
