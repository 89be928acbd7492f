/*
 * Tests the journal, the error log, the raw file writer, the system info text helpers and core
 * component registration by what they leave on disk. Most tests build a journal on a fresh
 * temporary folder, write lines, call Flush so queued lines reach the file, then read the day's
 * file back through ReadLines and Bodies and compare. Tests that depend on time shift the journal
 * clock with SetDateTimeOffset, using LocalTime and OffsetTo, so dates such as 13.06.2025 hold
 * whatever the real date is. The registration fixture clears the factory and the data path
 * argument before and after each test, so every run starts from an empty factory.
 */
#include "core/Folders.h"
#include "core/JournalLogs.h"
#include "core/KordavexDebug.h"
#include "core/Registration.h"
#include "core/SystemInfo.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

// Outside any namespace so that its class name reads plainly in the error log.
class TErrorLogTestSender : public IInterface {};

namespace {

using namespace std::chrono_literals;

// Builds a local time point from calendar fields. mktime gets the whole minute with zero seconds,
// and ASecond is added afterwards with its fraction, so 2.5 gives hh:mm:02 plus half a second.
TJournalClock::time_point LocalTime(int AYear, int AMonth, int ADay, int AHour, int AMinute, double ASecond) {
    std::tm Tm{};
    Tm.tm_year = AYear - 1900;
    Tm.tm_mon = AMonth - 1;
    Tm.tm_mday = ADay;
    Tm.tm_hour = AHour;
    Tm.tm_min = AMinute;
    Tm.tm_sec = 0;
    // A value of -1 lets mktime decide whether daylight saving applies on that date, so summer
    // dates are not shifted by an hour.
    Tm.tm_isdst = -1;
    return TJournalClock::from_time_t(std::mktime(&Tm)) +
           std::chrono::duration_cast<TJournalClock::duration>(std::chrono::duration<double>(ASecond));
}

// Offset in days that makes the journal clock show ATime now. Half a second into the wanted
// second keeps the few microseconds until the line is queued inside it.
double OffsetTo(TJournalClock::time_point ATime) {
    // The ratio of 86400 seconds turns the difference into days. A target one hour ahead gives
    // 3600 / 86400, about 0.0417.
    return std::chrono::duration<double, std::ratio<86400>>(ATime - TJournalClock::now()).count();
}

// The file's lines; every line must end with CR LF.
std::vector<std::string> ReadLines(const std::string& AFile) {
    const std::string Text = TTempFolder::ReadFile(AFile);
    std::vector<std::string> Lines;
    size_t Start = 0;
    // Splits on CR LF. A tail without CR LF is flagged and still kept as the last line. Start =
    // End + 2 then passes the end of the text and stops the loop. An empty file yields no lines.
    while (Start < Text.size()) {
        size_t End = Text.find("\r\n", Start);
        EXPECT_NE(End, std::string::npos) << "last line of " << AFile << " without CR LF";
        if (End == std::string::npos) End = Text.size();
        std::string Line = Text.substr(Start, End - Start);
        EXPECT_EQ(Line.find('\n'), std::string::npos) << "bare LF in " << Line;
        Lines.push_back(Line);
        Start = End + 2;
    }
    return Lines;
}

// Lines without the "hh:mm:ss " prefix, header lines skipped.
std::vector<std::string> Bodies(const std::string& AFile) {
    std::vector<std::string> R;
    // Only lines that begin with a time and a space match. Header lines and continuation lines
    // indented with spaces are dropped along with the time prefix.
    static const std::regex Timed(R"(^\d\d:\d\d:\d\d (.*)$)");
    for (const auto& L : ReadLines(AFile)) {
        std::smatch M;
        if (std::regex_match(L, M, Timed)) R.push_back(M[1]);
    }
    return R;
}

std::string TodaysFile(const std::string& AFolder, const std::string& APrefix) {
    char Date[16];
    // The date number is zero-padded to eight digits, giving names such as J20250613.TXT that
    // other tests spell out.
    std::snprintf(Date, sizeof Date, "%.8d", LocalDateNumber(TJournalClock::now()));
    return AFolder + "/" + APrefix + Date + ".TXT";
}

bool ProcessHasOpen(const std::string& AFile) {
    std::error_code Ec;
    // Each entry under /proc/self/fd is a symlink to a path this process holds open. Errors are
    // swallowed, so a missing /proc gives false and an unreadable link gives an empty path that
    // never matches. The match is plain string equality, so AFile must be spelled as the journal
    // opened it.
    for (auto& E : fs::directory_iterator("/proc/self/fd", Ec)) {
        std::error_code LinkEc;
        if (fs::read_symlink(E.path(), LinkEc).string() == AFile) return true;
    }
    return false;
}

class JournalTest : public ::testing::Test {
protected:
    TTempFolder Temp;
    // The Journals subfolder is not created beforehand, so the journal itself must create it on
    // first write.
    std::string Folder = Temp / "Journals";
};

// The expected bodies show the rule: a line is kept when its level is at most the level to write,
// and level 0 passes even at -1. Each real change of level writes a "New Log Level" line. Setting
// the same level again writes nothing.
TEST_F(JournalTest, LevelFilterAndLevelChanges) {
    TJournal J(Folder);
    EXPECT_EQ(J.GetLevelToWrite(), 0);
    J.SetLevelToWrite(2);
    J.Write(std::string("level 3 dropped"), 3);
    J.Write(std::string("level 2 kept"), 2);
    J.Write(std::string("level 0 kept"), 0);
    EXPECT_FALSE(J.WillWrite(3));
    EXPECT_TRUE(J.WillWrite(2));
    J.SetLevelToWrite(3);
    J.SetLevelToWrite(3); // same level: no line
    J.Write(std::string("level 3 kept"), 3);
    J.SetLevelToWrite(-1);
    J.Write(std::string("level 1 dropped"), 1);
    J.Write(std::string("level 0 still kept"), 0);
    ASSERT_TRUE(J.Flush());
    EXPECT_EQ(
        Bodies(TodaysFile(Folder, "J")),
        (std::vector<std::string>{"New Log Level: 2", "level 2 kept", "level 0 kept", "New Log Level: 3",
                                  "level 3 kept", "New Log Level: -1", "level 0 still kept"}));
    EXPECT_EQ(J.GetLevelToWrite(), -1);
}

TEST_F(JournalTest, WriteOverloadsAndFormats) {
    TJournal J(Folder);
    J.SetLevelToWrite(5);
    int Calls = 0;
    J.Write(std::string("Key"), std::string("Value"), 1);
    J.Write(std::string("Pi"), 3.14159, 1);
    J.Write(std::string("Negative"), -2.0005, 1);
    J.Write(std::string("Big"), int64_t(9'000'000'000'000'000'000), 1);
    J.Write(std::string("Small"), -42, 1);
    J.Write(std::string("AKeyLongerThanTwentyChars"), std::string("x"), 1);
    J.WriteFormat(1, "%s=%d %.1f", "cycles", 12, 0.25);
    // Level 6 is above the level of 5 set here, so this line must not appear.
    J.WriteFormat(6, "%s", "dropped");
    J.Write(
        [&] {
            ++Calls;
            return std::string("lazy kept");
        },
        5);
    J.Write(
        [&] {
            ++Calls;
            return std::string("lazy dropped");
        },
        6);
    // A formatted line of 2001 characters must arrive whole, not cut at some buffer size.
    std::string Long(2000, 'w');
    J.WriteFormat(1, "%s!", Long.c_str());
    ASSERT_TRUE(J.Flush());
    // Only the level-5 function counts. The level-6 one must never be called, which is what keeps
    // costly text out of dropped lines.
    EXPECT_EQ(Calls, 1) << "the function runs only when the level lets the line through";
    EXPECT_EQ(
        Bodies(TodaysFile(Folder, "J")),
        (std::vector<std::string>{"New Log Level: 5", "Key:                Value",
                                  "Pi:                 3.142", "Negative:           -2.001",
                                  "Big:                9000000000000000000", "Small:              -42",
                                  "AKeyLongerThanTwentyChars:x", "cycles=12 0.2", "lazy kept", Long + "!"}));
}

// If the de_DE locale is not installed, setlocale fails and the C locale stays, so the checks run
// either way.
TEST(JournalFormat, DecimalPointWhateverTheLocale) {
    // Under a locale with a decimal comma when the machine has one, else under the C locale.
    const char* Old = std::setlocale(LC_NUMERIC, nullptr);
    // The name is copied because the string that setlocale returns may be overwritten by the next
    // setlocale call.
    std::string Saved = Old ? Old : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(TBasisJournal::FormatDouble(1234.5678), "1234.568");
    // A tiny negative value rounds to zero but keeps its sign.
    EXPECT_EQ(TBasisJournal::FormatDouble(-0.0004), "-0.000");
    EXPECT_EQ(TBasisJournal::FormatDouble(0), "0.000");
    std::setlocale(LC_NUMERIC, Saved.c_str());
}

// The journal clock is set to 10:15:02.5 on 13.06.2025, so the file name, the header and the line
// prefix all carry that time.
TEST_F(JournalTest, HeaderAndThreeLineEntry) {
    TJournal J(Folder);
    J.SetDateTimeOffset(OffsetTo(LocalTime(2025, 6, 13, 10, 15, 2.5)));
    // Mixed CR LF and LF breaks are each split into separate file lines. The trailing break adds
    // no empty line.
    J.Write(std::string("first\r\nsecond\nthird\r\n"), 0);
    ASSERT_TRUE(J.Flush());
    const auto Lines = ReadLines(Folder + "/J20250613.TXT");
    ASSERT_EQ(Lines.size(), 5u);
    EXPECT_EQ(Lines[0], "Journaldatei vom 13.06.2025 10:15:02");
    // The real clock's date and time, since the journal clock runs with an offset.
    EXPECT_TRUE(std::regex_match(Lines[1], std::regex(R"(^OS Date/Time: \d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d$)")))
        << Lines[1];
    // Position 14 skips "OS Date/Time: ". The first ten characters are the dd.mm.yyyy date, which
    // is compared against the real clock.
    EXPECT_EQ(Lines[1].substr(14, 10),
              TJournalFileWriter::FormatDateTime(TJournalClock::now()).substr(0, 10));
    EXPECT_EQ(Lines[2], "10:15:02 first");
    // Continuation lines are indented by nine spaces, the width of "hh:mm:ss ", so they line up
    // under the text.
    EXPECT_EQ(Lines[3], "         second");
    EXPECT_EQ(Lines[4], "         third");
    // A tolerance of five seconds allows for the time the test takes after the offset was set.
    EXPECT_NEAR(
        std::chrono::duration<double>(J.GetJournalTime() - LocalTime(2025, 6, 13, 10, 15, 2.5)).count(), 0,
        5.0);
}

TEST_F(JournalTest, NoOffsetNoOSDateLine) {
    TJournal J(Folder);
    J.Write(std::string("one"), 0);
    ASSERT_TRUE(J.Flush());
    const auto Lines = ReadLines(TodaysFile(Folder, "J"));
    // Without an offset there is no "OS Date/Time" line, just the header and the entry.
    ASSERT_EQ(Lines.size(), 2u);
    EXPECT_TRUE(Lines[0].starts_with("Journaldatei vom "));
    EXPECT_TRUE(Lines[1].ends_with(" one"));
}

// Each file holds three lines: the header, the "OS Date/Time" line (since an offset is set) and
// the entry. The half second keeps each write inside the wanted second.
TEST_F(JournalTest, MidnightStartsANewFileWithHeader) {
    TJournal J(Folder);
    J.SetDateTimeOffset(OffsetTo(LocalTime(2025, 6, 13, 23, 59, 58.5)));
    J.Write(std::string("before midnight"), 0);
    J.SetDateTimeOffset(OffsetTo(LocalTime(2025, 6, 14, 0, 0, 1.5)));
    J.Write(std::string("after midnight"), 0);
    ASSERT_TRUE(J.Flush());
    auto Old = ReadLines(Folder + "/J20250613.TXT");
    auto New = ReadLines(Folder + "/J20250614.TXT");
    ASSERT_EQ(Old.size(), 3u);
    EXPECT_EQ(Old[2], "23:59:58 before midnight");
    ASSERT_EQ(New.size(), 3u);
    EXPECT_EQ(New[0], "Journaldatei vom 14.06.2025 00:00:01");
    EXPECT_EQ(New[2], "00:00:01 after midnight");
    // After the date changes, the previous day's file must not stay open in this process.
    EXPECT_FALSE(ProcessHasOpen(Folder + "/J20250613.TXT")) << "the day's file is closed";
}

TEST_F(JournalTest, ExistingFileIsAppendedWithoutSecondHeader) {
    {
        TJournal J(Folder);
        J.Write(std::string("first run"), 0);
    }
    {
        TJournal J(Folder);
        J.Write(std::string("second run"), 0);
    }
    const auto Lines = ReadLines(TodaysFile(Folder, "J"));
    // Three lines means one header from the first run; the second run appends without writing a
    // header again.
    ASSERT_EQ(Lines.size(), 3u);
    EXPECT_TRUE(Lines[1].ends_with("first run"));
    EXPECT_TRUE(Lines[2].ends_with("second run"));
}

// No Flush is called. The destructor alone must write all 500 queued lines.
TEST_F(JournalTest, DestructionWritesEverythingQueued) {
    {
        TJournal J(Folder);
        for (int I = 0; I < 500; ++I)
            J.Write("line " + std::to_string(I), 0);
    }
    const auto B = Bodies(TodaysFile(Folder, "J"));
    ASSERT_EQ(B.size(), 500u);
    EXPECT_EQ(B.back(), "line 499");
}

// Four threads write 2000 lines each, so 8000 lines must arrive. Lines from different threads may
// interleave, but each thread's numbers must appear in order.
TEST_F(JournalTest, ManyThreadsLoseNothingAndKeepEachThreadsOrder) {
    TJournal J(Folder);
    constexpr int Threads = 4, PerThread = 2000;
    std::vector<std::thread> Writers;
    for (int T = 0; T < Threads; ++T)
        Writers.emplace_back([&J, T] {
            for (int I = 0; I < PerThread; ++I)
                J.WriteFormat(0, "t%d %d", T, I);
        });
    for (auto& W : Writers)
        W.join();
    ASSERT_TRUE(J.Flush());
    std::vector<int> Next(Threads, 0);
    const auto B = Bodies(TodaysFile(Folder, "J"));
    ASSERT_EQ(B.size(), size_t(Threads * PerThread));
    for (const auto& L : B) {
        int T = -1, I = -1;
        ASSERT_EQ(std::sscanf(L.c_str(), "t%d %d", &T, &I), 2) << L;
        // Next holds the number each thread should show next, so any loss or reordering within one
        // thread fails here.
        EXPECT_EQ(I, Next[size_t(T)]++) << L;
    }
}

TEST_F(JournalTest, CloseForCopyKeepsTheFileClosedUntilReOpen) {
    TJournal J(Folder);
    const std::string File = TodaysFile(Folder, "J");
    J.Write(std::string("before copy"), 0);
    ASSERT_TRUE(J.Flush());
    EXPECT_TRUE(ProcessHasOpen(File));

    J.CloseForCopy();
    EXPECT_FALSE(ProcessHasOpen(File));
    // CloseForCopy writes its own "Close for copy" line before closing the file.
    EXPECT_EQ(Bodies(File), (std::vector<std::string>{"before copy", "Close for copy"}));
    const std::string Copy = TTempFolder::ReadFile(File);

    J.Write(std::string("held 1"), 0);
    J.WriteFormat(0, "held %d", 2);
    // The writer takes nothing from the queue while the file is closed for copying.
    EXPECT_EQ(J.QueuedCount(), 2u);
    EXPECT_FALSE(ProcessHasOpen(File));
    // The file's bytes must be exactly those taken at close time, so a copy made now is
    // consistent.
    EXPECT_EQ(TTempFolder::ReadFile(File), Copy);

    J.ReOpen();
    ASSERT_TRUE(J.Flush());
    EXPECT_EQ(Bodies(File),
              (std::vector<std::string>{"before copy", "Close for copy", "held 1", "held 2", "Reopen"}));
    EXPECT_TRUE(ProcessHasOpen(File));
}

TEST_F(JournalTest, FileMovedAwayWhileClosedIsCreatedAnew) {
    TJournal J(Folder);
    const std::string File = TodaysFile(Folder, "J");
    J.Write(std::string("old"), 0);
    J.CloseForCopy();
    fs::rename(File, Temp / "copied.TXT");
    J.ReOpen();
    J.Write(std::string("new"), 0);
    ASSERT_TRUE(J.Flush());
    // The moved file is not followed. ReOpen creates a new file with a fresh header, and "Reopen"
    // comes before the new line.
    EXPECT_EQ(Bodies(File), (std::vector<std::string>{"Reopen", "new"}));
    EXPECT_TRUE(ReadLines(File)[0].starts_with("Journaldatei vom "));
    EXPECT_EQ(Bodies(Temp / "copied.TXT"), (std::vector<std::string>{"old", "Close for copy"}));
}

// noinline keeps every recursion level as its own frame, so the trace holds ThrowFromHere at least
// twice for a depth of 1.
[[gnu::noinline]] void ThrowFromHere(int ADepth) {
    if (ADepth > 0) ThrowFromHere(ADepth - 1);
    throw EKordavexError("element 42 out of range");
}

TEST_F(JournalTest, ErrorLogWritesClassNameMessageAndStackTrace) {
    TErrorLog E(Folder);
    TErrorLogTestSender Sender;
    try {
        ThrowFromHere(1);
    } catch (const std::exception& Ex) {
        E.Write(Sender, Ex);
    }
    E.Write(std::string("Heart loop"), std::runtime_error("no trace here"));
    ASSERT_TRUE(E.Flush());
    const auto Lines = ReadLines(TodaysFile(Folder, "E"));
    ASSERT_GE(Lines.size(), 4u);
    // "Error:" is padded to 20 characters, then the sender's class name, then the message.
    static const std::regex First(
        R"(^\d\d:\d\d:\d\d Error:              TErrorLogTestSender element 42 out of range$)");
    EXPECT_TRUE(std::regex_match(Lines[1], First)) << Lines[1];
    // The trace follows, indented under the entry, with the throwing function in it.
    size_t I = 2;
    bool SawThrower = false;
    for (; I < Lines.size() && Lines[I].starts_with("         "); ++I)
        SawThrower = SawThrower || Lines[I].find("ThrowFromHere") != std::string::npos;
    EXPECT_TRUE(SawThrower);
    EXPECT_GT(I, 3u) << "several frames";
    // The std::runtime_error carries no trace, so its entry is the file's last line.
    ASSERT_EQ(I + 1, Lines.size());
    static const std::regex Second(R"(^\d\d:\d\d:\d\d Error:              Heart loop no trace here$)");
    EXPECT_TRUE(std::regex_match(Lines[I], Second)) << Lines[I];
}

// Each of the 100 lines fails to create the folder, and each failure counts as an error, so the
// caller is never blocked or thrown at.
TEST_F(JournalTest, FailingFolderNeverStopsTheCaller) {
    // A plain file where the folder should be: no one can create it, not even root.
    TTempFolder::WriteFile(Temp / "blocker", "x");
    const std::string Blocked = Temp / "blocker/Journals";
    TJournal J(Blocked);
    for (int I = 0; I < 100; ++I)
        J.Write("lost " + std::to_string(I), 0);
    ASSERT_TRUE(J.Flush());
    EXPECT_EQ(J.ErrorCount(), 100);
    EXPECT_EQ(J.LastError(), "Kann Verzeichnis nicht anlegen");
    EXPECT_EQ(J.LostLines(), 100);
    // Told once, also to a handler set after the loss began.
    std::vector<std::string> Told;
    J.SetOnLoss([&](const std::string& AText) { Told.push_back(AText); });
    J.Write(std::string("lost too"), 0);
    ASSERT_TRUE(J.Flush());
    // The handler set late is still told exactly once, although one more line was lost after it
    // was set.
    ASSERT_EQ(Told.size(), 1u);
    EXPECT_TRUE(Told[0].starts_with("Cannot write " + Blocked + "/J")) << Told[0];
    // Once the disk is back, the journal goes on by itself: header, the count of lost lines,
    // then the new line.
    fs::remove(Temp / "blocker");
    J.Write(std::string("back again"), 0);
    ASSERT_TRUE(J.Flush());
    EXPECT_EQ(Bodies(TodaysFile(Blocked, "J")),
              (std::vector<std::string>{"101 lines could not be written and are lost", "back again"}));
    EXPECT_TRUE(TTempFolder::ReadFile(TodaysFile(Blocked, "J")).starts_with("Journaldatei vom "));
    EXPECT_EQ(J.LostLines(), 0);
}

// A folder without write permission, seen by an unprivileged user (root writes through
// permission bits). Exit codes: 0 as expected, 1 wrong, 2 could not drop privileges.
TEST_F(JournalTest, UnwritableFolderNeverStopsTheCaller) {
    fs::create_directories(Folder);
    // The temporary folder gets 0755 so an unprivileged child can reach Journals, and Journals
    // gets 0555 so no file can be created in it.
    ASSERT_EQ(chmod(Temp.Path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(Folder.c_str(), 0555), 0);
    auto Check = [&]() -> int {
        TJournal J(Folder);
        for (int I = 0; I < 50; ++I)
            J.Write("lost " + std::to_string(I), 0);
        if (!J.Flush()) return 1;
        if (J.ErrorCount() != 50 || !J.LastError().starts_with("Kann Datei nicht öffnen")) return 1;
        // No empty day's file may be left behind by the failed opens.
        return fs::exists(TodaysFile(Folder, "J")) ? 1 : 0;
    };
    if (geteuid() != 0) {
        EXPECT_EQ(Check(), 0);
        return;
    }
    pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        // Supplementary groups are cleared and the group is set before the user, because after
        // setuid the process loses the privilege these calls need.
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        // _exit ends the child without running exit handlers or the test framework's teardown in
        // the forked copy.
        _exit(Check());
    }
    int Status = 0;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFEXITED(Status));
    if (WEXITSTATUS(Status) == 2) GTEST_SKIP() << "cannot change to an unprivileged user here";
    EXPECT_EQ(WEXITSTATUS(Status), 0);
}

