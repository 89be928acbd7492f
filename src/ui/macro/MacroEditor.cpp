/*
 * Sets up a QScintilla editor for the macro language. It uses a Pascal lexer whose keyword set 1
 * can be swapped at run time and an API object that answers completion and call tips from an
 * in-memory list. It also sets up a line-number margin and a marker margin for the executing line.
 * SetSyntax feeds the lexer and the API list from the same keyword vector. SetActiveLine keeps at
 * most one marker of either kind, and Lines/SetLines convert between the editor text and line
 * vectors through SplitMacroLines and JoinMacroLines.
 */
#include "MacroEditor.h"

#include "MacroLines.h"

#include <Qsci/qsciabstractapis.h>
#include <Qsci/qscilexerpascal.h>

#include <QFont>
#include <QFontDatabase>

#include <algorithm>

// The Pascal lexer with the macro language's own reserved words.
class TMacroEditor::TLexer final : public QsciLexerPascal {
public:
    using QsciLexerPascal::QsciLexerPascal;
    // Set 1 is replaced only once SetSyntax has supplied words; until then the lexer uses Pascal's
    // own keywords.
    const char* keywords(int ASet) const override {
        if (ASet == 1 && !FKeywords.isEmpty()) return FKeywords.constData();
        return QsciLexerPascal::keywords(ASet);
    }
    // This holds the space-separated, lower-case words whose bytes keywords() hands out, so it
    // must live as long as the lexer uses them.
    QByteArray FKeywords;
};

// Completion and call tips from the names the macro libraries offer. Answered at once from a
// sorted list (the library's prepared word lists are built on a thread of their own, which may
// still run when the editor goes).
class TMacroEditor::TApis final : public QsciAbstractAPIs {
public:
    using QsciAbstractAPIs::QsciAbstractAPIs;
    // The typed prefix is the last context word and is matched without regard to case. Names
    // already in AList are skipped, because AcsAll also adds words from the document.
    void updateAutoCompletionList(const QStringList& AContext, QStringList& AList) override {
        if (AContext.isEmpty()) return;
        const QString Prefix = AContext.last();
        for (const TEntry& E : FEntries)
            if (E.Name.startsWith(Prefix, Qt::CaseInsensitive) && !AList.contains(E.Name)) AList << E.Name;
    }
    QStringList callTips(const QStringList& AContext, int, QsciScintilla::CallTipsStyle,
                         QList<int>& AShifts) override {
        QStringList Tips;
        if (AContext.isEmpty()) return Tips;
        for (const TEntry& E : FEntries)
            if (!E.Tip.isEmpty() && E.Name.compare(AContext.last(), Qt::CaseInsensitive) == 0) {
                Tips << E.Tip;
                AShifts << 0;
            }
        return Tips;
    }
    // Keywords become lower-case entries without a tip. A library name is cut at its first '(':
    // "F(A: Integer)" gives the name "F" and the whole text as its tip.
    void Set(const std::vector<std::string>& AKeywords, const std::vector<std::string>& ANames) {
        FEntries.clear();
        for (const std::string& K : AKeywords)
            FEntries.push_back({QString::fromStdString(K).toLower(), QString()});
        for (const std::string& N : ANames) {
            const QString Text = QString::fromStdString(N);
            const qsizetype Paren = Text.indexOf(QLatin1Char('('));
            FEntries.push_back({Paren < 0 ? Text : Text.left(Paren), Paren < 0 ? QString() : Text});
        }
        // The lookups walk the whole list, so this case-insensitive sort only sets the order in
        // which matches are offered.
        std::sort(FEntries.begin(), FEntries.end(), [](const TEntry& A, const TEntry& B) {
            return A.Name.compare(B.Name, Qt::CaseInsensitive) < 0;
        });
    }

private:
    struct TEntry {
        QString Name;
        QString Tip;
    };
    std::vector<TEntry> FEntries;
};

