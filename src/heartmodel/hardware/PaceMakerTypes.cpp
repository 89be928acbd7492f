/*
 * Builds the demo pacemaker's running-mode objects from one table of constants. Each demo class
 * only picks its TDemoModeSetup, and TDemoPaceMaker::Start and Stop act on the setup's flags and
 * member-function pointers. Create maps a mode to its class and returns null for pmOff and for any
 * unlisted value. Each object looks up its own list links when it is constructed and skips a list
 * that is missing.
 */
#include "PaceMakerTypes.h"

#include "PaceMaker.h"
#include "core/Factory.h"

// The two pacemaker views are also empty when a list exists but lacks the pacemaker interface;
// Start and Stop check them.
TPaceMakerType::TPaceMakerType(TPaceMaker& AOwner)
    : FOwner(AOwner), FElementList(TKordavexFactory::GetInterface<IElementList>(false)),
      FAutoList(TKordavexFactory::GetInterface<IAutoList>(false)),
      FKordavexDevice(TKordavexFactory::GetInterface<IKordavexDevice>(false)),
      FElementPacemaker(std::dynamic_pointer_cast<IElementListPacemaker>(FElementList)),
      FAutoPacemaker(std::dynamic_pointer_cast<IAutoListPacemaker>(FAutoList)) {}

namespace {
using EL = IElementListPacemaker;
// Label, atrial centre, ventricular centre, fixed rate, element program. In the dual-chamber
// modes but DDI only the atrial centre runs: the ventricular stimulus follows through the AV
// delay.
constexpr TDemoModeSetup CA00{"A00", true, false, true, &EL::StartA00Pacemaker, nullptr};
constexpr TDemoModeSetup CAAI{"AAI", true, false, false, &EL::StartAAIPacemaker, nullptr};
constexpr TDemoModeSetup CV00{"V00", false, true, true, &EL::StartV00Pacemaker, nullptr};
constexpr TDemoModeSetup CVVI{"VVI", false, true, false, &EL::StartVVIPacemaker, nullptr};
// D00 is fixed-rate but runs an AV program, so Start passes it the AV delay.
constexpr TDemoModeSetup CD00{"D00", true, false, true, nullptr, &EL::StartD00Pacemaker};
constexpr TDemoModeSetup CDDI{"DDI", true, true, false, nullptr, &EL::StartDDIPacemaker};
constexpr TDemoModeSetup CVDD{"VDD", true, false, false, nullptr, &EL::StartVDDPacemaker};
constexpr TDemoModeSetup CDDD{"DDD", true, false, false, nullptr, &EL::StartDDDPacemaker};
constexpr TDemoModeSetup CDDD0V{"DDD0V", true, false, false, nullptr, &EL::StartDDD0VPacemaker};
// The bursts start no centre through StartPacemaker: their own start does.
using AL = IAutoListPacemaker;
// Neither centre flag is set, so the element program and BurstStart do the starting, and Stop also
// calls BurstStop.
constexpr TDemoModeSetup CHz50A{"50 Hz A",       false,   false,           false,
                                &EL::Start50HzA, nullptr, &AL::Start50HzA, &AL::Stop50HzA};
constexpr TDemoModeSetup CHz50V{"50 Hz V",       false,   false,           false,
                                &EL::Start50HzV, nullptr, &AL::Start50HzV, &AL::Stop50HzV};
} // namespace

