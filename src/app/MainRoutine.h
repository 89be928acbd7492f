#pragma once
// The program's main routine: guards and folder checks, the component registry's lifecycle,
// the run (headless for now) and the shutdown in reverse.
#include <string>

// Exit codes; a message that would be a box goes to stderr with one of the non-zero ones.
enum TExitCode {
    ecOk = 0,
    ecError = 1,
    ecUsage = 2,
    ecAlreadyRunning = 3,
    ecFolderMissing = 4,
    ecFolderNotWritable = 5,
};

// The box texts, lines separated by CR LF.
std::string AlreadyRunningText();
std::string FolderMissingText(const std::string& AFolder);
std::string FolderNotWritableText(const std::string& AFolder);

int KordavexMain(int argc, const char* const* argv);
