/*
 * Appends the demo command classes to the caller's list in a fixed order. First come the four
 * integer settings, then the twelve mode actions starting with the off action, then the
 * mode-ordinal command, the two ICD switch actions and the ICD energy.
 */
#include "DemoCmds.h"

// The list is only appended to, so entries already in it keep their positions. Each push_back here
// adds one class descriptor after them.
void AddDemoCommands(std::vector<const TKordavexCmdClass*>& AList) {
    AList.push_back(&TKordavexCmdClass::Of<TDemoIPGStimulationRateCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TDemoIPGHysteresisRateCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TDemoIPGAVDelayCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TDemoIPGRLDelayCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TDemoIPGOffCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TA00DemoCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TAAIDemoCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TV00DemoCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TVVIDemoCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TD00DemoCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TDDIDemoCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TVD0DemoCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TDDDDemoCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TDDD0VDemoCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TInduction50HzAtrialDemoCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TInduction50HzVentricularDemoCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TDemoIPGCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TDefiDemoCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TDefiDemoOffCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TDemoICDEnergyCmd>());
}
