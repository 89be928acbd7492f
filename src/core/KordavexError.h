#pragma once
// The program's error base: captures the stack trace where it is thrown, so the error log can
// write it later.
#include <cstddef>
#include <stdexcept>
#include <string>

class EKordavexError : public std::runtime_error {
public:
    explicit EKordavexError(const std::string& AMessage);
    // The stack at the throw site, one frame per line.
    const std::string& StackTrace() const { return FStackTrace; }

private:
    std::string FStackTrace;
};

// Demangled dynamic class name of an object ("TJournal").
std::string ClassNameOf(const std::type_info& AType);
// The current stack as text (used by the crash handler and for foreign exceptions).
// At most AMaxFrames frames, then a line that says the trace was cut.
std::string CurrentStackTrace(int ASkip = 0, std::size_t AMaxFrames = std::size_t(-1));
// Stack trace of an exception if it carries one, else an empty string.
std::string StackTraceOf(const std::exception& E);
