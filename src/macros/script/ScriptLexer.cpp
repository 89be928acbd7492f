/*
 * Turns script source into a vector of tokens, each tagged with the 1-based line and column where
 * it starts. The list ends with a token left at its default kind, placed where the input ends.
 * Blanks and three comment forms are skipped between tokens. Identifiers are matched against the
 * keyword table through their upper-cased Key, numbers may be decimal, '$' hexadecimal or
 * floating, and string literals join quoted parts with '#' character codes. Malformed input throws
 * EScriptError at the start of the bad construct.
 */
#include "ScriptLexer.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <unordered_map>

namespace {

// A function-local static is built once, on first use. Keys are upper case so they match the
// upper-cased Key: "begin" and "Begin" both give tkBegin. TokenKindText and ScriptKeywords read
// the same table.
const std::unordered_map<std::string, TTokenKind>& Keywords() {
    static const std::unordered_map<std::string, TTokenKind> Map{{"AND", tkAnd},
                                                                 {"ARRAY", tkArray},
                                                                 {"BEGIN", tkBegin},
                                                                 {"BREAK", tkBreak},
                                                                 {"CASE", tkCase},
                                                                 {"CONST", tkConst},
                                                                 {"CONTINUE", tkContinue},
                                                                 {"DIV", tkDiv},
                                                                 {"DO", tkDo},
                                                                 {"DOWNTO", tkDownto},
                                                                 {"ELSE", tkElse},
                                                                 {"END", tkEnd},
                                                                 {"EXCEPT", tkExcept},
                                                                 {"EXIT", tkExit},
                                                                 {"FINALLY", tkFinally},
                                                                 {"FOR", tkFor},
                                                                 {"FUNCTION", tkFunction},
                                                                 {"IF", tkIf},
                                                                 {"IN", tkIn},
                                                                 {"MOD", tkMod},
                                                                 {"NIL", tkNil},
                                                                 {"NOT", tkNot},
                                                                 {"OF", tkOf},
                                                                 {"OR", tkOr},
                                                                 {"PROCEDURE", tkProcedure},
                                                                 {"PROGRAM", tkProgram},
                                                                 {"RAISE", tkRaise},
                                                                 {"RECORD", tkRecord},
                                                                 {"REPEAT", tkRepeat},
                                                                 {"SHL", tkShl},
                                                                 {"SHR", tkShr},
                                                                 {"THEN", tkThen},
                                                                 {"TO", tkTo},
                                                                 {"TRY", tkTry},
                                                                 {"TYPE", tkType},
                                                                 {"UNTIL", tkUntil},
                                                                 {"USES", tkUses},
                                                                 {"VAR", tkVar},
                                                                 {"WHILE", tkWhile},
                                                                 {"XOR", tkXor}};
    return Map;
}

// Characters are cast to unsigned char because passing a negative char to the <cctype> functions
// is undefined.
bool IsIdentStart(char C) {
    return std::isalpha(static_cast<unsigned char>(C)) || C == '_';
}
bool IsIdentChar(char C) {
    return std::isalnum(static_cast<unsigned char>(C)) || C == '_';
}
// Accepts only the ASCII digits, whatever the locale.
bool IsDigit(char C) {
    return C >= '0' && C <= '9';
}
bool IsHex(char C) {
    return std::isxdigit(static_cast<unsigned char>(C)) != 0;
}

class TLexer {
public:
    explicit TLexer(std::string_view ASource) : FSrc(ASource) {}

    // The position is taken after the blanks, so each token points at its first character.
    std::vector<TToken> Run() {
        std::vector<TToken> R;
        for (;;) {
            SkipBlanks();
            TToken T;
            T.Pos = {FLine, Col()};
            if (FPos >= FSrc.size()) {
                R.push_back(std::move(T));
                return R;
            }
            Scan(T);
            R.push_back(std::move(T));
        }
    }

private:
    std::string_view FSrc;
    size_t FPos = 0;
    int FLine = 1;
    size_t FLineStart = 0;

    // Counts bytes from the start of the line: in "  x" the x is at column 3.
    int Col() const { return int(FPos - FLineStart) + 1; }
    char Peek(size_t AOffset = 0) const { return FPos + AOffset < FSrc.size() ? FSrc[FPos + AOffset] : '\0'; }

    // This is the only step that updates the line and line start, so a newline must be consumed
    // here. Token scanners move FPos directly, which holds because no token contains a newline.
    void Advance() {
        if (FSrc[FPos] == '\n') {
            ++FLine;
            FLineStart = FPos + 1;
        }
        ++FPos;
    }

    [[noreturn]] void Fail(const std::string& AMessage, TScriptPos APos) {
        throw EScriptError(AMessage, APos);
    }

