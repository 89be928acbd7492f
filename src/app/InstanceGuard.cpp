#include "InstanceGuard.h"

#include "core/Folders.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

std::string TInstanceGuard::LockFile() {
    if (const char* Runtime = std::getenv("XDG_RUNTIME_DIR"); Runtime && *Runtime)
        return IncludeTrailingSeparator(Runtime) + LockFileName;
    return TFolders::UserDataFolder() + "/" + LockFileName;
}

bool TInstanceGuard::AlreadyRunning(const std::string& ALockFile) {
    Release();
    const int Fd = ::open(ALockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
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
