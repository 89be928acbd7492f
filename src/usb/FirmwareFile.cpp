/*
 * Turns firmware update files into images and back, all in memory. Reading goes through
 * DecryptFirmwareFile (TCrypto with the firmware key) and then UnzipFirmwareImage, which
 * DecodeFirmwareFile chains. Writing goes through ZipFirmwareImage and then TCrypto::EncryptBytes
 * in PackFirmwareFile. The ZIP side works on libzip buffer sources, so no temporary files are
 * made, and each failure surfaces as an exception rather than a return code.
 */
#include "FirmwareFile.h"

#include <zip.h>

#include <fstream>
#include <memory>

namespace {

// Built in so that existing update files read; overridable (FirmwareKey).
constexpr std::string_view KDefaultFirmwareKey = "Kx3#FwUpd!2Qv7Lm";

// Deleter for std::unique_ptr; zip_discard closes the archive without writing anything back.
struct TZipCloser {
    void operator()(zip_t* A) const { zip_discard(A); }
};
struct TZipFileCloser {
    void operator()(zip_file_t* A) const { zip_fclose(A); }
};

} // namespace

// A fresh std::string is returned on each call, so a caller may wipe its copy, as the update flow
// does after deciphering.
std::string FirmwareKey() { return ConfiguredKey("KX_FIRMWARE_KEY", "FirmwareKey", KDefaultFirmwareKey); }

std::vector<uint8_t> DecryptFirmwareFile(std::span<const uint8_t> AFile, const std::string& AKey) {
    TCrypto Crypto;
    return Crypto.DecryptBytes(AFile, AKey);
}

std::vector<uint8_t> UnzipFirmwareImage(std::span<const uint8_t> AArchive, size_t AMaxSize) {
    zip_error_t Error;
    zip_error_init(&Error);
    // With freep 0 libzip does not free AArchive's bytes, so the span must outlive the archive
    // opened below.
    zip_source_t* Source = zip_source_buffer_create(AArchive.data(), AArchive.size(), 0, &Error);
    if (!Source) {
        zip_error_fini(&Error);
        throw EFirmwareUnzipError("Cannot read the archive");
    }
    // On success the archive owns Source, and zip_discard releases both. On failure Source still
    // belongs to this code, hence the free below.
    std::unique_ptr<zip_t, TZipCloser> Zip(zip_open_from_source(Source, ZIP_RDONLY | ZIP_CHECKCONS, &Error));
    if (!Zip) {
        zip_source_free(Source);
        std::string Text = zip_error_strerror(&Error);
        zip_error_fini(&Error);
        throw EFirmwareUnzipError("Not a ZIP archive: " + Text);
    }
    zip_error_fini(&Error);
    // An empty archive, or an image packed next to any other file (2 entries), is refused.
    const zip_int64_t Entries = zip_get_num_entries(Zip.get(), 0);
    if (Entries != 1)
        throw EFirmwareUnzipError("The archive holds " + std::to_string(Entries) + " entries instead of one");
    zip_stat_t Stat;
    zip_stat_init(&Stat);
    if (zip_stat_index(Zip.get(), 0, 0, &Stat) != 0 || !(Stat.valid & ZIP_STAT_SIZE))
        throw EFirmwareUnzipError("The archive's entry has no size");
    // Refused before any data is inflated, so an oversized header costs nothing to reject.
    if (Stat.size > AMaxSize)
        throw EFirmwareUnzipError("The archive's entry is larger than a firmware image (" + std::to_string(Stat.size) +
                                  " bytes)");
    std::unique_ptr<zip_file_t, TZipFileCloser> File(zip_fopen_index(Zip.get(), 0, 0));
    if (!File) throw EFirmwareUnzipError(std::string("Cannot open the archive's entry: ") + zip_strerror(Zip.get()));
    // Read to the end (the CRC is checked there), never more than allowed whatever the header said.
    std::vector<uint8_t> Image(AMaxSize + 1);
    size_t Got = 0;
    for (;;) {
        const zip_int64_t N = zip_fread(File.get(), Image.data() + Got, Image.size() - Got);
        if (N < 0)
            throw EFirmwareUnzipError(std::string("Cannot unzip the entry: ") + zip_file_strerror(File.get()));
        if (N == 0) break;
        Got += size_t(N);
        if (Got > AMaxSize) throw EFirmwareUnzipError("The archive's entry is larger than a firmware image");
    }
    // Together with the cap, the data read must match the header's size exactly, neither shorter
    // nor longer.
    if (Got != Stat.size) throw EFirmwareUnzipError("The archive's entry is shorter than its header says");
    Image.resize(Got);
    return Image;
}