// Clean-up by mask; the journal date is 13.06.2025, so with 30 days everything before
// 14.05.2025 goes.
TEST_F(JournalTest, CleanUpDeletesOnlyOldFilesOfTheMask) {
    fs::create_directories(Folder);
    struct TCase {
        const char* Name;
        bool Deleted;
    };
    const TCase Cases[] = {
        {"J20250101.TXT", true},  {"j20250102.txt", true},   {"J20250513.TXT", true},
        {"J20250514.TXT", false}, {"J20250612.TXT", false},  {"J2025010.TXT", false},
        {"JX0250101.TXT", false}, {"E20250101.TXT", false},  {"J20250101.TXT.bak", false},
        {"J20251399.TXT", false}, {"J202501011.TXT", false}, {"SystemLog_J20250101.TXT", false},
        {"J2025-101.TXT", false}, {"J20250101.LOG", false},
    };
    for (const auto& C : Cases)
        TTempFolder::WriteFile(Folder + "/" + C.Name, "x\r\n");
    TJournal J(Folder);
    J.SetDateTimeOffset(OffsetTo(LocalTime(2025, 6, 13, 12, 0, 0.5)));
    J.Write(std::string("clears"), 0);
    ASSERT_TRUE(J.Flush());
    for (const auto& C : Cases)
        EXPECT_EQ(fs::exists(Folder + "/" + C.Name), !C.Deleted) << C.Name;

    // At most once a day: an old file that turns up later stays until the next day's first line.
    TTempFolder::WriteFile(Folder + "/J20250301.TXT", "x\r\n");
    J.Write(std::string("same day"), 0);
    ASSERT_TRUE(J.Flush());
    // Clean-up already ran on this date, so the file written since then survives the second line
    // of the same day.
    EXPECT_TRUE(fs::exists(Folder + "/J20250301.TXT"));
    J.SetDateTimeOffset(OffsetTo(LocalTime(2025, 6, 14, 12, 0, 0.5)));
    J.Write(std::string("next day"), 0);
    ASSERT_TRUE(J.Flush());
    EXPECT_FALSE(fs::exists(Folder + "/J20250301.TXT"));
    // Today's file from 13.06 lies within the 30 days counted from 14.06, so the next day's
    // clean-up keeps it.
    EXPECT_TRUE(fs::exists(Folder + "/J20250613.TXT"));
}

