/*
 * Implements the in-memory ini file over SimpleIni. The constructor loads the file text into the
 * parser held by TImpl, reads and writes go straight to that parser, and UpdateFile serialises it
 * with GetText and replaces the file atomically. SetText and a successful UpdateFile clear
 * FModified, while each write, and each delete that removed something, sets it. Values are stored
 * as text, so typed reads parse with TryTextToInteger or TryTextToFloat and fall back to the
 * caller's default on anything rejected; parser errors become EKordavexError.
 */
#include "IniFile.h"

#include "core/AtomicFile.h"
#include "core/KordavexError.h"
#include "core/RegularFile.h"

#include <SimpleIni.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

struct TMemIniFile::TImpl {
    // UTF-8, one value per key (a repeated key keeps the last value), no multi-line values.
    CSimpleIniA Ini{true, false, false};
    // SetSpaces(false) writes key=value with no spaces around the equals sign.
    TImpl() { Ini.SetSpaces(false); }
};

// Trims both ends only; an all-space string gives an empty one.
std::string TrimText(const std::string& S) {
    size_t B = 0, E = S.size();
    while (B < E && std::isspace(static_cast<unsigned char>(S[B])))
        ++B;
    while (E > B && std::isspace(static_cast<unsigned char>(S[E - 1])))
        --E;
    return S.substr(B, E - B);
}

std::string LowerAscii(std::string S) {
    for (char& C : S)
        C = char(std::tolower(static_cast<unsigned char>(C)));
    return S;
}

namespace {

bool SameText(std::string_view A, std::string_view B) {
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
               return std::tolower(static_cast<unsigned char>(X)) ==
                      std::tolower(static_cast<unsigned char>(Y));
           });
}

// Non-negative SimpleIni codes mean success; for SI_FILE the reason comes from errno, so this must
// run right after the failing call.
void RaiseIniError(SI_Error AError, const std::string& AWhat) {
    if (AError >= 0) return;
    const char* Why = AError == SI_NOMEM  ? "out of memory"
                      : AError == SI_FILE ? std::strerror(errno)
                                          : "failed";
    throw EKordavexError(AWhat + ": " + Why);
}

} // namespace

TMemIniFile::TMemIniFile(std::filesystem::path AFileName)
    : FFileName(std::move(AFileName)), FImpl(new TImpl) {
    std::error_code Ec;
    // A missing file, or one whose existence cannot be checked, leaves the content empty and
    // FModified false.
    if (FFileName.empty() || !std::filesystem::exists(FFileName, Ec)) return;
    // Only a regular file of a sane size is read: a FIFO or a device would hang or never end.
    const std::string Text = ReadRegularFile(FFileName.string(), MaxFileSize);
    // The reader would stop at a NUL and drop the rest of the file without a word.
    if (Text.find('\0') != std::string::npos)
        throw EKordavexError("Cannot read file \"" + FFileName.string() + "\": it contains a NUL byte");
    SetText(Text);
}

TMemIniFile::~TMemIniFile() = default;

std::string TMemIniFile::GetText() const {
    std::string Text;
    // The false argument leaves out the UTF-8 byte-order mark.
    RaiseIniError(FImpl->Ini.Save(Text, false), "Cannot format ini file");
    return Text;
}

void TMemIniFile::SetText(const std::string& AText) {
    // Reset comes first because LoadData adds to what the parser already holds, so old keys would
    // otherwise survive.
    FImpl->Ini.Reset();
    RaiseIniError(FImpl->Ini.LoadData(AText), "Cannot parse ini file \"" + FFileName.string() + "\"");
    FModified = false;
}

bool TMemIniFile::SectionExists(const std::string& ASection) const {
    return FImpl->Ini.GetSection(ASection.c_str()) != nullptr;
}

bool TMemIniFile::ValueExists(const std::string& ASection, const std::string& AIdent) const {
    return FImpl->Ini.GetValue(ASection.c_str(), AIdent.c_str()) != nullptr;
}

