#pragma once
// The fixed list of command classes the command manager registers. Each group of the catalogue
// lives in its own file pair and adds its classes here.
#include "commands/KordavexCmd.h"

#include <vector>

const std::vector<const TKordavexCmdClass*>& CatalogueCommandClasses();
