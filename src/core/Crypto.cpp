/*
 * Enciphers bytes, strings, streams and files with Twofish in CBC mode. The key is the SHA-256
 * digest of a random salt followed by the passphrase. Each output starts with a header of salt
 * then chaining vector, both drawn from FRandom. The body is exactly as long as the input because
 * a final partial block is XORed with the enciphered chaining value instead of padded. Decryption
 * reads the header back, rebuilds the same TCbcCipher and runs the reverse. Strings travel as
 * uppercase hex of header plus body. Key material, digests and intermediate buffers are wiped with
 * WipeBytes.
 */
#include "core/Crypto.h"
#include "core/Folders.h"

#include <nettle/sha2.h>
#include <nettle/twofish.h>

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>

namespace {

// Because chunks are whole blocks, only the last short read can leave a partial block.
constexpr size_t ChunkSize = 4096; // a multiple of the block size

// Twofish under the key derived from salt and passphrase, with its CBC chaining value. The key
// material is wiped when the object ends, also on an exception.
class TCbcCipher {
public:
    TCbcCipher(const uint8_t* ASalt, std::string_view APassphrase, const uint8_t* AVector) {
        sha256_ctx Hash;
        sha256_init(&Hash);
        sha256_update(&Hash, TCrypto::SaltSize, ASalt);
        sha256_update(&Hash, APassphrase.size(), reinterpret_cast<const uint8_t*>(APassphrase.data()));
        // The digest and the cipher's largest key are both 256 bits: the key is the whole digest.
        std::array<uint8_t, SHA256_DIGEST_SIZE> Key;
        // Only this digest distinguishes keys: the same passphrase with a different salt gives a
        // different key.
        sha256_digest(&Hash, Key.size(), Key.data());
        twofish_set_key(&FCipher, Key.size(), Key.data());
        WipeBytes(Key.data(), Key.size());
        WipeBytes(&Hash, sizeof(Hash));
        std::memcpy(FChain, AVector, TCrypto::BlockSize);
    }
    ~TCbcCipher() {
        WipeBytes(&FCipher, sizeof(FCipher));
        WipeBytes(FChain, sizeof(FChain));
    }
    TCbcCipher(const TCbcCipher&) = delete;
    TCbcCipher& operator=(const TCbcCipher&) = delete;

    // Whole blocks in place; ASize is a multiple of the block size.
    void EncryptBlocks(uint8_t* AData, size_t ASize) {
        for (size_t Pos = 0; Pos < ASize; Pos += TCrypto::BlockSize) {
            uint8_t* Block = AData + Pos;
            // CBC: each plaintext block is XORed with the previous ciphertext block (the vector at
            // first), then enciphered, and the result becomes the next chaining value.
            for (size_t i = 0; i < TCrypto::BlockSize; ++i)
                Block[i] ^= FChain[i];
            twofish_encrypt(&FCipher, TCrypto::BlockSize, Block, Block);
            std::memcpy(FChain, Block, TCrypto::BlockSize);
        }
    }
    void DecryptBlocks(uint8_t* AData, size_t ASize) {
        uint8_t Cipher[TCrypto::BlockSize];
        for (size_t Pos = 0; Pos < ASize; Pos += TCrypto::BlockSize) {
            uint8_t* Block = AData + Pos;
            // The ciphertext is saved before the in-place decryption overwrites it, because it is
            // the next chaining value.
            std::memcpy(Cipher, Block, TCrypto::BlockSize);
            twofish_decrypt(&FCipher, TCrypto::BlockSize, Block, Block);
            for (size_t i = 0; i < TCrypto::BlockSize; ++i)
                Block[i] ^= FChain[i];
            std::memcpy(FChain, Cipher, TCrypto::BlockSize);
        }
        WipeBytes(Cipher, sizeof(Cipher));
    }
    // The final partial block (fewer than 16 bytes), the same both ways: XOR with the enciphered
    // chaining value.
    void Tail(uint8_t* AData, size_t ASize) {
        uint8_t Stream[TCrypto::BlockSize];
        // The chaining value here is the last full ciphertext block, or the vector when the data
        // is shorter than a block; encryption and decryption therefore derive the same stream.
        twofish_encrypt(&FCipher, TCrypto::BlockSize, Stream, FChain);
        for (size_t i = 0; i < ASize; ++i)
            AData[i] ^= Stream[i];
        WipeBytes(Stream, sizeof(Stream));
    }

private:
    twofish_ctx FCipher;
    uint8_t FChain[TCrypto::BlockSize];
};

// Reads up to ASize bytes; fewer only at the end of the stream.
size_t ReadSome(std::istream& AIn, uint8_t* AData, size_t ASize) {
    AIn.read(reinterpret_cast<char*>(AData), static_cast<std::streamsize>(ASize));
    // Only bad() throws: reaching the end sets failbit and eofbit, which is the expected way a
    // short read ends.
    if (AIn.bad()) throw ECryptoError("Stream read error");
    return static_cast<size_t>(AIn.gcount());
}

void Write(std::ostream& AOut, const uint8_t* AData, size_t ASize) {
    AOut.write(reinterpret_cast<const char*>(AData), static_cast<std::streamsize>(ASize));
    if (!AOut) throw ECryptoError("Stream write error");
}

// Runs the cipher over AIn to its end, chunk by chunk; a partial block can only be the last.
template <bool AEncrypt> void RunCipher(TCbcCipher& ACipher, std::istream& AIn, std::ostream& AOut) {
    std::vector<uint8_t> Buffer(ChunkSize);
    for (;;) {
        size_t Got = ReadSome(AIn, Buffer.data(), Buffer.size());
        // E.g. 37 bytes read: Whole is 32, and the last 5 go through Tail.
        size_t Whole = Got - Got % TCrypto::BlockSize;
        if (AEncrypt)
            ACipher.EncryptBlocks(Buffer.data(), Whole);
        else
            ACipher.DecryptBlocks(Buffer.data(), Whole);
        if (Whole < Got) ACipher.Tail(Buffer.data() + Whole, Got - Whole);
        Write(AOut, Buffer.data(), Got);
        // An input that is an exact multiple of the chunk ends with one extra round that reads and
        // writes 0 bytes.
        if (Got < Buffer.size()) break;
    }
    WipeBytes(Buffer.data(), Buffer.size());
}

int HexValue(char C) {
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    return -1;
}

} // namespace