std::vector<uint8_t> DecodeFirmwareFile(std::span<const uint8_t> AFile, const std::string& AKey, size_t AMaxSize) {
    std::vector<uint8_t> Clear = DecryptFirmwareFile(AFile, AKey);
    return UnzipFirmwareImage(Clear, AMaxSize);
}

std::vector<uint8_t> ZipFirmwareImage(std::span<const uint8_t> AImage, const std::string& AEntryName) {
    zip_error_t Error;
    zip_error_init(&Error);
    zip_source_t* Target = zip_source_buffer_create(nullptr, 0, 0, &Error);
    if (!Target) throw EFirmwareUnzipError("Cannot make an archive");
    // Raises the target's reference count so that zip_close does not free it. The archive bytes
    // are read from it afterwards, and each exit frees it by hand.
    zip_source_keep(Target);
    zip_t* Zip = zip_open_from_source(Target, ZIP_TRUNCATE, &Error);
    zip_error_fini(&Error);
    if (!Zip) {
        zip_source_free(Target);
        zip_source_free(Target);
        throw EFirmwareUnzipError("Cannot make an archive");
    }
    // The entry source points at AImage without copying (freep 0). Its bytes are read only at
    // zip_close, so AImage must stay valid until then.
    zip_source_t* Entry = zip_source_buffer(Zip, AImage.data(), AImage.size(), 0);
    if (!Entry || zip_file_add(Zip, AEntryName.c_str(), Entry, ZIP_FL_ENC_UTF_8) < 0) {
        // An entry source that zip_file_add did not take still belongs to this code.
        if (Entry) zip_source_free(Entry);
        zip_discard(Zip);
        zip_source_free(Target);
        throw EFirmwareUnzipError("Cannot add the image to the archive");
    }
    if (zip_close(Zip) != 0) {
        zip_discard(Zip);
        zip_source_free(Target);
        throw EFirmwareUnzipError("Cannot write the archive");
    }
    std::vector<uint8_t> Result;
    zip_stat_t Stat;
    zip_stat_init(&Stat);
    // zip_close has written the archive into Target, which is opened again to copy the bytes out.
    if (zip_source_stat(Target, &Stat) == 0 && zip_source_open(Target) == 0) {
        Result.resize(size_t(Stat.size));
        const zip_int64_t N = zip_source_read(Target, Result.data(), Result.size());
        zip_source_close(Target);
        if (N != zip_int64_t(Result.size())) Result.clear();
    }
    zip_source_free(Target);
    if (Result.empty()) throw EFirmwareUnzipError("Cannot read the archive back");
    return Result;
}

std::vector<uint8_t> PackFirmwareFile(std::span<const uint8_t> AImage, const std::string& AKey, TCrypto& ACrypto) {
    const std::vector<uint8_t> Archive = ZipFirmwareImage(AImage);
    return ACrypto.EncryptBytes(Archive, AKey);
}

std::vector<uint8_t> ReadWholeFile(const std::string& AFileName) {
    std::ifstream In(AFileName, std::ios::binary);
    if (!In) throw ECryptoError("Cannot open file \"" + AFileName + "\"");
    // Binary mode and istreambuf_iterator keep every byte, including newlines and zeros. Reaching
    // end of file is normal; only bad() counts as an error.
    std::vector<uint8_t> Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    if (In.bad()) throw ECryptoError("Cannot read file \"" + AFileName + "\"");
    return Bytes;
}