std::vector<std::string> TMemIniFile::ReadSections() const {
    CSimpleIniA::TNamesDepend Names;
    FImpl->Ini.GetAllSections(Names);
    // GetAllSections gives no defined order; sorting by load order returns the sections as they
    // appear in the file.
    Names.sort(CSimpleIniA::Entry::LoadOrder());
    std::vector<std::string> Result;
    for (const auto& N : Names)
        Result.emplace_back(N.pItem);
    return Result;
}

std::vector<std::string> TMemIniFile::ReadSection(const std::string& ASection) const {
    CSimpleIniA::TNamesDepend Names;
    FImpl->Ini.GetAllKeys(ASection.c_str(), Names);
    Names.sort(CSimpleIniA::Entry::LoadOrder());
    std::vector<std::string> Result;
    for (const auto& N : Names)
        Result.emplace_back(N.pItem);
    return Result;
}

std::string TMemIniFile::ReadString(const std::string& ASection, const std::string& AIdent,
                                    const std::string& ADefault) const {
    const char* V = FImpl->Ini.GetValue(ASection.c_str(), AIdent.c_str());
    return V ? std::string(V) : ADefault;
}

// Accepts true or false in any case, or an integer where nonzero is true: "0x10" returns true, and
// "yes" returns ADefault.
bool TMemIniFile::ReadBool(const std::string& ASection, const std::string& AIdent, bool ADefault) const {
    const char* V = FImpl->Ini.GetValue(ASection.c_str(), AIdent.c_str());
    if (!V) return ADefault;
    std::string Text = TrimText(V);
    if (SameText(Text, "true")) return true;
    if (SameText(Text, "false")) return false;
    int32_t N = 0;
    return TryTextToInteger(Text, N) ? N != 0 : ADefault;
}

int32_t TMemIniFile::ReadInteger(const std::string& ASection, const std::string& AIdent,
                                 int32_t ADefault) const {
    const char* V = FImpl->Ini.GetValue(ASection.c_str(), AIdent.c_str());
    int32_t N = 0;
    // A missing key and text that TryTextToInteger rejects, such as "12abc" or "3000000000", both
    // give ADefault.
    return V && TryTextToInteger(V, N) ? N : ADefault;
}

double TMemIniFile::ReadFloat(const std::string& ASection, const std::string& AIdent, double ADefault) const {
    const char* V = FImpl->Ini.GetValue(ASection.c_str(), AIdent.c_str());
    double X = 0;
    return V && TryTextToFloat(V, X) ? X : ADefault;
}

void TMemIniFile::WriteString(const std::string& ASection, const std::string& AIdent,
                              const std::string& AValue) {
    RaiseIniError(FImpl->Ini.SetValue(ASection.c_str(), AIdent.c_str(), AValue.c_str()),
                  "Cannot write ini value");
    FModified = true;
}

void TMemIniFile::WriteBool(const std::string& ASection, const std::string& AIdent, bool AValue) {
    // Booleans are stored as 1 and 0, which ReadBool reads back through its integer path.
    WriteString(ASection, AIdent, AValue ? "1" : "0");
}

void TMemIniFile::WriteInteger(const std::string& ASection, const std::string& AIdent, int32_t AValue) {
    WriteString(ASection, AIdent, std::to_string(AValue));
}

void TMemIniFile::WriteFloat(const std::string& ASection, const std::string& AIdent, double AValue) {
    WriteString(ASection, AIdent, FloatToText(AValue));
}

void TMemIniFile::DeleteKey(const std::string& ASection, const std::string& AIdent) {
    // The true argument also removes the section once its last key is gone; FModified changes only
    // when something was deleted.
    if (FImpl->Ini.Delete(ASection.c_str(), AIdent.c_str(), true)) FModified = true;
}

