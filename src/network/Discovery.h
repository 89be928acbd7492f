#pragma once
// Finding the trainer on the local network: a trainee broadcasts "KVIII" on the broadcast
// port; the trainer answers "KVIII|" followed by its database port. Datagrams are bare 7-bit
// ASCII text.
#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

inline constexpr std::string_view KDiscoveryRequest = "KVIII";
// Longer datagrams are no discovery traffic and are ignored unread.
inline constexpr size_t KMaxDiscoveryDatagram = 64;

// The database port of a trainer's answer "KVIII|<port>" (1..65535), or 0 when the text is not
// such an answer.
unsigned ParseDiscoveryAnswer(std::string_view AText);

// The trainer's side: answers every request on its own listener thread.
class TDiscoveryServer {
public:
    ~TDiscoveryServer();
    // Listens on ABindAddress:APort with broadcast enabled and answers with AAnswerPort. Raises
    // EKordavexError when the port cannot be bound.
    void Open(unsigned APort, unsigned AAnswerPort, const std::string& ABindAddress = "0.0.0.0");
    void Close();
    bool Active() const { return FSocket >= 0; }
    // Requests answered and datagrams ignored so far.
    int Answered() const { return FAnswered.load(); }
    int Ignored() const { return FIgnored.load(); }

private:
    void Listen();
    unsigned FAnswerPort = 0;
    std::atomic<int> FAnswered{0};
    std::atomic<int> FIgnored{0};
    int FSocket = -1;
    int FStopEvent = -1;
    std::thread FThread;
};

// One local IPv4 address and the directed broadcast address of its network.
struct TDiscoveryAddress {
    std::string Local;
    std::string Broadcast;
};
// The IPv4 addresses of the adapters that are up, loopback last.
std::vector<TDiscoveryAddress> LocalDiscoveryAddresses();
// Whether an adapter other than the loopback is up with an IPv4 address: a classroom can be
// reached over it.
bool NetworkAvailable();

struct TDiscoveryOptions {
    unsigned BroadcastPort = 32768;
    // The configured server: chosen when it is among the answers.
    std::string PreferredServer;
    // Empty: every local address.
    std::vector<TDiscoveryAddress> Addresses;
    int Attempts = 3;
    int WaitMs = 1000;
    // How long to go on listening for further answers after the first one.
    int GatherMs = 200;
};

struct TDiscoveryAnswer {
    std::string ServerIP;
    unsigned Port = 0;
};

struct TDiscoveryResult {
    bool Found = false;
    std::string ServerIP;
    unsigned Port = 0;
    int Tries = 0;
    // Every valid answer heard, in the order heard.
    std::vector<TDiscoveryAnswer> Answers;
};

// The trainee's search, address after address, with the journal lines of the connect dialog.
TDiscoveryResult FindServer(const TDiscoveryOptions& AOptions);
