#include "app/InstanceGuard.h"
#include "../core/TempFolder.h"
#include "core/Folders.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(InstanceGuardTest, SecondHolderIsRefusedUntilTheFirstLetsGo) {
    TTempFolder Temp;
    const std::string Lock = Temp / "KordavexIII.lock";
    TInstanceGuard First, Second;
    EXPECT_FALSE(First.AlreadyRunning(Lock));
    EXPECT_TRUE(First.Holds());
    EXPECT_TRUE(Second.AlreadyRunning(Lock));
    EXPECT_FALSE(Second.Holds());
    First.Release();
    EXPECT_FALSE(Second.AlreadyRunning(Lock));
    EXPECT_TRUE(Second.Holds());
}

TEST(InstanceGuardTest, AnUnusableLockFileGuardsNothing) {
    TInstanceGuard G;
    EXPECT_FALSE(G.AlreadyRunning("/nonexistent-folder/KordavexIII.lock"));
    EXPECT_FALSE(G.Holds());
}

TEST(InstanceGuardTest, LockFileInTheRuntimeFolderElseTheUserDataFolder) {
    const char* Old = std::getenv("XDG_RUNTIME_DIR");
    const std::string Saved = Old ? Old : "";
    setenv("XDG_RUNTIME_DIR", "/run/user/1234", 1);
    EXPECT_EQ(TInstanceGuard::LockFile(), "/run/user/1234/KordavexIII.lock");
    unsetenv("XDG_RUNTIME_DIR");
    TFolders::SetArguments(std::vector<std::string>{"Datapath=/data/root"});
    EXPECT_EQ(TInstanceGuard::LockFile(), "/data/root/KordavexIII/KordavexIII.lock");
    TFolders::ResetArguments();
    if (Old) setenv("XDG_RUNTIME_DIR", Saved.c_str(), 1);
}

} // namespace
