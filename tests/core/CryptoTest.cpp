// The cipher against nettle's own CBC and raw Twofish, a committed golden file, the string form
// and hostile input.
#include "core/Crypto.h"
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <nettle/cbc.h>
#include <nettle/sha2.h>
#include <nettle/twofish.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// The salt is 8 bytes and the vector 16, the same 24-byte header that the string test counts. Both
// are fixed so that encryption repeats exactly and can be compared with the reference and the
// golden file.
constexpr uint8_t FixedSalt[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
constexpr uint8_t FixedVector[16] = {0xF0, 0xE1, 0xD2, 0xC3, 0xB4, 0xA5, 0x96, 0x87,
                                     0x78, 0x69, 0x5A, 0x4B, 0x3C, 0x2D, 0x1E, 0x0F};

// Hands out the fixed salt, then the fixed vector, as the cipher asks for them.
TCrypto::TRandomSource FixedRandom() {
    // The counter lives on the heap and is shared by every copy of the lambda, so the count keeps
    // advancing after the source is copied into the cipher. Even calls (0, 2, …) get the salt and
    // odd calls the vector. A cipher that asked for them in the other order would no longer match
    // the reference.
    auto Calls = std::make_shared<int>(0);
    return [Calls](std::span<uint8_t> ABytes) {
        const uint8_t* From = (*Calls)++ % 2 == 0 ? FixedSalt : FixedVector;
        std::memcpy(ABytes.data(), From, ABytes.size());
    };
}

std::vector<uint8_t> Bytes(std::string_view AText) { return {AText.begin(), AText.end()}; }

// Each byte is i*37+11 cut to 8 bits. For example, i=1 gives 48 and i=7 gives 270−256=14. The
// bytes vary within a block, so a misplaced byte shows up as a mismatch.
std::vector<uint8_t> Pattern(size_t ASize) {
    std::vector<uint8_t> Result(ASize);
    for (size_t i = 0; i < ASize; ++i)
        Result[i] = static_cast<uint8_t>(i * 37 + 11);
    return Result;
}

// The expected stream composed from nettle's pieces: SHA-256 key, nettle's CBC for the whole
// blocks, and the last cipher block (or the vector) enciphered once more as key stream for the tail.
std::vector<uint8_t> Reference(const std::vector<uint8_t>& APlain, std::string_view APassphrase) {
    // The key is SHA-256 over the salt followed by the passphrase, which gives 32 bytes used as a
    // 256-bit Twofish key.
    uint8_t Key[SHA256_DIGEST_SIZE];
    sha256_ctx Hash;
    sha256_init(&Hash);
    sha256_update(&Hash, 8, FixedSalt);
    sha256_update(&Hash, APassphrase.size(), reinterpret_cast<const uint8_t*>(APassphrase.data()));
    sha256_digest(&Hash, sizeof(Key), Key);
    twofish_ctx Cipher;
    twofish_set_key(&Cipher, sizeof(Key), Key);

    std::vector<uint8_t> Out(FixedSalt, FixedSalt + 8);
    Out.insert(Out.end(), FixedVector, FixedVector + 16);
    // Whole rounds the length down to a multiple of 16. For example, 33 gives 32 whole bytes and a
    // 1-byte tail. For lengths 0 and 15 no CBC call is made, so Iv still holds the fixed vector.
    size_t Whole = APlain.size() / 16 * 16;
    std::vector<uint8_t> Body(APlain.size());
    uint8_t Iv[16];
    std::memcpy(Iv, FixedVector, 16);
    if (Whole)
        cbc_encrypt(&Cipher, reinterpret_cast<nettle_cipher_func*>(twofish_encrypt), 16, Iv, Whole, Body.data(),
                    APlain.data());
    // nettle's cbc leaves the last cipher block in Iv.
    uint8_t Stream[16];
    // Only the first Length−Whole bytes of this key stream are used, so the body is exactly as
    // long as the plain text and there is no padding.
    twofish_encrypt(&Cipher, 16, Stream, Iv);
    for (size_t i = Whole; i < APlain.size(); ++i)
        Body[i] = APlain[i] ^ Stream[i - Whole];
    Out.insert(Out.end(), Body.begin(), Body.end());
    return Out;
}

std::vector<uint8_t> ReadBinary(const std::string& AFile) {
    std::ifstream In(AFile, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

} // namespace

TEST(Crypto, MatchesNettleCompositionForEveryTailLength) {
    const std::string Passphrase = "Sample passphrase";
    // The lengths cover empty input, tails of 1 and 15, an exact block, just past one block, two
    // blocks plus one, and a large input with and without a tail.
    for (size_t Length : {0u, 1u, 15u, 16u, 17u, 33u, 4096u, 4096u + 17u}) {
        SCOPED_TRACE(Length);
        std::vector<uint8_t> Plain = Pattern(Length);
        std::vector<uint8_t> Expected = Reference(Plain, Passphrase);

        // Each cipher gets a fresh FixedRandom so that its salt/vector count starts at zero.
        TCrypto Memory(FixedRandom());
        EXPECT_EQ(Memory.EncryptBytes(Plain, Passphrase), Expected);

        // The stream form reads in chunks; a partial block may only be handled at the very end.
        TCrypto Streamed(FixedRandom());
        std::istringstream In(std::string(Plain.begin(), Plain.end()));
        std::ostringstream Out;
        Streamed.DoEncryptStream(In, Out, Passphrase);
        EXPECT_EQ(Bytes(Out.str()), Expected);

        // Decryption uses a default-constructed cipher, so it has to take the salt and vector from
        // the first 24 bytes of its input.
        TCrypto Back;
        EXPECT_EQ(Back.DecryptBytes(Expected, Passphrase), Plain);
        std::istringstream CipherIn(std::string(Expected.begin(), Expected.end()));
        std::ostringstream PlainOut;
        Back.DoDecryptStream(CipherIn, PlainOut, Passphrase);
        EXPECT_EQ(Bytes(PlainOut.str()), Plain);
    }
}

// A file enciphered once and committed: the cipher must keep reading what it wrote before.
TEST(Crypto, GoldenFileStaysReadableAndIsReproduced) {
    const std::string Golden = std::string(KX_TEST_DATA) + "/CipherGolden.bin";
    const std::string Text = "Kordavex III golden text, 40 bytes long.";
    const std::string Passphrase = "golden-key-16chr";
    TTempFolder Temp;
    // Decrypting the committed file checks that an older stream still opens. Encrypting the same
    // 40-byte text with the fixed salt and vector must then reproduce that file byte for byte, so
    // any change to the key derivation or mode fails here.
    TCrypto Crypto(FixedRandom());
    Crypto.DoDecryptFile(Golden, Temp / "plain.txt", Passphrase);
    EXPECT_EQ(TTempFolder::ReadFile(Temp / "plain.txt"), Text);

    TTempFolder::WriteFile(Temp / "in.txt", Text);
    Crypto.DoEncryptFile(Temp / "in.txt", Temp / "out.bin", Passphrase);
    EXPECT_EQ(ReadBinary(Temp / "out.bin"), ReadBinary(Golden));
}

TEST(Crypto, StringsAreUppercaseHexWithFreshSaltAndVector) {
    TCrypto Crypto;
    EXPECT_EQ(Crypto.EncryptString("", "key"), "");
    EXPECT_EQ(Crypto.DecryptString("", "key"), "");

    std::string A = Crypto.EncryptString("Hello", "key");
    std::string B = Crypto.EncryptString("Hello", "key");
    // 8 + 16 + 5 = 29 bytes, each written as two hex digits, gives 58 characters. The empty string
    // above maps to the empty string with no header at all.
    EXPECT_EQ(A.size(), 58u); // 8 salt + 16 vector + 5 text bytes
    EXPECT_TRUE(std::all_of(A.begin(), A.end(), [](char C) { return std::isdigit(C) || (C >= 'A' && C <= 'F'); }))
        << A;
    // The two results differ because the default cipher draws a new salt and vector for each call.
    EXPECT_NE(A, B);
    EXPECT_EQ(Crypto.DecryptString(A, "key"), "Hello");
    EXPECT_EQ(Crypto.DecryptString(B, "key"), "Hello");
    // Lower-case digits are still hexadecimal.
    std::string Lower = A;
    std::transform(Lower.begin(), Lower.end(), Lower.begin(), [](char C) { return std::tolower(C); });
    EXPECT_EQ(Crypto.DecryptString(Lower, "key"), "Hello");
    // Text is bytes: UTF-8 goes through untouched.
    EXPECT_EQ(Crypto.DecryptString(Crypto.EncryptString("Grüße ✓", "schlüssel"), "schlüssel"), "Grüße ✓");
}

TEST(Crypto, RejectsMalformedInput) {
    TCrypto Crypto;
    std::string Good = Crypto.EncryptString("Hello", "key");
    // Each case spoils a valid string in one way. Forty-six digits decode to 23 bytes, one short
    // of the 24-byte salt-and-vector header.
    struct TCase {
        const char* Name;
        std::string Text;
    } Cases[] = {
        {"odd length", Good.substr(0, Good.size() - 1)},
        {"letter past F", "G" + Good.substr(1)},
        {"space inside", Good.substr(0, 20) + " " + Good.substr(21)},
        {"sign in the last pair", Good.substr(0, Good.size() - 1) + "-"},
        {"shorter than salt and vector", Good.substr(0, 46)},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_THROW(Crypto.DecryptString(Case.Text, "key"), ECryptoError);
    }
    EXPECT_THROW(HexDecode("0"), ECryptoError);
    EXPECT_EQ(HexDecode("00fFa5"), (std::vector<uint8_t>{0x00, 0xFF, 0xA5}));

    // The stream form keeps the same minimum: 23 bytes of input are rejected.
    std::istringstream Short(std::string(23, 'x'));
    std::ostringstream Out;
    EXPECT_THROW(Crypto.DoDecryptStream(Short, Out, "key"), ECryptoError);

    TTempFolder Temp;
    // A missing input file surfaces as ECryptoError rather than as a stream or filesystem error.
    EXPECT_THROW(Crypto.DoDecryptFile(Temp / "missing.bin", Temp / "out.bin", "key"), ECryptoError);
}

TEST(Crypto, FailingRandomSourceIsAnErrorNotAFallback) {
    // The source throws on its first request. Encryption must pass the error on instead of
    // continuing with some other salt or vector.
    TCrypto Crypto([](std::span<uint8_t>) { throw ECryptoError("no entropy"); });
    EXPECT_THROW(Crypto.EncryptString("Hello", "key"), ECryptoError);
    std::istringstream In("Hello");
    std::ostringstream Out;
    EXPECT_THROW(Crypto.DoEncryptStream(In, Out, "key"), ECryptoError);
    // Out stays empty, so the stream form draws its random bytes before it writes any of the
    // header.
    EXPECT_TRUE(Out.str().empty());
}
