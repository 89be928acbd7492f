#pragma once
// "--macro FILE" of the headless program: the macro runs on the main thread while the heart
// loop runs; its messages go to stdout, Input reads a line from stdin, and an error ends the
// run with "line:col message" on stderr.
#include <cstddef>
#include <functional>
#include <string>

class THeadlessMacro {
public:
    // Larger macro files are refused (the interpreter's token limit would refuse them anyway).
    static constexpr size_t MaxMacroFileSize = 8 * 1024 * 1024;
    // Reads the file; raises EArgumentError when it cannot be read.
    explicit THeadlessMacro(const std::string& AFile);
    // Runs the macro with the registered macro component; AStopRequested is polled while the
    // macro waits (a signal stops the macro). Returns false after a compile or run-time error.
    bool Run(const std::function<bool()>& AStopRequested);
    // "line:col message" of the failure.
    const std::string& Error() const { return FError; }

private:
    std::string FText;
    std::string FError;
};
