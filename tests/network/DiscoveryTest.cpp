// Discovery on 127.0.0.1 (and, where the system lets us, in a network namespace of our own
// with several adapters): the trainer's answers, hostile datagrams, the trainee's choice.
#include "../commands/TestCommands.h"
#include "FirebirdServer.h"

#include "network/Discovery.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

unsigned FreeUdpPort() { return TFirebirdServer::FreePort(SOCK_DGRAM); }

// Sends AText to 127.0.0.1:APort and returns the answer (empty when none within 300 ms).
std::string Ask(unsigned APort, const std::string& AText) {
    const int S = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_port = htons(uint16_t(APort));
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(S, AText.data(), AText.size(), 0, reinterpret_cast<sockaddr*>(&A), sizeof A);
    pollfd P{S, POLLIN, 0};
    std::string R;
    if (::poll(&P, 1, 300) > 0) {
        char B[128];
        const ssize_t N = ::recv(S, B, sizeof B, 0);
        if (N > 0) R.assign(B, size_t(N));
    }
    ::close(S);
    return R;
}

TEST(DiscoveryAnswerTest, OnlyKVIIIWithAPortFrom1To65535IsAnAnswer) {
    struct {
        std::string Text;
        unsigned Port;
    } Cases[] = {{"KVIII|3050", 3050}, {"KVIII|1", 1},      {"KVIII|65535", 65535}, {"KVIII|99999", 0},
                 {"KVIII|0", 0},       {"KVIII|abc", 0},    {"KVIII|", 0},          {"KVIII", 0},
                 {"KVIII 3050", 0},    {"kviii|3050", 0},   {"KVIII|30 50", 0},     {"KVIII|+3050", 0},
                 {"KVIII|3050\n", 0},  {"KVIII|000003050", 0}, {std::string(65, 'K'), 0}};
    for (const auto& C : Cases)
        EXPECT_EQ(ParseDiscoveryAnswer(C.Text), C.Port) << C.Text;
}

class DiscoveryTest : public CommandsFixture {};

TEST_F(DiscoveryTest, TheTrainerAnswersOnlyTheExactRequest) {
    const unsigned Port = FreeUdpPort();
    TDiscoveryServer Server;
    Server.Open(Port, 3051, "127.0.0.1");
    struct {
        std::string Datagram;
        std::string Answer;
    } Cases[] = {{"KVIII", "KVIII|3051"}, {"KVIII ", ""}, {"kviii", ""}, {"KVIII|3050", ""},
                 {std::string(65536 - 29, 'K'), ""}, {std::string(65, 'K'), ""}, {"", ""},
                 {std::string("KVIII\0", 6), ""}};
    for (const auto& C : Cases)
        EXPECT_EQ(Ask(Port, C.Datagram), C.Answer) << C.Datagram.substr(0, 20) << " (" << C.Datagram.size() << ")";
    // Still answering after all of them.
    EXPECT_EQ(Ask(Port, "KVIII"), "KVIII|3051");
    for (int I = 0; I < 100 && Server.Answered() < 2; ++I)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Server.Answered(), 2);
}

// A stand-in trainer that answers every broadcast request with its own text, from its own
// address.
class TResponder {
public:
    TResponder(unsigned APort, std::string AFrom, std::string AAnswer, const char* AListen = "0.0.0.0") {
        Listen = ::socket(AF_INET, SOCK_DGRAM, 0);
        const int One = 1;
        ::setsockopt(Listen, SOL_SOCKET, SO_REUSEADDR, &One, sizeof One);
        sockaddr_in A{};
        A.sin_family = AF_INET;
        A.sin_port = htons(uint16_t(APort));
        ::inet_pton(AF_INET, AListen, &A.sin_addr);
        EXPECT_EQ(::bind(Listen, reinterpret_cast<sockaddr*>(&A), sizeof A), 0);
        Reply = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in F{};
        F.sin_family = AF_INET;
        ::inet_pton(AF_INET, AFrom.c_str(), &F.sin_addr);
        EXPECT_EQ(::bind(Reply, reinterpret_cast<sockaddr*>(&F), sizeof F), 0);
        Thread = std::thread([this, Answer = std::move(AAnswer)] {
            while (!Stop) {
                pollfd P{Listen, POLLIN, 0};
                if (::poll(&P, 1, 50) <= 0) continue;
                char B[128];
                sockaddr_in From{};
                socklen_t L = sizeof From;
                if (::recvfrom(Listen, B, sizeof B, 0, reinterpret_cast<sockaddr*>(&From), &L) <= 0) continue;
                ::sendto(Reply, Answer.data(), Answer.size(), 0, reinterpret_cast<sockaddr*>(&From), L);
            }
        });
    }
    ~TResponder() {
        Stop = true;
        Thread.join();
        ::close(Listen);
        ::close(Reply);
    }

private:
    int Listen = -1, Reply = -1;
    std::atomic<bool> Stop{false};
    std::thread Thread;
};

