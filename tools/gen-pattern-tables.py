#!/usr/bin/env python3
"""Generates the stored ECG waveform records (src/ecg/generated/PatternTables.h/.cpp).

Every record is a sum of smooth basis functions (Gaussians with separate rise and fall widths,
edge tapers) sampled once per millisecond. Where a record's length, range and extreme positions
are fixed, the continuous shape is time-warped so that its extremes land exactly on the given
samples and its positive and negative lobes are scaled to the given maximum and minimum.
Surface lead III is always derived as lead II minus lead I before fitting.

Run from the repository root: python3 tools/gen-pattern-tables.py
"""
import math
import os
import random

OUT_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "ecg", "generated")

# ---------------------------------------------------------------------------------------------
# Basis functions (t in ms)


def ag(t, c, wl, wr, a):
    """Gaussian bump of height a at c with rise width wl and fall width wr."""
    w = wl if t < c else wr
    x = (t - c) / w
    return a * math.exp(-0.5 * x * x)


def g(t, c, w, a):
    return ag(t, c, w, w, a)


def smooth(x):
    if x <= 0:
        return 0.0
    if x >= 1:
        return 1.0
    return x * x * (3 - 2 * x)


def taper(t, n, lead=4.0, trail=8.0):
    """1 inside, smooth 0 at both ends of [0, n-1]."""
    return smooth(t / lead) * smooth((n - 1 - t) / trail)


def shape(parts, n, lead=4.0, trail=8.0):
    """Continuous function from a list of (centre, rise width, fall width, height)."""

    def f(t):
        s = 0.0
        for c, wl, wr, a in parts:
            s += ag(t, c, wl, wr, a)
        return s * taper(t, n, lead, trail)

    return f


# ---------------------------------------------------------------------------------------------
# Fitting to count, range and extreme positions


def continuous_extremes(f, n):
    step = 0.02
    best_max, tmax, best_min, tmin = -1e300, 0.0, 1e300, 0.0
    k = 0
    while True:
        t = k * step
        if t > n - 1:
            break
        v = f(t)
        if v > best_max:
            best_max, tmax = v, t
        if v < best_min:
            best_min, tmin = v, t
        k += 1
    return tmin, best_min, tmax, best_max


def warp(knots):
    """Piecewise linear map target sample -> base time through sorted knots."""
    knots = sorted(knots)

    def w(i):
        for (x0, y0), (x1, y1) in zip(knots, knots[1:]):
            if x0 <= i <= x1:
                if x1 == x0:
                    return y0
                return y0 + (y1 - y0) * (i - x0) / (x1 - x0)
        return knots[-1][1]

    return w


def fit(f, n, vmin, vmax, minpos=None, maxpos=None):
    tmin, fmin, tmax, fmax = continuous_extremes(f, n)
    knots = [(0, 0.0), (n - 1, float(n - 1))]
    if maxpos is not None and vmax != 0:
        knots.append((maxpos, tmax))
    if minpos is not None and vmin != 0:
        knots.append((minpos, tmin))
    ks = sorted(knots)
    for (a, b), (c, d) in zip(ks, ks[1:]):
        if not (a <= c and b <= d):
            raise ValueError("extreme order of the shape does not match the stated positions")
    w = warp(knots)
    v = [f(w(i)) for i in range(n)]
    return scale_to(v, vmin, vmax, minpos, maxpos)


def scale_to(v, vmin, vmax, minpos=None, maxpos=None):
    n = len(v)
    hi = max(v)
    lo = min(v)
    out = []
    for x in v:
        if x > 0:
            x = x * vmax / hi if (vmax > 0 and hi > 0) else 0.0
        elif x < 0:
            x = x * vmin / lo if (vmin < 0 and lo < 0) else 0.0
        out.append(round(x, 6))
    # Exact extremes on the stated (or natural) samples, every other sample strictly inside
    # before it so that the first occurrence is the stated one.
    if maxpos is None:
        maxpos = max(range(n), key=lambda i: out[i])
    if minpos is None:
        minpos = min(range(n), key=lambda i: out[i])
    out[maxpos] = vmax
    out[minpos] = vmin
    for i in range(n):
        if i != maxpos and out[i] >= vmax and (i < maxpos or out[i] > vmax):
            out[i] = round(vmax - 1e-6, 6)
        if i != minpos and out[i] <= vmin and (i < minpos or out[i] < vmin):
            out[i] = round(vmin + 1e-6, 6)
    return out


