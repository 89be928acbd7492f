/*
 * Writes values as macro-language text: strings as quoted literals with control bytes as #codes,
 * doubles through std::to_chars so no locale applies, and integer arrays as a comma-separated
 * list.
 */
#include "MacroText.h"

#include <charconv>
#include <system_error>

std::string PascalStringLiteral(std::string_view AValue) {
    std::string Result;
    Result.reserve(AValue.size() + 2);
    bool InQuotes = false;
    for (char C : AValue) {
        auto U = static_cast<unsigned char>(C);
        // For the bytes a, CR, LF, b the quote closes after a, #13#10 follows outside any quote,
        // and b opens a new quote.
        if (U < 32 || U == 127) {
            if (InQuotes) {
                Result += '\'';
                InQuotes = false;
            }
            Result += '#';
            Result += std::to_string(U);
            continue;
        }
        if (!InQuotes) {
            Result += '\'';
            InQuotes = true;
        }
        if (C == '\'') Result += '\'';
        Result += C;
    }
    if (InQuotes) Result += '\'';
    if (Result.empty()) Result = "''";
    return Result;
}

std::string FloatToMacroText(double AValue) {
    char Buffer[64];
    auto [End, Ec] = std::to_chars(Buffer, Buffer + sizeof(Buffer), AValue);
    // On a conversion error the text falls back to 0.
    if (Ec != std::errc()) return "0";
    return std::string(Buffer, End);
}

std::string IntArrayToMacroText(const TIntArray& AValue) {
    std::string Result;
    for (size_t I = 0; I < AValue.size(); ++I) {
        if (I) Result += ", ";
        Result += std::to_string(AValue[I]);
    }
    return Result;
}
