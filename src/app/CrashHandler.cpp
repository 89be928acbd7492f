#include "CrashHandler.h"

#include "core/KordavexError.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <typeinfo>
#include <unistd.h>

namespace {

// Fixed buffers: a signal handler must not allocate before the plain part of the report is out.
char GReportFile[4096];
char GReportFolder[4096];
std::atomic<bool> GReported{false};
alignas(16) char GAltStack[64 * 1024];

constexpr std::size_t MaxReportFrames = 128;

constexpr int FatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS};

void Put(int AFd, const char* AText) {
    size_t Left = std::strlen(AText);
    while (Left > 0) {
        ssize_t N = ::write(AFd, AText, Left);
        if (N <= 0) {
            if (N < 0 && errno == EINTR) continue;
            return;
        }
        AText += N;
        Left -= size_t(N);
    }
}

// Decimal or hexadecimal digits into a caller's buffer, without the C library's formatting.
const char* Digits(char* ABuffer, size_t ASize, unsigned long long AValue, unsigned ABase,
                   int AMinWidth = 1) {
    char* P = ABuffer + ASize - 1;
    *P = '\0';
    int Width = 0;
    do {
        *--P = "0123456789abcdef"[AValue % ABase];
        AValue /= ABase;
        ++Width;
    } while ((AValue != 0 || Width < AMinWidth) && P > ABuffer);
    return P;
}

void PutNumber(int AFd, unsigned long long AValue, int AMinWidth = 1) {
    char B[32];
    Put(AFd, Digits(B, sizeof B, AValue, 10, AMinWidth));
}

// UTC date and time from the epoch seconds, computed by hand (localtime is not safe here).
void PutUtcTime(int AFd) {
    const long long T = (long long)::time(nullptr);
    long long Days = T / 86400, Secs = T % 86400;
    // Civil date from days since 1970-01-01.
    Days += 719468;
    const long long Era = Days / 146097;
    const long long Doe = Days - Era * 146097;
    const long long Yoe = (Doe - Doe / 1460 + Doe / 36524 - Doe / 146096) / 365;
    const long long Doy = Doe - (365 * Yoe + Yoe / 4 - Yoe / 100);
    const long long Mp = (5 * Doy + 2) / 153;
    const long long D = Doy - (153 * Mp + 2) / 5 + 1;
    const long long M = Mp < 10 ? Mp + 3 : Mp - 9;
    const long long Y = Yoe + Era * 400 + (M <= 2);
    PutNumber(AFd, (unsigned long long)Y, 4);
    Put(AFd, "-");
    PutNumber(AFd, (unsigned long long)M, 2);
    Put(AFd, "-");
    PutNumber(AFd, (unsigned long long)D, 2);
    Put(AFd, " ");
    PutNumber(AFd, (unsigned long long)(Secs / 3600), 2);
    Put(AFd, ":");
    PutNumber(AFd, (unsigned long long)(Secs / 60 % 60), 2);
    Put(AFd, ":");
    PutNumber(AFd, (unsigned long long)(Secs % 60), 2);
    Put(AFd, " UTC");
}

const char* SignalName(int ASignal) {
    switch (ASignal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    case SIGSYS:
        return "SIGSYS";
    default:
        return "signal";
    }
}

