/*
 * Registers each hardware component class with the factory under its interface, with one
 * AddInterface call per class and interface pair. The factory hands out only what is registered
 * here, so a new component also needs its line in this list.
 */
#include "Registration.h"

#include "Amplitudes.h"
#include "Chances.h"
#include "DefiAction.h"
#include "DemoDefi.h"
#include "DeviceType.h"
#include "DriveTrains.h"
#include "Interference.h"
#include "PaceMaker.h"

void RegisterHardwareComponents() {
    // Device type first, then the sensed amplitudes of the atrial, ventricular and coil leads, the
    // two SICD vectors and the three CSP amplitudes.
    TKordavexFactory::AddInterface<TDeviceType, IDeviceType>();
    TKordavexFactory::AddInterface<TAmplitudeATip, IAmplitudeATip>();
    TKordavexFactory::AddInterface<TAmplitudeAFibTip, IAmplitudeAFibrillationTip>();
    TKordavexFactory::AddInterface<TAmplitudeRVTip, IAmplitudeRVTip>();
    TKordavexFactory::AddInterface<TAmplitudeRVRing, IAmplitudeRVRing>();
    TKordavexFactory::AddInterface<TAmplitudeLVTip, IAmplitudeLVTip>();
    TKordavexFactory::AddInterface<TAmplitudeLVRing2, IAmplitudeLVRing2>();
    TKordavexFactory::AddInterface<TAmplitudeLVRing3, IAmplitudeLVRing3>();
    TKordavexFactory::AddInterface<TAmplitudeLVRing4, IAmplitudeLVRing4>();
    TKordavexFactory::AddInterface<TAmplitudeDefRV, IAmplitudeDefRV>();
    TKordavexFactory::AddInterface<TAmplitudeDefSVC, IAmplitudeDefSVC>();
    TKordavexFactory::AddInterface<TAmplitudeSICDPrimary, IAmplitudeSICDPrimary>();
    TKordavexFactory::AddInterface<TAmplitudeSICDSecondary, IAmplitudeSICDSecondary>();
    TKordavexFactory::AddInterface<TCSPPWaveAmplitude, ICSPPWaveAmplitude>();
    TKordavexFactory::AddInterface<TCSPConductionSystemAmplitude, ICSPConductionSystemAmplitude>();
    TKordavexFactory::AddInterface<TCSPQRSAmplitude, ICSPQRSAmplitude>();
    // The interference components of all ten channels; the two coils, channels 0 and 1, are
    // registered after the eight tip and ring channels.
    TKordavexFactory::AddInterface<TEMIATip, IEMIATip>();
    TKordavexFactory::AddInterface<TEMIARing, IEMIARing>();
    TKordavexFactory::AddInterface<TEMIRVTip, IEMIRVTip>();
    TKordavexFactory::AddInterface<TEMIRVRing, IEMIRVRing>();
    TKordavexFactory::AddInterface<TEMILVTip, IEMILVTip>();
    TKordavexFactory::AddInterface<TEMILVRing2, IEMILVRing2>();
    TKordavexFactory::AddInterface<TEMILVRing3, IEMILVRing3>();
    TKordavexFactory::AddInterface<TEMILVRing4, IEMILVRing4>();
    TKordavexFactory::AddInterface<TEMIRVcoil, IEMIRVcoil>();
    TKordavexFactory::AddInterface<TEMISVCcoil, IEMISVCcoil>();
    // The demo pacemaker answers for IDemoPaceMaker too (the same object).
    TKordavexFactory::AddInterface<TPaceMaker, IPaceMaker>();
    // Then the demo ICD, the ATP and induction chances, the four drive trains and the
    // defibrillation action.
    TKordavexFactory::AddInterface<TDemoDefi, IDemoDefi>();
    TKordavexFactory::AddInterface<TATPChances, IATPChances>();
    TKordavexFactory::AddInterface<TInductionChances, IInductionChances>();
    TKordavexFactory::AddInterface<TAtrialDriveTrain, IAtrialDriveTrain>();
    TKordavexFactory::AddInterface<TVentricularLeftDriveTrain, IVentricularLeftDriveTrain>();
    TKordavexFactory::AddInterface<TVentricularRightDriveTrain, IVentricularRightDriveTrain>();
    TKordavexFactory::AddInterface<TCoilDriveTrain, ICoilDriveTrain>();
    TKordavexFactory::AddInterface<TDefiAction, IDefiAction>();
}
