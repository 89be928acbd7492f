/*
 * Holds the main window's menu contents as constant tables and hands each one out as a read-only
 * span, one accessor per table. Command rows carry a command index, name, caption, shortcut text
 * and check-item flag. Dialog rows pair an object name and caption with a dialog identifier. The
 * macro and classroom rows carry only captions or object names. Separators are ordinary rows with
 * command index 0, so anyone reading a command span must treat index 0 as a separator rather than
 * look it up. The spans point at namespace-scope constexpr arrays, so they stay valid for the
 * whole run and callers may keep them.
 */
#include "MainMenus.h"

#include "ui/DialogIds.h"

#include <array>

namespace {
// A separator row: command index 0 with empty strings and no check item. It is one constant, so
// any table can repeat it as often as it needs.
constexpr TMenuCommand Sep{0, "", "", "", false};

// The only command row of the Parameters menu. It uses KResetCmdIdx (100) from the header, so the
// menu item and the buttons refer to the same command index.
constexpr std::array KParameters{
    TMenuCommand{KResetCmdIdx, "Reset", "Reset", "", false},
};

// Rhythm commands in groups split by Sep rows: 301–304, the atrial tachycardias 310–319,
// left-ventricular 321–324, right-ventricular 331–334, then 340–345. The last row is Dual
// Tachycardia (260), the only check item in this table. Indices are not contiguous (314–316 are
// absent), and the accessor hands the rows out in array order, not index order.
constexpr std::array KRhythms{
    TMenuCommand{301, "SinusRhythm", "Sinus Rhythm", "Ctrl+Shift+S", false},
    TMenuCommand{302, "SinusBrady", "Sinus Brady", "Ctrl+Shift+R", false},
    TMenuCommand{303, "SinusArrest", "Sinus Arrest", "", false},
    TMenuCommand{304, "IdioventricularRhythm", "Idioventricular Rhythm", "", false},
    Sep,
    TMenuCommand{310, "SinusTachy", "Sinus Tachy", "Ctrl+Shift+N", false},
    TMenuCommand{311, "BradyTachySyndrome", "Brady-Tachy Syndrome", "", false},
    TMenuCommand{312, "ParoxysmalAtrialTachy", "Paroxysmal Atrial Tachy", "", false},
    TMenuCommand{313, "AtrialFlutter", "Atrial Flutter", "Ctrl+Shift+F", false},
    TMenuCommand{317, "AtrialFibrillation", "Atrial Fibrillation", "Ctrl+Shift+G", false},
    TMenuCommand{318, "CombinedAFibAFlut", "Combined Atrial Flutter/Fibrillation", "", false},
    TMenuCommand{319, "AVNodeReentryTachy", "AVNRT", "Ctrl+Shift+A", false},
    Sep,
    TMenuCommand{321, "LeftVentricleTachySlow", "LV Tachy Slow 130 bpm", "", false},
    TMenuCommand{322, "LeftVentricleTachyMedium", "LV Tachy Medium 165 bpm", "Ctrl+Shift+Y", false},
    TMenuCommand{323, "LeftVentricleTachyFast", "LV Tachy Fast 220 bpm", "", false},
    TMenuCommand{324, "LeftVentricleTachyVeryFast", "LV Tachy Very fast 250 bpm", "", false},
    Sep,
    TMenuCommand{331, "RightVentricleTachySlow", "RV Tachy Slow", "", false},
    TMenuCommand{332, "RightVentricleTachyMedium", "RV Tachy Medium", "", false},
    TMenuCommand{333, "RightVentricleTachyFast", "RV Tachy Fast", "", false},
    TMenuCommand{334, "RightVentricleTachyVeryFast", "RV Tachy Very fast", "", false},
    Sep,
    TMenuCommand{340, "PolymorphousVentricularTachy", "Polymorphous VT", "", false},
    TMenuCommand{341, "TorsadeDePointesCoarse", "Torsades de Pointes Coarse", "", false},
    TMenuCommand{342, "TorsadeDePointesFine", "Torsades de Pointes Fine", "", false},
    TMenuCommand{343, "VentricularFlutter", "Ventricular Flutter", "Ctrl+Shift+U", false},
    TMenuCommand{344, "VentricularFibrillationCoarse", "Ventricular Fibrillation Coarse", "Ctrl+Shift+T",
                 false},
    TMenuCommand{345, "VentricularFibrillationFine", "Ventricular Fibrillation Fine", "", false},
    Sep,
    TMenuCommand{260, "DualTachycardia", "Dual Tachycardia", "", true},
};

// The AV conduction choices 400–406 are plain items. The four rows after the separator (410, 413,
// 420, 423) have CheckItem true, so they appear as check items for Boolean commands.
constexpr std::array KBlocks{
    TMenuCommand{400, "NoAVBlock", "1:1 Conduction", "Ctrl+Shift+C", false},
    TMenuCommand{401, "AVBlockI", "AV Block I", "Ctrl+Shift+D", false},
    TMenuCommand{402, "AVBlockIIMobitzII_2to1", "Mobitz II 2:1", "", false},
    TMenuCommand{403, "AVBlockIIMobitzII_3to1", "Mobitz II 3:1", "", false},
    TMenuCommand{404, "AVBlockIIMobitzII_4to1", "Mobitz II 4:1", "", false},
    TMenuCommand{405, "AVBlockIIMobitzI", "Mobitz I", "", false},
    TMenuCommand{406, "AVBlockIII", "AV Block III", "Ctrl+Shift+V", false},
    Sep,
    TMenuCommand{410, "RetrogradeConduction", "Retrograde Conduction", "Ctrl+Shift+O", true},
    TMenuCommand{413, "AccessoryPathway", "Accessory Pathway", "Ctrl+Shift+P", true},
    TMenuCommand{420, "LBBB", "LBBB", "", true},
    TMenuCommand{423, "RBBB", "RBBB", "", true},
};
// Row 511 comes first and is separated from the pacing-mode demos 512–520, which are followed by
// the shock and 50 Hz demos. Name and caption are separate fields and need not match: row 518 is
// named VD0Demo but shows "VDD".
constexpr std::array KDemos{
    TMenuCommand{511, "DemoIPGOff", "Off", "", false},
    Sep,
    TMenuCommand{512, "A00Demo", "A00", "", false},
    TMenuCommand{513, "AAIDemo", "AAI", "", false},
    TMenuCommand{514, "V00Demo", "V00", "", false},
    TMenuCommand{515, "VVIDemo", "VVI", "", false},
    TMenuCommand{516, "D00Demo", "D00", "", false},
    TMenuCommand{517, "DDIDemo", "DDI", "", false},
    TMenuCommand{518, "VD0Demo", "VDD", "", false},
    TMenuCommand{519, "DDDDemo", "DDD", "", false},
    TMenuCommand{520, "DDD0VDemo", "DDD0V", "", false},
    Sep,
    TMenuCommand{540, "DefiDemo", "Deliver a Shock", "", false},
    TMenuCommand{550, "Induction50HzAtrialDemo", "50 Hz Atrial Demo", "", false},
    TMenuCommand{551, "Induction50HzVentricularDemo", "50 Hz Ventricular Demo", "", false},
};

// Each row pairs an object name, used as the accessible and automation name, with its menu caption
// and a dialog identifier from DialogIds.h. Per the header, the item stays disabled while no
// dialog with that identifier is registered.
constexpr std::array KParameterDialogs{
    TMenuDialog{"mnuRates", "Rates...", dlgRates},
    TMenuDialog{"mnuIntervals", "Intervals...", dlgIntervals},
    TMenuDialog{"mnuExercise", "Exercise...", dlgExercise},
    TMenuDialog{"mnuATPInduction", "ATP and Induction...", dlgATPInduction},
    TMenuDialog{"mnuFarFieldRWave", "Far-Field R Wave...", dlgFarFieldRWave},
    TMenuDialog{"mnuPVCAmplitudes", "PVC Amplitudes...", dlgPVCAmplitudes},
    TMenuDialog{"mnuTWaveAmplitude", "T Wave Amplitude...", dlgTWaveAmplitude},
    TMenuDialog{"mnuMiscellaneous", "Miscellaneous...", dlgMiscellaneous},
};

// Device interface dialogs, in the same row layout as the parameter dialogs.
constexpr std::array KInterfaceDialogs{
    TMenuDialog{"mnuPMParameters", "PM Parameters...", dlgPMParameters},
    TMenuDialog{"mnuLeftVentricleSetup", "Left Ventricle Setup...", dlgLeftVentricleSetup},
    TMenuDialog{"mnuCSPParameters", "CSP Parameters...", dlgCSPParameters},
    TMenuDialog{"mnuICDParameters", "ICD Parameters...", dlgICDParameters},
    TMenuDialog{"mnuSICDParameters", "SICD Parameters...", dlgSICDParameters},
};

// The demo devices' parameter dialogs, which go at the end of the Demos menu.
constexpr std::array KDemoDialogs{
    TMenuDialog{"mnuDemoPMParameters", "Demo PM Parameters...", dlgDemoPMParameters},
    TMenuDialog{"mnuDemoICDParameters", "Demo ICD Parameters...", dlgDemoICDParameters},
};

// The element count 11 is written out so that the elements are const char*. One caption too many
// fails to compile as excess initializers, while too few leaves null pointers at the end of the
// array.
constexpr std::array<const char*, 11> KMacroItems{"New",  "Open...", "Reopen", "Save", "Save As...", "Run",
                                                  "Step", "Pause",   "Stop",   "Show", "Hide"};
// The & in each caption marks the mnemonic letter of the toolkit's menu text, e.g. "&Disconnect"
// uses D. The object names carry no such marker.
constexpr std::array KClassroomItems{
    TMenuEntry{"mnuConnectAsTrainee", "Connect as &Trainee..."},
    TMenuEntry{"mnuDisconnect", "&Disconnect"},
    TMenuEntry{"mnuStartSession", "&Start Session as Trainer..."},
    TMenuEntry{"mnuStopSession", "St&op Session"},
    TMenuEntry{"mnuConnectionDetails", "Connection Deta&ils..."},
    TMenuEntry{"mnuConnectedUsers", "Connected &Users..."},
    TMenuEntry{"mnuWebClassroomErrors", "&Web Classroom Errors..."},
    TMenuEntry{"mnuAvailableSessions", "&Available Sessions..."},
};

} // namespace

// Each accessor converts its constexpr array to a span implicitly. The span refers to static
// storage, so it never dangles.
std::span<const TMenuCommand> DemosMenuCommands() {
    return KDemos;
}
std::span<const TMenuDialog> ParametersMenuDialogs() {
    return KParameterDialogs;
}
std::span<const TMenuDialog> InterfaceMenuDialogs() {
    return KInterfaceDialogs;
}
std::span<const TMenuDialog> DemosMenuDialogs() {
    return KDemoDialogs;
}
// The element type const char* const lets callers read the captions but not repoint them.
std::span<const char* const> MacroMenuCaptions() {
    return KMacroItems;
}
std::span<const TMenuEntry> ClassroomMenuEntries() {
    return KClassroomItems;
}

// Returns the one-row Parameters table (Reset only).
std::span<const TMenuCommand> ParametersMenuCommands() {
    return KParameters;
}
std::span<const TMenuCommand> RhythmsMenuCommands() {
    return KRhythms;
}
std::span<const TMenuCommand> BlocksMenuCommands() {
    return KBlocks;
}
