// libFuzzer target for the macro language's lexer and parser: any text compiles or fails with
// an error that has a position, within the nesting and size limits, and never crashes.
#include "macros/script/ScriptParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    std::string_view Source(reinterpret_cast<const char*>(AData), ASize);
    try {
        auto Program = ParseProgram(Source, TScriptScope::BuiltIns());
        if (!Program || !Program->Body) std::abort();
    } catch (const EScriptError& E) {
        if (E.Pos().Line < 1 || E.Pos().Col < 1) std::abort();
    }
    return 0;
}
