/*
 * Draws random tokens from OpenSSL's RAND_bytes, hashes text with SHA-256 through the EVP digest
 * API and compares texts with CRYPTO_memcmp. Both encoders share RandomBytes and the hex writer.
 */
#include "Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdexcept>
#include <vector>

namespace kx::classroomd {

namespace {
std::vector<unsigned char> RandomBytes(std::size_t ACount) {
    std::vector<unsigned char> Bytes(ACount);
    // A failing RAND_bytes throws, so a token is never answered with fewer random bytes.
    if (RAND_bytes(Bytes.data(), static_cast<int>(ACount)) != 1) throw std::runtime_error("no random bytes");
    return Bytes;
}

std::string Hex(const unsigned char* AData, std::size_t ACount) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string Out;
    Out.reserve(ACount * 2);
    for (std::size_t I = 0; I < ACount; ++I) {
        Out += Digits[AData[I] >> 4];
        Out += Digits[AData[I] & 15];
    }
    return Out;
}
} // namespace

std::string RandomHex(int ABits) {
    // Bits beyond a multiple of 8 are dropped: 130 bits give 16 bytes, which is 32 hex digits.
    const auto Bytes = RandomBytes(static_cast<std::size_t>(ABits / 8));
    return Hex(Bytes.data(), Bytes.size());
}

std::string RandomBase32(int ABits) {
    static constexpr char Alphabet[] = "abcdefghijklmnopqrstuvwxyz234567";
    // For 100 bits this gives 20 characters; 13 bytes are drawn, and the last 4 bits go unused.
    const int Chars = (ABits + 4) / 5;
    const auto Bytes = RandomBytes(static_cast<std::size_t>(Chars * 5 + 7) / 8);
    std::string Out;
    for (int I = 0; I < Chars; ++I) {
        // Character I takes bits 5I .. 5I+4 of the byte string.
        const int Bit = I * 5;
        // Two adjacent bytes form a 16-bit window, so a 5-bit group can cross a byte border. For I
        // = 3, Bit is 15: the window is bytes 1 and 2, shifted right by 4, which takes the last
        // bit of byte 1 and the first four bits of byte 2.
        const unsigned Pair =
            (Bytes[Bit / 8] << 8) | (Bit / 8 + 1 < static_cast<int>(Bytes.size()) ? Bytes[Bit / 8 + 1] : 0);
        Out += Alphabet[(Pair >> (11 - Bit % 8)) & 31];
    }
    return Out;
}

std::string Sha256Hex(std::string_view AText) {
    unsigned char Digest[EVP_MAX_MD_SIZE];
    unsigned int Length = 0;
    if (EVP_Digest(AText.data(), AText.size(), Digest, &Length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    return Hex(Digest, Length);
}

bool ConstantTimeEqual(std::string_view A, std::string_view B) {
    // The lengths are compared openly; only the comparison of the contents takes the same time
    // wherever the texts differ.
    if (A.size() != B.size()) return false;
    return CRYPTO_memcmp(A.data(), B.data(), A.size()) == 0;
}

} // namespace kx::classroomd
