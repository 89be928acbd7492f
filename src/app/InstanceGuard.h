#pragma once
// One running instance per user, and never two on one data folder: exclusive locks on lock
// files that the system releases when the process ends, however it ends.
#include <string>

class TInstanceGuard {
public:
    static constexpr const char* LockFileName = "KordavexIII.lock";

    TInstanceGuard() = default;
    ~TInstanceGuard() { Release(); }
    TInstanceGuard(const TInstanceGuard&) = delete;
    TInstanceGuard& operator=(const TInstanceGuard&) = delete;

    // The user's lock: ".KordavexIII.lock" in the home folder of the user database (not $HOME,
    // not the session's runtime folder, so every session of the user finds the same file).
    // KORDAVEX_INSTANCE_LOCK names another file (tests that run programs side by side).
    static std::string UserLockFile();
    // The data folder's lock: "KordavexIII.lock" in the user data folder AFolder.
    static std::string DataLockFile(const std::string& AFolder);
    // Takes the lock; true when another instance already holds it. A lock file that cannot be
    // opened (no folder yet) guards nothing and answers false.
    bool AlreadyRunning(const std::string& ALockFile);
    bool Holds() const { return FFd >= 0; }
    void Release();

private:
    int FFd = -1;
};
