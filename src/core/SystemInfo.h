#pragma once
// Readings of the machine for the journal's system-information block (Linux sources: /proc,
// uname, /etc/os-release). Any thread.
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct TMonitorInfo {
    int Width = 0;
    int Height = 0;
    int PPI = 0;
};

struct TDisplayInfo {
    std::vector<TMonitorInfo> Monitors;
    int ColorDepth = 0; // bits per pixel; 0 when unknown
};

using TSystemInfoLines = std::vector<std::pair<std::string, std::string>>;

class TSystemInfo {
public:
    static std::string ApplicationTitle();
    // Four fields, "3.0.0.0".
    static std::string FileVersion();
    static std::string CompileDateTime();
    static std::string FileDateTime();
    static std::string OSVersion();
    static std::string Uptime();
    static std::string CPUType();
    static std::string CPUSpeed();
    static std::string NumberOfCores();
    static std::string Memory();
    static std::string PriorityClass();
    static std::string ThreadPriority();

    // Only the window layer knows the screens; without a provider the lines say "n/a".
    using TDisplayInfoProvider = std::function<TDisplayInfo()>;
    static void SetDisplayInfoProvider(TDisplayInfoProvider AProvider);
    static TDisplayInfo DisplayInfo();

    // Key and value of every line between ">Systeminfo" and "<Systeminfo", in order; the
    // first entry has no key (title and version).
    static TSystemInfoLines Lines();

    // Parsers of the /proc texts, apart for tests.
    static std::string FormatUptime(long long ASeconds);
    // Value after the first "AKey<blanks>:" line, trimmed; empty when missing.
    static std::string ProcValue(const std::string& AText, const std::string& AKey);
};
