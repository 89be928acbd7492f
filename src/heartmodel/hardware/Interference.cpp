/*
 * Maps an interference value and a lead channel to an ECG pattern and starts that pattern at the
 * channel's ECG location, first stopping any interference already running there.
 */
#include "Interference.h"

#include <array>

namespace {
// Pattern numbers by value (rows) and channel group (coils, atrial, RV, LV); 0: none.
constexpr std::array<std::array<int, 4>, 8> KPatterns{{
    {0, 0, 0, 0},         // emiOFF
    {269, 260, 263, 266}, // emi50HzLarge
    {270, 261, 264, 267}, // emi50HzSmall
    {271, 271, 271, 271}, // emiArtefacts
    {274, 274, 274, 274}, // emiNoise
    {273, 0, 0, 0},       // emiArtefacts2
    {276, 0, 0, 0},       // emiSICDWireNoise
    {272, 272, 272, 272}, // emiSmallArtefacts
}};

constexpr std::array<TECGLocationType, 10> KLocations{ltDEFRV,
                                                      ltDEFSVC,
                                                      ltAtrialTip,
                                                      ltAtrialRing,
                                                      ltVentricularRightTip,
                                                      ltVentricularRightRing,
                                                      ltVentricularLeftTip,
                                                      ltVentricularLeftRing2,
                                                      ltVentricularLeftRing3,
                                                      ltVentricularLeftRing4};

// Channels 0-1 are the coils, 2-3 atrial, 4-5 RV, and everything from 6 up is LV.
int Group(int AChannel) {
    if (AChannel <= 1) return 0;
    if (AChannel <= 3) return 1;
    if (AChannel <= 5) return 2;
    return 3;
}
} // namespace

int TEMI::PatternNumber(TEMIEnum AValue, int AChannel) {
    // An invalid value or channel gives 0, which means no pattern.
    if (AValue < emiOFF || AValue > emiSmallArtefacts || AChannel < 0 || AChannel > 9) return 0;
    return KPatterns[size_t(AValue)][size_t(Group(AChannel))];
}

TECGLocationType TEMI::Location(int AChannel) {
    return KLocations[size_t(AChannel)];
}

void TEMI::InitializeInterfaceLinks() {
    THardWareClass::InitializeInterfaceLinks();
    FECGFactory = TKordavexFactory::GetInterface<IECGFactory>(false);
}

void TEMI::FinalizeInterfaceLinks() {
    FECGFactory.reset();
    THardWareClass::FinalizeInterfaceLinks();
}

void TEMI::SetIntValue(int AValue) {
    // Out-of-range ordinals are ignored and keep the current value.
    if (AValue >= emiOFF && AValue <= emiSmallArtefacts) SetValue(TEMIEnum(AValue));
}

void TEMI::SetValue(TEMIEnum AValue) {
    if (AValue < emiOFF || AValue > emiSmallArtefacts) return;
    const int C = GetChannel();
    // The abort comes before the pattern check, so emiOFF, or a value without a pattern for this
    // group such as emiArtefacts2 on an atrial channel, only stops the running interference. The
    // value is stored either way.
    if (FECGContainer) FECGContainer->AbortEmi(C);
    FValue = AValue;
    const int Pattern = PatternNumber(AValue, C);
    if (Pattern == 0 || !FECGFactory) return;
    // The mains values hand twice the channel number on as the pattern's delay argument.
    const bool Mains = AValue == emi50HzLarge || AValue == emi50HzSmall;
    // Example: emi50HzLarge on channel 4 is group 2, so pattern 263 starts with delay argument 8.
    FECGFactory->StartECG(Location(C), Pattern, 0, Mains ? 2 * C : 0, 0, 0);
}