// A bare writer with prefix E and no time prefix on lines, so the rewritten line reads "******"
// alone. The existing day's file already has a header, so none is added.
TEST_F(JournalTest, WriterEventsVetoAndRewrite) {
    fs::create_directories(Folder);
    TTempFolder::WriteFile(Folder + "/E20200101.TXT", "x");
    TTempFolder::WriteFile(Folder + "/E20200102.TXT", "x");
    TTempFolder::WriteFile(Folder + "/E20250613.TXT", "Journaldatei vom 13.06.2025 08:00:00\r\nold line\r\n");
    TJournalFileWriter W;
    W.JournalFilePath = Folder;
    W.JournalFilePre = "E";
    W.TimeBeforeLine = false;
    W.SetOffset(OffsetTo(LocalTime(2025, 6, 13, 9, 0, 0.5)));
    std::vector<std::string> Events, Seen;
    // Setting ACanDelete to false vetoes the deletion of E20200102.TXT alone.
    W.OnDeleteFile = [&](const std::string& AName, bool& ACanDelete) {
        ACanDelete = !AName.ends_with("E20200102.TXT");
    };
    W.OnOpenJournalFile = [&](const std::string& AName) {
        Events.push_back("open " + fs::path(AName).filename().string());
    };
    W.OnCloseJournalFile = [&](const std::string& AName) {
        Events.push_back("close " + fs::path(AName).filename().string());
    };
    // The handler gets each line by reference and may replace it before it is written.
    W.OnWriteJournalFile = [&](std::string& ALine) {
        Seen.push_back(ALine);
        if (ALine == "secret") ALine = "******";
    };
    W.Write("secret");
    W.Close();
    EXPECT_FALSE(fs::exists(Folder + "/E20200101.TXT"));
    EXPECT_TRUE(fs::exists(Folder + "/E20200102.TXT")) << "vetoed";
    EXPECT_EQ(Events, (std::vector<std::string>{"open E20250613.TXT", "close E20250613.TXT"}));
    // Existing lines pass the handler after opening, then the new one.
    EXPECT_EQ(Seen, (std::vector<std::string>{"Journaldatei vom 13.06.2025 08:00:00", "old line", "secret"}));
    EXPECT_EQ(ReadLines(Folder + "/E20250613.TXT"),
              (std::vector<std::string>{"Journaldatei vom 13.06.2025 08:00:00", "old line", "******"}));
}

