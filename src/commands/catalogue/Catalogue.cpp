#include "Catalogue.h"

#include "SimulationSpeedCmds.h"
#include "SystemCmds.h"

const std::vector<const TKordavexCmdClass*>& CatalogueCommandClasses() {
    static const std::vector<const TKordavexCmdClass*> Classes = [] {
        std::vector<const TKordavexCmdClass*> List;
        AddSystemCommands(List);
        AddSimulationSpeedCommands(List);
        return List;
    }();
    return Classes;
}
