#pragma once
// Values of a request object. Clients send every value as a JSON string (numbers as decimal
// text, floats in the trainer's local format); JSON numbers are taken as well.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace kx::classroomd {

using TJson = nlohmann::json;

// A string value, or a number's decimal text; nullopt when missing or of another type.
std::optional<std::string> TextField(const TJson& ARequest, std::string_view AKey);
// A whole number given as a JSON integer or as decimal text (optional sign, no fraction).
std::optional<long long> IntField(const TJson& ARequest, std::string_view AKey);
// A number given as a JSON number or as text with a decimal point or comma.
std::optional<double> FloatField(const TJson& ARequest, std::string_view AKey);

std::optional<long long> ParseInt(std::string_view AText);
std::optional<double> ParseFloat(std::string_view AText);

// Length of UTF-8 text in characters (code points).
std::size_t Utf8Length(std::string_view AText);

} // namespace kx::classroomd
