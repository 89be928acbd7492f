/*
 * Describes the parameter dialogs as data and builds them on demand. Each dialog is a table of
 * TBoundField rows, and a row's group names the column box it lands in. KDialogs pairs each table
 * with a dialog id, a title and two flags. RegisterParameterDialogs hands every entry to
 * TFormFactory with a creator that calls CreateParameterDialog. That function picks the class: the
 * hand-built Left Ventricle Setup, the PM subclass with its unit switch, an interface table dialog
 * tied to a device-type set, or a plain table dialog.
 */
#include "ParameterDialogs.h"
#include "LeftVentricleSetup.h"
#include "ui/DialogIds.h"

#include <array>

namespace {

using F = TBoundField;
// Unit suffixes shared by the tables. A field without a unit gets the empty default and shows no
// suffix.
constexpr const char* Ms = "ms";
constexpr const char* Bpm = "bpm";
constexpr const char* Ohm = "\u03a9";

// All rows share one group, so BuildFields gives this dialog a single column box.
constexpr std::array KRates{
    F{"Rates", "Sinus rate", "SinusRate", Bpm},
    F{"Rates", "Sinus rate variation", "SinusRateVariation", Bpm},
    F{"Rates", "AV node rate", "AVNodeRate", Bpm},
    F{"Rates", "Ventricular escape rate", "LeftVentricleRate", Bpm},
};
constexpr std::array KIntervals{
    F{"Intervals", "PR interval", "PRInterval", Ms},
    F{"Intervals", "RP interval", "RPInterval", Ms},
    F{"Intervals", "Block rate", "BlockRate", Bpm},
    F{"Intervals", "Coupling interval", "CouplingInterval", Ms},
    F{"Intervals", "Vulnerable phase interval", "VulnerablePhaseInterval", Ms},
    F{"Intervals", "QRS width with bundle branch block", "BBBQRSWidth", Ms},
    F{"Intervals", "CSP conduction-system to QRS interval", "CSPCSQRSInterval", Ms},
};
constexpr std::array KExercise{
    F{"Exercise", "Workload", "WorkLoad", "%"},
    F{"Exercise", "Sinus rate at rest", "ExSinusRateRest", Bpm},
    F{"Exercise", "Sinus rate at maximum", "ExSinusRateMax", Bpm},
    F{"Exercise", "PR interval at rest", "ExPRIntervalRest", Ms},
    F{"Exercise", "PR interval at maximum", "ExPRIntervalMin", Ms},
};
// Element captions of the two array commands. Each caption's index is the element number (0, 1, 2
// ...) that the container's children carry, so the order must match the command's elements.
constexpr std::array<const char*, 5> KATPElements{"Termination", "Acceleration 50 %", "Acceleration 70 %",
                                                  "Degeneration", "No response"};
constexpr std::array<const char*, 4> KInductionElements{"Slow tachycardia", "Polymorphic tachycardia",
                                                        "Fibrillation", "No response"};
// Two groups, so two columns. ATPChances and InductionChances carry element lists and become
// element containers. UseNewATPResponse has no unit and gets whatever editor its command's kind
// calls for.
constexpr std::array KATPInduction{
    F{"ATP", "ATP chances", "ATPChances", "%", KATPElements},
    F{"ATP", "Distance to the VT circuit", "DistanceToVTCircuit", Ms},
    F{"ATP", "Use the new ATP response", "UseNewATPResponse"},
    F{"Induction", "Induction chances", "InductionChances", "%", KInductionElements},
};
constexpr std::array KFarField{
    F{"Far-field R wave", "Far-field R wave", "FarfieldRWave"},
    F{"Far-field R wave", "Interval after an intrinsic R wave", "FarfieldRWaveIntrinsicInterval", Ms},
    F{"Far-field R wave", "Interval after a paced R wave", "FarfieldRWavePacedInterval", Ms},
};
constexpr std::array KPVC{
    F{"PVC amplitudes", "Left PVC amplitude", "LeftPVCAmplitude", "%"},
    F{"PVC amplitudes", "Right PVC amplitude", "RightPVCAmplitude", "%"},
};
constexpr std::array KTWave{
    F{"T wave", "T wave amplitude", "TWaveAmplitudeType"},
};
constexpr std::array KMisc{
    F{"Atrial pace crosstalk", "A-pace crosstalk", "APaceCrosstalk"},
    F{"Atrial pace crosstalk", "Crosstalk latency", "APaceCrosstalkLatency", Ms},
    F{"Atrial pace crosstalk", "Crosstalk width", "APaceCrosstalkWidth", Ms},
    F{"Atrial pace crosstalk", "A-pace to P latency", "APacePLatency", Ms},
    F{"Atrial pace crosstalk", "V-pace to Q latency", "VPaceQLatency", Ms},
    F{"Other", "ERAF", "ERAF"},
    F{"Other", "ERVT", "ERVT"},
    F{"Other", "R wave variability", "RWaveVariability", "%"},
    F{"Other", "Atrial current of injury", "AtrialCurrentOfInjury"},
    F{"Other", "Right ventricular current of injury", "RightVentricularCurrentOfInjury"},
    F{"Other", "Conduction system current of injury", "ConductionSystemCurrentOfInjury"},
};
constexpr std::array KEMIFrequency{
    F{"Interference", "Mains frequency", "EMIFrequency"},
};
constexpr std::array KDemoPM{
    F{"Demo pacemaker", "Stimulation rate", "DemoIPGStimulationRate", Bpm},
    F{"Demo pacemaker", "Hysteresis rate", "DemoIPGHysteresisRate", Bpm},
    F{"Demo pacemaker", "AV delay", "DemoIPGAVDelay", Ms},
    F{"Demo pacemaker", "RV-LV delay", "DemoIPGRLDelay", Ms},
};
constexpr std::array KDemoICD{
    F{"Demo ICD", "Shock energy", "DemoICDEnergy", "J"},
};
// Both the V thresholds and the mA "Temporary threshold" rows are listed. After every fill,
// TPMParametersDialog enables only one field of each pair.
constexpr std::array KPM{
    F{"Atrium", "Sensed amplitude", "AmplitudeAtrium"},
    F{"Atrium", "Capture threshold", "ThresholdAtrium"},
    F{"Atrium", "Temporary threshold", "mAThresholdAtrium"},
    F{"Atrium", "Pulse width", "AtrialPulseWidth", Ms},
    F{"Atrium", "Tip impedance", "ImpedanceValueAtriumTip", Ohm},
    F{"Atrium", "Tip lead condition", "ImpedanceDefectAtriumTip"},
    F{"Atrium", "Ring impedance", "ImpedanceValueAtriumRing", Ohm},
    F{"Atrium", "Ring lead condition", "ImpedanceDefectAtriumRing"},
    F{"Atrium", "Interference", "EMIAtrium"},
    F{"Right ventricle", "Sensed amplitude", "AmplitudeRightVentricle"},
    F{"Right ventricle", "Capture threshold", "ThresholdRightVentricle"},
    F{"Right ventricle", "Temporary threshold", "mAThresholdRightVentricle"},
    F{"Right ventricle", "Pulse width", "RightVentricularPulseWidth", Ms},
    F{"Right ventricle", "Tip impedance", "ImpedanceValueRightVentricleTip", Ohm},
    F{"Right ventricle", "Tip lead condition", "ImpedanceDefectRightVentricleTip"},
    F{"Right ventricle", "Ring impedance", "ImpedanceValueRightVentricleRing", Ohm},
    F{"Right ventricle", "Ring lead condition", "ImpedanceDefectRightVentricleRing"},
    F{"Right ventricle", "Interference", "EMIRightVentricle"},
    F{"Can", "Can impedance", "ImpedanceCAN", Ohm},
};
// The CSP lead reuses the right ventricle's impedance, lead condition and interference commands,
// so this dialog and PM Parameters edit the same values.
constexpr std::array KCSP{
    F{"Amplitudes", "P wave amplitude", "CSPPWaveAmplitude"},
    F{"Amplitudes", "Conduction system amplitude", "CSPConductionSystemAmplitude"},
    F{"Amplitudes", "QRS amplitude", "CSPQRSAmplitude"},
    F{"Lead", "Tip impedance", "ImpedanceValueRightVentricleTip", Ohm},
    F{"Lead", "Tip lead condition", "ImpedanceDefectRightVentricleTip"},
    F{"Lead", "Ring impedance", "ImpedanceValueRightVentricleRing", Ohm},
    F{"Lead", "Ring lead condition", "ImpedanceDefectRightVentricleRing"},
    F{"Lead", "Interference", "EMIRightVentricle"},
    F{"Capture", "Selective threshold", "SelectiveCSPThreshold"},
    F{"Capture", "Non-selective threshold", "NonSelectiveCSPThreshold"},
    F{"Capture", "Pulse width", "CSPPulseWidth", Ms},
};
constexpr std::array KICD{
    F{"Defibrillation threshold", "Atrial DFT", "ThresholdICDValueAtrium", "J"},
    F{"Defibrillation threshold", "Atrial DFT varies", "ThresholdICDVariationAtrium"},
    F{"Defibrillation threshold", "Ventricular DFT", "ThresholdICDValueVentricle", "J"},
    F{"Defibrillation threshold", "Ventricular DFT varies", "ThresholdICDVariationVentricle"},
    F{"Defibrillation threshold", "DFT defined by pulse width", "ThresholdICDDefinedByPulseWidth"},
    F{"Coil", "Coil lead condition", "ImpedanceDefectICD"},
    F{"Coil", "RV coil interference", "EMIRVcoil"},
    F{"Coil", "Post-shock asystole", "PostShockAsystole", "s"},
};
// The electrodes map onto existing commands: primary onto the right ventricular ring commands,
// secondary onto the tip commands. The two interference rows map onto the SVC and RV coil
// commands.
constexpr std::array KSICD{
    F{"Sensing", "Can impedance", "ImpedanceCAN", Ohm},
    F{"Sensing", "Primary vector amplitude", "AmplitudeSICDPrimary"},
    F{"Sensing", "Secondary vector amplitude", "AmplitudeSICDSecondary"},
    F{"Sensing", "Primary interference", "EMISVCcoil"},
    F{"Sensing", "Secondary interference", "EMIRVcoil"},
    F{"Defibrillation threshold", "Atrial DFT", "ThresholdICDValueAtrium", "J"},
    F{"Defibrillation threshold", "Atrial DFT varies", "ThresholdICDVariationAtrium"},
    F{"Defibrillation threshold", "Ventricular DFT", "ThresholdICDValueVentricle", "J"},
    F{"Defibrillation threshold", "Ventricular DFT varies", "ThresholdICDVariationVentricle"},
    F{"Defibrillation threshold", "Post-shock asystole", "PostShockAsystole", "s"},
    F{"Electrodes", "Primary electrode condition", "ImpedanceDefectRightVentricleRing"},
    F{"Electrodes", "Primary electrode impedance", "ImpedanceValueRightVentricleRing", Ohm},
    F{"Electrodes", "Secondary electrode condition", "ImpedanceDefectRightVentricleTip"},
    F{"Electrodes", "Secondary electrode impedance", "ImpedanceValueRightVentricleTip", Ohm},
    F{"Electrodes", "Coil condition", "ImpedanceDefectICD"},
};

// The eleven entries with both flags false become table dialogs through the last branch of
// CreateParameterDialog. The four entries with both flags true become interface dialogs. Left
// Ventricle Setup is built before any flag, or its empty field table, is read.
const std::array KDialogs{
    TDialogDescription{dlgRates, "Rates", false, false, KRates},
    TDialogDescription{dlgIntervals, "Intervals", false, false, KIntervals},
    TDialogDescription{dlgExercise, "Exercise", false, false, KExercise},
    TDialogDescription{dlgATPInduction, "ATP and Induction", false, false, KATPInduction},
    TDialogDescription{dlgFarFieldRWave, "Far-Field R Wave", false, false, KFarField},
    TDialogDescription{dlgPVCAmplitudes, "PVC Amplitudes", false, false, KPVC},
    TDialogDescription{dlgTWaveAmplitude, "T Wave Amplitude", false, false, KTWave},
    TDialogDescription{dlgMiscellaneous, "Miscellaneous", false, false, KMisc},
    TDialogDescription{dlgEMIFrequency, "EMI Frequency", false, false, KEMIFrequency},
    TDialogDescription{dlgDemoPMParameters, "Demo PM Parameters", false, false, KDemoPM},
    TDialogDescription{dlgDemoICDParameters, "Demo ICD Parameters", false, false, KDemoICD},
    TDialogDescription{dlgPMParameters, "PM Parameters", true, true, KPM},
    TDialogDescription{dlgCSPParameters, "CSP Parameters", true, true, KCSP},
    TDialogDescription{dlgICDParameters, "ICD Parameters", true, true, KICD},
    TDialogDescription{dlgSICDParameters, "SICD Parameters", true, true, KSICD},
    TDialogDescription{dlgLeftVentricleSetup, "Left Ventricle Setup", true, false, {}},
};

// Starts from every value from dtStandard up to, but not including, dtNone, then removes the
// excluded ones; an empty list gives all of them. The loop requires the enumeration's values
// between the two to be contiguous.
TDeviceTypeSet AllTypesBut(std::initializer_list<TDeviceTypeEnum> AExcluded) {
    TDeviceTypeSet S;
    for (int I = dtStandard; I < dtNone; ++I)
        S.Include(TDeviceTypeEnum(I));
    for (TDeviceTypeEnum E : AExcluded)
        S.Exclude(E);
    return S;
}

// PM Parameters: a temporary pacemaker's thresholds are in mA when the settings say so, every
// other implant's in V; the other unit's fields are disabled. Its Settings button opens Settings.
class TPMParametersDialog final : public TTableInterfaceDialog {
public:
    // The title and the table are fixed here, not taken from the description. Setting both
    // settings fields gives the Settings button its target, dlgSettings.
    TPMParametersDialog(QWidget* AOwner, TDeviceTypeSet ATypes)
        : TTableInterfaceDialog(AOwner, QStringLiteral("PM Parameters"), KPM, ATypes) {
        FParameterSettingsDialog = dlgSettings;
        FHasSettingsDialog = true;
    }

protected:
    // Runs after each fill, so a refresh picks up a changed setting. A missing setting command
    // leaves MilliAmps false, so the V fields are used. Example: on dtTemporary with the setting
    // true, the two mA fields are enabled and the V fields disabled; on any other type the setting
    // is ignored.
    void AfterFill() override {
        bool MilliAmps = false;
        if (auto Cmd = FCommandManager->GetCommandByDescription("UsemAforTemporaryThresholds", ckNormal))
            Cmd->GetValue(MilliAmps);
        MilliAmps = MilliAmps && CurrentDeviceType() == dtTemporary;
        // BoundWidget returns null for a field whose command had no editor, and that field is
        // skipped.
        for (const char* Name : {"ThresholdAtrium", "ThresholdRightVentricle"})
            if (QWidget* W = BoundWidget(Name)) W->setEnabled(!MilliAmps);
        for (const char* Name : {"mAThresholdAtrium", "mAThresholdRightVentricle"})
            if (QWidget* W = BoundWidget(Name)) W->setEnabled(MilliAmps);
    }
};

// Any id other than the three named falls back to the dtSICD set, so a new interface entry in
// KDialogs needs its own case here.
TDeviceTypeSet TypesOf(const TGUID& ADialog) {
    if (ADialog == dlgPMParameters) return PMParametersDeviceTypes();
    if (ADialog == dlgICDParameters) return ICDParametersDeviceTypes();
    if (ADialog == dlgCSPParameters) return CSPParametersDeviceTypes();
    return SICDParametersDeviceTypes();
}

} // namespace

