/*
 * Collects the version, build, operating system, hardware, display and scheduling facts that Lines
 * returns as key/value pairs, mostly read from /proc, /etc/os-release and POSIX calls. A probe
 * whose source fails or is empty returns "n/a" and does not throw. Display data comes from a
 * provider function set from elsewhere; DisplayInfo copies it under GProviderLock and calls it
 * outside the lock.
 */
#include "SystemInfo.h"

#include "Folders.h"
#include "JournalFileWriter.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>

#ifndef KX_FILE_VERSION
#define KX_FILE_VERSION "0.0.0.0"
#endif

namespace {

std::mutex GProviderLock;
TSystemInfo::TDisplayInfoProvider GProvider; // guarded by GProviderLock

std::string ReadText(const char* AFile) {
    std::ifstream In(AFile, std::ios::binary);
    std::ostringstream S;
    // Streaming rdbuf reads the whole file; a file that cannot be opened gives an empty string.
    S << In.rdbuf();
    return S.str();
}

std::string Trim(std::string S) {
    const char* Blanks = " \t\r\n";
    S.erase(0, S.find_first_not_of(Blanks));
    auto Last = S.find_last_not_of(Blanks);
    // An all-blank string has no last non-blank character, so npos erases from 0 and leaves it
    // empty.
    S.erase(Last == std::string::npos ? 0 : Last + 1);
    return S;
}

std::string NiceText(int ANice) {
    return "nice " + std::to_string(ANice);
}

} // namespace

std::string TSystemInfo::ApplicationTitle() {
    return "Kordavex III Heart Simulator";
}
std::string TSystemInfo::FileVersion() {
    return KX_FILE_VERSION;
}

std::string TSystemInfo::CompileDateTime() {
    // __DATE__ is "Mmm dd yyyy", __TIME__ "hh:mm:ss".
    static const char Months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const std::string Date = __DATE__;
    int Month = 0;
    for (int I = 0; I < 12; ++I)
        if (Date.compare(0, 3, Months + I * 3, 3) == 0) Month = I + 1;
    char Buffer[64];
    // Yields dd.mm.yyyy hh:mm:ss; atoi reads the space-padded day at offset 4, so " 5" becomes 5
    // and prints as "05".
    std::snprintf(Buffer, sizeof Buffer, "%.2d.%.2d.%s %s", std::atoi(Date.c_str() + 4), Month,
                  Date.substr(7).c_str(), __TIME__);
    return Buffer;
}

std::string TSystemInfo::FileDateTime() {
    struct stat St {};
    // Uses the modification time of the running executable, reached through the /proc/self/exe
    // link.
    if (::stat("/proc/self/exe", &St) != 0) return "n/a";
    return TJournalFileWriter::FormatDateTime(TJournalClock::from_time_t(St.st_mtime));
}

std::string TSystemInfo::OSVersion() {
    std::string R;
    struct utsname U {};
    if (uname(&U) == 0) R = std::string(U.sysname) + " " + U.release + " " + U.version + " " + U.machine;
    std::istringstream In(ReadText("/etc/os-release"));
    std::string Line;
    while (std::getline(In, Line)) {
        if (!Line.starts_with("PRETTY_NAME=")) continue;
        std::string V = Line.substr(12);
        // Only surrounding double quotes are removed, e.g. "Foo 1" becomes Foo 1.
        if (V.size() >= 2 && V.front() == '"' && V.back() == '"') V = V.substr(1, V.size() - 2);
        // The ", " separator is added only when uname text comes first.
        R += (R.empty() ? "" : ", ") + V;
        break;
    }
    return R.empty() ? "n/a" : R;
}

std::string TSystemInfo::FormatUptime(long long ASeconds) {
    char Buffer[96];
    std::snprintf(Buffer, sizeof Buffer, "%d days %d hours %d minutes %d seconds", int(ASeconds / 86400),
                  int(ASeconds / 3600 % 24), int(ASeconds / 60 % 60), int(ASeconds % 60));
    return Buffer;
}

std::string TSystemInfo::Uptime() {
    timespec Ts{};
    if (clock_gettime(CLOCK_BOOTTIME, &Ts) != 0) return "n/a";
    return FormatUptime(Ts.tv_sec);
}

std::string TSystemInfo::ProcValue(const std::string& AText, const std::string& AKey) {
    std::istringstream In(AText);
    std::string Line;
    while (std::getline(In, Line)) {
        auto Colon = Line.find(':');
        if (Colon == std::string::npos) continue;
        // Key and value are trimmed, so "cpu MHz\t\t: 2400.000" matches key "cpu MHz" with value
        // "2400.000"; the first matching line wins.
        if (Trim(Line.substr(0, Colon)) == AKey) return Trim(Line.substr(Colon + 1));
    }
    return {};
}

