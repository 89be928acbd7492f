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

    // Environment changes for every start (empty value: removed).
    std::map<std::string, std::string> Env;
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
        Argv.push_back(KX_KORDAVEX3);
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

    static std::string ReadFile(const std::string& AFile) {
        std::ifstream In(AFile, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    }

private:
    std::string FWork;
    std::map<pid_t, std::pair<std::string, std::string>> FOutput; // stdout and stderr files
    int FRuns = 0;
};

// Polls ACondition every 20 ms for at most ATimeout.
inline bool WaitFor(const std::function<bool()>& ACondition, std::chrono::seconds ATimeout) {
    const auto End = std::chrono::steady_clock::now() + ATimeout;
    while (!ACondition()) {
        if (std::chrono::steady_clock::now() > End) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}
