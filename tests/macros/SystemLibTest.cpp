// The system library's file API on real files in a temporary user-files folder.
#include "ScriptFixture.h"

#include "../core/TempFolder.h"

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(SystemLibFiles, WriteCreatesThenAppendsAndReadReadsBack) {
    TTempFolder Dir;
    TScriptFixture F(Dir.Path());
    // The second FileOpen has no mode and appends after 'one'. Each FileWrite ends its text with a
    // newline, giving "one\ntwo\n".
    const char* Write = "var h: Integer; begin h := FileOpen('log', 'W'); FileWrite(h, 'one'); FileClose(h);"
                        " h := FileOpen('log'); FileWrite(h, 'two'); FileClose(h) end.";
    TScriptRun R = F.Run(Write);
    ASSERT_TRUE(R.Ok) << R.Error;
    // The user's file name gets the .kuf extension inside the user-files folder.
    EXPECT_EQ(TTempFolder::ReadFile(Dir / "log.kuf"), "one\ntwo\n");
    // Each FileRead takes one line without its newline, so a and b are 'one' and 'two'. The mode
    // is accepted as 'r' here and as 'R' further down.
    R = F.Run("var h: Integer; a, b: String; begin h := FileOpen('log', 'r'); FileRead(h, a); FileRead(h, b);"
              " FileClose(h); Print(a + '+' + b) end.");
    ASSERT_TRUE(R.Ok) << R.Error;
    EXPECT_EQ(R.Output, "one+two\n");
    R = F.Run("begin FileDelete('log') end.");
    ASSERT_TRUE(R.Ok) << R.Error;
    EXPECT_FALSE(std::filesystem::exists(Dir / "log.kuf"));
}

TEST(SystemLibFiles, ErrorsOfTheFileApi) {
    TTempFolder Dir;
    TScriptFixture F(Dir.Path());
    struct TCase {
        const char* Source;
        std::string Error;
    } Cases[] = {
        {"begin FileOpen('log.txt', 'W') end.", "Not allowed character in filename: ."},
        {"begin FileOpen('../etc', 'W') end.", "Not allowed character in filename: ."},
        {"begin FileDelete('a/b') end.", "Not allowed character in filename: /"},
        {"begin FileOpen('missing', 'r') end.", "File not found: " + Dir.Path() + "/missing.kuf"},
        {"begin FileOpen('log', 'X') end.", "Wrong mode for FileOpen: X"},
        {"begin FileWrite(12345, 'x') end.", "Filehandle not found: 12345"},
    };
    for (const TCase& C : Cases) {
        TScriptRun R = F.Run(C.Source);
        EXPECT_FALSE(R.Ok) << C.Source;
        EXPECT_EQ(R.Error, C.Error) << C.Source;
        EXPECT_EQ(R.Pos.substr(0, 2), "1:") << C.Source;
    }
    // None of the refused calls may have created log.kuf, not even the 'W' opens refused for their
    // names.
    EXPECT_FALSE(std::filesystem::exists(Dir / "log.kuf"));
}

TEST(SystemLibFiles, LinkLeadingOutOfTheFolderIsRefused) {
    TTempFolder Dir, Outside;
    std::filesystem::create_directories(Dir / "files");
    // The link inside the folder points at a file outside it that does not exist yet. Opening it
    // for writing must be refused before anything is created through the link.
    std::filesystem::create_symlink(Outside / "secret.kuf", Dir / "files/secret.kuf");
    TScriptFixture F(Dir / "files");
    TScriptRun R = F.Run("var h: Integer; begin h := FileOpen('secret', 'W'); FileWrite(h, 'x') end.");
    EXPECT_FALSE(R.Ok);
    EXPECT_EQ(R.Error.rfind("File outside the user-files folder: ", 0), 0u) << R.Error;
    EXPECT_FALSE(std::filesystem::exists(Outside / "secret.kuf"));
}

