/*
 * Sets the starting amplitude of the left and right ventricular extrasystole QRS patterns and
 * registers the surface-lead P and QRS pattern classes with the ECG factory, three lead forms (I,
 * II, III) per kind.
 */
#include "SurfacePatterns.h"

#include "ECGFactory.h"

bool TECGQRSlvESBase::PrepareStart() {
    // While ventricular tachycardia is active the complex is drawn at full size; otherwise the PVC
    // amplitude setting is read as a percentage, so a setting of 80 gives 0.8. Returning true
    // never blocks the start.
    FAmplitude = Env().VentricularTachyActive() ? 1.0 : Env().GetLeftPVCAmplitude() / 100.0;
    return true;
}

bool TECGQRSrvESBase::PrepareStart() {
    FAmplitude = Env().VentricularTachyActive() ? 1.0 : Env().GetRightPVCAmplitude() / 100.0;
    return true;
}

// Each AddECG call registers one class with the factory, 27 classes in all.
void RegisterSurfacePatterns() {
    TECGFactory::AddECG<TECGIPantegrad>();
    TECGFactory::AddECG<TECGIIPantegrad>();
    TECGFactory::AddECG<TECGIIIPantegrad>();
    TECGFactory::AddECG<TECGIPretrograd>();
    TECGFactory::AddECG<TECGIIPretrograd>();
    TECGFactory::AddECG<TECGIIIPretrograd>();
    TECGFactory::AddECG<TECGIPpaced>();
    TECGFactory::AddECG<TECGIIPpaced>();
    TECGFactory::AddECG<TECGIIIPpaced>();
    TECGFactory::AddECG<TECGIQRS>();
    TECGFactory::AddECG<TECGIIQRS>();
    TECGFactory::AddECG<TECGIIIQRS>();
    TECGFactory::AddECG<TECGIQRSDelta>();
    TECGFactory::AddECG<TECGIIQRSDelta>();
    TECGFactory::AddECG<TECGIIIQRSDelta>();
    TECGFactory::AddECG<TECGIQRSLSB>();
    TECGFactory::AddECG<TECGIIQRSLSB>();
    TECGFactory::AddECG<TECGIIIQRSLSB>();
    TECGFactory::AddECG<TECGIQRSRSB>();
    TECGFactory::AddECG<TECGIIQRSRSB>();
    TECGFactory::AddECG<TECGIIIQRSRSB>();
    TECGFactory::AddECG<TECGIQRSlvES>();
    TECGFactory::AddECG<TECGIIQRSlvES>();
    TECGFactory::AddECG<TECGIIIQRSlvES>();
    TECGFactory::AddECG<TECGIQRSrvES>();
    TECGFactory::AddECG<TECGIIQRSrvES>();
    TECGFactory::AddECG<TECGIIIQRSrvES>();
}
