/*
 * Fills in the settings-dependent parts of the intracardiac patterns: amplitudes chosen at start,
 * widths derived from the PR interval, and registration of each concrete class with the ECG
 * factory.
 */
#include "IntracardiacPatterns.h"

#include "ECGFactory.h"

#include <algorithm>

bool TECGFarfield::PrepareStart() {
    // Returning false for off or any unknown setting keeps the far field from starting. Small
    // gives 0.4 and large gives 0.8.
    switch (Env().GetFarfield()) {
    case efSmall:
        FAmplitude = 0.4;
        return true;
    case efLarge:
        FAmplitude = 0.8;
        return true;
    default:
        return false;
    }
}

bool TECGVCrossTalk::PrepareStart() {
    static constexpr double Amplitudes[] = {0.0, 0.05, 0.3, 1.0};
    int A = Env().GetAPaceCrossTalkAmplitude();
    // The setting's number picks the amplitude. A number outside 0..3 gives 0, yet the pattern
    // still starts.
    FAmplitude = (A >= 0 && A <= 3) ? Amplitudes[A] : 0.0;
    return true;
}

int TECGPRVRingNormPattern::GetWidth() {
    // PR interval minus 60 ms, with a floor of 30: PR 170 gives 110, and PR 80 gives 30.
    return std::max(30, Env().GetPRInterval() - 60);
}
int TECGPRVRingPacedPattern::GetWidth() {
    // The paced ring signal is wider, with a floor of 40: PR 170 gives 125.
    return std::max(40, Env().GetPRInterval() - 45);
}
int TECGPRVRingReducedPattern::GetWidth() {
    return std::max(30, Env().GetPRInterval() - 60);
}

bool TECGPRVRingPacedPattern::PrepareStart() {
    FAmplitude = 1.0;
    return true;
}
bool TECGPRVRingReducedPattern::PrepareStart() {
    FAmplitude = 0.5;
    return true;
}

void RegisterIntracardiacPatterns() {
    TECGFactory::AddECG<TECGAantegrad>();
    TECGFactory::AddECG<TECGAretrograd>();
    TECGFactory::AddECG<TECGAFlutter>();
    TECGFactory::AddECG<TECGARingPaced>();
    TECGFactory::AddECG<TECGFarfieldNorm>();
    TECGFactory::AddECG<TECGFarfieldTachy>();
    TECGFactory::AddECG<TECGFarfieldPaced>();
    TECGFactory::AddECG<TECGRVNorm>();
    TECGFactory::AddECG<TECGLVNorm>();
    TECGFactory::AddECG<TECGRVTachyES>();
    TECGFactory::AddECG<TECGLVTachyES>();
    TECGFactory::AddECG<TECGRVPaced>();
    TECGFactory::AddECG<TECGLVPaced>();
    TECGFactory::AddECG<TECGRVFastPaced>();
    TECGFactory::AddECG<TECGLVFastPaced>();
    TECGFactory::AddECG<TECGRVCrossTalk>();
    TECGFactory::AddECG<TECGLVCrossTalk>();
    TECGFactory::AddECG<TECGRVRingPaced>();
    TECGFactory::AddECG<TECGRVRingNormPattern>();
    TECGFactory::AddECG<TECGPRVRingNormPattern>();
    TECGFactory::AddECG<TECGPRVRingPacedPattern>();
    TECGFactory::AddECG<TECGPRVRingReducedPattern>();
    TECGFactory::AddECG<TECGVNarrow>();
    TECGFactory::AddECG<TECGVNarrowPaced>();
    TECGFactory::AddECG<TECGVWidePaced>();
    TECGFactory::AddECG<TECGVWide>();
    TECGFactory::AddECG<TECGDefRVPantegrad>();
    TECGFactory::AddECG<TECGDefSVCPantegrad>();
}
