#include "IniFile.h"

#include "core/KordavexError.h"

#include <SimpleIni.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unistd.h>

struct TMemIniFile::TImpl {
    // UTF-8, one value per key (a repeated key keeps the last value), no multi-line values.
    CSimpleIniA Ini{true, false, false};
    TImpl() { Ini.SetSpaces(false); }
};

namespace {

std::string Trim(const std::string& S) {
    size_t B = 0, E = S.size();
    while (B < E && std::isspace(static_cast<unsigned char>(S[B])))
        ++B;
    while (E > B && std::isspace(static_cast<unsigned char>(S[E - 1])))
        --E;
    return S.substr(B, E - B);
}

bool SameText(std::string_view A, std::string_view B) {
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
               return std::tolower(static_cast<unsigned char>(X)) ==
                      std::tolower(static_cast<unsigned char>(Y));
           });
}

std::string LocaleDecimalPoint() {
    const std::lconv* L = std::localeconv();
    return (L && L->decimal_point && *L->decimal_point) ? std::string(L->decimal_point) : std::string(".");
}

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
    if (FFileName.empty() || !std::filesystem::exists(FFileName, Ec)) return;
    if (std::filesystem::is_directory(FFileName, Ec))
        throw EKordavexError("Cannot read file \"" + FFileName.string() + "\": it is a folder");
    std::ifstream In(FFileName, std::ios::binary);
    if (!In) throw EKordavexError("Cannot open file \"" + FFileName.string() + "\": " + std::strerror(errno));
    std::ostringstream Text;
    Text << In.rdbuf();
    if (In.bad()) throw EKordavexError("Cannot read file \"" + FFileName.string() + "\"");
    SetText(Text.str());
}

TMemIniFile::~TMemIniFile() = default;

std::string TMemIniFile::GetText() const {
    std::string Text;
    RaiseIniError(FImpl->Ini.Save(Text, false), "Cannot format ini file");
    return Text;
}

