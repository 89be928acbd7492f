/*
 * Checks that TInstanceGuard lets only one holder own a lock file at a time, that a lock file it
 * cannot create leaves it holding nothing without reporting another instance, and how the user and
 * data lock paths are chosen from the environment.
 */
#include "app/InstanceGuard.h"
#include "../core/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

TEST(InstanceGuardTest, SecondHolderIsRefusedUntilTheFirstLetsGo) {
    TTempFolder Temp;
    const std::string Lock = Temp / "KordavexIII.lock";
    TInstanceGuard First, Second;
    // False means this guard took the lock itself, which Holds then confirms.
    EXPECT_FALSE(First.AlreadyRunning(Lock));
    EXPECT_TRUE(First.Holds());
    // A second guard in the same process is refused while the first still holds the file.
    EXPECT_TRUE(Second.AlreadyRunning(Lock));
    EXPECT_FALSE(Second.Holds());
    First.Release();
    EXPECT_FALSE(Second.AlreadyRunning(Lock));
    EXPECT_TRUE(Second.Holds());
}

TEST(InstanceGuardTest, AnUnusableLockFileGuardsNothing) {
    TInstanceGuard G;
    // The folder does not exist, so the file cannot be opened; the guard answers false rather than
    // blocking start-up.
    EXPECT_FALSE(G.AlreadyRunning("/nonexistent-folder/KordavexIII.lock"));
    EXPECT_FALSE(G.Holds());
}

// The user's lock is the same file whatever the session's environment says; only the test hook
// names another.
TEST(InstanceGuardTest, TheUsersLockDoesNotFollowTheSessionEnvironment) {
    struct TSaved {
        const char* Name;
        std::optional<std::string> Value;
    } Saved[] = {{"XDG_RUNTIME_DIR", {}}, {"HOME", {}}, {"KORDAVEX_INSTANCE_LOCK", {}}};
    // Keeping each variable as an optional tells unset apart from set, so the loop at the end can
    // put back the exact prior environment.
    for (auto& S : Saved)
        if (const char* V = std::getenv(S.Name)) S.Value = V;
    unsetenv("KORDAVEX_INSTANCE_LOCK");
    unsetenv("XDG_RUNTIME_DIR");
    const std::string Without = TInstanceGuard::UserLockFile();
    setenv("XDG_RUNTIME_DIR", "/run/user/1234", 1);
    setenv("HOME", "/somewhere/else", 1);
    EXPECT_EQ(TInstanceGuard::UserLockFile(), Without);
    EXPECT_EQ(Without.find("/run/user/1234"), std::string::npos);
    EXPECT_TRUE(Without.ends_with("KordavexIII.lock")) << Without;
    setenv("KORDAVEX_INSTANCE_LOCK", "/tmp/other.lock", 1);
    EXPECT_EQ(TInstanceGuard::UserLockFile(), "/tmp/other.lock");
    EXPECT_EQ(TInstanceGuard::DataLockFile("/data/root/KordavexIII"),
              "/data/root/KordavexIII/KordavexIII.lock");
    for (auto& S : Saved)
        if (S.Value)
            setenv(S.Name, S.Value->c_str(), 1);
        else
            unsetenv(S.Name);
}

} // namespace
