/*
 * Clamps each new pulse width; for example 2.0 becomes 1.5.
 */
#include "PulseWidths.h"

#include <algorithm>
#include <cmath>

void TPulseWidthBase::SetPulseWidth(double AValue) {
    if (std::isnan(AValue)) return;
    FPulseWidth = std::clamp(AValue, FPulseWidthMin, FPulseWidthMax);
}