def natural(v):
    """Keeps a computed record as it is (range taken from the samples)."""
    return [round(x, 6) for x in v]


def sample(f, n):
    return [f(i) for i in range(n)]


def diff(a, b):
    return [x - y for x, y in zip(a, b)]


def triangle(n, height):
    m = (n - 1) / 2
    return [round(height * (1 - abs(i - m) / m), 6) for i in range(n)]


# ---------------------------------------------------------------------------------------------
# The records

RECORDS = []  # (name, values, comment)
LONG_RECORDS = []


def rec(name, values, comment):
    assert 1 <= len(values) <= 500, name
    RECORDS.append((name, values, comment))


def intracardiac():
    # Bipolar atrial electrogram, antegrade activation: sharp multiphasic, 40-50 ms.
    rec("ECGAantegrad", fit(shape([(5, 1.4, 1.4, 0.55), (10, 2.0, 2.2, -4.0), (16, 2.2, 2.6, 0.8),
                                   (24, 3, 3, -0.6), (37, 4, 4.5, 1.0), (48, 4.5, 5.5, -0.35),
                                   (58, 5, 6, 0.1)], 81), 81, -4.0, 1.022, 10, 37),
        "atrial tip, antegrade P (bipolar)")
    rec("ECGAretrograd", fit(shape([(7, 2.0, 2.3, 2.0), (13, 1.8, 2, -0.4), (20, 2.4, 3.0, -3.0),
                                    (29, 3.5, 4, 0.9), (40, 5, 6, -0.4), (52, 6, 7, 0.12)], 81),
                             81, -3.008, 2.0, 20, 7), "atrial tip, retrograde P")
    rec("ECGAFlutter", fit(shape([(7, 2.3, 2.6, 1.0), (20, 3.0, 3.5, -2.4), (31, 4.5, 5, 0.7),
                                  (45, 7, 8, -0.3), (60, 7, 8, 0.08)], 81), 81, -2.41, 1.015, 20, 7),
        "atrial tip, flutter wave")
    rec("ECGARingPaced", fit(shape([(15, 5, 14, 2.0), (50, 8, 10, 0.15)], 81, lead=6), 81, 0.0, 2.0, 0, 15),
        "atrial ring, evoked P after atrial pace")
    # Ventricular far field on the atrial channel: slower, smaller.
    rec("ECGFarfieldNorm", fit(shape([(18, 3.5, 4, 1.6), (29, 4, 5, -3.987), (42, 6, 7, 0.9)], 64), 64,
                               -3.987, 1.6, None, None), "atrial channel, far-field R")
    rec("ECGFarfieldTachy", fit(shape([(22, 5, 6, 1.275), (38, 6, 7, -2.871), (56, 8, 9, 0.8)], 82), 82,
                                -2.871, 1.275), "atrial channel, far-field ectopic R")
    rec("ECGFarfieldPaced", fit(shape([(22, 7, 9, -2.96), (48, 10, 14, 1.441), (80, 12, 14, -0.35)], 118),
                                118, -2.96, 1.441), "atrial channel, far-field paced R")
    # Near-field ventricular electrogram: small r, sharp deep S, overshoot, decay.
    rec("ECGRVNorm", fit(shape([(9, 2.2, 2.4, 2.6), (18, 2.4, 2.8, -10.0), (26, 3, 3.8, 1.9),
                                (35, 4, 5, -0.8), (46, 6, 7, 0.2)], 64), 64, -10.027, 2.593, 18, 9),
        "RV/LV tip, conducted QRS")
    rec("ECGVTachyES", fit(shape([(12, 4, 4, 0.7), (27, 6, 7, -6.96), (44, 6, 6, 0.4), (63, 7, 8, 2.6),
                                  (78, 6, 6, -0.4)], 91), 91, -6.964, 2.609, 27, 63),
        "RV/LV tip, ectopic or tachycardia QRS")
    rec("ECGVPaced", fit(shape([(18, 5.5, 16, -7.4), (50, 10, 10, -0.6)], 73, lead=6, trail=10), 73,
                         -7.413, 0.0, 18, 0), "RV/LV tip, paced QRS")
    rec("ECGVFastPaced", fit(shape([(18, 5.5, 14, -7.5), (50, 10, 10, -0.5), (107, 22, 17, 2.47)], 145,
                                   lead=6, trail=14), 145, -7.494, 2.471, 18, 107),
        "RV/LV tip, paced QRS at high rate with repolarisation")
    rec("ECGVCrossTalk", fit(shape([(25, 8, 26, -13.3)], 102, lead=6, trail=14), 102, -13.319, 0.0, 25, 0),
        "ventricular channel, atrial-pace crosstalk")
    rec("ECGRVRingPaced", fit(shape([(20, 6, 16, 2.0), (52, 8, 10, 0.2)], 81, lead=6), 81, 0.0, 2.0),
        "RV ring, paced QRS")
    rec("ECGRVRingNorm", fit(shape([(14, 3, 3, -0.4), (22, 4, 9, -2.0), (38, 6, 8, -0.3)], 81), 81, -2.0, 0.0),
        "RV ring, conducted QRS")
    rec("ECGPRVRing", fit(shape([(31, 9, 10, 0.6)], 63, lead=12, trail=12), 63, 0.0, 0.6, 0, 31),
        "RV ring, atrial far field")
    rec("ECGVNarrow", triangle(17, 10.0), "triangular test complex, narrow")
    rec("ECGVNarrowPaced", triangle(17, -10.0), "triangular test complex, narrow paced")
    rec("ECGVWidePaced", triangle(41, -10.0), "triangular test complex, wide paced")
    rec("ECGVWide", triangle(41, 10.0), "triangular test complex, wide")
    rec("ECGDefRVPantegrad", fit(shape([(48, 16, 18, 0.022), (66, 12, 14, 0.012)], 121, lead=20, trail=20),
                                 121, 0.0, 0.025), "shock channel RV, P wave")
    rec("ECGDefSVCPantegrad", fit(shape([(44, 15, 17, 0.02), (62, 12, 14, 0.014)], 121, lead=20, trail=20),
                                  121, 0.0, 0.025), "shock channel SVC, P wave")
    # Current of injury: monophasic ST elevation that fades.
    rec("ECGRVNormCoi", fit(shape([(74, 26, 105, 5.55)], 300, lead=30, trail=60), 300, 0.0, 5.55, 0, 74),
        "RV tip, current of injury after a conducted QRS")
    rec("ECGRVPacedCoi", fit(shape([(80, 28, 100, 5.563)], 300, lead=30, trail=60), 300, 0.0, 5.563),
        "RV tip, current of injury after a paced QRS")
    rec("ECGRVTachyESCoi", fit(shape([(90, 30, 95, 5.615)], 300, lead=34, trail=60), 300, 0.0, 5.615),
        "RV tip, current of injury after an ectopic QRS")
    rec("ECGAantegradCOI", fit(shape([(58, 20, 55, 1.569)], 200, lead=22, trail=40), 200, 0.0, 1.569, 0, 58),
        "atrial tip, current of injury")
    rec("ECGConductionSystemCOI", fit(shape([(47, 16, 60, 5.731)], 200, lead=18, trail=40), 200, 0.0, 5.731,
                                      0, 47), "CSP tip, conduction-system current of injury")
    # Newer intracardiac family.
    rec("ECGIntraCardiacQRS", fit(shape([(10, 2.2, 2.4, 2.6), (19, 2.5, 2.9, -10.0), (28, 3, 4, 1.8),
                                         (38, 4, 5, -0.8), (75, 16, 20, 0.5)], 120), 120, -9.997, 2.586),
        "intracardiac QRS")
    rec("ECGPantegradDef", fit(shape([(6, 1.5, 1.5, 3.0), (11, 2.0, 2.2, -10.0), (17, 2.2, 2.6, 2.2),
                                      (25, 3, 3, -1.3), (37, 4, 4.5, 1.4), (48, 4.5, 5.5, -0.4)], 81),
                               81, -10.0, 3.0), "intracardiac antegrade P")
    rec("ECGCSPTipdef", fit(shape([(11, 1.4, 1.4, 10.0), (14, 1.3, 1.6, -3.5), (34, 5, 7, -9.0),
                                   (48, 6, 7, 3.0), (62, 7, 8, -0.6)], 81), 81, -9.0, 10.0),
        "CSP tip: conduction-system potential and local ventricle")
    rec("ECGCSPRingdef", fit(shape([(12, 1.5, 1.5, 10.0), (15, 1.4, 1.8, -3.0), (35, 5, 7, -8.1),
                                    (49, 6, 7, 2.5), (62, 7, 8, -0.5)], 80), 80, -8.123, 10.010),
        "CSP ring: conduction-system potential and local ventricle")
    rec("ECGIntraCardiacQRSTipPaced", fit(shape([(18, 5.5, 16, -10.0), (50, 10, 10, -0.6)], 73, lead=6,
                                                trail=10), 73, -9.997, 0.0), "intracardiac paced QRS, tip")
    rec("ECGIntraCardiacQRSRingPaced", fit(shape([(22, 7, 18, 10.0), (70, 16, 20, 0.8)], 120, lead=6,
                                                 trail=14), 120, 0.0, 10.0), "intracardiac paced QRS, ring")
    rec("ECGICSPIntermediateDef", fit(shape([(20, 4, 5, -0.2), (42, 9, 10, 10.0), (70, 6, 8, -0.22)], 120),
                                      120, -0.224, 10.0), "conduction-system paced QRS, lead I vector")
    rec("ECGIICSPIntermediateDef", fit(shape([(44, 8, 9, 10.0), (68, 7, 9, -4.2)], 120), 120, -4.201, 10.020),
        "conduction-system paced QRS, lead II vector")
    rec("ECGIIICSPIntermediateDef", fit(shape([(30, 6, 6, 4.36), (52, 8, 10, -10.0)], 120), 120, -10.0, 4.359),
        "conduction-system paced QRS, lead III vector")


