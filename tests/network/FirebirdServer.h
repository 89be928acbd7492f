#pragma once
// A private classroom database server for tests: scripts/classroom-db.sh sets it up in a
// temporary data folder and starts it on a free port of 127.0.0.1; Stop ends it.
#include <arpa/inet.h>
#include <cstdlib>
#include <filesystem>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

class TFirebirdServer {
public:
    // A port of 127.0.0.1 nobody uses now (TCP, or UDP with SOCK_DGRAM).
    static unsigned FreePort(int AType = SOCK_STREAM) {
        const int S = ::socket(AF_INET, AType, 0);
        sockaddr_in A{};
        A.sin_family = AF_INET;
        A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(S, reinterpret_cast<sockaddr*>(&A), sizeof A);
        socklen_t L = sizeof A;
        ::getsockname(S, reinterpret_cast<sockaddr*>(&A), &L);
        ::close(S);
        return ntohs(A.sin_port);
    }

    explicit TFirebirdServer(const std::string& AName) {
        Data = (std::filesystem::temp_directory_path() / ("kx-fb-" + AName + "-" + std::to_string(::getpid()))).string();
        std::filesystem::remove_all(Data);
        Port = FreePort();
    }
    ~TFirebirdServer() {
        Stop();
        std::error_code Ignore;
        std::filesystem::remove_all(Data, Ignore);
    }

    // Empty when started; otherwise why not (Skip: the server cannot run here at all).
    std::string Start() {
        if (::access("/usr/sbin/firebird", X_OK) != 0) {
            Skip = true;
            return "the Firebird server /usr/sbin/firebird is not installed (scripts/install-deps.sh installs it)";
        }
        // The free port may be taken by another program between the look-up and the server's
        // bind (tests run in parallel): a start that fails is tried on fresh ports twice more.
        int Rc = 0;
        for (int Attempt = 0; Attempt < 3; ++Attempt) {
            if (Attempt > 0) {
                Script("stop");
                Port = FreePort();
            }
            Rc = Script("start");
            if (Rc == 0) {
                Running = true;
                return {};
            }
        }
        return "scripts/classroom-db.sh start failed with " + std::to_string(Rc) + ", see " + Data + ".log";
    }
    int Stop() {
        if (!Running) return 0;
        Running = false;
        return Script("stop");
    }
    int Script(const std::string& AAction) {
        const std::string Cmd = std::string(KX_CLASSROOM_DB_SCRIPT) + " " + AAction + " --port " +
                                std::to_string(Port) + " --data " + Data + " --bind 127.0.0.1 >>" + Data +
                                ".log 2>&1";
        const int Rc = std::system(Cmd.c_str());
        if (AAction == "start" && Rc == 0) Running = true;
        return WIFEXITED(Rc) ? WEXITSTATUS(Rc) : -1;
    }
    std::string TrainerPasswordFile() const { return Data + "/trainer.password"; }

    std::string Data;
    unsigned Port = 0;
    bool Running = false;
    bool Skip = false;
};
