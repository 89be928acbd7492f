#pragma once
// Copies between commands and dialog controls: a control's Tag is a command index, or an array
// element number when controls show the elements of an array command. Main thread only.
#include "interfaces/Commands.h"

#include <vector>

// The command's value into the controls.
void BindReadValue(ICommandManager& AManager, int ACmdIdx, const std::vector<ICommandControl*>& AControls);
// The controls' value into the command, applied and journalled only when it changed.
void BindWriteValue(ICommandManager& AManager, int ACmdIdx, const std::vector<ICommandControl*>& AControls);
// The command's range (and preset lists) into the controls.
void BindReadMinMax(ICommandManager& AManager, int ACmdIdx, const std::vector<ICommandControl*>& AControls);