void TMemIniFile::EraseSection(const std::string& ASection) {
    if (FImpl->Ini.Delete(ASection.c_str(), nullptr)) FModified = true;
}

void TMemIniFile::SetBeforeRenameHook(std::function<void(const std::filesystem::path&)> AHook) {
    SetAtomicWriteBeforeRenameHook(std::move(AHook));
}

void TMemIniFile::SetSyncWrites(bool ASync) {
    SetAtomicWriteSync(ASync);
}

void TMemIniFile::UpdateFile() {
    if (FFileName.empty()) throw EKordavexError("Ini file has no file name");
    std::string Error;
    // GetText runs before the write, so a formatting error raises before the file is touched;
    // FModified is cleared only after a successful write.
    if (!WriteFileAtomically(FFileName, GetText(), FFileMode, Error))
        throw EKordavexError("Cannot write file \"" + FFileName.string() + "\": " + Error);
    FModified = false;
}

std::string TMemIniFile::FloatToText(double AValue) {
    // 15 significant digits with a decimal point whatever the number format: files move
    // between machines.
    char Buffer[64];
    // to_chars ignores the locale; with precision 15, 0.1 gives "0.1" and 1e20 gives "1e+20", and
    // "0" is returned only when the conversion fails.
    auto [Ptr, Ec] = std::to_chars(Buffer, Buffer + sizeof(Buffer), AValue, std::chars_format::general, 15);
    return Ec == std::errc() ? std::string(Buffer, Ptr) : std::string("0");
}

bool TMemIniFile::TryTextToFloat(const std::string& AText, double& AValue) {
    std::string Text = TrimText(AText);
    if (Text.empty()) return false;
    // A decimal comma (a file written under such a number format) reads as a point.
    if (Text.find('.') == std::string::npos) {
        auto Pos = Text.find(',');
        if (Pos != std::string::npos && Text.find(',', Pos + 1) == std::string::npos) Text[Pos] = '.';
    }
    const char* B = Text.data();
    const char* E = B + Text.size();
    // from_chars does not take a leading plus sign, so it is skipped here; "inf" and "nan" parse
    // but are refused as not finite.
    if (*B == '+') ++B;
    double X = 0;
    auto [Ptr, Ec] = std::from_chars(B, E, X);
    if (Ec != std::errc() || Ptr != E || !std::isfinite(X)) return false;
    AValue = X;
    return true;
}

bool TMemIniFile::TryTextToInteger(const std::string& AText, int32_t& AValue) {
    std::string Text = TrimText(AText);
    const char* B = Text.data();
    const char* E = B + Text.size();
    bool Negative = false;
    // The sign is taken first and the digits are parsed unsigned, e.g. "-$10" becomes -16.
    if (B < E && (*B == '-' || *B == '+')) Negative = *B++ == '-';
    int Base = 10;
    if (B < E && *B == '$') {
        Base = 16;
        ++B;
    } else if (E - B > 2 && B[0] == '0' && (B[1] == 'x' || B[1] == 'X')) {
        Base = 16;
        B += 2;
    }
    // Rejects text with no digits and a second sign such as "+-5".
    if (B == E || *B == '-' || *B == '+') return false;
    uint64_t Magnitude = 0;
    auto [Ptr, Ec] = std::from_chars(B, E, Magnitude, Base);
    if (Ec != std::errc() || Ptr != E) return false;
    // The magnitude is checked before the sign is applied: negating 2^63 would overflow.
    if (Magnitude > uint64_t(INT32_MAX) + 1) return false;
    int64_t V = Negative ? -static_cast<int64_t>(Magnitude) : static_cast<int64_t>(Magnitude);
    // A magnitude of 2147483648 passes the check above, so "-2147483648" gives INT32_MIN, while
    // "2147483648" is refused here.
    if (V < INT32_MIN || V > INT32_MAX) return false;
    AValue = static_cast<int32_t>(V);
    return true;
}
