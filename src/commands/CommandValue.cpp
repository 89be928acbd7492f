/*
 * Converts the loosely typed TCommandValue used by name-based calls into int32_t, bool, double,
 * string or int arrays. Each converter accepts the alternatives it can read. Text is parsed with
 * std::from_chars, so a point is the decimal separator whatever the locale. Anything else goes to
 * CannotConvert, which throws EKordavexError with the value rendered by CommandValueToText.
 */
#include "CommandValue.h"

#include "MacroText.h"
#include "core/KordavexError.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace {

[[noreturn]] void CannotConvert(const TCommandValue& AValue, const char* ATo) {
    throw EKordavexError("Could not convert " + CommandValueToText(AValue) + " to " + ATo);
}

// Trims spaces (only ' ') at both ends and skips one leading '+', then requires the rest to parse
// whole and be finite. " +1.5 " gives 1.5, while "1.5x", "" and "inf" fail.
bool TextToDouble(const std::string& AText, double& AValue) {
    const char* B = AText.data();
    const char* E = B + AText.size();
    while (B < E && *B == ' ')
        ++B;
    while (E > B && E[-1] == ' ')
        --E;
    if (B < E && *B == '+') ++B;
    if (B == E) return false;
    auto [Ptr, Ec] = std::from_chars(B, E, AValue);
    return Ec == std::errc() && Ptr == E && std::isfinite(AValue);
}

bool DoubleToInt32(double X, int32_t& AValue) {
    double R = std::nearbyint(X);
    if (!std::isfinite(R) || R < double(std::numeric_limits<int32_t>::min()) ||
        R > double(std::numeric_limits<int32_t>::max()))
        return false;
    AValue = static_cast<int32_t>(R);
    return true;
}

// B must be lower case, because each byte of A is lowered before it is compared; "TRUE" and "True"
// both match "true".
bool SameText(const std::string& A, const char* B) {
    size_t N = std::char_traits<char>::length(B);
    if (A.size() != N) return false;
    for (size_t I = 0; I < N; ++I)
        if (std::tolower(static_cast<unsigned char>(A[I])) != B[I]) return false;
    return true;
}

} // namespace

// Text is tried first as a plain integer, then as a decimal rounded like a double. "+12" gives 12,
// while " 7 " and "12.6" fail the first parse and give 7 and 13. Arrays and unparsable text throw.
int32_t CommandValueToInteger(const TCommandValue& AValue) {
    if (std::holds_alternative<std::monostate>(AValue)) return 0;
    if (auto* B = std::get_if<bool>(&AValue)) return *B ? 1 : 0;
    if (auto* I = std::get_if<int32_t>(&AValue)) return *I;
    int32_t Result = 0;
    if (auto* D = std::get_if<double>(&AValue)) {
        if (DoubleToInt32(*D, Result)) return Result;
    } else if (auto* S = std::get_if<std::string>(&AValue)) {
        const char* B = S->data();
        const char* E = B + S->size();
        if (B < E && *B == '+') ++B;
        auto [Ptr, Ec] = std::from_chars(B, E, Result);
        if (B < E && Ec == std::errc() && Ptr == E) return Result;
        double X = 0;
        if (TextToDouble(*S, X) && DoubleToInt32(X, Result)) return Result;
    }
    CannotConvert(AValue, "Integer");
}

// Text other than true or false, in any case, must be a number, and nonzero means True: "0.0"
// gives false and "yes" throws.
bool CommandValueToBool(const TCommandValue& AValue) {
    if (std::holds_alternative<std::monostate>(AValue)) return false;
    if (auto* B = std::get_if<bool>(&AValue)) return *B;
    if (auto* I = std::get_if<int32_t>(&AValue)) return *I != 0;
    if (auto* D = std::get_if<double>(&AValue)) return *D != 0;
    if (auto* S = std::get_if<std::string>(&AValue)) {
        if (SameText(*S, "true")) return true;
        if (SameText(*S, "false")) return false;
        double X = 0;
        if (TextToDouble(*S, X)) return X != 0;
    }
    CannotConvert(AValue, "Boolean");
}

// Text may use an exponent, e.g. "1e3" gives 1000. Arrays and unparsable text throw.
double CommandValueToFloat(const TCommandValue& AValue) {
    if (std::holds_alternative<std::monostate>(AValue)) return 0;
    if (auto* B = std::get_if<bool>(&AValue)) return *B ? 1 : 0;
    if (auto* I = std::get_if<int32_t>(&AValue)) return *I;
    if (auto* D = std::get_if<double>(&AValue)) return *D;
    if (auto* S = std::get_if<std::string>(&AValue)) {
        double X = 0;
        if (TextToDouble(*S, X)) return X;
    }
    CannotConvert(AValue, "Double");
}

// Doubles go through FloatToMacroText, so the text matches how macros write numbers. An array
// throws.
std::string CommandValueToString(const TCommandValue& AValue) {
    if (std::holds_alternative<std::monostate>(AValue)) return {};
    if (auto* B = std::get_if<bool>(&AValue)) return *B ? "True" : "False";
    if (auto* I = std::get_if<int32_t>(&AValue)) return std::to_string(*I);
    if (auto* D = std::get_if<double>(&AValue)) return FloatToMacroText(*D);
    if (auto* S = std::get_if<std::string>(&AValue)) return *S;
    CannotConvert(AValue, "string");
}

// Parameters (1, "2", 3.4) give [1, 2, 3], and a lone non-array argument gives one element. No
// arguments give an empty array, and any element that cannot be converted throws.
TIntArray CommandValuesToIntArray(const std::vector<TCommandValue>& AValues) {
    if (AValues.size() == 1)
        if (auto* A = std::get_if<TIntArray>(&AValues[0])) return *A;
    TIntArray Result;
    Result.reserve(AValues.size());
    for (const auto& V : AValues)
        Result.push_back(CommandValueToInteger(V));
    return Result;
}

// Arrays and monostate are handled here before falling back to CommandValueToString, which throws
// on an array.
std::string CommandValueToText(const TCommandValue& AValue) {
    if (std::holds_alternative<std::monostate>(AValue)) return "(empty)";
    if (auto* S = std::get_if<std::string>(&AValue)) return PascalStringLiteral(*S);
    if (auto* A = std::get_if<TIntArray>(&AValue)) return "[" + IntArrayToMacroText(*A) + "]";
    return CommandValueToString(AValue);
}
