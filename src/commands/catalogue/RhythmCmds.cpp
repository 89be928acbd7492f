/*
 * Registers the rhythm actions declared in RhythmCmds.h by appending one TKordavexCmdClass pointer
 * per command class to a list the caller supplies. Each entry is the address of what
 * TKordavexCmdClass::Of<T>() returns, so the list holds pointers to class objects it does not own.
 */
#include "RhythmCmds.h"

// Appends in ascending command index, 301 through 345, thirty entries in all. Nothing already in
// AList is removed or checked, so calling this twice lists every rhythm command twice.
void AddRhythmCommands(std::vector<const TKordavexCmdClass*>& AList) {
    AList.push_back(&TKordavexCmdClass::Of<TSinusRhythmCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TSinusBradyCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TSinusArrestCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TIdioventricularRhythmCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TSinusTachyCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TBradyTachySyndromeCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TParoxysmalAtrialTachyCmd>());
    // The three fixed-ratio flutter commands follow the plain one, and all four share
    // hrAtrialFlutter.
    AList.push_back(&TKordavexCmdClass::Of<TAtrialFlutterCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TAtrialFlutter2_1Cmd>());
    AList.push_back(&TKordavexCmdClass::Of<TAtrialFlutter3_1Cmd>());
    AList.push_back(&TKordavexCmdClass::Of<TAtrialFlutter4_1Cmd>());
    AList.push_back(&TKordavexCmdClass::Of<TAtrialFibrillationCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TCombinedAFibAFlutCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TAVNodeReentryTachyCmd>());
    // Left, then right, ventricular tachycardia: the plain command first, then its four fixed
    // rates of 130, 165, 220 and 250.
    AList.push_back(&TKordavexCmdClass::Of<TLeftVentricleTachyCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TLeftVentricleTachySlowCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TLeftVentricleTachyMediumCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TLeftVentricleTachyFastCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TLeftVentricleTachyVeryFastCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TRightVentricleTachyCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TRightVentricleTachySlowCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TRightVentricleTachyMediumCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TRightVentricleTachyFastCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TRightVentricleTachyVeryFastCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TPolymorphousVentricularTachyCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TTorsadeDePointesCoarseCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TTorsadeDePointesFineCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TVentricularFlutterCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TVentricularFibrillationCoarseCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TVentricularFibrillationFineCmd>());
}
