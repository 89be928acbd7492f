#include "InstanceGuard.h"

#include "core/Folders.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

std::string TInstanceGuard::UserLockFile() {
    if (const char* Named = std::getenv("KORDAVEX_INSTANCE_LOCK"); Named && *Named) return Named;
    std::string Home;
    std::vector<char> Buffer(16384);
    passwd Entry{};
    passwd* Found = nullptr;
    if (getpwuid_r(getuid(), &Entry, Buffer.data(), Buffer.size(), &Found) == 0 && Found && Found->pw_dir)
        Home = Found->pw_dir;
    // A user without a home still gets a file of their own.
    if (Home.empty()) return "/tmp/.KordavexIII-" + std::to_string(getuid()) + ".lock";
    return IncludeTrailingSeparator(Home) + "." + LockFileName;
}

std::string TInstanceGuard::DataLockFile(const std::string& AFolder) {
    return IncludeTrailingSeparator(AFolder) + LockFileName;
}

bool TInstanceGuard::AlreadyRunning(const std::string& ALockFile) {
    Release();
    const int Fd = ::open(ALockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (Fd < 0) return false;
    if (::flock(Fd, LOCK_EX | LOCK_NB) != 0) {
        const bool Held = errno == EWOULDBLOCK;
        ::close(Fd);
        return Held;
    }
    FFd = Fd;
    return false;
}

void TInstanceGuard::Release() {
    if (FFd < 0) return;
    // The file stays: removing it could let a third instance lock a new file beside a second
    // one still waiting on the old.
    ::close(FFd);
    FFd = -1;
}
