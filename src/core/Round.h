#pragma once
// The system's rounding: to the nearest integer, halves to the even one (170.5 gives 170).
#include <cmath>

inline int Round(double AValue) { return static_cast<int>(std::nearbyint(AValue)); }
