#pragma once
// Keys and ids: random tokens, their SHA-256 and a comparison whose time does not depend on
// where two texts differ.
#include <string>
#include <string_view>

namespace kx::classroomd {

// ABits of randomness from the kernel as lower-case hexadecimal (ABits a multiple of 8).
std::string RandomHex(int ABits);
// ABits of randomness as lower-case base32 (a-z, 2-7), ABits rounded up to a multiple of 5.
std::string RandomBase32(int ABits);
// SHA-256 of AText as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view AText);
// Equal texts of equal length; the time depends only on the lengths.
bool ConstantTimeEqual(std::string_view A, std::string_view B);

} // namespace kx::classroomd