TTableDialog::TTableDialog(QWidget* AOwner, const QString& ATitle, std::span<const TBoundField> AFields,
                           bool AModeless)
    : TBaseDialog(AOwner, ATitle, AModeless) {
    // No target layout is passed, which leaves the placement of the columns to BuildFields'
    // default.
    BuildFields(AFields);
}

TTableInterfaceDialog::TTableInterfaceDialog(QWidget* AOwner, const QString& ATitle,
                                             std::span<const TBoundField> AFields, TDeviceTypeSet ATypes)
    : TInterfaceBaseDialog(AOwner, ATitle), FTypes(ATypes) {
    BuildFields(AFields);
}

// The span views the static KDialogs array, so it stays valid for the whole run of the program.
std::span<const TDialogDescription> ParameterDialogTable() {
    return KDialogs;
}

TDeviceTypeSet PMParametersDeviceTypes() {
    // Every device type except dtSICD, dtCCM, dtEVICD and dtCSP; dtCSP gets the CSP Parameters
    // dialog instead.
    return AllTypesBut({dtSICD, dtCCM, dtEVICD, dtCSP});
}
TDeviceTypeSet ICDParametersDeviceTypes() {
    // Every device type except the five listed. Unlike the PM set, this one leaves out
    // dtTemporary.
    return AllTypesBut({dtMicra, dtAtrialMicra, dtSICD, dtEVICD, dtTemporary});
}
TDeviceTypeSet CSPParametersDeviceTypes() {
    return TDeviceTypeSet{dtCSP};
}
TDeviceTypeSet SICDParametersDeviceTypes() {
    return TDeviceTypeSet{dtSICD};
}

