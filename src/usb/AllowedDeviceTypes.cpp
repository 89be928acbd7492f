/*
 * Derives which device types are allowed, either from electrode flag words or from the DHF's
 * EEPROM gain records; both paths build the set the same way and let S-ICD replace the rest.
 */
#include "AllowedDeviceTypes.h"

#include <cmath>
#include <cstring>

TDeviceTypeSet DeviceTypesFromElectrodes(const DHF_ELECTRODE_CONFIG& AConfig, uint16_t APigtail,
                                         TAdapterBoxTypes ABoxType) {
    // Bit B of electrode E's flag word, as 0 or 1.
    const auto Bit = [&](int E, int B) { return (AConfig.Equipped[E] >> B) & 1; };
    TDeviceTypeSet R;
    if (Bit(0, 6) || Bit(0, 9) || Bit(2, 0) || Bit(4, 0) || Bit(4, 7))
        R.Include(dtStandard), R.Include(dtCSP);
    if (Bit(6, 0)) R.Include(dtBiventricular), R.Include(dtCSP);
    if (Bit(6, 2) && Bit(7, 3) && Bit(8, 4) && Bit(9, 5)) R.Include(dtQuadripolar), R.Include(dtCSP);
    // This is an assignment, not Include: S-ICD discards the types found above.
    if ((Bit(0, 12) && Bit(4, 11) && Bit(5, 13)) || APigtail == 3) R = TDeviceTypeSet{dtSICD};
    // Checked last, so a temporary box overrides even S-ICD.
    if (ABoxType == btTemporary) R = TDeviceTypeSet{dtTemporary};
    return R;
}

TDeviceTypeSet DeviceTypesFromEEprom(const DHF_EEPROM_PARAM32& AEEprom) {
    // The float is copied out with memcpy. A record that would run past the section, or a gain
    // that is NaN or infinite, counts as not fitted.
    const auto Fitted = [](const uint8_t* ASection, size_t ASize, int ARecord) {
        const size_t Offset = size_t(ARecord) * KX_EEPROM_RECORD_SIZE;
        if (Offset + sizeof(float) > ASize) return false;
        float Gain;
        std::memcpy(&Gain, ASection + Offset, sizeof Gain);
        return std::isfinite(Gain) && Gain != 0.0f;
    };
    const auto Defi = [&](int R) { return Fitted(AEEprom.Defi, sizeof AEEprom.Defi, R); };
    const auto Pace = [&](int R) { return Fitted(AEEprom.Pace, sizeof AEEprom.Pace, R); };
    TDeviceTypeSet R;
    if (Defi(edRVCoil) || Pace(beATip) || Pace(beRVTip)) R.Include(dtStandard), R.Include(dtCSP);
    if (Pace(beLVTip1)) R.Include(dtBiventricular), R.Include(dtCSP);
    if (Pace(beLVTip1) && Pace(beLVRing2) && Pace(beLVRing3) && Pace(beLVRing4))
        R.Include(dtQuadripolar), R.Include(dtCSP);
    // S-ICD again replaces whatever the pace and defi records added.
    if (Defi(edSubcutaneous)) R = TDeviceTypeSet{dtSICD};
    return R;
}

