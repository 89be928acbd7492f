#pragma once
// Sending the lead impedances to the adapter box: its soft reset (while it is open), then the
// current state of every lead component and the can, in channel order. The heart model does it
// when the box opens and when its calibration ends; the shock lead's defect goes when the DHF
// reports connected. Called between two heart-loop cycles.
#include "interfaces/KordavexDevice.h"

void SendLeadImpedances(IKordavexDevice& ADevice);
void SendShockLeadDefect();