std::string TSystemInfo::CPUType() {
    const std::string Text = ReadText("/proc/cpuinfo");
    std::string V = ProcValue(Text, "model name");
    // The fallback keys cover /proc/cpuinfo layouts that have no "model name" line.
    if (V.empty()) V = ProcValue(Text, "Hardware");
    if (V.empty()) V = ProcValue(Text, "Processor");
    return V.empty() ? "n/a" : V;
}

std::string TSystemInfo::CPUSpeed() {
    std::string V = ProcValue(ReadText("/proc/cpuinfo"), "cpu MHz");
    if (V.empty()) return "n/a";
    char Buffer[64];
    // Rounded to whole megahertz, e.g. "2400.000" gives "2400 MHz".
    std::snprintf(Buffer, sizeof Buffer, "%.0f MHz", std::strtod(V.c_str(), nullptr));
    return Buffer;
}

std::string TSystemInfo::NumberOfCores() {
    long N = sysconf(_SC_NPROCESSORS_ONLN);
    return N > 0 ? std::to_string(N) : "n/a";
}

std::string TSystemInfo::Memory() {
    const std::string Text = ReadText("/proc/meminfo");
    const long long Total = std::atoll(ProcValue(Text, "MemTotal").c_str());
    const long long Available = std::atoll(ProcValue(Text, "MemAvailable").c_str());
    if (Total <= 0) return "n/a";
    // /proc/meminfo reports kB, so dividing by 1024 gives MB; a missing MemAvailable reads as 0.
    return std::to_string(Total / 1024) + " MB total, " + std::to_string(Available / 1024) + " MB available";
}

std::string TSystemInfo::PriorityClass() {
    // getpriority can return -1 as a valid nice value, so errno cleared beforehand is the only
    // sign of failure.
    errno = 0;
    int Nice = getpriority(PRIO_PROCESS, 0);
    return errno == 0 ? NiceText(Nice) : "n/a";
}

std::string TSystemInfo::ThreadPriority() {
    int Policy = 0;
    sched_param Param{};
    if (pthread_getschedparam(pthread_self(), &Policy, &Param) != 0) return "n/a";
    switch (Policy) {
    case SCHED_FIFO:
        return "SCHED_FIFO " + std::to_string(Param.sched_priority);
    case SCHED_RR:
        return "SCHED_RR " + std::to_string(Param.sched_priority);
    default: {
        errno = 0;
        // On Linux, PRIO_PROCESS with a thread id reads that thread's nice value, so this reports
        // the calling thread and not the whole process.
        int Nice = getpriority(PRIO_PROCESS, id_t(gettid()));
        return std::string(Policy == SCHED_BATCH  ? "SCHED_BATCH"
                           : Policy == SCHED_IDLE ? "SCHED_IDLE"
                                                  : "SCHED_OTHER") +
               (errno == 0 ? ", " + NiceText(Nice) : std::string());
    }
    }
}

void TSystemInfo::SetDisplayInfoProvider(TDisplayInfoProvider AProvider) {
    std::lock_guard L(GProviderLock);
    GProvider = std::move(AProvider);
}

TDisplayInfo TSystemInfo::DisplayInfo() {
    TDisplayInfoProvider P;
    {
        std::lock_guard L(GProviderLock);
        // The provider is copied so that it runs without GProviderLock held while
        // SetDisplayInfoProvider may replace it.
        P = GProvider;
    }
    return P ? P() : TDisplayInfo{};
}

TSystemInfoLines TSystemInfo::Lines() {
    TSystemInfoLines R;
    // The first pair has an empty key; its value carries the title and version.
    R.emplace_back("", ApplicationTitle() + " Version: " + FileVersion());
    R.emplace_back("Compile date/time", CompileDateTime());
    R.emplace_back("File date/time", FileDateTime());
    R.emplace_back("OS version", OSVersion());
    R.emplace_back("Uptime", Uptime());
    R.emplace_back("CPU type", CPUType());
    R.emplace_back("CPU speed", CPUSpeed());
    R.emplace_back("Number of cores", NumberOfCores());
    R.emplace_back("Memory", Memory());
    // No DirectX here; the graphics stack is the window layer's business.
    R.emplace_back("DirectX", "n/a");
    const TDisplayInfo D = DisplayInfo();
    // Without monitors, one "Monitor 1" line with n/a is still written; Color likewise gives n/a
    // for a depth of 0.
    if (D.Monitors.empty()) R.emplace_back("Monitor 1", "n/a");
    for (size_t I = 0; I < D.Monitors.size(); ++I) {
        char Key[32], Value[96];
        std::snprintf(Key, sizeof Key, "Monitor %d", int(I + 1));
        std::snprintf(Value, sizeof Value, "W: %d x H: %d PPI: %d", D.Monitors[I].Width, D.Monitors[I].Height,
                      D.Monitors[I].PPI);
        R.emplace_back(Key, Value);
    }
    R.emplace_back("Color", D.ColorDepth > 0 ? std::to_string(D.ColorDepth) + " bit" : std::string("n/a"));
    R.emplace_back("PriorityClass", PriorityClass());
    R.emplace_back("ThreadPriority", ThreadPriority());
    return R;
}
