/*
 * Declares the intracardiac and shock-channel pattern classes. Most are one-line stored patterns
 * built by a macro from a base class, a waveform and a pattern number. The hand-written classes
 * override only what differs: whether and how large a far field or crosstalk starts, a width taken
 * from settings or from the PR interval, and the waveform to play. IntracardiacPatterns.cpp holds
 * their bodies and registers each class with the factory.
 */
#pragma once
// Stored patterns of the intracardiac and shock channels (atrial and ventricular electrograms,
// far field, crosstalk, ring signals, triangular test complexes).
#include "BasePattern.h"
#include "PatternMacros.h"

// Ventricular far field on the atrial channel: only while the far-field setting is on.
class TECGFarfield : public TECGQRSPattern {
public:
    using TECGQRSPattern::TECGQRSPattern;

protected:
    bool PrepareStart() override;
};

// Atrial-pace crosstalk on the ventricular channels: unscaled, width and size from settings.
class TECGVCrossTalk : public TECGVariableWidthPattern, public virtual IPWaveEvent {
public:
    using TECGVariableWidthPattern::TECGVariableWidthPattern;
    TECGClassEvent ECGClassEvent() const override { return cePWave; }
    int GetScalingKind() const override { return KScaleNone; }

protected:
    // Defaults to 80 ms when the settings component is absent.
    int GetWidth() override { return Env().GetAPaceCrosstalkWidth(); }
    bool PrepareStart() override;
    void SelectPattern() override { FECGPattern = ECGVCrossTalk; }
};

// Atrial far field on the RV ring, stretched to the PR interval.
class TECGPRVAVOptPattern : public TECGVariableWidthPattern, public virtual IPWaveEvent {
public:
    using TECGVariableWidthPattern::TECGVariableWidthPattern;
    TECGClassEvent ECGClassEvent() const override { return cePWave; }

protected:
    void SelectPattern() override { FECGPattern = ECGPRVRing; }
};

class TECGPRVRingNormPattern final : public TECGPRVAVOptPattern {
public:
    // The number under which the class is known; 411 to 414 are the ring patterns.
    static constexpr std::array PatternIdx{412};
    using TECGPRVAVOptPattern::TECGPRVAVOptPattern;

protected:
    int GetWidth() override;
};

class TECGPRVRingPacedPattern final : public TECGPRVAVOptPattern {
public:
    static constexpr std::array PatternIdx{413};
    using TECGPRVAVOptPattern::TECGPRVAVOptPattern;

protected:
    int GetWidth() override;
    bool PrepareStart() override;
};

class TECGPRVRingReducedPattern final : public TECGPRVAVOptPattern {
public:
    static constexpr std::array PatternIdx{414};
    using TECGPRVAVOptPattern::TECGPRVAVOptPattern;

protected:
    int GetWidth() override;
    bool PrepareStart() override;
};

class TECGRVCrossTalk final : public TECGVCrossTalk {
public:
    static constexpr std::array PatternIdx{19};
    using TECGVCrossTalk::TECGVCrossTalk;
};
class TECGLVCrossTalk final : public TECGVCrossTalk {
public:
    static constexpr std::array PatternIdx{20};
    using TECGVCrossTalk::TECGVCrossTalk;
};

KX_STORED_PATTERN(TECGAantegrad, TECGPPattern, ECGAantegrad, 0);
KX_STORED_PATTERN(TECGAretrograd, TECGPPattern, ECGAretrograd, 2);
KX_STORED_PATTERN(TECGAFlutter, TECGPPattern, ECGAFlutter, 3);
KX_STORED_PATTERN(TECGARingPaced, TECGPPattern, ECGARingPaced, 278);
KX_STORED_PATTERN(TECGFarfieldNorm, TECGFarfield, ECGFarfieldNorm, 4);
KX_STORED_PATTERN(TECGFarfieldTachy, TECGFarfield, ECGFarfieldTachy, 5);
KX_STORED_PATTERN(TECGFarfieldPaced, TECGFarfield, ECGFarfieldPaced, 6);
KX_STORED_PATTERN(TECGRVNorm, TECGQRSPattern, ECGRVNorm, 7);
// The LV variants reuse the RV waveform names under their own numbers, as TECGLVNorm plays
// ECGRVNorm under 12. The two shock-channel patterns at the end use the P-pattern base.
KX_STORED_PATTERN(TECGLVNorm, TECGQRSPattern, ECGRVNorm, 12);
KX_STORED_PATTERN(TECGRVTachyES, TECGQRSPattern, ECGVTachyES, 13);
KX_STORED_PATTERN(TECGLVTachyES, TECGQRSPattern, ECGVTachyES, 14);
KX_STORED_PATTERN(TECGRVPaced, TECGQRSPattern, ECGVPaced, 15);
KX_STORED_PATTERN(TECGLVPaced, TECGQRSPattern, ECGVPaced, 16);
KX_STORED_PATTERN(TECGRVFastPaced, TECGQRSPattern, ECGVFastPaced, 17);
KX_STORED_PATTERN(TECGLVFastPaced, TECGQRSPattern, ECGVFastPaced, 18);
KX_STORED_PATTERN(TECGRVRingPaced, TECGQRSPattern, ECGRVRingPaced, 279);
KX_STORED_PATTERN(TECGRVRingNormPattern, TECGQRSPattern, ECGRVRingNorm, 411);
KX_STORED_PATTERN(TECGVNarrow, TECGQRSPattern, ECGVNarrow, 8);
KX_STORED_PATTERN(TECGVNarrowPaced, TECGQRSPattern, ECGVNarrowPaced, 9);
KX_STORED_PATTERN(TECGVWidePaced, TECGQRSPattern, ECGVWidePaced, 10);
KX_STORED_PATTERN(TECGVWide, TECGQRSPattern, ECGVWide, 11);
KX_STORED_PATTERN(TECGDefRVPantegrad, TECGPPattern, ECGDefRVPantegrad, 283);
KX_STORED_PATTERN(TECGDefSVCPantegrad, TECGPPattern, ECGDefSVCPantegrad, 284);

void RegisterIntracardiacPatterns();