std::string ConfiguredKey(const char* AEnvironment, const char* ASetting, std::string_view ADefault) {
    // An environment value wins only if non-empty, then a non-empty setting, then the default.
    if (const char* Env = std::getenv(AEnvironment); Env && *Env) return Env;
    if (std::string Setting = TFolders::SystemIniValue(ASetting); !Setting.empty()) return Setting;
    return std::string(ADefault);
}

void WipeBytes(void* AData, size_t ASize) {
    // explicit_bzero is not removed by the optimiser as a dead store would be. Null or zero size
    // does nothing.
    if (AData && ASize) explicit_bzero(AData, ASize);
}

std::string HexEncode(std::span<const uint8_t> ABytes) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string Result;
    Result.reserve(ABytes.size() * 2);
    for (uint8_t B : ABytes) {
        // High nibble first, e.g. 0x3C gives "3C".
        Result.push_back(Digits[B >> 4]);
        Result.push_back(Digits[B & 0x0F]);
    }
    return Result;
}

std::vector<uint8_t> HexDecode(std::string_view AText) {
    if (AText.size() % 2 != 0) throw ECryptoError("Invalid hexadecimal text: odd length");
    std::vector<uint8_t> Result(AText.size() / 2);
    for (size_t i = 0; i < Result.size(); ++i) {
        int High = HexValue(AText[2 * i]);
        int Low = HexValue(AText[2 * i + 1]);
        if (High < 0 || Low < 0)
            throw ECryptoError("Invalid hexadecimal text at position " + std::to_string(2 * i + 1));
        Result[i] = static_cast<uint8_t>(High << 4 | Low);
    }
    return Result;
}

TCrypto::TCrypto() : FRandom(&TCrypto::SystemRandom) {}

// An empty source falls back to the system one.
TCrypto::TCrypto(TRandomSource ARandom) : FRandom(ARandom ? std::move(ARandom) : &TCrypto::SystemRandom) {}

TCrypto::~TCrypto() = default;

void TCrypto::SystemRandom(std::span<uint8_t> ABytes) {
    size_t Done = 0;
    while (Done < ABytes.size()) {
        ssize_t Got = getrandom(ABytes.data() + Done, ABytes.size() - Done, 0);
        if (Got < 0) {
            // An interrupted call is simply retried; partial results are accumulated through Done.
            if (errno == EINTR) continue;
            // Never fall back to a weaker source: salt and vector must not be guessable.
            throw ECryptoError(std::string("No random bytes from the system: ") + std::strerror(errno));
        }
        Done += static_cast<size_t>(Got);
    }
}

void TCrypto::DoEncryptStream(std::istream& AIn, std::ostream& AOut, std::string_view APassphrase) {
    std::array<uint8_t, HeaderSize> Header;
    std::span<uint8_t> Salt(Header.data(), SaltSize), Vector(Header.data() + SaltSize, VectorSize);
    FRandom(Salt);
    FRandom(Vector);
    // The header goes out before any body byte, matching the order DoDecryptStream reads.
    Write(AOut, Header.data(), Header.size());
    TCbcCipher Cipher(Salt.data(), APassphrase, Vector.data());
    RunCipher<true>(Cipher, AIn, AOut);
}

