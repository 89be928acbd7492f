/*
 * Chooses the step that brings the box to the wanted bank, from its who-am-I answer and the
 * target.
 */
#include "BankDecision.h"

bool NewerBankActive(const TWhoAmI& W) {
    // Ties go to bank 0, since equal versions count as newer only while bank 0 is active. Example:
    // bank 1 with FWVersion0 3 and FWVersion1 5 gives true.
    return (W.Bank == 0 && W.FWVersion0 >= W.FWVersion1) || (W.Bank == 1 && W.FWVersion0 < W.FWVersion1);
}

TBankAction BankAction(const TWhoAmI& W, TOpenTarget ATarget) {
    const bool Newer = NewerBankActive(W);
    // With Identifier 1 the answer is only finish or reset, and every target not listed resets.
    if (W.Identifier == 1) {
        switch (ATarget) {
        case otFirmware0: return W.Bank == 0 ? baFinish : baReset;
        case otFirmware1: return W.Bank == 1 ? baFinish : baReset;
        case otNewFirmware: return Newer ? baFinish : baReset;
        case otOldFirmware: return Newer ? baReset : baFinish;
        default: return baReset;
        }
    }
    // With Identifier 0, a boot-loader target finishes and a firmware target starts when the right
    // bank is active; the wrong bank means flip.
    if (W.Identifier == 0) {
        switch (ATarget) {
        case otBootLoader0: return W.Bank == 0 ? baFinish : baFlip;
        case otBootLoader1: return W.Bank == 1 ? baFinish : baFlip;
        case otNewBootLoader: return Newer ? baFinish : baFlip;
        case otOldBootLoader: return Newer ? baFlip : baFinish;
        case otFirmware0: return W.Bank == 0 ? baStart : baFlip;
        case otFirmware1: return W.Bank == 1 ? baStart : baFlip;
        case otNewFirmware: return Newer ? baStart : baFlip;
        case otOldFirmware: return Newer ? baFlip : baStart;
        default: return baNone;
        }
    }
    return baNone;
}

TOpenTarget PartnerTarget(TOpenTarget ATarget) {
    // XOR 1 swaps each even target with the odd one after it, and otCurrent stays as it is.
    return ATarget == otCurrent ? ATarget : TOpenTarget(int(ATarget) ^ 1);
}
