#pragma once
// Tokens of the macro language. Names are case-insensitive: identifiers and keywords carry an
// upper-case key beside the spelling of the source.
#include "ScriptValue.h"

#include <string>
#include <string_view>
#include <vector>

enum TTokenKind : uint8_t {
    tkEOF,
    tkIdentifier,
    tkInteger,
    tkFloat,
    tkString,
    // symbols
    tkPlus,
    tkMinus,
    tkStar,
    tkSlash,
    tkEqual,
    tkNotEqual,
    tkLess,
    tkLessEqual,
    tkGreater,
    tkGreaterEqual,
    tkAssign,
    tkLParen,
    tkRParen,
    tkLBracket,
    tkRBracket,
    tkComma,
    tkSemicolon,
    tkColon,
    tkDot,
    tkDotDot,
    // keywords
    tkAnd,
    tkArray,
    tkBegin,
    tkBreak,
    tkCase,
    tkConst,
    tkContinue,
    tkDiv,
    tkDo,
    tkDownto,
    tkElse,
    tkEnd,
    tkExcept,
    tkExit,
    tkFinally,
    tkFor,
    tkFunction,
    tkIf,
    tkIn,
    tkMod,
    tkNil,
    tkNot,
    tkOf,
    tkOr,
    tkProcedure,
    tkProgram,
    tkRaise,
    tkRecord,
    tkRepeat,
    tkShl,
    tkShr,
    tkThen,
    tkTo,
    tkTry,
    tkType,
    tkUntil,
    tkUses,
    tkVar,
    tkWhile,
    tkXor
};

struct TToken {
    TTokenKind Kind = tkEOF;
    TScriptPos Pos;
    std::string Text; // identifier as written, or the decoded string literal
    std::string Key;  // identifier upper-case
    int64_t IntValue = 0;
    double FloatValue = 0;
};

// How a token kind reads in messages: "';'", "'end'", "identifier".
std::string TokenKindText(TTokenKind AKind);

// Splits the whole source into tokens ending with tkEOF. Raises EScriptError with the position
// for an unterminated string or comment, a bad number or a character outside the language.
std::vector<TToken> Tokenize(std::string_view ASource);
// The reserved words of the language, in upper case (syntax help of the editor).
std::vector<std::string> ScriptKeywords();

std::string UpperCase(std::string_view S);