void TCrypto::DoDecryptStream(std::istream& AIn, std::ostream& AOut, std::string_view APassphrase) {
    std::array<uint8_t, HeaderSize> Header;
    // Any shorter input, even an empty one, has no complete salt and vector, so it is rejected.
    if (ReadSome(AIn, Header.data(), Header.size()) < Header.size())
        throw ECryptoError("Stream read error: the enciphered data is shorter than its header");
    TCbcCipher Cipher(Header.data(), APassphrase, Header.data() + SaltSize);
    RunCipher<false>(Cipher, AIn, AOut);
}

namespace {
// Opens the input, creates the output, then runs the stream operation over them.
template <class TRun>
void RunOnFiles(const std::filesystem::path& AInFile, const std::filesystem::path& AOutFile, TRun ARun) {
    std::ifstream In(AInFile, std::ios::binary);
    if (!In) throw ECryptoError("Cannot open file \"" + AInFile.string() + "\"");
    std::ofstream Out(AOutFile, std::ios::binary | std::ios::trunc);
    if (!Out) throw ECryptoError("Cannot create file \"" + AOutFile.string() + "\"");
    ARun(In, Out);
    // close() flushes, so a write error that only shows there is still caught.
    Out.close();
    if (!Out) throw ECryptoError("Cannot write file \"" + AOutFile.string() + "\"");
}
} // namespace

void TCrypto::DoEncryptFile(const std::filesystem::path& AInFile, const std::filesystem::path& AOutFile,
                            std::string_view APassphrase) {
    RunOnFiles(AInFile, AOutFile,
               [&](std::istream& AIn, std::ostream& AOut) { DoEncryptStream(AIn, AOut, APassphrase); });
}

void TCrypto::DoDecryptFile(const std::filesystem::path& AInFile, const std::filesystem::path& AOutFile,
                            std::string_view APassphrase) {
    RunOnFiles(AInFile, AOutFile,
               [&](std::istream& AIn, std::ostream& AOut) { DoDecryptStream(AIn, AOut, APassphrase); });
}

std::vector<uint8_t> TCrypto::EncryptBytes(std::span<const uint8_t> APlain, std::string_view APassphrase) {
    std::vector<uint8_t> Result(HeaderSize + APlain.size());
    std::span<uint8_t> Salt(Result.data(), SaltSize), Vector(Result.data() + SaltSize, VectorSize);
    FRandom(Salt);
    FRandom(Vector);
    TCbcCipher Cipher(Salt.data(), APassphrase, Vector.data());
    uint8_t* Body = Result.data() + HeaderSize;
    if (!APlain.empty()) std::memcpy(Body, APlain.data(), APlain.size());
    // E.g. 20 plain bytes: one enciphered block of 16, then a 4-byte tail; the result has
    // HeaderSize + 20 bytes.
    size_t Whole = APlain.size() - APlain.size() % BlockSize;
    Cipher.EncryptBlocks(Body, Whole);
    Cipher.Tail(Body + Whole, APlain.size() - Whole);
    return Result;
}

std::vector<uint8_t> TCrypto::DecryptBytes(std::span<const uint8_t> ACipher, std::string_view APassphrase) {
    if (ACipher.size() < HeaderSize)
        throw ECryptoError("Stream read error: the enciphered data is shorter than its header");
    TCbcCipher Cipher(ACipher.data(), APassphrase, ACipher.data() + SaltSize);
    // A cipher of exactly HeaderSize bytes gives an empty result; Tail then does nothing with a
    // size of 0.
    std::vector<uint8_t> Result(ACipher.begin() + HeaderSize, ACipher.end());
    size_t Whole = Result.size() - Result.size() % BlockSize;
    Cipher.DecryptBlocks(Result.data(), Whole);
    Cipher.Tail(Result.data() + Whole, Result.size() - Whole);
    return Result;
}

std::string TCrypto::EncryptString(std::string_view AString, std::string_view APassphrase) {
    // Empty text maps to empty text rather than a bare header, and DecryptString maps it back the
    // same way.
    if (AString.empty()) return {};
    std::vector<uint8_t> Cipher =
        EncryptBytes({reinterpret_cast<const uint8_t*>(AString.data()), AString.size()}, APassphrase);
    return HexEncode(Cipher);
}

std::string TCrypto::DecryptString(std::string_view AString, std::string_view APassphrase) {
    if (AString.empty()) return {};
    std::vector<uint8_t> Plain = DecryptBytes(HexDecode(AString), APassphrase);
    std::string Result(Plain.begin(), Plain.end());
    // The plain bytes are wiped once copied, so only the returned string holds them.
    WipeBytes(Plain.data(), Plain.size());
    return Result;
}