    // Loops so that whitespace and comments may alternate. Brace and '(*' comments do not nest: "{
    // a { b } c }" ends at the first '}'. An unterminated comment is reported at its opening.
    void SkipBlanks() {
        for (;;) {
            while (FPos < FSrc.size() && std::isspace(static_cast<unsigned char>(FSrc[FPos])))
                Advance();
            if (Peek() == '/' && Peek(1) == '/') {
                while (FPos < FSrc.size() && FSrc[FPos] != '\n')
                    Advance();
            } else if (Peek() == '{') {
                TScriptPos Start{FLine, Col()};
                while (FPos < FSrc.size() && FSrc[FPos] != '}')
                    Advance();
                if (FPos >= FSrc.size()) Fail("Unterminated comment", Start);
                Advance();
            } else if (Peek() == '(' && Peek(1) == '*') {
                TScriptPos Start{FLine, Col()};
                Advance();
                Advance();
                while (FPos < FSrc.size() && !(FSrc[FPos] == '*' && Peek(1) == ')'))
                    Advance();
                if (FPos >= FSrc.size()) Fail("Unterminated comment", Start);
                Advance();
                Advance();
            } else {
                return;
            }
        }
    }

    // Two-character operators are tried before single ones, so ':=' is never read as ':' then '='.
    // A bad character is shown as itself when printable and otherwise as '#' with its decimal byte
    // value, so byte 1 is shown as "#1".
    void Scan(TToken& T) {
        char C = Peek();
        if (IsIdentStart(C)) {
            size_t B = FPos;
            while (FPos < FSrc.size() && IsIdentChar(FSrc[FPos]))
                ++FPos;
            T.Text = std::string(FSrc.substr(B, FPos - B));
            T.Key = UpperCase(T.Text);
            auto K = Keywords().find(T.Key);
            T.Kind = K == Keywords().end() ? tkIdentifier : K->second;
            return;
        }
        if (IsDigit(C) || C == '$') return ScanNumber(T);
        if (C == '\'' || C == '#') return ScanString(T);
        auto Two = [&](char A, char B) { return C == A && Peek(1) == B; };
        auto Sym = [&](TTokenKind K, int N) {
            T.Kind = K;
            FPos += size_t(N);
        };
        if (Two(':', '=')) return Sym(tkAssign, 2);
        if (Two('<', '>')) return Sym(tkNotEqual, 2);
        if (Two('<', '=')) return Sym(tkLessEqual, 2);
        if (Two('>', '=')) return Sym(tkGreaterEqual, 2);
        if (Two('.', '.')) return Sym(tkDotDot, 2);
        switch (C) {
        case '+':
            return Sym(tkPlus, 1);
        case '-':
            return Sym(tkMinus, 1);
        case '*':
            return Sym(tkStar, 1);
        case '/':
            return Sym(tkSlash, 1);
        case '=':
            return Sym(tkEqual, 1);
        case '<':
            return Sym(tkLess, 1);
        case '>':
            return Sym(tkGreater, 1);
        case '(':
            return Sym(tkLParen, 1);
        case ')':
            return Sym(tkRParen, 1);
        case '[':
            return Sym(tkLBracket, 1);
        case ']':
            return Sym(tkRBracket, 1);
        case ',':
            return Sym(tkComma, 1);
        case ';':
            return Sym(tkSemicolon, 1);
        case ':':
            return Sym(tkColon, 1);
        case '.':
            return Sym(tkDot, 1);
        default:
            break;
        }
        std::string Shown = std::isprint(static_cast<unsigned char>(C))
                                ? std::string(1, C)
                                : "#" + std::to_string(int(uint8_t(C)));
        Fail("Invalid character: '" + Shown + "'", T.Pos);
    }

    // A hexadecimal number is '$' followed by up to 16 digits, leading zeros included, read as
    // unsigned and stored as int64_t. A '$' with no digits fails.
    void ScanNumber(TToken& T) {
        size_t B = FPos;
        if (Peek() == '$') {
            ++FPos;
            while (IsHex(Peek()))
                ++FPos;
            if (FPos - B == 1) Fail("Invalid number", T.Pos);
            std::string Digits(FSrc.substr(B + 1, FPos - B - 1));
            if (Digits.size() > 16) Fail("Integer constant too large", T.Pos);
            T.Kind = tkInteger;
            T.IntValue = static_cast<int64_t>(std::strtoull(Digits.c_str(), nullptr, 16));
            return;
        }
        while (IsDigit(Peek()))
            ++FPos;
        bool Float = false;
        // "1..5" is a range, not the number "1."
        if (Peek() == '.' && IsDigit(Peek(1))) {
            Float = true;
            ++FPos;
            while (IsDigit(Peek()))
                ++FPos;
        }
        // The exponent is taken only when digits follow it, after an optional sign. In "1e" the
        // 'e' is left behind and the identifier check below rejects the number, as it does "2x".
        if (Peek() == 'e' || Peek() == 'E') {
            size_t E = FPos + 1;
            if (E < FSrc.size() && (FSrc[E] == '+' || FSrc[E] == '-')) ++E;
            if (E < FSrc.size() && IsDigit(FSrc[E])) {
                Float = true;
                FPos = E;
                while (IsDigit(Peek()))
                    ++FPos;
            }
        }
        if (IsIdentChar(Peek())) Fail("Invalid number", T.Pos);
        std::string Text(FSrc.substr(B, FPos - B));
        errno = 0;
        if (Float) {
            T.Kind = tkFloat;
            // The source always uses a point, whatever the locale.
            std::string C = Text;
            // strtod follows the locale's decimal separator, so each point is replaced with it
            // before parsing. An out-of-range result sets ERANGE and fails.
            char Sep = LocaleDecimalSeparator();
            for (char& Ch : C)
                if (Ch == '.') Ch = Sep;
            T.FloatValue = std::strtod(C.c_str(), nullptr);
            if (errno == ERANGE) Fail("Invalid number", T.Pos);
        } else {
            T.Kind = tkInteger;
            unsigned long long V = std::strtoull(Text.c_str(), nullptr, 10);
            // Rejects values that do not fit in int64_t, so 9223372036854775808 fails even though
            // strtoull accepts it.
            if (errno == ERANGE || V > 9223372036854775807ULL) Fail("Integer constant too large", T.Pos);
            T.IntValue = static_cast<int64_t>(V);
        }
    }