// DeleteOldFiles with true reports nothing; with false the failure reaches OnError with the path
// in the message.
TEST_F(JournalTest, FailedDeletionIsReportedOnlyWhenNotSilent) {
    // A non-empty folder named like an old journal cannot be removed, not even by root.
    fs::create_directories(Folder + "/J20200101.TXT/inner");
    TJournalFileWriter W;
    W.JournalFilePath = Folder;
    std::vector<std::string> Errors;
    W.OnError = [&](const std::exception& E) { Errors.push_back(E.what()); };
    const auto Today = LocalTime(2025, 6, 13, 12, 0, 0.5);
    W.DeleteOldFiles(Today, true);
    EXPECT_TRUE(Errors.empty());
    W.DeleteOldFiles(Today, false);
    EXPECT_EQ(Errors, (std::vector<std::string>{"Kann Datei nicht löschen: " + Folder + "/J20200101.TXT"}));
    // On the write path the entry is still written.
    W.Write("still written", Today);
    W.Close();
    EXPECT_EQ(Errors.size(), 2u);
    EXPECT_EQ(ReadLines(Folder + "/J20250613.TXT").back(), "12:00:00 still written");
}

// Without OnError, a failure to create the folder is thrown as EJournalError.
TEST_F(JournalTest, WriterWithoutErrorHandlerRaises) {
    TTempFolder::WriteFile(Temp / "blocker", "x");
    TJournalFileWriter W;
    W.JournalFilePath = Temp / "blocker/sub";
    EXPECT_THROW(
        {
            try {
                W.Write("x");
            } catch (const EJournalError& E) {
                // The message is checked here and then rethrown, so EXPECT_THROW still sees the
                // exception type.
                EXPECT_STREQ(E.what(), "Kann Verzeichnis nicht anlegen");
                throw;
            }
        },
        EJournalError);
    std::vector<std::string> Errors;
    W.OnError = [&](const std::exception& E) { Errors.push_back(E.what()); };
    // Once OnError is set, the same failure goes to the handler and is not thrown.
    W.Write("y");
    EXPECT_EQ(Errors, (std::vector<std::string>{"Kann Verzeichnis nicht anlegen"}));
}

