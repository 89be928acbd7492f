#pragma once
// Where a recorded statement goes in the macro text, kept free of the editor so that its rules
// can be checked line by line. Lines are numbered from 0 here.
#include <string>
#include <vector>

// Inserts AStatement (without indentation) as a line of ALines for a caret on line ACaretLine:
// indented like the first non-empty line above the caret, or two deeper when that line holds
// "begin"; with the caret on the first line (or nothing above it) after the last "begin" of the
// text, or after the "Reset" line right below it. The new line goes before a non-empty target
// line and replaces an empty one; an empty line follows when it became the last. Returns the
// line after the new one (the caret's new line).
int InsertMacroLine(std::vector<std::string>& ALines, int ACaretLine, const std::string& AStatement);

// The four lines of a new macro and the caret's place in them.
std::vector<std::string> NewMacroLines();
inline constexpr int KNewMacroCaretLine = 2;
inline constexpr int KNewMacroCaretColumn = 2;

// "Wait(" + AMilliseconds + ");"
std::string WaitStatement(long long AMilliseconds);

// Splits editor text into lines ("\r\n", "\n" or "\r" end a line); joins them with "\n".
std::vector<std::string> SplitMacroLines(const std::string& AText);
std::string JoinMacroLines(const std::vector<std::string>& ALines);