    // 'it''s'#13#10'next' is one literal.
    void ScanString(TToken& T) {
        // Alternates quoted parts and '#' codes until neither follows. A quoted part may not cross
        // a line, and a doubled quote adds one quote.
        T.Kind = tkString;
        for (;;) {
            if (Peek() == '\'') {
                TScriptPos Start{FLine, Col()};
                ++FPos;
                for (;;) {
                    if (FPos >= FSrc.size() || FSrc[FPos] == '\n' || FSrc[FPos] == '\r')
                        Fail("Unterminated string", Start);
                    if (FSrc[FPos] == '\'') {
                        if (Peek(1) == '\'') {
                            T.Text += '\'';
                            FPos += 2;
                            continue;
                        }
                        ++FPos;
                        break;
                    }
                    T.Text += FSrc[FPos++];
                }
            } else if (Peek() == '#') {
                TScriptPos Start{FLine, Col()};
                ++FPos;
                unsigned V = 0;
                size_t B = FPos;
                if (Peek() == '$') {
                    ++FPos;
                    // The count includes the '$', so up to three hex digits are read: '#$41' is
                    // accepted and '#$FFF' fails the 255 check.
                    while (IsHex(Peek()) && FPos - B < 4) {
                        char H = Peek();
                        V = V * 16 + unsigned(IsDigit(H) ? H - '0' : (std::toupper(H) - 'A' + 10));
                        ++FPos;
                    }
                    if (FPos - B < 2) Fail("Invalid character code", Start);
                } else {
                    // At most four decimal digits are read: #0065 is 65, while #1000 fails the 255
                    // check.
                    while (IsDigit(Peek()) && FPos - B < 4)
                        V = V * 10 + unsigned(FSrc[FPos++] - '0');
                    if (FPos == B) Fail("Invalid character code", Start);
                }
                if (V > 255) Fail("Invalid character code", Start);
                T.Text += char(V);
            } else {
                return;
            }
        }
    }
};

} // namespace

// Builds the Key for every identifier, so keyword and symbol lookups ignore letter case.
std::string UpperCase(std::string_view S) {
    std::string R(S);
    for (char& C : R)
        C = char(std::toupper(static_cast<unsigned char>(C)));
    return R;
}

// Symbol kinds are named literally. Keyword kinds are found by scanning the keyword table and
// shown in lower case in quotes, so tkBegin gives 'begin'. Any other kind gives "token".
std::string TokenKindText(TTokenKind AKind) {
    switch (AKind) {
    case tkEOF:
        return "end of file";
    case tkIdentifier:
        return "identifier";
    case tkInteger:
    case tkFloat:
        return "number";
    case tkString:
        return "string";
    case tkPlus:
        return "'+'";
    case tkMinus:
        return "'-'";
    case tkStar:
        return "'*'";
    case tkSlash:
        return "'/'";
    case tkEqual:
        return "'='";
    case tkNotEqual:
        return "'<>'";
    case tkLess:
        return "'<'";
    case tkLessEqual:
        return "'<='";
    case tkGreater:
        return "'>'";
    case tkGreaterEqual:
        return "'>='";
    case tkAssign:
        return "':='";
    case tkLParen:
        return "'('";
    case tkRParen:
        return "')'";
    case tkLBracket:
        return "'['";
    case tkRBracket:
        return "']'";
    case tkComma:
        return "','";
    case tkSemicolon:
        return "';'";
    case tkColon:
        return "':'";
    case tkDot:
        return "'.'";
    case tkDotDot:
        return "'..'";
    default:
        break;
    }
    for (const auto& [Name, Kind] : Keywords()) {
        if (Kind == AKind) {
            std::string L = Name;
            for (char& C : L)
                C = char(std::tolower(static_cast<unsigned char>(C)));
            return "'" + L + "'";
        }
    }
    return "token";
}

// Names come out upper case, in the unordered map's unspecified order.
std::vector<std::string> ScriptKeywords() {
    std::vector<std::string> Names;
    for (const auto& [Key, Kind] : Keywords())
        Names.push_back(Key);
    return Names;
}

// Each call uses a fresh lexer, so no position state carries over between sources.
std::vector<TToken> Tokenize(std::string_view ASource) {
    return TLexer(ASource).Run();
}
