#include "IniFile.h"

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
    TImpl() { Ini.SetSpaces(false); }
};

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
    RaiseIniError(FImpl->Ini.Save(Text, false), "Cannot format ini file");
    return Text;
}

void TMemIniFile::SetText(const std::string& AText) {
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
    WriteString(ASection, AIdent, AValue ? "1" : "0");
}

void TMemIniFile::WriteInteger(const std::string& ASection, const std::string& AIdent, int32_t AValue) {
    WriteString(ASection, AIdent, std::to_string(AValue));
}

void TMemIniFile::WriteFloat(const std::string& ASection, const std::string& AIdent, double AValue) {
    WriteString(ASection, AIdent, FloatToText(AValue));
}

void TMemIniFile::DeleteKey(const std::string& ASection, const std::string& AIdent) {
    if (FImpl->Ini.Delete(ASection.c_str(), AIdent.c_str(), true)) FModified = true;
}

void TMemIniFile::EraseSection(const std::string& ASection) {
    if (FImpl->Ini.Delete(ASection.c_str(), nullptr)) FModified = true;
}

namespace {
std::function<void(const std::filesystem::path&)> GBeforeRename;
std::atomic<bool> GSyncWrites{true};

// Writes AText to a new file APath with AMode and forces it to the disk; false with errno set
// on failure.
bool WriteSynced(const std::filesystem::path& APath, const std::string& AText, mode_t AMode) {
    int Fd = ::open(APath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (Fd < 0) {
        errno = errno ? errno : EIO;
        return false;
    }
    auto Fail = [Fd](int AError) {
        ::close(Fd);
        errno = AError;
        return false;
    };
    // The mode of the file it replaces, whatever the umask.
    if (::fchmod(Fd, AMode) != 0) return Fail(errno);
    const char* P = AText.data();
    size_t Left = AText.size();
    while (Left > 0) {
        ssize_t N = ::write(Fd, P, Left);
        if (N < 0 && errno == EINTR) continue;
        if (N <= 0) return Fail(N < 0 ? errno : ENOSPC);
        P += N;
        Left -= size_t(N);
    }
    if (GSyncWrites.load(std::memory_order_relaxed) && ::fsync(Fd) != 0) return Fail(errno);
    return ::close(Fd) == 0;
}

void SyncFolder(const std::filesystem::path& AFile) {
    if (!GSyncWrites.load(std::memory_order_relaxed)) return;
    std::filesystem::path Folder = AFile.parent_path();
    if (Folder.empty()) Folder = ".";
    int Fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Fd < 0) return;
    ::fsync(Fd);
    ::close(Fd);
}

// The file a save really writes: a symbolic link is followed to its target (also a target that
// does not exist yet), so the link stays a link.
std::filesystem::path WriteTarget(const std::filesystem::path& AFile) {
    namespace fs = std::filesystem;
    fs::path P = AFile;
    std::error_code Ec;
    for (int Hops = 0; Hops < 40 && fs::is_symlink(fs::symlink_status(P, Ec)); ++Hops) {
        fs::path Link = fs::read_symlink(P, Ec);
        if (Ec) break;
        P = Link.is_absolute() ? Link : P.parent_path() / Link;
    }
    return P;
}

// Temporary files "NAME.tmpPID" that a save of an earlier process left behind (it crashed
// between writing and renaming): removed when that process is gone.
void RemoveStaleTemporaries(const std::filesystem::path& ATarget) {
    namespace fs = std::filesystem;
    const std::string Prefix = ATarget.filename().string() + ".tmp";
    fs::path Folder = ATarget.parent_path();
    if (Folder.empty()) Folder = ".";
    std::error_code Ec;
    for (fs::directory_iterator It(Folder, Ec), End; !Ec && It != End; It.increment(Ec)) {
        const std::string Name = It->path().filename().string();
        if (Name.size() <= Prefix.size() || Name.compare(0, Prefix.size(), Prefix) != 0) continue;
        const std::string Pid = Name.substr(Prefix.size());
        if (Pid.find_first_not_of("0123456789") != std::string::npos || Pid.size() > 9) continue;
        const pid_t Owner = pid_t(std::stol(Pid));
        if (Owner == ::getpid() || ::kill(Owner, 0) == 0 || errno != ESRCH) continue;
        std::error_code Ignore;
        if (It->is_regular_file(Ignore) && !It->is_symlink(Ignore)) fs::remove(It->path(), Ignore);
    }
}
} // namespace

void TMemIniFile::SetBeforeRenameHook(std::function<void(const std::filesystem::path&)> AHook) {
    GBeforeRename = std::move(AHook);
}

void TMemIniFile::SetSyncWrites(bool ASync) {
    GSyncWrites.store(ASync, std::memory_order_relaxed);
}

void TMemIniFile::UpdateFile() {
    if (FFileName.empty()) throw EKordavexError("Ini file has no file name");
    const std::filesystem::path Target = WriteTarget(FFileName);
    auto Fail = [&](const std::string& AWhy) {
        throw EKordavexError("Cannot write file \"" + FFileName.string() + "\": " + AWhy);
    };
    mode_t Mode = mode_t(FFileMode);
    struct stat St {};
    if (::stat(Target.c_str(), &St) == 0) {
        if (S_ISDIR(St.st_mode)) Fail("it is a folder");
        if (!S_ISREG(St.st_mode)) Fail("not a regular file");
        // A file nobody may write is kept as it is (also for a user whose rights would allow
        // replacing it).
        if ((St.st_mode & 0222) == 0 || ::access(Target.c_str(), W_OK) != 0) Fail("the file is read-only");
        Mode = St.st_mode & 07777;
        // A file meant to be private (secrets) never keeps group or other bits of an older copy.
        if ((FFileMode & 077) == 0) Mode &= ~mode_t(077);
    }
    std::string Text = GetText();
    RemoveStaleTemporaries(Target);
    // The new content goes to a temporary file in the same folder, reaches the disk, and only
    // then replaces the old file: a crash or a full disk mid-write leaves the old file whole.
    std::filesystem::path Temp = Target;
    Temp += ".tmp" + std::to_string(::getpid());
    if (!WriteSynced(Temp, Text, Mode)) {
        int E = errno;
        std::error_code Ignore;
        if (std::filesystem::is_regular_file(Temp, Ignore)) std::filesystem::remove(Temp, Ignore);
        Fail(std::strerror(E));
    }
    if (GBeforeRename) GBeforeRename(Temp);
    std::error_code Ec;
    std::filesystem::rename(Temp, Target, Ec);
    if (Ec) {
        std::error_code Ignore;
        std::filesystem::remove(Temp, Ignore);
        Fail(Ec.message());
    }
    SyncFolder(Target);
    FModified = false;
}

std::string TMemIniFile::FloatToText(double AValue) {
    // 15 significant digits with a decimal point whatever the number format: files move
    // between machines.
    char Buffer[64];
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
    // The magnitude is checked before the sign is applied: negating 2^63 would overflow.
    if (Magnitude > uint64_t(INT32_MAX) + 1) return false;
    int64_t V = Negative ? -static_cast<int64_t>(Magnitude) : static_cast<int64_t>(Magnitude);
    if (V < INT32_MIN || V > INT32_MAX) return false;
    AValue = static_cast<int32_t>(V);
    return true;
}