int OpenReport() {
    if (GReportFile[0] == '\0') return -1;
    ::mkdir(GReportFolder, 0777); // the Journals folder may not exist yet
    return ::open(GReportFile, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

// Header common to both kinds of report.
void PutHeader(int AFd) {
    Put(AFd, "==== Kordavex III crash report ====\n");
    Put(AFd, "Time:    ");
    PutUtcTime(AFd);
    Put(AFd, "\nProcess: ");
    PutNumber(AFd, (unsigned long long)::getpid());
    char Name[17] = {};
    ::prctl(PR_GET_NAME, Name, 0, 0, 0);
    Put(AFd, "\nThread:  ");
    Put(AFd, Name);
    Put(AFd, "\n");
}

void PutRawTrace(int AFd) {
    void* Frames[128];
    const int N = ::backtrace(Frames, 128);
    Put(AFd, "Stack (addresses):\n");
    ::backtrace_symbols_fd(Frames, N, AFd);
}

// Names and lines; this allocates, so it comes after the plain part is on disk.
void PutSymbolicTrace(int AFd) {
    Put(AFd, "Stack trace:\n");
    // A stack overflow has many thousand frames: the innermost ones tell what happened.
    Put(AFd, CurrentStackTrace(2, MaxReportFrames).c_str());
    Put(AFd, "\n\n");
}

void OnFatalSignal(int ASignal, siginfo_t* AInfo, void*) {
    if (!GReported.exchange(true)) {
        // A handler stuck on a broken heap must not keep the process alive.
        ::alarm(10);
        const int Fd = OpenReport();
        if (Fd >= 0) {
            PutHeader(Fd);
            Put(Fd, "Reason:  fatal signal ");
            PutNumber(Fd, (unsigned long long)ASignal);
            Put(Fd, " (");
            Put(Fd, SignalName(ASignal));
            Put(Fd, ")");
            if (AInfo && AInfo->si_code > 0) { // raised by a fault, not sent
                char B[32];
                Put(Fd, " at address 0x");
                Put(Fd, Digits(B, sizeof B, (unsigned long long)(uintptr_t)AInfo->si_addr, 16));
            }
            Put(Fd, "\n");
            PutRawTrace(Fd);
            PutSymbolicTrace(Fd);
            ::close(Fd);
        }
        Put(STDERR_FILENO, "Kordavex III crashed (");
        Put(STDERR_FILENO, SignalName(ASignal));
        Put(STDERR_FILENO, "); report: ");
        Put(STDERR_FILENO, GReportFile);
        Put(STDERR_FILENO, "\n");
    }
    // The handler was reset on entry: the signal now ends the process as usual.
    ::raise(ASignal);
}

void OnTerminate() {
    if (!GReported.exchange(true)) {
        const int Fd = OpenReport();
        if (Fd >= 0) {
            PutHeader(Fd);
            Put(Fd, "Reason:  std::terminate");
            if (auto E = std::current_exception()) {
                try {
                    std::rethrow_exception(E);
                } catch (const std::exception& Ex) {
                    Put(Fd, ", unhandled ");
                    Put(Fd, ClassNameOf(typeid(Ex)).c_str());
                    Put(Fd, ": ");
                    Put(Fd, Ex.what());
                    if (const std::string& Thrown = StackTraceOf(Ex); !Thrown.empty()) {
                        Put(Fd, "\nThrown at:\n");
                        Put(Fd, Thrown.c_str());
                    }
                } catch (...) {
                    Put(Fd, ", unhandled exception of unknown type");
                }
            }
            Put(Fd, "\n");
            PutSymbolicTrace(Fd);
            ::close(Fd);
        }
        Put(STDERR_FILENO, "Kordavex III ended by an unhandled error; report: ");
        Put(STDERR_FILENO, GReportFile);
        Put(STDERR_FILENO, "\n");
    }
    std::abort();
}

} // namespace

void InstallCrashHandler(const std::string& AReportFile) {
    std::strncpy(GReportFile, AReportFile.c_str(), sizeof GReportFile - 1);
    const auto Slash = AReportFile.find_last_of('/');
    const std::string Folder = Slash == std::string::npos ? "." : AReportFile.substr(0, Slash);
    std::strncpy(GReportFolder, Folder.c_str(), sizeof GReportFolder - 1);
    // The first backtrace loads the unwinder, which allocates: do it now, not in a crash.
    void* Warm[4];
    ::backtrace(Warm, 4);

    stack_t Alt{};
    Alt.ss_sp = GAltStack;
    Alt.ss_size = sizeof GAltStack;
    ::sigaltstack(&Alt, nullptr); // a stack overflow still gets its report
    struct sigaction Action {};
    Action.sa_sigaction = OnFatalSignal;
    Action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&Action.sa_mask);
    for (int S : FatalSignals)
        ::sigaction(S, &Action, nullptr);
    std::set_terminate(OnTerminate);
}

std::string CrashReportFileName() {
    return GReportFile;
}
