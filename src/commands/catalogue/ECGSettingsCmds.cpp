/*
 * Appends the eleven ECG-settings command classes in index order, from the QRS width with bundle
 * branch block (234) to the conduction-system current of injury (887). The vector is only appended
 * to, so any entries already in it keep their place ahead of these.
 */
#include "ECGSettingsCmds.h"

void AddECGSettingsCommands(std::vector<const TKordavexCmdClass*>& AList) {
    AList.push_back(&TKordavexCmdClass::Of<TBBBQRSWidthCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TBBBQRSReductionByMPPCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TTWaveAmplitudeTypeCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TLeftPVCAmplitudeCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TRightPVCAmplitudeCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TAPaceCrosstalkWidthCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TEMIFrequencyCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TAtrialCurrentOfInjuryCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TRightVentricularCurrentOfInjuryCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TAffectSurfaceECGTWavesCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TConductionSystemCurrentOfInjuryCmd>());
}
