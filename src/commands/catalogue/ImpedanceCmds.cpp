/*
 * Appends the impedance command classes, twenty-two in all. For each of the eight lead electrodes,
 * from atrial tip to left ventricular ring 4, the value command comes first and its defect command
 * follows. After them come the can's impedance, the ICD defect, and the S-ICD's primary and
 * secondary value and defect pairs.
 */
#include "ImpedanceCmds.h"

void AddImpedanceCommands(std::vector<const TKordavexCmdClass*>& AList) {
    AList.push_back(&TKordavexCmdClass::Of<TImpedanceValueAtriumTipCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TImpedanceDefectAtriumTipCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TImpedanceValueAtriumRingCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TImpedanceDefectAtriumRingCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TImpedanceValueRightVentricleTipCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TImpedanceDefectRightVentricleTipCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TImpedanceValueRightVentricleRingCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TImpedanceDefectRightVentricleRingCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TImpedanceValueLeftVentricleTipCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TImpedanceDefectLeftVentricleTipCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TImpedanceValueLeftVentricleRing2Cmd>());
    AList.push_back(&TKordavexCmdClass::Of<TImpedanceDefectLeftVentricleRing2Cmd>());
    AList.push_back(&TKordavexCmdClass::Of<TImpedanceValueLeftVentricleRing3Cmd>());
    AList.push_back(&TKordavexCmdClass::Of<TImpedanceDefectLeftVentricleRing3Cmd>());
    AList.push_back(&TKordavexCmdClass::Of<TImpedanceValueLeftVentricleRing4Cmd>());
    AList.push_back(&TKordavexCmdClass::Of<TImpedanceDefectLeftVentricleRing4Cmd>());
    AList.push_back(&TKordavexCmdClass::Of<TImpedanceCANCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TImpedanceDefectICDCmd>());
    // The S-ICD pairs are separate classes with their own indices. They act on the same right
    // ventricular ring and tip components as 626/627 and 624/625.
    AList.push_back(&TKordavexCmdClass::Of<TImpedanceValuePrimaryCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TImpedanceDefectPrimaryCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TImpedanceValueSecondaryCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TImpedanceDefectSecondaryCmd>());
}