def surface_set(base, parts_i, parts_ii, n, comment, ranges=None, lead=4.0, trail=8.0):
    """Lead I and II from their parts, lead III = II - I; ranges: dict lead -> (min, max, minpos,
    maxpos) to fit; leads without a range keep their natural size."""
    ranges = ranges or {}
    fi = shape(parts_i, n, lead, trail)
    fii = shape(parts_ii, n, lead, trail)

    def final(f, key):
        if key in ranges:
            lo, hi, pmin, pmax = ranges[key]
            return fit(f, n, lo, hi, pmin, pmax)
        return natural(sample(f, n))

    vi = final(fi, "I")
    vii = final(fii, "II")
    viii = diff(vii, vi)
    if "III" in ranges:
        lo, hi, pmin, pmax = ranges["III"]
        viii = scale_to(viii, lo, hi, pmin, pmax)
    else:
        viii = natural(viii)
    rec("ECGI" + base, vi, comment + ", lead I")
    rec("ECGII" + base, vii, comment + ", lead II")
    rec("ECGIII" + base, viii, comment + ", lead III")


def sicd_pair(base, parts_i, parts_iii, n, comment, range_i=None, range_iii=None):
    fi = shape(parts_i, n)
    fiii = shape(parts_iii, n)
    vi = fit(fi, n, *range_i) if range_i else natural(sample(fi, n))
    viii = fit(fiii, n, *range_iii) if range_iii else natural(sample(fiii, n))
    rec("ECGI" + base + "SICD", vi, comment + ", S-ICD primary vector (lead I form)")
    rec("ECGIII" + base + "SICD", viii, comment + ", S-ICD secondary vector (lead III form)")


