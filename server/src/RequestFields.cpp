/*
 * Reads request fields leniently from a JSON object. Each field helper accepts its native JSON
 * type or a string, which ParseInt and ParseFloat convert after trimming spaces and one leading
 * '+'. A missing key, another type, or text that does not parse completely gives std::nullopt.
 */
#include "RequestFields.h"

#include <charconv>
#include <cmath>

namespace kx::classroomd {

std::optional<long long> ParseInt(std::string_view AText) {
    while (!AText.empty() && AText.front() == ' ')
        AText.remove_prefix(1);
    while (!AText.empty() && AText.back() == ' ')
        AText.remove_suffix(1);
    if (!AText.empty() && AText.front() == '+') AText.remove_prefix(1);
    if (AText.empty()) return std::nullopt;
    long long Value = 0;
    // from_chars must consume the whole text and reports overflow: " +42 " gives 42, while "42a"
    // and "99999999999999999999" give nothing.
    const auto [End, Ec] = std::from_chars(AText.data(), AText.data() + AText.size(), Value);
    if (Ec != std::errc() || End != AText.data() + AText.size()) return std::nullopt;
    return Value;
}

std::optional<double> ParseFloat(std::string_view AText) {
    std::string Text(AText);
    while (!Text.empty() && Text.front() == ' ')
        Text.erase(Text.begin());
    while (!Text.empty() && Text.back() == ' ')
        Text.pop_back();
    if (!Text.empty() && Text.front() == '+') Text.erase(Text.begin());
    // One decimal separator, a point or a comma; no grouping, no exponent words like "inf".
    int Separators = 0;
    for (char& C : Text) {
        // A comma counts as the decimal point, so "3,5" becomes 3.5; "1,000.5" has two separators
        // and is refused.
        if (C == ',') C = '.';
        if (C == '.')
            ++Separators;
        else if (!(C >= '0' && C <= '9') && C != '-' && C != 'e' && C != 'E')
            return std::nullopt;
    }
    if (Text.empty() || Separators > 1) return std::nullopt;
    double Value = 0;
    const auto [End, Ec] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
    // Overflow such as "1e999" makes from_chars fail, so it is refused.
    if (Ec != std::errc() || End != Text.data() + Text.size() || !std::isfinite(Value)) return std::nullopt;
    return Value;
}

std::optional<std::string> TextField(const TJson& ARequest, std::string_view AKey) {
    const auto It = ARequest.find(AKey);
    if (It == ARequest.end()) return std::nullopt;
    if (It->is_string()) return It->get<std::string>();
    // An integer is turned into its decimal text, so 42 reads as "42"; floats, booleans and null
    // give nothing.
    if (It->is_number_integer()) return It->dump();
    return std::nullopt;
}

std::optional<long long> IntField(const TJson& ARequest, std::string_view AKey) {
    const auto It = ARequest.find(AKey);
    if (It == ARequest.end()) return std::nullopt;
    if (It->is_number_integer()) {
        // Unsigned values above the largest long long cannot be held in the result and are
        // refused.
        if (It->is_number_unsigned() && It->get<unsigned long long>() > 0x7fffffffffffffffULL)
            return std::nullopt;
        // A JSON float such as 3.0 is not an integer and gives nothing here; only strings go
        // through ParseInt.
        return It->get<long long>();
    }
    if (It->is_string()) return ParseInt(It->get_ref<const std::string&>());
    return std::nullopt;
}

std::optional<double> FloatField(const TJson& ARequest, std::string_view AKey) {
    const auto It = ARequest.find(AKey);
    if (It == ARequest.end()) return std::nullopt;
    if (It->is_number()) {
        const double V = It->get<double>();
        return std::isfinite(V) ? std::optional<double>(V) : std::nullopt;
    }
    if (It->is_string()) return ParseFloat(It->get_ref<const std::string&>());
    return std::nullopt;
}

std::size_t Utf8Length(std::string_view AText) {
    std::size_t N = 0;
    // Counts code points by skipping continuation bytes of the form 10xxxxxx: "é" is two bytes and
    // counts as one.
    for (unsigned char C : AText)
        if ((C & 0xC0) != 0x80) ++N;
    return N;
}

} // namespace kx::classroomd
