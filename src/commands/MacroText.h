#pragma once
// Values written as macro-language (Pascal syntax) text: journal lines are statements that can
// be replayed as a macro, so they never depend on the locale and a string can never leave its
// literal.
#include "interfaces/Types.h"

#include <string>
#include <string_view>

// 'it''s' for it's; control characters (and DEL) as #nn outside the quotes: 'a'#13#10'b'.
// The empty string is ''.
std::string PascalStringLiteral(std::string_view AValue);
// Shortest text that reads back to the same double, with a point as decimal separator.
std::string FloatToMacroText(double AValue);
// Elements in decimal joined by ", ".
std::string IntArrayToMacroText(const TIntArray& AValue);