def surface():
    # P waves: smooth, slightly bifid, 80-90 ms.
    surface_set("Pantegrad", [(31, 10, 11, 0.055), (47, 9, 10, 0.045)],
                [(32, 10, 10, 0.125), (48, 9, 10, 0.085)], 81, "antegrade P",
                {"II": (0.0, 0.141, None, 35)}, lead=8, trail=10)
    surface_set("Pretrograd", [(30, 10, 11, 0.03), (46, 9, 10, 0.012)],
                [(30, 9, 10, -0.09), (45, 9, 10, -0.06)], 81, "retrograde P", lead=8, trail=10)
    surface_set("Ppaced", [(36, 12, 12, 0.065), (53, 10, 11, 0.035)],
                [(38, 12, 12, 0.12), (56, 10, 12, 0.08)], 91, "P after atrial pace", lead=8, trail=10)
    # Narrow conducted QRS: q, R, s.
    surface_set("QRS", [(25, 2.5, 3, -0.07), (36, 4, 8, 0.577), (71, 11, 4, -0.159)],
                [(25, 2.5, 3, -0.12), (36, 4, 8, 0.956), (72, 11, 4, -0.239)], 82, "conducted QRS",
                {"I": (-0.159, 0.577, 71, 36), "II": (-0.239, 0.956, 72, 36), "III": (-0.080, 0.378, None, None)},
                lead=10, trail=3)
    sicd_pair("QRS", [(34, 6, 8, 0.287), (58, 8, 9, -0.216), (76, 6, 6, 0.05)],
              [(30, 5, 6, -0.12), (44, 6, 8, 0.758), (66, 7, 6, -0.35)], 91, "conducted QRS",
              (-0.216, 0.287, None, None), (-0.35, 0.758, None, None))
    # Pre-excitation: slurred delta upstroke, then R.
    surface_set("QRSDelta", [(30, 16, 30, 0.16), (50, 7, 10, 0.55), (84, 7, 5, -0.08)],
                [(30, 16, 30, 0.25), (52, 7, 10, 0.85), (86, 7, 5, -0.15)], 100, "pre-excited QRS (delta wave)",
                lead=6, trail=4)
    sicd_pair("QRSDelta", [(30, 14, 28, 0.08), (50, 7, 10, 0.26), (72, 8, 8, -0.2)],
              [(30, 14, 28, 0.2), (52, 7, 10, 0.65), (80, 7, 6, -0.3)], 100, "pre-excited QRS")
    # Bundle branch blocks (stretched to the set QRS width).
    # Broad monophasic R with a shallow mid notch (lead I), no septal q.
    surface_set("QRSLSB", [(40, 14, 12, 0.8), (68, 10, 10, 0.5), (96, 14, 18, 0.95)],
                [(42, 15, 14, 0.5), (70, 10, 10, 0.3), (98, 14, 18, 0.58)], 140, "left bundle branch block QRS",
                lead=14, trail=10)
    sicd_pair("QRSLSB", [(44, 14, 12, 0.3), (72, 8, 8, -0.08), (98, 14, 18, 0.34)],
              [(40, 12, 12, -0.25), (90, 16, 20, 0.6)], 140, "left bundle branch block QRS")
    surface_set("QRSRSB", [(16, 3, 4, -0.06), (32, 5, 7, 0.62), (52, 5, 6, -0.1), (90, 18, 24, -0.33)],
                [(16, 3, 4, -0.08), (32, 5, 7, 0.8), (52, 5, 6, -0.12), (90, 18, 24, -0.24)], 140,
                "right bundle branch block QRS", lead=10, trail=14)
    sicd_pair("QRSRSB", [(30, 5, 7, 0.3), (88, 18, 24, -0.18)],
              [(30, 5, 7, 0.4), (58, 6, 7, -0.2), (95, 14, 20, 0.35)], 140, "right bundle branch block QRS")
    # Ectopic ventricular complexes: wide, large, no preceding P.
    # LV apical ectopy: QS in I, II and III (its T waves are upright); RV outflow ectopy: LBBB
    # shape with an inferior axis, tall in II and III (its T waves are inverted).
    surface_set("QRSlvES", [(22, 5, 6, 0.08), (50, 14, 16, -0.35), (82, 16, 24, -0.3)],
                [(24, 5, 6, 0.06), (52, 15, 16, -1.0), (84, 16, 24, -0.75)], 150, "left ventricular ectopic QRS",
                lead=10, trail=16)
    surface_set("QRSrvES", [(45, 16, 16, 0.3), (88, 16, 22, 0.35)],
                [(48, 16, 18, 1.1), (88, 16, 22, 1.2)], 150, "right ventricular ectopic QRS", lead=10,
                trail=16)
    # Paced complexes (the pace spike is drawn by the trace, not here).
    surface_set("QRSlvPaced", [(50, 22, 26, -0.8), (105, 20, 26, -0.75)],
                [(45, 18, 20, 0.45), (100, 18, 20, 0.3), (140, 8, 8, -0.12)], 163, "LV paced QRS",
                {"I": (-1.089, 0.0, None, None)}, lead=10, trail=12)
    surface_set("QRSlvPacedSwitched", [(20, 5, 6, 0.17), (55, 14, 22, -0.7), (95, 10, 14, -0.2)],
                [(35, 10, 12, 0.5), (75, 12, 16, 0.25), (110, 8, 8, -0.1)], 136, "biventricular paced QRS (LV first)",
                {"I": (-0.747, 0.168, None, None)}, lead=10, trail=10)
    sicd_pair("QRSlvPaced", [(50, 20, 26, -0.45), (110, 20, 24, 0.2)],
              [(45, 16, 20, 0.55), (110, 18, 22, -0.2)], 163, "LV paced QRS")
    sicd_pair("QRSlvPacedSwitched", [(30, 8, 10, 0.15), (65, 14, 18, -0.35)],
              [(35, 10, 12, 0.45), (80, 12, 14, -0.15)], 136, "biventricular paced QRS (LV first)")
    surface_set("QRSrvPaced", [(45, 18, 16, 0.6), (100, 16, 22, 0.7)],
                [(50, 18, 20, -0.75), (100, 16, 22, -0.55)], 160, "RV paced QRS", lead=10, trail=12)
    surface_set("QRSrvPacedSwitched", [(30, 8, 10, 0.45), (70, 12, 16, -0.3)],
                [(35, 10, 12, -0.45), (75, 12, 14, 0.2)], 136, "biventricular paced QRS (RV first)", lead=10,
                trail=10)
    sicd_pair("QRSrvPaced", [(45, 16, 16, 0.35), (100, 16, 22, 0.3)],
              [(50, 16, 20, -0.6), (105, 16, 22, 0.25)], 160, "RV paced QRS")
    sicd_pair("QRSrvPacedSwitched", [(30, 8, 10, 0.25), (70, 12, 16, -0.2)],
              [(35, 10, 12, -0.35), (80, 12, 14, 0.2)], 136, "biventricular paced QRS (RV first)")