void TMemIniFile::SetText(const std::string& AText) {
    FImpl->Ini.Reset();
    RaiseIniError(FImpl->Ini.LoadData(AText), "Cannot parse ini file \"" + FFileName.string() + "\"");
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

bool TMemIniFile::ReadBool(const std::string& ASection, const std::string& AIdent, bool ADefault) const {
    const char* V = FImpl->Ini.GetValue(ASection.c_str(), AIdent.c_str());
    if (!V) return ADefault;
    std::string Text = Trim(V);
    if (SameText(Text, "true")) return true;
    if (SameText(Text, "false")) return false;
    int32_t N = 0;
    return TryTextToInteger(Text, N) ? N != 0 : ADefault;
}

int32_t TMemIniFile::ReadInteger(const std::string& ASection, const std::string& AIdent,
                                 int32_t ADefault) const {
    const char* V = FImpl->Ini.GetValue(ASection.c_str(), AIdent.c_str());
    int32_t N = 0;
    return V && TryTextToInteger(V, N) ? N : ADefault;
}

double TMemIniFile::ReadFloat(const std::string& ASection, const std::string& AIdent, double ADefault) const {
    const char* V = FImpl->Ini.GetValue(ASection.c_str(), AIdent.c_str());
    double X = 0;
    return V && TryLocaleTextToFloat(V, X) ? X : ADefault;
}

void TMemIniFile::WriteString(const std::string& ASection, const std::string& AIdent,
                              const std::string& AValue) {
    RaiseIniError(FImpl->Ini.SetValue(ASection.c_str(), AIdent.c_str(), AValue.c_str()),
                  "Cannot write ini value");
}

void TMemIniFile::WriteBool(const std::string& ASection, const std::string& AIdent, bool AValue) {
    WriteString(ASection, AIdent, AValue ? "1" : "0");
}

void TMemIniFile::WriteInteger(const std::string& ASection, const std::string& AIdent, int32_t AValue) {
    WriteString(ASection, AIdent, std::to_string(AValue));
}

void TMemIniFile::WriteFloat(const std::string& ASection, const std::string& AIdent, double AValue) {
    WriteString(ASection, AIdent, FloatToLocaleText(AValue));
}

void TMemIniFile::DeleteKey(const std::string& ASection, const std::string& AIdent) {
    FImpl->Ini.Delete(ASection.c_str(), AIdent.c_str(), true);
}

void TMemIniFile::EraseSection(const std::string& ASection) {
    FImpl->Ini.Delete(ASection.c_str(), nullptr);
}

void TMemIniFile::UpdateFile() {
    if (FFileName.empty()) throw EKordavexError("Ini file has no file name");
    std::string Text = GetText();
    std::filesystem::path Temp = FFileName;
    Temp += ".tmp" + std::to_string(::getpid());
    {
        std::ofstream Out(Temp, std::ios::binary | std::ios::trunc);
        if (!Out)
            throw EKordavexError("Cannot create file \"" + FFileName.string() +
                                 "\": " + std::strerror(errno));
        Out.write(Text.data(), static_cast<std::streamsize>(Text.size()));
        Out.flush();
        if (!Out) {
            std::error_code Ignore;
            std::filesystem::remove(Temp, Ignore);
            throw EKordavexError("Cannot write file \"" + FFileName.string() + "\"");
        }
    }
    std::error_code Ec;
    std::filesystem::rename(Temp, FFileName, Ec);
    if (Ec) {
        std::error_code Ignore;
        std::filesystem::remove(Temp, Ignore);
        throw EKordavexError("Cannot write file \"" + FFileName.string() + "\": " + Ec.message());
    }
}

std::string TMemIniFile::FloatToLocaleText(double AValue) {
    // 15 significant digits, the decimal separator of the current number format.
    char Buffer[64];
    std::snprintf(Buffer, sizeof(Buffer), "%.15g", AValue);
    return Buffer;
}

bool TMemIniFile::TryLocaleTextToFloat(const std::string& AText, double& AValue) {
    std::string Text = Trim(AText);
    if (Text.empty()) return false;
    // Parsed locale-free: the current decimal separator becomes a point. A point is read as
    // well, so a file written under another number format keeps its values.
    std::string Point = LocaleDecimalPoint();
    if (Point != ".") {
        auto Pos = Text.find(Point);
        if (Pos != std::string::npos) Text.replace(Pos, Point.size(), ".");
    }
    const char* B = Text.data();
    const char* E = B + Text.size();
    if (*B == '+') ++B;
    double X = 0;
    auto [Ptr, Ec] = std::from_chars(B, E, X);
    if (Ec != std::errc() || Ptr != E || !std::isfinite(X)) return false;
    AValue = X;
    return true;
}

bool TMemIniFile::TryTextToInteger(const std::string& AText, int32_t& AValue) {
    std::string Text = Trim(AText);
    const char* B = Text.data();
    const char* E = B + Text.size();
    bool Negative = false;
    if (B < E && (*B == '-' || *B == '+')) Negative = *B++ == '-';
    int Base = 10;
    if (B < E && *B == '$') {
        Base = 16;
        ++B;
    } else if (E - B > 2 && B[0] == '0' && (B[1] == 'x' || B[1] == 'X')) {
        Base = 16;
        B += 2;
    }
    if (B == E || *B == '-' || *B == '+') return false;
    uint64_t Magnitude = 0;
    auto [Ptr, Ec] = std::from_chars(B, E, Magnitude, Base);
    if (Ec != std::errc() || Ptr != E) return false;
    int64_t V = Negative ? -static_cast<int64_t>(Magnitude) : static_cast<int64_t>(Magnitude);
    if (Magnitude > uint64_t(INT32_MAX) + 1 || V < INT32_MIN || V > INT32_MAX) return false;
    AValue = static_cast<int32_t>(V);
    return true;
}
