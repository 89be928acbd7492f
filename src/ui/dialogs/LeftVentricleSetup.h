#pragma once
// The left ventricular lead: per electrode (tip, rings 2 to 4) its interference, impedance, lead
// condition, sensed amplitude, delay and anodal threshold; the pulse width; and the capture and
// phrenic-nerve thresholds of the 20 pacing vectors, each as a grid of cathode rows and anode
// columns on a page of its own. Modeless, but no interface dialog: a loaded state file does not refresh it.
#include "BaseDialog.h"

class TLeftVentricleSetup final : public TBaseDialog {
public:
    explicit TLeftVentricleSetup(QWidget* AOwner);
};
