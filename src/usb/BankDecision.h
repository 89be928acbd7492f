#pragma once
// Which firmware bank the box should run, decided from its who-am-I answer and the open target:
// finish (the box runs what is wanted), reset it, start its firmware from the boot loader, or
// flip the active bank. Pure functions, any thread.
#include "../interfaces/KordavexDevice.h"

enum TBankAction { baNone, baFinish, baReset, baStart, baFlip };

// Bank 0 with FWVersion0 >= FWVersion1, or bank 1 with FWVersion0 < FWVersion1.
bool NewerBankActive(const TWhoAmI& AWhoAmI);
TBankAction BankAction(const TWhoAmI& AWhoAmI, TOpenTarget ATarget);
// A flip that did not take aims at the partner target (0<->1, 2<->3, 4<->5, 6<->7).
TOpenTarget PartnerTarget(TOpenTarget ATarget);