def creators():
    # Ventricular flutter: one sine-like cycle per lead, stretched to the cycle length.
    for lead, (a, ph, h2) in (("I", (0.55, 0.0, 0.18)), ("II", (1.0, 0.4, 0.22)), ("III", (0.6, 0.9, 0.15))):
        n = 200
        v = [a * (math.sin(2 * math.pi * i / (n - 1) + ph) + h2 * math.sin(4 * math.pi * i / (n - 1) + 2 * ph))
             for i in range(n)]
        rec("ECG" + lead + "VentricularFlutter", natural(v), "ventricular flutter cycle, lead " + lead)
    # Polymorphic VT: four wide complexes per lead; each fills its cycle with no isoelectric line.
    morph = {
        "I": [[(35, 18, 22, 1.3), (110, 26, 30, -0.7)], [(40, 20, 26, -1.2), (115, 24, 26, 0.6)],
              [(30, 14, 16, 0.7), (80, 20, 22, -1.1), (140, 18, 18, 0.35)], [(60, 30, 36, 1.0), (140, 16, 20, -0.4)]],
        "II": [[(40, 20, 24, 1.6), (120, 24, 28, -0.7)], [(35, 16, 20, -1.5), (105, 26, 30, 0.8)],
               [(50, 24, 26, 1.2), (125, 20, 22, -0.9)], [(30, 12, 14, -0.6), (85, 22, 26, 1.4), (150, 14, 16, -0.3)]],
        "III": [[(45, 22, 26, 1.1), (125, 22, 26, -0.6)], [(30, 14, 18, -1.3), (95, 24, 30, 0.9)],
                [(60, 26, 30, 1.5), (140, 16, 18, -0.5)], [(40, 16, 20, -0.9), (110, 24, 30, 1.0)]],
    }
    for lead, shapes in morph.items():
        for k, parts in enumerate(shapes):
            n = 180
            f = shape(parts, n, lead=10, trail=10)
            rec("ECG%sPolyMorphousVT%d" % (lead, k + 1), natural(sample(f, n)),
                "polymorphic VT complex %d, lead %s" % (k + 1, lead))
    # Stored T waves of the S-ICD vectors (value = S x sample / 0.009956): slow rise, faster fall.
    tw = [("ITWaveSICD", 0.28), ("IITWaveSICD", 0.36), ("IIITWaveSICD", 0.3), ("ITWaveRSBSICD", 0.26),
          ("IIITWaveRSBSICD", -0.2), ("ITWaveLSBSICD", 0.26), ("IIITWaveLSBSICD", 0.16),
          ("ITWavepacedNarrowSICD", 0.12), ("IIITWavepacedNarrowSICD", 0.1)]
    for name, a in tw:
        n = 100
        f = shape([(62, 24, 15, a)], n, lead=10, trail=10)
        rec("ECG" + name, natural(sample(f, n)), "stored T wave for the S-ICD vectors")
    # Special patterns.
    rec("ECGRectangle", [5.0] * 201, "rectangle (x0.2 = 1 mV)")
    rec("ECGSpike1", [20.0, 60.0, 20.0], "spike (x0.2 = 12 mV)")
    rec("ECGSpike2", [-20.0, -60.0, -20.0], "spike (x0.2 = -12 mV)")