// Each setup is a constant at namespace scope, so the reference kept in TDemoPaceMaker stays valid
// for the object's whole life.
TA00Demo::TA00Demo(TPaceMaker& AOwner) : TDemoPaceMaker(AOwner, CA00) {}
TAAIDemo::TAAIDemo(TPaceMaker& AOwner) : TDemoPaceMaker(AOwner, CAAI) {}
TV00Demo::TV00Demo(TPaceMaker& AOwner) : TDemoPaceMaker(AOwner, CV00) {}
TVVIDemo::TVVIDemo(TPaceMaker& AOwner) : TDemoPaceMaker(AOwner, CVVI) {}
TD00Demo::TD00Demo(TPaceMaker& AOwner) : TDemoPaceMaker(AOwner, CD00) {}
TDDIDemo::TDDIDemo(TPaceMaker& AOwner) : TDemoPaceMaker(AOwner, CDDI) {}
TVDDDemo::TVDDDemo(TPaceMaker& AOwner) : TDemoPaceMaker(AOwner, CVDD) {}
TDDDDemo::TDDDDemo(TPaceMaker& AOwner) : TDemoPaceMaker(AOwner, CDDD) {}
TDDD0VDemo::TDDD0VDemo(TPaceMaker& AOwner) : TDemoPaceMaker(AOwner, CDDD0V) {}
THz50A::THz50A(TPaceMaker& AOwner) : TDemoPaceMaker(AOwner, CHz50A) {}
THz50V::THz50V(TPaceMaker& AOwner) : TDemoPaceMaker(AOwner, CHz50V) {}

void TDemoPaceMaker::Start() {
    // Programs the RV-LV offset; only DDD0V paces both ventricles.
    FOwner.SetStimulationRLDelay(FOwner.GetStoredRLDelay());
    // Example: for a fixed-rate mode at rate 70 both rate arguments are 70; otherwise the second
    // one is the hysteresis rate.
    const double Rate = FAutoPacemaker ? FAutoPacemaker->GetStimulationRate() : 0;
    if (FAutoPacemaker && (FSetup.AtrialCentre || FSetup.VentricularCentre))
        FAutoPacemaker->StartPacemaker(FSetup.AtrialCentre, FSetup.VentricularCentre, Rate,
                                       FSetup.FixedRate ? Rate : FAutoPacemaker->GetHysteresisRate(),
                                       FSetup.FixedRate);
    if (FElementPacemaker) {
        // Each table entry sets only one of Program and ProgramAV; ProgramAV gets the owner's
        // current AV delay.
        if (FSetup.Program) ((*FElementPacemaker).*FSetup.Program)();
        if (FSetup.ProgramAV) ((*FElementPacemaker).*FSetup.ProgramAV)(FOwner.GetStimulationAVDelay());
    }
    // The burst centre starts last, after its element program.
    if (FAutoPacemaker && FSetup.BurstStart) ((*FAutoPacemaker).*FSetup.BurstStart)();
}

void TDemoPaceMaker::Stop() {
    // Both lists are stopped for every mode; the burst stop runs only for the two bursts.
    if (FAutoPacemaker) FAutoPacemaker->StopPacemaker();
    if (FElementPacemaker) FElementPacemaker->StopPacemaker();
    if (FAutoPacemaker && FSetup.BurstStop) ((*FAutoPacemaker).*FSetup.BurstStop)();
}

std::unique_ptr<TPaceMakerType> TPaceMakerType::Create(TPacemakerMode AMode, TPaceMaker& AOwner) {
    switch (AMode) {
    case pmExtern:
        // TExtern's Start and Stop do nothing, so the model is left to the device.
        return std::make_unique<TExtern>(AOwner);
    case pmOff:
        return nullptr;
    case pmDDD:
        return std::make_unique<TDDDDemo>(AOwner);
    case pmD00:
        return std::make_unique<TD00Demo>(AOwner);
    case pmVVI:
        return std::make_unique<TVVIDemo>(AOwner);
    case pmV00:
        return std::make_unique<TV00Demo>(AOwner);
    case pmAAI:
        return std::make_unique<TAAIDemo>(AOwner);
    case pmA00:
        return std::make_unique<TA00Demo>(AOwner);
    case pmHz50A:
        return std::make_unique<THz50A>(AOwner);
    case pmHz50V:
        return std::make_unique<THz50V>(AOwner);
    case pmVDD:
        return std::make_unique<TVDDDemo>(AOwner);
    case pmDDI:
        return std::make_unique<TDDIDemo>(AOwner);
    case pmDDD0V:
        return std::make_unique<TDDD0VDemo>(AOwner);
    }
    // Reached only for a value outside the listed modes, such as an ordinal cast from an integer.
    return nullptr;
}
