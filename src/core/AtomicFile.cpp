#include "AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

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

void SetAtomicWriteBeforeRenameHook(std::function<void(const std::filesystem::path&)> AHook) {
    GBeforeRename = std::move(AHook);
}

void SetAtomicWriteSync(bool ASync) {
    GSyncWrites.store(ASync, std::memory_order_relaxed);
}

bool WriteFileAtomically(const std::filesystem::path& AFile, const std::string& AText, unsigned ANewMode,
                         std::string& AError) {
    AError.clear();
    const std::filesystem::path Target = WriteTarget(AFile);
    auto Fail = [&](const std::string& AWhy) {
        AError = AWhy;
        return false;
    };
    mode_t Mode = mode_t(ANewMode);
    struct stat St {};
    if (::stat(Target.c_str(), &St) == 0) {
        if (S_ISDIR(St.st_mode)) return Fail("it is a folder");
        if (!S_ISREG(St.st_mode)) return Fail("not a regular file");
        // A file nobody may write is kept as it is (also for a user whose rights would allow
        // replacing it).
        if ((St.st_mode & 0222) == 0 || ::access(Target.c_str(), W_OK) != 0)
            return Fail("the file is read-only");
        Mode = St.st_mode & 07777;
        // A file meant to be private (secrets) never keeps group or other bits of an older copy.
        if ((ANewMode & 077) == 0) Mode &= ~mode_t(077);
    }
    RemoveStaleTemporaries(Target);
    std::filesystem::path Temp = Target;
    Temp += ".tmp" + std::to_string(::getpid());
    if (!WriteSynced(Temp, AText, Mode)) {
        const int E = errno;
        std::error_code Ignore;
        if (std::filesystem::is_regular_file(Temp, Ignore)) std::filesystem::remove(Temp, Ignore);
        return Fail(std::strerror(E));
    }
    if (GBeforeRename) GBeforeRename(Temp);
    std::error_code Ec;
    std::filesystem::rename(Temp, Target, Ec);
    if (Ec) {
        std::error_code Ignore;
        std::filesystem::remove(Temp, Ignore);
        return Fail(Ec.message());
    }
    SyncFolder(Target);
    return true;
}
