/*
 * Line helpers for macro text: splitting text into lines and joining it back, a new-macro
 * skeleton, a Wait statement, and inserting a statement at a caret line. The insert edits the line
 * vector in place, indents from the nearest non-blank line above, and returns the index just past
 * the new statement.
 */
#include "MacroLines.h"

#include <algorithm>
#include <cctype>

namespace {

// An empty line counts as blank too.
bool IsBlank(const std::string& ALine) {
    return std::all_of(ALine.begin(), ALine.end(), [](unsigned char C) { return std::isspace(C); });
}

// Case-insensitive substring test, so AUpperWord must already be uppercase; it also matches inside
// longer words.
bool Contains(const std::string& ALine, const char* AUpperWord) {
    std::string Upper(ALine);
    for (char& C : Upper)
        C = char(std::toupper(static_cast<unsigned char>(C)));
    return Upper.find(AUpperWord) != std::string::npos;
}

// Counts leading columns only, stopping at the first other character.
int IndentOf(const std::string& ALine) {
    int N = 0;
    for (char C : ALine) {
        if (C == ' ')
            ++N;
        else if (C == '\t')
            N += 2; // the editor indents by two columns
        else
            break;
    }
    return N;
}

} // namespace

int InsertMacroLine(std::vector<std::string>& ALines, int ACaretLine, const std::string& AStatement) {
    const int Count = int(ALines.size());
    int Caret = std::clamp(ACaretLine, 0, Count);
    int Target = Caret;
    int Indent = 0;
    int Above = -1;
    if (Caret > 0)
        for (int I = std::min(Caret, Count) - 1; I >= 0; --I)
            if (!IsBlank(ALines[size_t(I)])) {
                Above = I;
                break;
            }
    if (Above >= 0) {
        // One level deeper right after a line containing "begin".
        Indent = IndentOf(ALines[size_t(Above)]) + (Contains(ALines[size_t(Above)], "BEGIN") ? 2 : 0);
    } else {
        // The caret on the first line or nothing above it: after the last "begin" of the text
        // (or after the "Reset" right below it). Without any "begin" the caret's line stays the
        // target, unindented.
        int Begin = -1;
        for (int I = 0; I < Count; ++I)
            if (Contains(ALines[size_t(I)], "BEGIN")) Begin = I;
        if (Begin >= 0) {
            Target = Begin + 1;
            Indent = IndentOf(ALines[size_t(Begin)]) + 2;
            if (Target < Count && Contains(ALines[size_t(Target)], "RESET")) {
                Indent = IndentOf(ALines[size_t(Target)]);
                ++Target;
            }
        }
    }
    const std::string Line = std::string(size_t(Indent), ' ') + AStatement;
    // A blank target line is reused rather than pushed down.
    if (Target < int(ALines.size()) && IsBlank(ALines[size_t(Target)]))
        ALines[size_t(Target)] = Line;
    else
        ALines.insert(ALines.begin() + Target, Line);
    // A statement landing on the last line gets an empty line after it, so the returned index
    // names an existing line.
    if (Target == int(ALines.size()) - 1) ALines.emplace_back();
    return Target + 1;
}

std::vector<std::string> NewMacroLines() {
    return {"begin", "  Reset;", "", "end."};
}

std::string WaitStatement(long long AMilliseconds) {
    return "Wait(" + std::to_string(AMilliseconds) + ");";
}

// CR, LF and CRLF each end a line; a trailing break yields a final empty line, and empty text
// yields one empty line.
std::vector<std::string> SplitMacroLines(const std::string& AText) {
    std::vector<std::string> Lines;
    std::string Line;
    for (size_t I = 0; I < AText.size(); ++I) {
        const char C = AText[I];
        if (C == '\r' || C == '\n') {
            Lines.push_back(std::move(Line));
            Line.clear();
            if (C == '\r' && I + 1 < AText.size() && AText[I + 1] == '\n') ++I;
        } else {
            Line += C;
        }
    }
    Lines.push_back(std::move(Line));
    return Lines;
}

// Joins with '\n' only, so CRLF input comes back as LF.
std::string JoinMacroLines(const std::vector<std::string>& ALines) {
    std::string Text;
    for (size_t I = 0; I < ALines.size(); ++I) {
        if (I) Text += '\n';
        Text += ALines[I];
    }
    return Text;
}
