#pragma once
// Which device types the connected DHF allows: from the electrode flag words with the pigtail and
// the box type, and a second derivation from the DHF's EEPROM. Pure functions, any thread.
#include "../interfaces/AdapterBox.h"

// E[n] is electrode n's flag word. Standard and CSP: E[0] bit 6 or 9, E[2] bit 0, E[4] bit 0 or 7;
// biventricular and CSP: E[6] bit 0; quadripolar and CSP: E[6] bit 2, E[7] bit 3, E[8] bit 4 and
// E[9] bit 5. S-ICD alone replaces those (E[0] bit 12, E[4] bit 11 and E[5] bit 13, or pigtail 3);
// a temporary adapter allows the temporary device alone.
TDeviceTypeSet DeviceTypesFromElectrodes(const DHF_ELECTRODE_CONFIG& AConfig, uint16_t APigtail,
                                         TAdapterBoxTypes ABoxType);
// From the DHF's EEPROM: a channel is fitted when the gain (a float at the start of its 32-byte
// record) is non-zero. Defi records: 0 RV coil, 1 SVC coil, 2 subcutaneous electrode; Pace
// records: electrodes 0..9.
TDeviceTypeSet DeviceTypesFromEEprom(const DHF_EEPROM_PARAM32& AEEprom);
