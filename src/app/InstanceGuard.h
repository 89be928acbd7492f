#pragma once
// One running instance per user: an exclusive lock on a lock file that the system releases
// when the process ends, however it ends.
#include <string>

class TInstanceGuard {
public:
    static constexpr const char* LockFileName = "KordavexIII.lock";

    TInstanceGuard() = default;
    ~TInstanceGuard() { Release(); }
    TInstanceGuard(const TInstanceGuard&) = delete;
    TInstanceGuard& operator=(const TInstanceGuard&) = delete;

    // The lock file: $XDG_RUNTIME_DIR, else the user data folder.
    static std::string LockFile();
    // Takes the lock; true when another instance already holds it. A lock file that cannot be
    // opened (no folder yet) guards nothing and answers false.
    bool AlreadyRunning(const std::string& ALockFile = LockFile());
    bool Holds() const { return FFd >= 0; }
    void Release();

private:
    int FFd = -1;
};
