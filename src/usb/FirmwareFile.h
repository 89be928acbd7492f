#pragma once
// Firmware update files ("FWUpd*.kv3"): the enciphered stream (TCrypto, firmware key) of a ZIP
// archive holding exactly one entry, the image. Decoding is bounded: one entry, its declared and
// read size capped, read to the end so that the archive's CRC check runs. Any thread.
#include "core/Crypto.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The archive is not a ZIP with exactly one readable entry of at most the allowed size.
class EFirmwareUnzipError : public EKordavexError {
public:
    using EKordavexError::EKordavexError;
};

// The firmware key: environment KX_FIRMWARE_KEY, else the system ini's FirmwareKey, else the
// built-in one. It keeps casual readers out of the images; it protects nothing from anyone who has
// the program.
std::string FirmwareKey();

// Deciphers an update file's bytes (ECryptoError when it is shorter than salt and vector).
std::vector<uint8_t> DecryptFirmwareFile(std::span<const uint8_t> AFile, const std::string& AKey);
// The one entry of the ZIP archive AArchive, at most AMaxSize bytes (EFirmwareUnzipError).
std::vector<uint8_t> UnzipFirmwareImage(std::span<const uint8_t> AArchive, size_t AMaxSize);
// Both steps, as the update reads a file.
std::vector<uint8_t> DecodeFirmwareFile(std::span<const uint8_t> AFile, const std::string& AKey, size_t AMaxSize);

// A ZIP archive with the one entry AEntryName holding AImage (deflated).
std::vector<uint8_t> ZipFirmwareImage(std::span<const uint8_t> AImage, const std::string& AEntryName = "firmware.bin");
// An update file: the image zipped and enciphered. ACrypto chooses the random source.
std::vector<uint8_t> PackFirmwareFile(std::span<const uint8_t> AImage, const std::string& AKey, TCrypto& ACrypto);

// The whole file, or an ECryptoError naming it.
std::vector<uint8_t> ReadWholeFile(const std::string& AFileName);