TEST_F(JournalTest, CreateAlwaysStartsOverOnce) {
    fs::create_directories(Folder);
    TJournalFileWriter W;
    // The trailing slash in the path must still produce a valid file name.
    W.JournalFilePath = Folder + "/";
    W.CreateAlways = true;
    // Builds the day's file name from the writer's own clock, so the pre-written "old" file is the
    // one the writer opens.
    const std::string File = W.JournalFileName(W.JournalTime());
    TTempFolder::WriteFile(File, "old\r\n");
    W.Write("a");
    W.Close();
    W.Write("b");
    W.Close();
    const auto Lines = ReadLines(File);
    // Three lines show that the file was emptied only on the first open: a new header, then a and
    // b, with "old" gone.
    ASSERT_EQ(Lines.size(), 3u);
    EXPECT_TRUE(Lines[0].starts_with("Journaldatei vom "));
    EXPECT_TRUE(Lines[1].ends_with(" a"));
    EXPECT_TRUE(Lines[2].ends_with(" b"));
}

TEST(JournalWriterNames, MaskAndApplicationFolder) {
    TJournalFileWriter W;
    // The default prefix is J, so the mask is J followed by eight placeholders and .TXT.
    EXPECT_EQ(W.JournalFileMask(), "J????????.TXT");
    EXPECT_EQ(W.JournalFolder(TJournalClock::now()), TFolders::ExeFolder());
    W.JournalFilePath = "[APP]/logs/";
    // "[APP]" is replaced by the program's folder, and the trailing slash is dropped.
    EXPECT_EQ(W.JournalFolder(TJournalClock::now()), TFolders::ExeFolder() + "/logs");
    EXPECT_EQ(W.JournalFileName(LocalTime(2025, 1, 2, 3, 4, 5)),
              TFolders::ExeFolder() + "/logs/J20250102.TXT");
}