TEST(SystemLibFiles, FilesLeftOpenAreClosedAfterTheRunAlsoAfterAnError) {
    TTempFolder Dir;
    TScriptFixture F(Dir.Path());
    // h - h is zero, so the run stops with a division error while both a and b are still open.
    TScriptRun R = F.Run("var h: Integer; begin h := FileOpen('a'); FileWrite(h, 'x'); h := FileOpen('b');"
                         " h := 1 div (h - h) end.");
    EXPECT_FALSE(R.Ok);
    EXPECT_EQ(R.Error, "Division by zero");
    // The fixture's AfterExecution call must have closed both handles, and closing wrote the 'x'
    // line to a.kuf.
    EXPECT_EQ(F.System().OpenFileCount(), 0u);
    EXPECT_EQ(TTempFolder::ReadFile(Dir / "a.kuf"), "x\n");
}

TEST(SystemLibFiles, FileEofEndsAReadLoop) {
    TTempFolder Dir;
    // The last line has no newline and the second ends in CRLF; "a|b|c|" shows that both are read
    // as plain lines. The empty file reports end of file at once.
    TTempFolder::WriteFile(Dir / "lines.kuf", "a\nb\r\nc");
    TTempFolder::WriteFile(Dir / "empty.kuf", "");
    TScriptFixture F(Dir.Path());
    TScriptRun R =
        F.Run("var h: Integer; s, all: String; begin h := FileOpen('lines', 'R');"
              " while not FileEof(h) do begin FileRead(h, s); all := all + s + '|' end; FileClose(h);"
              " h := FileOpen('empty', 'R'); Print(all); Print(FileEof(h)) end.");
    ASSERT_TRUE(R.Ok) << R.Error;
    EXPECT_EQ(R.Output, "a|b|c|\nTrue\n");
}

// A write error that shows only when the buffered lines reach the file (a full disk, here a file
// size limit) is reported by FileClose, not lost.
TEST(SystemLibFiles, FileCloseReportsAWriteErrorOfTheBufferedLines) {
    TTempFolder Dir;
    TScriptFixture F(Dir.Path());
    // RLIMIT_FSIZE drops to 8 bytes, so the 17-byte line (16 characters plus a newline) cannot
    // reach the file. SIGXFSZ is ignored, so the write returns an error instead of killing the
    // test process.
    rlimit Old{};
    ::getrlimit(RLIMIT_FSIZE, &Old);
    auto OldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit Small = Old;
    Small.rlim_cur = 8;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &Small), 0);
    // 'written' is printed, so FileWrite itself succeeded. The failure shows only at FileClose,
    // which stops the script before Print('never').
    TScriptRun R = F.Run("var h: Integer; begin h := FileOpen('big', 'W'); FileWrite(h, '0123456789abcdef');"
                         " Print('written'); FileClose(h); Print('never') end.");
    ::setrlimit(RLIMIT_FSIZE, &Old);
    // Both the limit and the handler are restored before the checks, so later tests in the same
    // process can write files normally.
    std::signal(SIGXFSZ, OldHandler);
    EXPECT_FALSE(R.Ok);
    EXPECT_EQ(R.Output, "written\n");
    EXPECT_EQ(R.Error.rfind("Cannot write file: ", 0), 0u) << R.Error;
    // Even though FileClose failed, the handle no longer counts as open.
    EXPECT_EQ(F.System().OpenFileCount(), 0u);
}

// A FIFO or a folder under a user file's name is refused at once instead of hanging the macro.
TEST(SystemLibFiles, OnlyRegularFilesOpen) {
    TTempFolder Dir;
    // The FIFO and the folder must be created for the test to mean anything. All four opens, in
    // both modes, must fail with a message that starts with the full path.
    ASSERT_EQ(::mkfifo((Dir / "pipe.kuf").c_str(), 0600), 0);
    std::filesystem::create_directory(Dir / "dir.kuf");
    TScriptFixture F(Dir.Path());
    for (const char* Source : {"begin FileOpen('pipe', 'R') end.", "begin FileOpen('pipe', 'W') end.",
                               "begin FileOpen('dir', 'R') end.", "begin FileOpen('dir', 'W') end."}) {
        TScriptRun R = F.Run(Source);
        EXPECT_FALSE(R.Ok) << Source;
        EXPECT_EQ(R.Error.rfind("Cannot open file: " + Dir.Path() + "/", 0), 0u) << R.Error;
    }
}
