/*
 * Turns chart paper measures into pixels: unit size from screen density and zoom, normalised trace
 * scales, time to column and back, and volts to row.
 */
#include "ECGGeometry.h"

#include <cmath>

int ECGUnitSize(double APixelsPerInch, int AZoomIdx) {
    if (!(APixelsPerInch > 0)) APixelsPerInch = KECGDefaultPixelsPerInch;
    long U = std::lround(APixelsPerInch / 2.54 * KECGZoomFactors[size_t(ClampIndex(AZoomIdx))]);
    // Example: 96 ppi at zoom index 1 gives 96 / 2.54 * 0.67, which rounds to 25 and is already a
    // multiple of 5.
    U -= U % 5;
    return U < 5 ? 5 : int(U);
}

double ECGNormalizedScale(double AMaxAbs) {
    const double MaxMilliVolts = std::fabs(AMaxAbs) * 1000.0;
    for (double S : KECGNormalScales)
        if (S > MaxMilliVolts) return S / 1000.0;
    return 0.010;
}

int64_t TECGGeometry::TimeToX(TKordavexTime ATime) const {
    return std::llround(double(ATime) * PixelsPerMs());
}

TKordavexTime TECGGeometry::XToTime(int64_t AX) const {
    return std::llround(double(AX) / PixelsPerMs());
}

int TECGGeometry::ValueToY(double AValue, double AScale, int AY0) const {
    if (!(AScale > 0)) AScale = 0.010;
    double D = double(UnitSize) * 2.0 * AValue / AScale;
    // Keep wild values inside int range; the painter clips to the trace anyway.
    if (D > 1e6) D = 1e6;
    if (D < -1e6) D = -1e6;
    // NaN fails both comparisons above, so it is caught only here and drawn on the baseline.
    if (std::isnan(D)) D = 0;
    return AY0 - int(std::lround(D));
}
