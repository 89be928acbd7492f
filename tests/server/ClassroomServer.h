#pragma once
// The classroom web service as the tests meet it: the real kx-classroomd started as a process
// on 127.0.0.1 with a certificate made by its own init-pki, a TLS client that checks that
// certificate, and a private PostgreSQL cluster made by the test set-up.
#include "ClassroomProtocol.h"
#include "ProgramRun.h"
#include "TempFolder.h"

#include <arpa/inet.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <sys/socket.h>

namespace kxtest {

using TJson = nlohmann::json;

// A TCP port on 127.0.0.1 that nobody listens on just now.
inline int FreePort() {
    const int S = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(S, reinterpret_cast<sockaddr*>(&A), sizeof A);
    socklen_t L = sizeof A;
    getsockname(S, reinterpret_cast<sockaddr*>(&A), &L);
    close(S);
    return ntohs(A.sin_port);
}

struct TReply {
    int Status = 0; // 0: no answer (transport failure)
    TJson Body;
    int Result() const {
        return Body.is_object() && Body.contains("result") ? Body["result"].get<int>() : 999;
    }
};

// One client connection (kept alive); one per thread.
class TClient {
public:
    TClient(int APort, const std::string& ACaFile, std::string APrefix = "/api")
        : FClient("127.0.0.1", APort), FPrefix(std::move(APrefix)) {
        FClient.set_ca_cert_path(ACaFile);
        FClient.enable_server_certificate_verification(true);
        FClient.set_keep_alive(true);
        FClient.set_tcp_nodelay(true);
        FClient.set_connection_timeout(5, 0);
        FClient.set_read_timeout(30, 0);
    }
    TReply PostRaw(const std::string& APath, const std::string& ABody) {
        TReply R;
        auto Res = FClient.Post(APath.c_str(), ABody, "application/json");
        if (!Res) return R;
        R.Status = Res->status;
        R.Body = TJson::parse(Res->body, nullptr, false);
        return R;
    }
    TReply Post(std::string_view AResource, const TJson& ABody) {
        return PostRaw(FPrefix + "/" + std::string(AResource), ABody.dump());
    }
    httplib::SSLClient& Raw() { return FClient; }

private:
    httplib::SSLClient FClient;
    std::string FPrefix;
};

// A running kx-classroomd with its own folder, certificate and configuration.
class TClassroomServer {
public:
    // ADatabase: empty for an SQLite file in the folder. AExtra: more lines for [server].
    explicit TClassroomServer(std::string ADatabase = {}, std::string AExtra = {},
                              const TTempFolder* APki = nullptr)
        : FProgram(FFolder.Path()) {
#ifdef KX_CLASSROOMD
        // Suites whose own program is the simulator name the service here.
        FProgram.Executable = KX_CLASSROOMD;
#endif
        FPkiDir = APki ? APki->Path() : FFolder / "pki";
        if (!APki) {
            EXPECT_EQ(FProgram.Run({"init-pki", FPkiDir}).ExitCode, 0);
        }
        FDatabase = ADatabase.empty() ? "sqlite:" + (FFolder / "classroom.db") : ADatabase;
        FExtra = std::move(AExtra);
        WriteConfig();
    }
    ~TClassroomServer() { Stop(); }

    void WriteConfig() {
        FPort = FreePort();
        TTempFolder::WriteFile(ConfigFile(), "[server]\nlisten = 127.0.0.1\nport = " + std::to_string(FPort) +
                                                 "\nprefix = /api\ncert = " + FPkiDir +
                                                 "/server.pem\nkey = " + FPkiDir +
                                                 "/server.key\ndatabase = " + FDatabase + "\n" + FExtra);
    }
    std::string ConfigFile() const { return FFolder / "classroomd.ini"; }
    std::string CaFile() const { return FPkiDir + "/ca.pem"; }
    const std::string& Database() const { return FDatabase; }
    int Port() const { return FPort; }
    // The running service's process (-1 when stopped).
    pid_t Pid() const {
        return FPid;
    }
    TProgram& Program() { return FProgram; }
    const TTempFolder& Folder() const { return FFolder; }

    // Runs an administration command with this configuration; answers its standard output.
    std::string Admin(std::vector<std::string> AArgs) {
        AArgs.push_back("--config");
        AArgs.push_back(ConfigFile());
        const auto R = FProgram.Run(AArgs);
        EXPECT_EQ(R.ExitCode, 0) << R.Err;
        std::string Out = R.Out;
        while (!Out.empty() && Out.back() == '\n')
            Out.pop_back();
        return Out;
    }

