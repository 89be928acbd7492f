#pragma once
// The user's reference of every registered command: one line per command with index, name,
// alias, kind and range, tab-separated, in index order.
#include "CommandManager.h"

#include <string>

// The kind as the catalogue writes it: E, E(n), E(s), B, I, F, A, N, C.
std::string CommandKindCode(TKordavexCommandTypes AType, TKordavexSubCommandTypes ASubType);
// The range a command offers now: "MIN..MAX" (numbers), the member names of an enumeration,
// "-" when it offers none. Reads the model components through the command.
std::string CommandRangeText(IKordavexCommand& ACmd);
std::string CommandListText(TCommandManager& AManager);
