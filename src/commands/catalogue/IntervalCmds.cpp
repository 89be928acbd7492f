/*
 * Registers the twenty-three interval, element-network, crosstalk and dual-tachycardia commands of
 * IntervalCmds.h in ascending index order, from 210 to 888, by appending each class object from
 * TKordavexCmdClass::Of to the caller's list.
 */
#include "IntervalCmds.h"

// Only appends, without clearing the list or checking for duplicates.
void AddIntervalCommands(std::vector<const TKordavexCmdClass*>& AList) {
    AList.push_back(&TKordavexCmdClass::Of<TPRIntervalCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TRPIntervalCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TBlockRateCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TRVLVIntervalCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TLeftVentricleTipDelayCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TLeftVentricleRing2DelayCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TLeftVentricleRing3DelayCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TLeftVentricleRing4DelayCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TCouplingIntervalCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TVulnerablePhaseIntervalCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TAPacePLatencyCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TVPaceQLatencyCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TFarfieldRWaveCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TFarfieldRWaveIntrinsicIntervalCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TFarfieldRWavePacedIntervalCmd>());
    // TDualTachycardiaCmd works on IHeartRhythm rather than the element list, but it is registered
    // here by its index.
    AList.push_back(&TKordavexCmdClass::Of<TDualTachycardiaCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TAPaceCrosstalkCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TAPaceCrosstalkLatencyCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TERAFCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TERVTCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TDistanceToVTCircuitCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TUseNewATPResponseCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TCSPCSQRSIntervalCmd>());
}
