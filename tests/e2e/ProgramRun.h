#pragma once
// Runs the built kordavex3 as a real process with its own environment, capturing its output.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

struct TRunResult {
    int ExitCode = -1; // -1: ended by a signal
    int Signal = 0;
    std::string Out, Err;
};

class TProgram {
public:
    // AWorkFolder holds the output files and is the process's environment root.
    explicit TProgram(std::string AWorkFolder) : FWork(std::move(AWorkFolder)) {}

    // Environment changes for every start (empty value: removed). KORDAVEX_INSTANCE_LOCK is
    // set to a file in the work folder unless named here.
    std::map<std::string, std::string> Env;
    // The program started (the simulator unless a test runs another one of ours).
    std::string Executable = KX_KORDAVEX3;
    // Put in front of the program, e.g. {"setpriv", "--reuid=nobody", ...}.
    std::vector<std::string> Prefix;
    // File read as standard input (empty: /dev/null).
    std::string Stdin;

    // Starts the program in the background.
    pid_t Start(const std::vector<std::string>& AArgs) {
        const int N = ++FRuns;
        const std::string OutFile = FWork + "/out" + std::to_string(N) + ".txt";
        const std::string ErrFile = FWork + "/err" + std::to_string(N) + ".txt";
        std::vector<std::string> Argv = Prefix;
        Argv.push_back(Executable);
        Argv.insert(Argv.end(), AArgs.begin(), AArgs.end());
        std::vector<char*> A;
        for (auto& S : Argv)
            A.push_back(S.data());
        A.push_back(nullptr);

        std::map<std::string, std::string> All;
        for (char** E = environ; *E; ++E) {
            std::string S(*E);
            auto Eq = S.find('=');
            if (Eq != std::string::npos) All[S.substr(0, Eq)] = S.substr(Eq + 1);
        }
        // Programs of parallel tests must not meet at the user's one instance lock; a test that
        // means to share a lock names the file itself.
        All["KORDAVEX_INSTANCE_LOCK"] = FWork + "/instance.lock";
        for (auto& [K, V] : Env) {
            if (V.empty())
                All.erase(K);
            else
                All[K] = V;
        }
        std::vector<std::string> EnvText;
        for (auto& [K, V] : All)
            EnvText.push_back(K + "=" + V);
        std::vector<char*> E;
        for (auto& S : EnvText)
            E.push_back(S.data());
        E.push_back(nullptr);

        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        posix_spawn_file_actions_addopen(&Actions, 0, Stdin.empty() ? "/dev/null" : Stdin.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&Actions, 1, OutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&Actions, 2, ErrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t Pid = -1;
        const int Rc = posix_spawnp(&Pid, A[0], &Actions, nullptr, A.data(), E.data());
        posix_spawn_file_actions_destroy(&Actions);
        if (Rc != 0) throw std::runtime_error("cannot start " + Argv[0]);
        FOutput[Pid] = {OutFile, ErrFile};
        return Pid;
    }

    // Waits for a started process (at most ATimeout, then kills it).
    TRunResult Wait(pid_t APid, std::chrono::seconds ATimeout = std::chrono::seconds(120)) {
        TRunResult R;
        int Status = 0;
        const auto End = std::chrono::steady_clock::now() + ATimeout;
        while (waitpid(APid, &Status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > End) {
                kill(APid, SIGKILL);
                waitpid(APid, &Status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (WIFEXITED(Status)) R.ExitCode = WEXITSTATUS(Status);
        if (WIFSIGNALED(Status)) R.Signal = WTERMSIG(Status);
        R.Out = ReadFile(FOutput[APid].first);
        R.Err = ReadFile(FOutput[APid].second);
        return R;
    }

    TRunResult Run(const std::vector<std::string>& AArgs) { return Wait(Start(AArgs)); }

    // What a started process wrote so far.
    std::string Output(pid_t APid) { return ReadFile(FOutput[APid].first); }
    std::string ErrorOutput(pid_t APid) { return ReadFile(FOutput[APid].second); }

    static std::string ReadFile(const std::string& AFile) {
        std::ifstream In(AFile, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    }

private:
    std::string FWork;
    std::map<pid_t, std::pair<std::string, std::string>> FOutput; // stdout and stderr files
    int FRuns = 0;
};

// A machine of its own under ARoot for TProgram::Env: a home, a runtime folder (the instance
// lock), a config folder and no system ini. Makes the home and runtime folders.
inline std::map<std::string, std::string> OwnMachineEnv(const std::string& ARoot) {
    std::filesystem::create_directories(ARoot + "/home");
    std::filesystem::create_directories(ARoot + "/run");
    return {{"HOME", ARoot + "/home"},
            {"XDG_RUNTIME_DIR", ARoot + "/run"},
            {"XDG_CONFIG_HOME", ARoot + "/config"},
            {"KORDAVEX_SYSTEM_INI", ARoot + "/system.ini"}};
}

// The first log under AFolder whose name starts with APrefix ("J": the journal, "SystemLog_":
// the system log); empty when there is none.
inline std::string LogOf(const std::string& AFolder, const std::string& APrefix) {
    std::error_code Ec;
    for (auto& E : std::filesystem::recursive_directory_iterator(AFolder, Ec))
        if (E.is_regular_file() && E.path().filename().string().starts_with(APrefix))
            return TProgram::ReadFile(E.path().string());
    return {};
}

// Polls ACondition every 20 ms for at most ATimeout.
inline bool WaitFor(const std::function<bool()>& ACondition, std::chrono::seconds ATimeout) {
    const auto End = std::chrono::steady_clock::now() + ATimeout;
    while (!ACondition()) {
        if (std::chrono::steady_clock::now() > End) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// True once process APid has a handler for ASignal (its SigCgt mask in /proc).
inline bool CatchesSignal(pid_t APid, int ASignal) {
    std::ifstream In("/proc/" + std::to_string(APid) + "/status");
    std::string Line;
    while (std::getline(In, Line))
        if (Line.starts_with("SigCgt:")) {
            const unsigned long long Mask = std::stoull(Line.substr(7), nullptr, 16);
            return (Mask >> (ASignal - 1)) & 1;
        }
    return false;
}

// The cells of each line of a CSV text (the --dump-ecg format: no quoting), the header skipped.
inline std::vector<std::vector<std::string>> CsvRows(const std::string& ACsv) {
    std::vector<std::vector<std::string>> R;
    std::istringstream In(ACsv);
    std::string L;
    std::getline(In, L);
    while (std::getline(In, L)) {
        std::istringstream F(L);
        std::vector<std::string> C;
        for (std::string Cell; std::getline(F, Cell, ',');)
            C.push_back(Cell);
        R.push_back(std::move(C));
    }
    return R;
}