def fibrillation():
    """Six surface ventricular fibrillation recordings: coarse set 0..2, fine set 3..5. Each
    starts and ends on a rising zero crossing so that records play back to back seamlessly."""
    rnd = random.Random(1729)
    plan = [("Coarse1", 2500, 0.40, (3.6, 5.2)), ("Coarse2", 2437, 0.40, (3.8, 5.6)),
            ("Coarse3", 2468, 0.40, (3.4, 5.0)), ("Fine1", 2480, 0.40, (5.0, 7.5)),
            ("Fine2", 2411, 0.40, (5.5, 8.0)), ("Fine3", 2359, 0.40, (4.8, 7.2))]
    for name, target, amp, (f_lo, f_hi) in plan:
        while True:
            m = target + 400
            # Frequency and amplitude wander smoothly; a second component adds irregularity.
            fk = [rnd.uniform(f_lo, f_hi) for _ in range(12)]
            ak = [rnd.uniform(0.35, 1.0) for _ in range(12)]
            phase2 = rnd.uniform(0, 2 * math.pi)
            seg = m / 11.0

            def interp(arr, t):
                x = t / seg
                i = min(int(x), 10)
                fr = smooth(x - i)
                return arr[i] * (1 - fr) + arr[i + 1] * fr

            ph = 0.0
            v = []
            for t in range(m):
                f = interp(fk, t)
                ph += 2 * math.pi * f / 1000.0
                a = interp(ak, t)
                s = math.sin(ph) + 0.3 * math.sin(2.07 * ph + phase2) + 0.12 * math.sin(3.1 * ph + 2 * phase2)
                v.append(a * s)
            ups = [i for i in range(1, m) if v[i - 1] < 0 <= v[i]]
            start = next((i for i in ups if i < 200), None)
            if start is None:
                continue
            ends = [i for i in ups if target - 150 <= i - start <= target and i - start >= 2359]
            if not ends:
                continue
            end = ends[-1]
            chunk = v[start:end]
            peak = max(abs(x) for x in chunk)
            LONG_RECORDS.append(("ECGVentricularFibrillation" + name, [round(x * amp / peak, 6) for x in chunk],
                                 "ventricular fibrillation, " + name.lower()))
            break


