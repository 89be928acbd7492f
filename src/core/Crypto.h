#pragma once
// The program's cipher for streams and strings: SHA-256 of salt + passphrase as a 256-bit
// Twofish key, CBC over whole blocks and, for a final partial block, the enciphered chaining value
// as key stream (no padding, cipher text as long as the plain text).
//
// Layout of an enciphered stream: 8 salt bytes, 16 vector bytes, the cipher text. Strings are that
// stream as uppercase hexadecimal; the empty string stays empty.
//
// The keys this cipher runs under are built into the program (overridable by setting or
// environment): the cipher keeps casual readers out, it does not protect against anyone who has the
// program. One object per use; any thread; not shared between threads.
#include "core/KordavexError.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Any failure to encipher or decipher: short or malformed input, bad hexadecimal text, no random
// bytes, file errors.
class ECryptoError : public EKordavexError {
public:
    using EKordavexError::EKordavexError;
};

class TCrypto {
public:
    static constexpr size_t SaltSize = 8;
    static constexpr size_t VectorSize = 16;
    static constexpr size_t HeaderSize = SaltSize + VectorSize;
    static constexpr size_t BlockSize = 16;

    // Fills the span with random bytes or throws. Tests replace it to get a fixed salt and vector.
    using TRandomSource = std::function<void(std::span<uint8_t>)>;

    TCrypto();
    explicit TCrypto(TRandomSource ARandom);
    ~TCrypto();
    TCrypto(const TCrypto&) = delete;
    TCrypto& operator=(const TCrypto&) = delete;

    // Uppercase hexadecimal of the enciphered stream of AString's bytes; "" for "".
    std::string EncryptString(std::string_view AString, std::string_view APassphrase);
    // The inverse; "" for "". Throws ECryptoError on odd length, a non-hex character or a
    // stream shorter than its header.
    std::string DecryptString(std::string_view AString, std::string_view APassphrase);

    // Enciphers everything from AIn's position to its end onto AOut.
    void DoEncryptStream(std::istream& AIn, std::ostream& AOut, std::string_view APassphrase);
    // Reads salt and vector, deciphers the rest. Throws ECryptoError when fewer than 24 bytes come.
    void DoDecryptStream(std::istream& AIn, std::ostream& AOut, std::string_view APassphrase);
    // Open AInFile for reading, create AOutFile, run the stream operation.
    void DoEncryptFile(const std::filesystem::path& AInFile, const std::filesystem::path& AOutFile,
                       std::string_view APassphrase);
    void DoDecryptFile(const std::filesystem::path& AInFile, const std::filesystem::path& AOutFile,
                       std::string_view APassphrase);

    // In-memory forms of the stream operations.
    std::vector<uint8_t> EncryptBytes(std::span<const uint8_t> APlain, std::string_view APassphrase);
    std::vector<uint8_t> DecryptBytes(std::span<const uint8_t> ACipher, std::string_view APassphrase);

    // The system's random bytes (getrandom); throws ECryptoError when they cannot be had.
    static void SystemRandom(std::span<uint8_t> ABytes);

private:
    struct TState;
    TRandomSource FRandom;
};

// Uppercase hexadecimal, two characters per byte.
std::string HexEncode(std::span<const uint8_t> ABytes);
// Strict decoding: an odd length or any character that is not a hexadecimal digit (either case)
// throws ECryptoError; nothing is half-decoded.
std::vector<uint8_t> HexDecode(std::string_view AText);

// Overwrites memory so key material does not linger after use.
void WipeBytes(void* AData, size_t ASize);