// The order of the checks matters. PM Parameters is also flagged as an interface dialog, so it
// must be caught first; otherwise it would become a plain TTableInterfaceDialog without its unit
// switch and Settings button. Title is used only by the last two branches.
std::unique_ptr<TBaseDialog> CreateParameterDialog(const TDialogDescription& ADialog, QWidget* AOwner) {
    const QString Title = QString::fromUtf8(ADialog.Title);
    if (ADialog.Dialog == dlgLeftVentricleSetup) return std::make_unique<TLeftVentricleSetup>(AOwner);
    if (ADialog.Dialog == dlgPMParameters)
        return std::make_unique<TPMParametersDialog>(AOwner, PMParametersDeviceTypes());
    // The description's modeless flag is not passed on here, because TInterfaceBaseDialog's
    // constructor takes none.
    if (ADialog.Interface)
        return std::make_unique<TTableInterfaceDialog>(AOwner, Title, ADialog.Fields,
                                                       TypesOf(ADialog.Dialog));
    return std::make_unique<TTableDialog>(AOwner, Title, ADialog.Fields, ADialog.Modeless);
}

void RegisterParameterDialogs() {
    for (const TDialogDescription& D : KDialogs)
        TFormFactory::AddInterface(D.Dialog, D.Title, [&D](QWidget* AOwner) -> std::unique_ptr<IBaseDialog> {
            return CreateParameterDialog(D, AOwner);
        });
}
