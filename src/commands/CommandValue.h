#pragma once
// Conversions of name-based call arguments (TCommandValue) to the types a command takes.
// A value that cannot be converted raises EKordavexError with a message naming the value.
#include "interfaces/Commands.h"

#include <string>
#include <vector>

// Booleans as 1/0, doubles rounded half to even, text in decimal (or a number with a point).
int32_t CommandValueToInteger(const TCommandValue& AValue);
// Numbers: non-zero is True; text: true/false or a number.
bool CommandValueToBool(const TCommandValue& AValue);
// Text with a point as decimal separator.
double CommandValueToFloat(const TCommandValue& AValue);
// Numbers as macro text ("True"/"False", decimal, shortest float with a point).
std::string CommandValueToString(const TCommandValue& AValue);
// A single array argument is taken whole; otherwise every argument is one element.
TIntArray CommandValuesToIntArray(const std::vector<TCommandValue>& AValues);
// Readable form for messages: 12, 1.5, True, 'text', [1, 2].
std::string CommandValueToText(const TCommandValue& AValue);
