#pragma once
// Text formatting of the system library: Format with "%[index:][-][width][.prec]type" and
// FormatFloat with a picture ("0.00", "#,##0.0", "0.###E+00").
#include "script/ScriptValue.h"

#include <string>
#include <vector>

// Raises EScriptError "Format '<fmt>' invalid or incompatible with argument".
std::string FormatText(const std::string& AFormat, const std::vector<TScriptValue>& AArgs);
std::string FormatFloatText(const std::string& APicture, double AValue);
