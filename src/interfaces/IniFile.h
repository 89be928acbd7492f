#pragma once
// Ini-format files (state files, settings files): sections of key=value lines, names matched
// without regard to case. Reads take a default that is returned when the key is missing or its
// text does not parse.
#include <cstdint>
#include <string>
#include <vector>

class TCustomIniFile {
public:
    virtual ~TCustomIniFile() = default;

    virtual bool SectionExists(const std::string& ASection) const = 0;
    virtual bool ValueExists(const std::string& ASection, const std::string& AIdent) const = 0;
    virtual std::vector<std::string> ReadSections() const = 0;
    // Keys of one section in file order.
    virtual std::vector<std::string> ReadSection(const std::string& ASection) const = 0;

    // "0" is False, any other integer True (the words true/false are accepted as well).
    virtual bool ReadBool(const std::string& ASection, const std::string& AIdent, bool ADefault) const = 0;
    // Decimal, or hexadecimal with "$" or "0x".
    virtual int32_t ReadInteger(const std::string& ASection, const std::string& AIdent,
                                int32_t ADefault) const = 0;
    // Decimal text in the current number format (a point is accepted too).
    virtual double ReadFloat(const std::string& ASection, const std::string& AIdent,
                             double ADefault) const = 0;
    virtual std::string ReadString(const std::string& ASection, const std::string& AIdent,
                                   const std::string& ADefault) const = 0;

    // Booleans as "1"/"0"; floats in the current number format.
    virtual void WriteBool(const std::string& ASection, const std::string& AIdent, bool AValue) = 0;
    virtual void WriteInteger(const std::string& ASection, const std::string& AIdent, int32_t AValue) = 0;
    virtual void WriteFloat(const std::string& ASection, const std::string& AIdent, double AValue) = 0;
    virtual void WriteString(const std::string& ASection, const std::string& AIdent,
                             const std::string& AValue) = 0;

    virtual void DeleteKey(const std::string& ASection, const std::string& AIdent) = 0;
    virtual void EraseSection(const std::string& ASection) = 0;
    // Writes the content to the file it was made for; raises on failure.
    virtual void UpdateFile() = 0;
};