# ---------------------------------------------------------------------------------------------
# Output


def fmt(x):
    s = "%.6f" % x
    s = s.rstrip("0")
    if s.endswith("."):
        s += "0"
    if s == "-0.0":
        s = "0.0"
    return s


def write():
    h = []
    h.append("#pragma once")
    h.append("// Generated by tools/gen-pattern-tables.py; do not edit.")
    h.append('#include "../../interfaces/ECG.h"')
    h.append("")
    h.append("struct TStoredPatternEntry {")
    h.append("    const char* Name;")
    h.append("    const TECGStoredPatternNew* Pattern;")
    h.append("};")
    h.append("struct TStoredPatternLongEntry {")
    h.append("    const char* Name;")
    h.append("    const TECGStoredPatternLong* Pattern;")
    h.append("};")
    h.append("")
    for name, _, comment in RECORDS:
        h.append("extern const TECGStoredPatternNew* const %s; // %s" % (name, comment))
    for name, _, comment in LONG_RECORDS:
        h.append("extern const TECGStoredPatternLong* const %s; // %s" % (name, comment))
    h.append("")
    h.append("constexpr int KStoredPatternCount = %d;" % len(RECORDS))
    h.append("constexpr int KStoredPatternLongCount = %d;" % len(LONG_RECORDS))
    h.append("extern const TStoredPatternEntry KStoredPatterns[KStoredPatternCount];")
    h.append("extern const TStoredPatternLongEntry KStoredPatternsLong[KStoredPatternLongCount];")
    h.append("")

    c = []
    c.append("// Generated by tools/gen-pattern-tables.py; do not edit.")
    c.append('#include "PatternTables.h"')
    c.append("")
    c.append("namespace {")
    c.append("")

    def body(values, per_line=10):
        lines = []
        for i in range(0, len(values), per_line):
            lines.append("      " + ", ".join(fmt(x) for x in values[i:i + per_line]) + ",")
        return lines

    for name, values, comment in RECORDS:
        c.append("// %s" % comment)
        c.append("const TECGStoredPatternNew %sData = {%d, %s, %s, {" % (name, len(values), fmt(min(values)),
                                                                        fmt(max(values))))
        c.extend(body(values))
        c.append("}};")
        c.append("")
    for name, values, comment in LONG_RECORDS:
        c.append("// %s" % comment)
        c.append("const TECGStoredPatternLong %sData = {%d, %s, %s, {" % (name, len(values), fmt(min(values)),
                                                                         fmt(max(values))))
        c.extend(body(values))
        c.append("}};")
        c.append("")
    c.append("} // namespace")
    c.append("")
    for name, _, _ in RECORDS:
        c.append("const TECGStoredPatternNew* const %s = &%sData;" % (name, name))
    for name, _, _ in LONG_RECORDS:
        c.append("const TECGStoredPatternLong* const %s = &%sData;" % (name, name))
    c.append("")
    c.append("const TStoredPatternEntry KStoredPatterns[KStoredPatternCount] = {")
    for name, _, _ in RECORDS:
        c.append('    {"%s", &%sData},' % (name, name))
    c.append("};")
    c.append("const TStoredPatternLongEntry KStoredPatternsLong[KStoredPatternLongCount] = {")
    for name, _, _ in LONG_RECORDS:
        c.append('    {"%s", &%sData},' % (name, name))
    c.append("};")
    c.append("")
    os.makedirs(OUT_DIR, exist_ok=True)
    with open(os.path.join(OUT_DIR, "PatternTables.h"), "w") as fh:
        fh.write("\n".join(h))
    with open(os.path.join(OUT_DIR, "PatternTables.cpp"), "w") as fh:
        fh.write("\n".join(c))


def main():
    intracardiac()
    surface()
    creators()
    fibrillation()
    write()
    print("%d records, %d long records" % (len(RECORDS), len(LONG_RECORDS)))


if __name__ == "__main__":
    main()