    // Starts the service and waits until it answers /healthz over TLS.
    void Start() {
        Launch();
        WaitUp();
    }
    void Launch() { FPid = FProgram.Start({"serve", "--config", ConfigFile()}); }
    void WaitUp() {
        TClient C(FPort, CaFile());
        const bool Up = WaitFor(
            [&] {
                auto Res = C.Raw().Get("/healthz");
                return Res && Res->status == 200;
            },
            std::chrono::seconds(20));
        ASSERT_TRUE(Up) << "the service did not come up";
    }
    void Kill() { End(SIGKILL); }
    TRunResult Stop() { return End(SIGTERM); }
    TRunResult End(int ASignal) {
        if (FPid <= 0) return {};
        kill(FPid, ASignal);
        auto R = FProgram.Wait(FPid, std::chrono::seconds(20));
        FPid = -1;
        return R;
    }
    TClient Client() const { return TClient(FPort, CaFile()); }

private:
    TTempFolder FFolder;
    TProgram FProgram;
    std::string FPkiDir, FDatabase, FExtra;
    int FPort = 0;
    pid_t FPid = -1;
};

// A private PostgreSQL cluster on 127.0.0.1 in a temp folder, for the time of a test. PostgreSQL
// refuses to run as root: then the cluster belongs to "nobody".
class TPostgresCluster {
public:
    static std::string BinDir() {
        for (const char* V : {"17", "16", "15", "14", "13"}) {
            const std::string D = std::string("/usr/lib/postgresql/") + V + "/bin";
            if (std::filesystem::exists(D + "/initdb") && std::filesystem::exists(D + "/pg_ctl")) return D;
        }
        return {};
    }
    TPostgresCluster() {
        FBin = BinDir();
        if (FBin.empty()) return;
        FData = FFolder / "pg";
        std::filesystem::create_directories(FData);
        const bool Root = geteuid() == 0;
        if (Root) {
            std::filesystem::permissions(FFolder.Path(), std::filesystem::perms::all);
            ExpectRun({"chown", "nobody", FData});
        }
        FPort = FreePort();
        Run({FBin + "/initdb", "-D", FData, "-A", "trust", "-U", "kx", "--no-sync"}, Root);
        Run({FBin + "/pg_ctl", "-D", FData, "-l", FData + "/log.txt", "-w", "-o",
             "-p " + std::to_string(FPort) + " -k " + FData + " -c listen_addresses=127.0.0.1 -c fsync=off",
             "start"},
            Root);
        FRunning = FOk;
    }
    ~TPostgresCluster() {
        if (FRunning) Run({FBin + "/pg_ctl", "-D", FData, "-m", "immediate", "stop"}, geteuid() == 0);
    }
    bool Running() const { return FRunning; }
    std::string Why() const {
        return FBin.empty() ? "PostgreSQL is not installed (no initdb/pg_ctl under /usr/lib/postgresql/*/bin)"
                            : "the private PostgreSQL cluster did not start: " + FError;
    }
    std::string ConnectString() const {
        return "host=127.0.0.1 port=" + std::to_string(FPort) + " user=kx dbname=postgres";
    }

private:
    void ExpectRun(const std::vector<std::string>& AArgs) { Run(AArgs, false); }
    void Run(std::vector<std::string> AArgs, bool AAsNobody) {
        if (AAsNobody) AArgs.insert(AArgs.begin(), {"runuser", "-u", "nobody", "--"});
        const auto [Code, Output] = RunArgv(AArgs);
        if (Code != 0) {
            FOk = false;
            FError += Output;
        }
    }
    // Runs a command line; answers its exit code and its output (both streams).
    std::pair<int, std::string> RunArgv(const std::vector<std::string>& AArgs) {
        const std::string Out = FFolder / "cmd-output.txt";
        std::vector<std::string> Argv = AArgs;
        std::vector<char*> A;
        for (auto& S : Argv)
            A.push_back(S.data());
        A.push_back(nullptr);
        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        posix_spawn_file_actions_addopen(&Actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&Actions, 1, Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&Actions, 1, 2);
        pid_t Pid = -1;
        const int Rc = posix_spawnp(&Pid, A[0], &Actions, nullptr, A.data(), environ);
        posix_spawn_file_actions_destroy(&Actions);
        if (Rc != 0) return {-1, "cannot start " + Argv[0]};
        int Status = 0;
        waitpid(Pid, &Status, 0);
        return {WIFEXITED(Status) ? WEXITSTATUS(Status) : -1, TTempFolder::ReadFile(Out)};
    }

    TTempFolder FFolder;
    std::string FBin, FData, FError;
    int FPort = 0;
    bool FOk = true, FRunning = false;
};

} // namespace kxtest
