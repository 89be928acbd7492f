/*
 * Builds, once, the ordered list of command class descriptors for the catalogue. Each group's Add
 * function appends its classes to one vector in the fixed sequence below, and every caller
 * receives that same vector.
 */
#include "Catalogue.h"

#include "AmplitudeCmds.h"
#include "BlockCmds.h"
#include "ECGSettingsCmds.h"
#include "ExerciseCmds.h"
#include "IncDecCmds.h"
#include "IntervalCmds.h"
#include "PrematureCmds.h"
#include "RateCmds.h"
#include "RhythmCmds.h"
#include "SimulationSpeedCmds.h"
#include "SystemCmds.h"

const std::vector<const TKordavexCmdClass*>& CatalogueCommandClasses() {
    // A function-local static set by an immediately invoked lambda: it is built on the first call
    // only, C++ makes that initialisation thread-safe, and later calls return the same vector by
    // reference.
    static const std::vector<const TKordavexCmdClass*> Classes = [] {
        std::vector<const TKordavexCmdClass*> List;
        AddSystemCommands(List);
        AddRateCommands(List);
        AddIntervalCommands(List);
        AddExerciseCommands(List);
        AddECGSettingsCommands(List);
        AddRhythmCommands(List);
        AddBlockCommands(List);
        AddAmplitudeCommands(List);
        AddPrematureCommands(List);
        AddSimulationSpeedCommands(List);
        AddIncDecCommands(List);
        return List;
    }();
    return Classes;
}