TEST(SystemInfoText, UptimeAndProcValues) {
    EXPECT_EQ(TSystemInfo::FormatUptime(0), "0 days 0 hours 0 minutes 0 seconds");
    // 2 * 86400 + 3 * 3600 + 4 * 60 + 5 = 183845 seconds, split back into each unit.
    EXPECT_EQ(TSystemInfo::FormatUptime(2 * 86400 + 3 * 3600 + 4 * 60 + 5),
              "2 days 3 hours 4 minutes 5 seconds");
    const std::string CpuInfo = "processor\t: 0\nmodel name\t: Test CPU @ 2.00GHz\ncpu MHz\t\t: 1999.999\n";
    // The value after the tab and colon is returned without leading whitespace; a key that is
    // absent gives an empty string.
    EXPECT_EQ(TSystemInfo::ProcValue(CpuInfo, "model name"), "Test CPU @ 2.00GHz");
    EXPECT_EQ(TSystemInfo::ProcValue(CpuInfo, "cpu MHz"), "1999.999");
    EXPECT_EQ(TSystemInfo::ProcValue(CpuInfo, "flags"), "");
}

class CoreRegistrationTest : public ::testing::Test {
protected:
    TTempFolder Temp;
    void SetUp() override {
        TKordavexFactory::Clear();
        // The Datapath argument points the logs' user data into the temporary folder, so the files
        // land under Temp.
        TFolders::SetArguments({"Datapath=" + Temp.Path()});
    }
    void TearDown() override {
        TKordavexFactory::Clear();
        TFolders::ResetArguments();
    }
};

