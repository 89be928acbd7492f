/*
 * Appends to AList, in the order shown, what TKordavexCmdClass::Of returns for 22 command types of
 * AmplitudeCmds.h: ten sensed-amplitude commands (650 to 666) and twelve interference commands
 * (667 to 678). AList is only added to, so a second call lists each of these commands again.
 */
#include "AmplitudeCmds.h"

void AddAmplitudeCommands(std::vector<const TKordavexCmdClass*>& AList) {
    AList.push_back(&TKordavexCmdClass::Of<TAmplitudeAtriumCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TAmplitudeAtriumFibrillationCmd>());
    // The right-ventricle entry also writes the ring component's amplitude, so one command covers
    // both electrodes.
    AList.push_back(&TKordavexCmdClass::Of<TAmplitudeRightVentricleCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TAmplitudeLeftVentricleTipCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TAmplitudeLeftVentricleRing2Cmd>());
    AList.push_back(&TKordavexCmdClass::Of<TAmplitudeLeftVentricleRing3Cmd>());
    AList.push_back(&TKordavexCmdClass::Of<TAmplitudeLeftVentricleRing4Cmd>());
    AList.push_back(&TKordavexCmdClass::Of<TAmplitudeICDCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TAmplitudeSICDPrimaryCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TAmplitudeSICDSecondaryCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TEMIAtriumCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TEMIAtriumRingCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TEMIRightVentricleCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TEMIRightVentricleRingCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TEMILeftVentricleTipCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TEMILeftVentricleRing2Cmd>());
    AList.push_back(&TKordavexCmdClass::Of<TEMILeftVentricleRing3Cmd>());
    AList.push_back(&TKordavexCmdClass::Of<TEMILeftVentricleRing4Cmd>());
    AList.push_back(&TKordavexCmdClass::Of<TEMIRVcoilCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TEMISVCcoilCmd>());
    // EMIPrimary and EMISecondary act on the SVC and RV coil components, the same ones as
    // EMISVCcoil and EMIRVcoil, yet each is a command of its own.
    AList.push_back(&TKordavexCmdClass::Of<TEMIPrimaryCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TEMISecondaryCmd>());
}
