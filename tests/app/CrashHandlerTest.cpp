#include "app/CrashHandler.h"
#include "../core/TempFolder.h"
#include "core/KordavexError.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Kept out of line so that the report's stack trace names it.
[[gnu::noinline]] void CrashInTheLoopForTest() {
    volatile int* volatile Null = nullptr;
    *Null = 1;
}

[[gnu::noinline]] void ThrowOutOfTheProgramForTest() {
    throw EKordavexError("nobody caught this");
}
// The test framework catches what escapes a death test's statement; a noexcept frame does not.
void UncaughtForTest() noexcept {
    ThrowOutOfTheProgramForTest();
}

// Runs the stack out: thousands of frames when the guard page is hit (the limit is never met).
volatile int GNoLimit = 0;
[[gnu::noinline]] int OverflowTheStackForTest(int ADepth) {
    volatile char Pad[512];
    Pad[0] = char(ADepth);
    if (GNoLimit != 0 && ADepth > GNoLimit) return 0;
    return OverflowTheStackForTest(ADepth + 1) + Pad[0];
}

class CrashHandlerTest : public ::testing::Test {
protected:
    TTempFolder Temp;
    // The folder does not exist yet: the handler makes it. The death tests fork, so the child
    // writes into this same folder.
    std::string Report = Temp / "Journals/BugReport_kordavex320250613.TXT";
};

TEST_F(CrashHandlerTest, AFatalSignalWritesTheReportAndStillEndsTheProcess) {
    EXPECT_EXIT(
        {
            InstallCrashHandler(Report);
            CrashInTheLoopForTest();
        },
        testing::KilledBySignal(SIGSEGV), "Kordavex III crashed \\(SIGSEGV\\); report: ");
    const std::string R = TTempFolder::ReadFile(Report);
    EXPECT_NE(R.find("==== Kordavex III crash report ===="), std::string::npos) << R;
    EXPECT_NE(R.find("Reason:  fatal signal 11 (SIGSEGV) at address 0x0"), std::string::npos) << R;
    EXPECT_NE(R.find("Stack (addresses):"), std::string::npos);
    EXPECT_NE(R.find("CrashInTheLoopForTest"), std::string::npos) << "the trace names the function\n" << R;
}

TEST_F(CrashHandlerTest, AnUnhandledErrorWritesItsMessageAndWhereItWasThrown) {
    EXPECT_EXIT(
        {
            InstallCrashHandler(Report);
            UncaughtForTest();
        },
        testing::KilledBySignal(SIGABRT), "ended by an unhandled error");
    const std::string R = TTempFolder::ReadFile(Report);
    EXPECT_NE(R.find("Reason:  std::terminate, unhandled EKordavexError: nobody caught this"),
              std::string::npos)
        << R;
    EXPECT_NE(R.find("Thrown at:"), std::string::npos);
    EXPECT_NE(R.find("ThrowOutOfTheProgramForTest"), std::string::npos) << R;
    // One report: the abort that follows adds none.
    EXPECT_EQ(R.find("==== Kordavex III crash report ====", 1), std::string::npos) << R;
}

TEST_F(CrashHandlerTest, ReportsAreAppendedToTheDaysFile) {
    TTempFolder::WriteFile(Temp / "Journals", ""); // a file where the folder should be
    std::filesystem::remove(Temp / "Journals");
    std::filesystem::create_directories(Temp / "Journals");
    TTempFolder::WriteFile(Report, "earlier report\n");
    EXPECT_EXIT(
        {
            InstallCrashHandler(Report);
            std::raise(SIGBUS);
        },
        testing::KilledBySignal(SIGBUS), "");
    const std::string R = TTempFolder::ReadFile(Report);
    EXPECT_EQ(R.rfind("earlier report\n", 0), 0u);
    EXPECT_NE(R.find("(SIGBUS)"), std::string::npos) << R;
    EXPECT_EQ(CrashReportFileName(), "") << "the handler was installed in the child only";
}

TEST_F(CrashHandlerTest, AStackOverflowWritesAShortReport) {
    EXPECT_EXIT(
        {
            InstallCrashHandler(Report);
            OverflowTheStackForTest(0);
        },
        testing::KilledBySignal(SIGSEGV), "Kordavex III crashed \\(SIGSEGV\\)");
    const std::string R = TTempFolder::ReadFile(Report);
    EXPECT_NE(R.find("OverflowTheStackForTest"), std::string::npos) << R.substr(0, 2000);
    EXPECT_NE(R.find("(the trace is cut after 128 frames)"), std::string::npos) << R.substr(0, 2000);
    EXPECT_LT(R.size(), 100'000u) << "thousands of frames are not written out";
}

} // namespace
