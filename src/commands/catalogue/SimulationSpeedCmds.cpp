/*
 * Implements the three speed commands that act on the simulation state rather than choosing a
 * clock state, and registers all seven speed commands. Each fetches ISimState anew on every call
 * and does nothing when none is available.
 */
#include "SimulationSpeedCmds.h"

namespace {
// May return an empty pointer; every caller below tests it before use.
std::shared_ptr<ISimState> SimState() {
    return TKordavexFactory::GetInterface<ISimState>(false);
}
} // namespace

void TSlowDownSimulationCmd::DoExecute(int32_t /*AValue*/) {
    if (auto S = SimState()) S->SlowDown();
}
// A false value is ignored and only true runs the action, the same as at 175 and 182.
void TSlowDownSimulationCmd::DoSetBoolValue(bool AValue) {
    if (AValue) DoExecute(0);
}

void TSpeedUpSimulationCmd::DoExecute(int32_t /*AValue*/) {
    if (auto S = SimState()) S->SpeedUp();
}
void TSpeedUpSimulationCmd::DoSetBoolValue(bool AValue) {
    if (AValue) DoExecute(0);
}

void TSingleStepCmd::DoExecute(int32_t /*AValue*/) {
    if (auto S = SimState()) S->SetDoSingleStep(true);
}
void TSingleStepCmd::DoSetBoolValue(bool AValue) {
    if (AValue) DoExecute(0);
}

// Registers the four state commands first, then the three step commands, so the order differs from
// the index order 720-726.
void AddSimulationSpeedCommands(std::vector<const TKordavexCmdClass*>& AList) {
    AList.push_back(&TKordavexCmdClass::Of<TRealTimeSimulationCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TSingleStepSimulationCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TFastSimulationCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TSlowDownSimulationCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TSpeedUpSimulationCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TSingleStepCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TSlowMotionSimulationCmd>());
}
