#pragma once
// Crash reports: a fatal signal or std::terminate writes the report file with the reason and a
// stack trace, then the process ends as it would have without the handler.
#include <string>

// AReportFile: the crash-report file; its folder is created when a report is written.
void InstallCrashHandler(const std::string& AReportFile);
// The file reports go to; empty before InstallCrashHandler.
std::string CrashReportFileName();
