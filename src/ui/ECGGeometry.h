#pragma once
// Paper geometry of the ECG chart: unit size, time and value to pixels, paper speeds, zoom steps
// and the scales offered by normalisation. Qt-free, so it is tested without a display.
#include "interfaces/Types.h"

#include <array>
#include <cstdint>

// One unit is 5 mm of paper; U pixels cover it.
constexpr std::array<double, 4> KECGSpeeds{12.5, 25.0, 50.0, 100.0};   // mm/s by speed index
constexpr std::array<double, 4> KECGZoomFactors{0.5, 0.67, 0.84, 1.0}; // cm per unit by zoom index
constexpr std::array<double, 6> KECGNormalScales{1, 2, 5, 10, 20, 50}; // mV/cm offered by Normalize
constexpr double KECGMinScale = 0.001;                                 // V/cm
constexpr double KECGMaxScale = 0.050;                                 // V/cm
constexpr double KECGDefaultPixelsPerInch = 96.0;

inline int ClampIndex(int AIdx) {
    return AIdx < 0 ? 0 : (AIdx > 3 ? 3 : AIdx);
}

// round(PixelsPerInch / 2.54 * zoom factor), rounded down to a multiple of 5 (never below 5).
int ECGUnitSize(double APixelsPerInch, int AZoomIdx);

// The scale (V/cm) that normalisation chooses for a trace whose largest absolute value over the
// last seconds is AMaxAbs volts: the first offered scale that exceeds it, else 10 mV/cm.
double ECGNormalizedScale(double AMaxAbs);

struct TECGGeometry {
    int UnitSize = 5;   // U, pixels per 5 mm
    double Speed = 25.; // mm/s

    // Pixels per millisecond of simulation.
    double PixelsPerMs() const { return 1e-4 * Speed * 2.0 * UnitSize; }
    // Absolute pixel of a time: round(t * 1e-4 * speed * 2 * U).
    int64_t TimeToX(TKordavexTime ATime) const;
    // Inverse of TimeToX (rounded to the nearest millisecond).
    TKordavexTime XToTime(int64_t AX) const;
    // Row of a value (volts) on a trace with baseline AY0 and scale AScale (V/cm).
    int ValueToY(double AValue, double AScale, int AY0) const;
    // Height of one trace: 4 units.
    int TraceHeight() const { return 4 * UnitSize; }
    // Spacing of the grid's thin lines.
    int SmallLine() const { return UnitSize / 5; }
};
