#pragma once
// Recursive-descent parser of the macro language: builds a TProgram with every name resolved.
#include "ScriptAst.h"
#include "ScriptLexer.h"

#include <string_view>

struct TParseLimits {
    // Nesting of statements and expressions: hostile input cannot exhaust the stack.
    int MaxDepth = 200;
    // Tokens of one source: bounds the work of a compile.
    size_t MaxTokens = 2'000'000;
};

// Compiles ASource with the outer names of AOuter (library items, built-ins). Raises
// EScriptError with the position of the first error.
std::unique_ptr<TProgram> ParseProgram(std::string_view ASource, const TScriptScope& AOuter,
                                       const TParseLimits& ALimits = {});
