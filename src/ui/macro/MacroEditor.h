#pragma once
// The macro editor: a source editor for the Pascal-syntax macros with highlighting of the
// language's reserved words, line numbers, the mark of the executing line, and completion of
// the names the macro libraries offer.
#include <Qsci/qsciscintilla.h>

#include <string>
#include <vector>

class QsciLexerPascal;

class TMacroEditor final : public QsciScintilla {
public:
    explicit TMacroEditor(QWidget* AParent = nullptr);
    ~TMacroEditor() override;

    // The reserved words to highlight and the library names to complete (routines as
    // "Name(parameters)", which also give their call tips).
    void SetSyntax(const std::vector<std::string>& AKeywords, const std::vector<std::string>& ALibraryNames);

    // Marks line ALine (1-based; below 1: no mark) as the executing line, red while a macro
    // runs and green otherwise, and puts the caret there.
    void SetActiveLine(int ALine, bool ARunning, bool AMoveCaret);
    int ActiveLine() const { return FActiveLine; }
    bool ActiveLineRunning() const { return FActiveRunning; }

    // The editor text as lines (without line ends), and back; ASetText clears the undo history.
    std::vector<std::string> Lines() const;
    void SetLines(const std::vector<std::string>& ALines);
    std::string Text() const;

    static constexpr int KRunningMarker = 1;
    static constexpr int KIdleMarker = 2;

private:
    class TLexer;
    class TApis;
    TLexer* FLexer;
    TApis* FApis;
    int FActiveLine = -1;
    bool FActiveRunning = false;
};
