#pragma once
// The program's ini file: the whole file held in memory, read when made, written by UpdateFile.
// Section and key names ignore case; keys keep their file order; unknown keys survive a save.
#include "interfaces/IniFile.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

// Text helpers of the settings files: surrounding white space removed; ASCII letters lowered.
std::string TrimText(const std::string& S);
std::string LowerAscii(std::string S);

class TMemIniFile : public TCustomIniFile {
public:
    // Reads AFileName when it exists (a missing file gives an empty content); raises
    // EKordavexError when an existing file cannot be read.
    explicit TMemIniFile(std::filesystem::path AFileName);
    ~TMemIniFile() override;

    const std::filesystem::path& FileName() const { return FFileName; }
    // Permission bits of the file UpdateFile writes (0644 unless set; 0600 keeps secrets to
    // the user).
    void SetFileMode(unsigned AMode) { FFileMode = AMode; }
    // Whether the content changed since it was read or last written.
    bool Modified() const { return FModified; }
    // The content as text (UTF-8, no byte-order mark); replaces the content from text.
    std::string GetText() const;
    void SetText(const std::string& AText);

    bool SectionExists(const std::string& ASection) const override;
    bool ValueExists(const std::string& ASection, const std::string& AIdent) const override;
    std::vector<std::string> ReadSections() const override;
    std::vector<std::string> ReadSection(const std::string& ASection) const override;

    bool ReadBool(const std::string& ASection, const std::string& AIdent, bool ADefault) const override;
    int32_t ReadInteger(const std::string& ASection, const std::string& AIdent,
                        int32_t ADefault) const override;
    double ReadFloat(const std::string& ASection, const std::string& AIdent, double ADefault) const override;
    std::string ReadString(const std::string& ASection, const std::string& AIdent,
                           const std::string& ADefault) const override;

    void WriteBool(const std::string& ASection, const std::string& AIdent, bool AValue) override;
    void WriteInteger(const std::string& ASection, const std::string& AIdent, int32_t AValue) override;
    void WriteFloat(const std::string& ASection, const std::string& AIdent, double AValue) override;
    void WriteString(const std::string& ASection, const std::string& AIdent,
                     const std::string& AValue) override;

    void DeleteKey(const std::string& ASection, const std::string& AIdent) override;
    void EraseSection(const std::string& ASection) override;
    // Writes to a temporary file beside the target, syncs it to the disk and renames it over
    // the target, so a failed or interrupted write never leaves a truncated file; raises
    // EKordavexError on failure.
    void UpdateFile() override;
    // Called between the synced temporary file and the rename (tests stop the writer there).
    static void SetBeforeRenameHook(std::function<void(const std::filesystem::path&)> AHook);
    // Whether saves force their data to the disk (default true; the fuzz target turns it off).
    static void SetSyncWrites(bool ASync);
    // Files larger than this are refused when read.
    static constexpr size_t MaxFileSize = 16 * 1024 * 1024;

    // Number text with a decimal point; reading accepts a decimal comma too. Exposed for the
    // settings files, which share the format.
    static std::string FloatToText(double AValue);
    static bool TryTextToFloat(const std::string& AText, double& AValue);
    static bool TryTextToInteger(const std::string& AText, int32_t& AValue);

private:
    struct TImpl;
    std::filesystem::path FFileName;
    std::unique_ptr<TImpl> FImpl;
    unsigned FFileMode = 0644;
    bool FModified = false;
};