namespace {

QFont EditorFont() {
    QFont F(QStringLiteral("Courier New"));
    F.setStyleHint(QFont::Monospace);
    F.setFixedPitch(true);
    // Where that face is missing the system's fixed-width font stands in.
    if (!QFontInfo(F).fixedPitch()) F = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    F.setPointSize(10);
    return F;
}

} // namespace

TMacroEditor::TMacroEditor(QWidget* AParent)
    : QsciScintilla(AParent), FLexer(new TLexer(this)), FApis(new TApis(FLexer)) {
    setObjectName(QStringLiteral("MacroEditor"));
    const QFont Font = EditorFont();
    FLexer->setDefaultFont(Font);
    FLexer->setFont(Font);
    setLexer(FLexer);
    setFont(Font);
    setUtf8(true);
    setEolMode(EolUnix);
    setIndentationsUseTabs(false);
    setIndentationWidth(2);
    setTabWidth(2);
    setAutoIndent(true);
    setBraceMatching(SloppyBraceMatch);
    setCaretLineVisible(false);
    // The horizontal scroll bar only for lines that need it.
    SendScintilla(SCI_SETSCROLLWIDTH, 1);
    SendScintilla(SCI_SETSCROLLWIDTHTRACKING, 1);
    // Margin 0: line numbers; margin 1: the executing line's symbol.
    setMarginType(0, NumberMargin);
    setMarginLineNumbers(0, true);
    setMarginsFont(Font);
    // The width of the sample text makes room for five-digit line numbers.
    setMarginWidth(0, QStringLiteral("00000"));
    setMarginType(1, SymbolMargin);
    setMarginWidth(1, 14);
    setMarginSensitivity(1, false);
    // Background markers tint the whole line: red for a running macro and green otherwise.
    markerDefine(Background, KRunningMarker);
    setMarkerBackgroundColor(QColor(255, 170, 170), KRunningMarker);
    markerDefine(Background, KIdleMarker);
    setMarkerBackgroundColor(QColor(170, 230, 170), KIdleMarker);
    setAutoCompletionSource(AcsAll);
    // The list appears after three typed characters and draws on both the document and the API
    // list.
    setAutoCompletionThreshold(3);
    setAutoCompletionCaseSensitivity(false);
    setAutoCompletionReplaceWord(true);
    setCallTipsStyle(CallTipsNoContext);
    // 0 shows every matching call tip, not a limited number.
    setCallTipsVisible(0);
}

TMacroEditor::~TMacroEditor() = default;

void TMacroEditor::SetSyntax(const std::vector<std::string>& AKeywords,
                             const std::vector<std::string>& ALibraryNames) {
    // The lexer compares lower-case words.
    QByteArray Words;
    for (const std::string& K : AKeywords) {
        if (!Words.isEmpty()) Words += ' ';
        // "Begin End" becomes "begin end", which is the form the lexer compares against.
        Words += QByteArray::fromStdString(K).toLower();
    }
    FLexer->FKeywords = Words;
    FApis->Set(AKeywords, ALibraryNames);
    // Setting the lexer again makes the editor read the new keyword list.
    setLexer(FLexer); // takes the new words
}

void TMacroEditor::SetActiveLine(int ALine, bool ARunning, bool AMoveCaret) {
    // Both kinds are cleared first, so at most one line ever carries a mark.
    markerDeleteAll(KRunningMarker);
    markerDeleteAll(KIdleMarker);
    FActiveLine = ALine;
    FActiveRunning = ARunning;
    // A line below 1 clears the mark but is still stored as the active line.
    if (ALine < 1) return;
    // ALine is 1-based, and the editor's lines are 0-based.
    markerAdd(ALine - 1, ARunning ? KRunningMarker : KIdleMarker);
    if (AMoveCaret) {
        setCursorPosition(ALine - 1, 0);
        ensureLineVisible(ALine - 1);
    }
}

std::vector<std::string> TMacroEditor::Lines() const {
    return SplitMacroLines(Text());
}

void TMacroEditor::SetLines(const std::vector<std::string>& ALines) {
    setText(QString::fromStdString(JoinMacroLines(ALines)));
}

std::string TMacroEditor::Text() const {
    return text().toStdString();
}