TEST_F(CoreRegistrationTest, LogsAreFoundAndWriteTheirFiles) {
    RegisterCoreComponents();
    // Registering the same components a second time must throw.
    EXPECT_THROW(RegisterCoreComponents(), EKordavexError);
    TKordavexFactory::CreateInterfaces();
    auto Journal = TKordavexFactory::GetInterface<IJournal>(false);
    ASSERT_TRUE(Journal);
    ASSERT_TRUE(TKordavexFactory::GetInterface<IErrorLog>(false));
    ASSERT_TRUE(TKordavexFactory::GetInterface<ISystemLog>(false));
    auto Debug = TKordavexFactory::GetInterface<IKordavexDebug>(false);
    ASSERT_TRUE(Debug);
    // The debug component reports that it need not be finalized.
    EXPECT_FALSE(std::dynamic_pointer_cast<TKordavexObject>(Debug)->ShouldFinalize());

    // The level is set before the links are made, so "New Log Level: 2" is the journal's first
    // body.
    Journal->SetLevelToWrite(2);
    TKordavexFactory::InitializeInterfaceLinks();
    EXPECT_EQ(TKordavexFactory::Journal(), Journal);
    TKordavexFactory::Journal()->WriteSystemInfo();
    TKordavexFactory::SystemLog()->Write(std::string("Simulator started"), 0);
    TKordavexFactory::SystemLog()->WriteSystemInfo();
    TKordavexFactory::ErrorLog()->Write(std::string("Test"), EKordavexError("logged"));
    TKordavexFactory::KordavexDebug()->Write("nothing");
    TKordavexFactory::Initialize();
    TKordavexFactory::Finalize();
    // Releases the test's own shared reference before FreeInterfaces, so it cannot keep the
    // journal alive past that call. The files are read only after this.
    Journal.reset();
    TKordavexFactory::FreeInterfaces();

    const std::string User = Temp.Path() + "/KordavexIII";
    const auto J = Bodies(TodaysFile(User + "/Journals", "J"));
    auto Count = [&](const std::string& S) { return std::count(J.begin(), J.end(), S); };
    EXPECT_EQ(J.front(), "New Log Level: 2");
    // Each lifecycle step is expected exactly three times in the journal.
    EXPECT_EQ(Count("~InitializeInterfaceLinks"), 3);
    EXPECT_EQ(Count("~Initialize"), 3);
    EXPECT_EQ(Count("~Finalize"), 3);
    EXPECT_EQ(Count("~FinalizeInterfaceLinks"), 3);
    auto Begin = std::find(J.begin(), J.end(), ">Systeminfo");
    auto End = std::find(J.begin(), J.end(), "<Systeminfo");
    ASSERT_TRUE(Begin != J.end() && End != J.end() && Begin < End);
    // The line right after ">Systeminfo" names the program and its file version.
    EXPECT_EQ(*(Begin + 1), "Kordavex III Heart Simulator Version: " + TSystemInfo::FileVersion());
    std::string Block;
    for (auto It = Begin; It != End; ++It)
        Block += *It + "\n";
    for (const char* Key : {"Compile date/time:", "File date/time:", "OS version:", "CPU type:", "CPU speed:",
                            "Number of cores:", "Memory:", "DirectX:", "Monitor 1:", "Color:",
                            "PriorityClass:", "ThreadPriority:"})
        EXPECT_NE(Block.find(std::string("\n") + Key), std::string::npos) << Key;
    EXPECT_TRUE(
        std::regex_search(Block, std::regex(R"(\nUptime: +\d+ days \d+ hours \d+ minutes \d+ seconds\n)")))
        << Block;

    const auto E = ReadLines(TodaysFile(User + "/Journals", "E"));
    ASSERT_GE(E.size(), 2u);
    EXPECT_TRUE(E[1].ends_with("Error:              Test logged")) << E[1];

    std::time_t T = std::time(nullptr);
    std::tm Tm{};
    localtime_r(&T, &Tm);
    char Month[32];
    // The system log folder is sorted by four-digit year and two-digit month of the real local
    // date.
    std::snprintf(Month, sizeof Month, "/%.4d/%.2d", Tm.tm_year + 1900, Tm.tm_mon + 1);
    const auto S = Bodies(TodaysFile(User + "/SystemLogs" + Month, TSystemLog::FilePrefix()));
    // WriteSystemInfo adds only the software version line to the system log, not the whole block
    // the journal gets.
    EXPECT_EQ(S, (std::vector<std::string>{"Simulator started",
                                           "Software version:   " + TSystemInfo::FileVersion()}));
    EXPECT_EQ(TSystemLog::FilePrefix(), "SystemLog_core_tests_");
}

} // namespace