TEST_F(DiscoveryTest, TheTraineeIgnoresBadAnswersAndPrefersTheConfiguredServer) {
    TDiscoveryOptions O;
    O.Addresses = {{"127.0.0.1", "127.255.255.255"}};
    O.Attempts = 1;
    O.WaitMs = 400;
    struct {
        std::vector<std::pair<std::string, std::string>> Responders; // from, answer
        std::string Preferred;
        bool Found;
        std::string Server;
        unsigned Port;
    } Cases[] = {
        {{{"127.0.0.2", "KVIII|3050"}}, "", true, "127.0.0.2", 3050},
        {{{"127.0.0.2", "KVIII|99999"}}, "", false, "", 0},
        {{{"127.0.0.2", "KVIII|abc"}}, "", false, "", 0},
        {{{"127.0.0.2", std::string(200, 'K')}}, "", false, "", 0},
        {{{"127.0.0.2", "KVIII 3050"}}, "", false, "", 0},
        // A rogue answer besides the configured trainer: the configured one is taken.
        {{{"127.0.0.3", "KVIII|4000"}, {"127.0.0.4", "KVIII|3050"}}, "127.0.0.4", true, "127.0.0.4", 3050},
    };
    for (const auto& C : Cases) {
        O.BroadcastPort = FreeUdpPort();
        O.PreferredServer = C.Preferred;
        std::vector<std::unique_ptr<TResponder>> R;
        for (const auto& [From, Answer] : C.Responders)
            R.push_back(std::make_unique<TResponder>(O.BroadcastPort, From, Answer));
        const TDiscoveryResult Result = FindServer(O);
        EXPECT_EQ(Result.Found, C.Found) << C.Responders[0].second;
        EXPECT_EQ(Result.ServerIP, C.Server);
        EXPECT_EQ(Result.Port, C.Port);
        if (C.Responders.size() > 1) {
            EXPECT_EQ(Result.Answers.size(), C.Responders.size());
        }
    }
}

TEST_F(DiscoveryTest, TheTraineeFindsTheTrainerModuleByBroadcastOnLoopback) {
    TDiscoveryServer Server;
    TDiscoveryOptions O;
    O.BroadcastPort = FreeUdpPort();
    Server.Open(O.BroadcastPort, 30777);
    O.Addresses = {{"127.0.0.1", "127.255.255.255"}};
    const TDiscoveryResult R = FindServer(O);
    ASSERT_TRUE(R.Found);
    EXPECT_EQ(R.ServerIP, "127.0.0.1");
    EXPECT_EQ(R.Port, 30777u);
    EXPECT_EQ(R.Tries, 1);
}

// Runs ABody in a child process inside a fresh network namespace; the child's exit
// code, or -1 when the namespace cannot be made here.
int InNetworkNamespace(const std::function<int()>& ABody) {
    const pid_t Pid = ::fork();
    if (Pid == 0) {
        if (::unshare(CLONE_NEWNET) != 0) ::_exit(200);
        ::_exit(ABody());
    }
    int Status = 0;
    ::waitpid(Pid, &Status, 0);
    if (!WIFEXITED(Status)) return 100;
    return WEXITSTATUS(Status) == 200 ? -1 : WEXITSTATUS(Status);
}

TEST(DiscoveryNamespaceTest, OnlyTheThirdAdapterReachesTheTrainer) {
    // Three adapters (veth pairs); the trainer listens only on the third. The search tries the first
    // two three times each, then finds the trainer with the first try on the third.
    const int Rc = InNetworkNamespace([] {
        const char* Setup =
            "ip link set lo up && "
            "ip link add kxa type veth peer name kxa2 && ip addr add 10.71.1.1/24 brd + dev kxa && "
            "ip link add kxb type veth peer name kxb2 && ip addr add 10.71.2.1/24 brd + dev kxb && "
            "ip link add kxc type veth peer name kxc2 && ip addr add 10.71.3.1/24 brd + dev kxc && "
            "for l in kxa kxa2 kxb kxb2 kxc kxc2; do ip link set $l up; done";
        if (std::system(Setup) != 0) return 201;
        // Listens on the third network's broadcast address only; answers from its own address.
        TResponder Trainer(32768, "10.71.3.1", "KVIII|3050", "10.71.3.255");
        TDiscoveryOptions O;
        O.WaitMs = 150;
        for (const auto& A : LocalDiscoveryAddresses())
            if (A.Local.starts_with("10.71.")) O.Addresses.push_back(A);
        if (O.Addresses.size() != 3) return 202;
        const TDiscoveryResult R = FindServer(O);
        if (!R.Found) return 3;
        if (R.Tries != 7) return 4;
        if (R.ServerIP != "10.71.3.1" || R.Port != 3050) return 5;
        return 0;
    });
    if (Rc == -1) GTEST_SKIP() << "no network namespace can be made here (unshare(CLONE_NEWNET) not permitted)";
    if (Rc == 201) GTEST_SKIP() << "the ip tool cannot make veth adapters in the namespace";
    EXPECT_EQ(Rc, 0) << "3: not found, 4: wrong number of tries, 5: wrong server, 202: adapters missing";
}

// The network is there once an adapter other than the loopback is up with an address, and gone
// when it goes down; the loopback alone is no network.
TEST(DiscoveryNamespaceTest, TheNetworkIsAnAdapterBesideTheLoopback) {
    const int Rc = InNetworkNamespace([] {
        if (std::system("ip link set lo up") != 0) return 201;
        if (NetworkAvailable()) return 1;
        if (std::system("ip link add kxn type veth peer name kxn2 && ip addr add 10.72.1.1/24 dev kxn && "
                        "ip link set kxn up && ip link set kxn2 up") != 0)
            return 201;
        if (!NetworkAvailable()) return 2;
        if (std::system("ip link set kxn down") != 0) return 201;
        if (NetworkAvailable()) return 3;
        return 0;
    });
    if (Rc == -1) GTEST_SKIP() << "no network namespace can be made here (unshare(CLONE_NEWNET) not permitted)";
    if (Rc == 201) GTEST_SKIP() << "the ip tool cannot make veth adapters in the namespace";
    EXPECT_EQ(Rc, 0) << "1: the loopback counted, 2: the adapter not seen, 3: the adapter down still counted";
}

} // namespace
