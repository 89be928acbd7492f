/*
 * Implements both sides of the broadcast search. The trainer's TDiscoveryServer binds a UDP socket
 * and starts a listener thread that polls the socket together with an eventfd. Close signals that
 * eventfd to wake the thread, joins it, then closes both descriptors. The trainee's FindServer
 * goes through local addresses, broadcasting the request on each network and keeping every answer
 * that ParseDiscoveryAnswer accepts. After the first answer it listens only GatherMs longer, then
 * picks the configured server if it answered. ReadDatagram serves both sides and rejects anything
 * longer than KMaxDiscoveryDatagram.
 */
#include "Discovery.h"

#include "core/Factory.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
void Journal(const std::string& AText, int ALevel = 2) { TKordavexFactory::Journal()->Write(AText, ALevel); }

std::string AddressText(const sockaddr_in& A) {
    char B[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &A.sin_addr, B, sizeof B);
    return B;
}

bool MakeAddress(const std::string& AIp, unsigned APort, sockaddr_in& AOut) {
    std::memset(&AOut, 0, sizeof AOut);
    AOut.sin_family = AF_INET;
    AOut.sin_port = htons(uint16_t(APort));
    return ::inet_pton(AF_INET, AIp.c_str(), &AOut.sin_addr) == 1;
}

// Reads one datagram; false when it is longer than a discovery datagram can be.
bool ReadDatagram(int ASocket, std::string& AText, sockaddr_in& AFrom) {
    // With MSG_TRUNC, recvfrom reports the datagram's true length even when it is cut at the
    // buffer size. The buffer is one byte over the limit, so a 65-byte or longer datagram gives N
    // > 64 and is refused without overrunning B.
    char B[KMaxDiscoveryDatagram + 1];
    socklen_t Len = sizeof AFrom;
    const ssize_t N = ::recvfrom(ASocket, B, sizeof B, MSG_TRUNC, reinterpret_cast<sockaddr*>(&AFrom), &Len);
    if (N < 0 || size_t(N) > KMaxDiscoveryDatagram) return false;
    AText.assign(B, size_t(N));
    // 7-bit text: one byte per character.
    for (char& C : AText)
        C = char(C & 0x7F);
    return true;
}

class TSocket {
public:
    // Fd is negative when the socket cannot be made, which FindServer checks; the destructor
    // closes it, so each address's socket is gone before the next one is tried.
    TSocket() : Fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~TSocket() {
        if (Fd >= 0) ::close(Fd);
    }
    int Fd;
};
} // namespace

unsigned ParseDiscoveryAnswer(std::string_view AText) {
    constexpr std::string_view Prefix = "KVIII|";
    // "KVIII|3050" gives 3050; "KVIII|", "KVIII|+30" and "KVIII|99999" give 0. Five digits at most
    // keep Port from overflowing.
    if (AText.size() > KMaxDiscoveryDatagram || AText.substr(0, Prefix.size()) != Prefix) return 0;
    const std::string_view Digits = AText.substr(Prefix.size());
    if (Digits.empty() || Digits.size() > 5) return 0;
    unsigned Port = 0;
    for (char C : Digits) {
        if (C < '0' || C > '9') return 0;
        Port = Port * 10 + unsigned(C - '0');
    }
    return Port >= 1 && Port <= 65535 ? Port : 0;
}

// ---- trainer ----

TDiscoveryServer::~TDiscoveryServer() { Close(); }

void TDiscoveryServer::Open(unsigned APort, unsigned AAnswerPort, const std::string& ABindAddress) {
    // Reopening first releases any previous socket and listener thread.
    Close();
    sockaddr_in A;
    if (!MakeAddress(ABindAddress, APort, A)) throw EKordavexError("Not an IPv4 address: " + ABindAddress);
    const int S = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (S < 0) throw EKordavexError(std::string("Discovery socket: ") + std::strerror(errno));
    const int One = 1;
    ::setsockopt(S, SOL_SOCKET, SO_BROADCAST, &One, sizeof One);
    ::setsockopt(S, SOL_SOCKET, SO_REUSEADDR, &One, sizeof One);
    // On failure the socket is closed before the throw, so FSocket stays -1 and the server reads
    // as inactive.
    if (::bind(S, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0) {
        const std::string Error = std::strerror(errno);
        ::close(S);
        throw EKordavexError("Cannot listen on the broadcast port " + std::to_string(APort) + ": " + Error);
    }
    FSocket = S;
    // FSocket, FStopEvent and FAnswerPort are all set before the thread starts, because Listen
    // reads them.
    FStopEvent = ::eventfd(0, EFD_CLOEXEC);
    FAnswerPort = AAnswerPort;
    FThread = std::thread([this] { Listen(); });
}

void TDiscoveryServer::Close() {
    // An inactive server returns here, so Close after a failed Open, or called twice, does
    // nothing.
    if (FSocket < 0) return;
    const uint64_t One = 1;
    // Writing to the eventfd makes it readable, which returns the listener's blocking poll.
    [[maybe_unused]] const ssize_t N = ::write(FStopEvent, &One, sizeof One);
    if (FThread.joinable()) FThread.join();
    ::close(FSocket);
    ::close(FStopEvent);
    FSocket = -1;
    FStopEvent = -1;
}

void TDiscoveryServer::Listen() {
    pthread_setname_np(pthread_self(), "KX Discovery");
    const std::string Answer = "KVIII|" + std::to_string(FAnswerPort);
    while (true) {
        pollfd P[2] = {{FSocket, POLLIN, 0}, {FStopEvent, POLLIN, 0}};
        // No timeout: the thread wakes only for data or the stop event. EINTR is retried, and any
        // other poll error ends the thread while Active still reports true.
        if (::poll(P, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The stop event is checked before data, so Close wins over requests still waiting.
        if (P[1].revents) return;
        if (!(P[0].revents & POLLIN)) continue;
        std::string Text;
        sockaddr_in From{};
        // Only the exact text left after 7-bit masking matches; "KVIII\n" or an oversized datagram
        // is counted in FIgnored.
        if (!ReadDatagram(FSocket, Text, From) || Text != KDiscoveryRequest) {
            ++FIgnored;
            continue;
        }
        Journal("~Mastermodule.OnUDPServerRead: UDP Request from " + AddressText(From));
        // The answer goes back to the requester's own address and port, not to the broadcast
        // address.
        if (::sendto(FSocket, Answer.data(), Answer.size(), 0, reinterpret_cast<sockaddr*>(&From), sizeof From) < 0)
            Journal(std::string("Error answering broadcast: ") + std::strerror(errno), 0);
        else
            ++FAnswered;
    }
}

// ---- trainee ----

std::vector<TDiscoveryAddress> LocalDiscoveryAddresses() {
    std::vector<TDiscoveryAddress> R, Loopback;
    ifaddrs* List = nullptr;
    if (::getifaddrs(&List) != 0) return R;
    for (ifaddrs* I = List; I; I = I->ifa_next) {
        // Skips entries without an address, non-IPv4 families and adapters that are down.
        if (!I->ifa_addr || I->ifa_addr->sa_family != AF_INET || !(I->ifa_flags & IFF_UP)) continue;
        const auto& A = *reinterpret_cast<const sockaddr_in*>(I->ifa_addr);
        sockaddr_in B = A;
        if ((I->ifa_flags & IFF_BROADCAST) && I->ifa_broadaddr)
            B = *reinterpret_cast<const sockaddr_in*>(I->ifa_broadaddr);
        else if (I->ifa_netmask)
            B.sin_addr.s_addr =
                A.sin_addr.s_addr | ~reinterpret_cast<const sockaddr_in*>(I->ifa_netmask)->sin_addr.s_addr;
        TDiscoveryAddress D{AddressText(A), AddressText(B)};
        ((I->ifa_flags & IFF_LOOPBACK) ? Loopback : R).push_back(D);
    }
    ::freeifaddrs(List);
    // Loopback entries come last, so FindServer tries real networks before the local machine.
    R.insert(R.end(), Loopback.begin(), Loopback.end());
    return R;
}

bool NetworkAvailable() {
    for (const TDiscoveryAddress& A : LocalDiscoveryAddresses())
        if (!A.Local.starts_with("127.")) return true;
    return false;
}

TDiscoveryResult FindServer(const TDiscoveryOptions& O) {
    using Clock = std::chrono::steady_clock;
    TDiscoveryResult R;
    Journal("~FindServer");
    Journal("Broadcast port: " + std::to_string(O.BroadcastPort));
    // A caller-supplied list replaces the adapter scan entirely.
    const std::vector<TDiscoveryAddress> Addresses = O.Addresses.empty() ? LocalDiscoveryAddresses() : O.Addresses;
    Journal("Number of network adapters: " + std::to_string(Addresses.size()));
    for (const TDiscoveryAddress& Address : Addresses) {
        Journal("Trying local address : " + Address.Local);
        TSocket S;
        sockaddr_in Local, Target;
        // Local port 0 lets the kernel pick one; an entry whose address text does not parse is
        // skipped without a journal line.
        if (S.Fd < 0 || !MakeAddress(Address.Local, 0, Local) || !MakeAddress(Address.Broadcast, O.BroadcastPort, Target))
            continue;
        const int One = 1;
        ::setsockopt(S.Fd, SOL_SOCKET, SO_BROADCAST, &One, sizeof One);
        // Binding to this adapter's address makes the request leave from it, so the answer comes
        // back to this socket.
        if (::bind(S.Fd, reinterpret_cast<sockaddr*>(&Local), sizeof Local) != 0) {
            Journal("Cannot use local address " + Address.Local + ": " + std::strerror(errno));
            continue;
        }
        // Tries counts sends over all addresses, failed ones included; three silent addresses with
        // the defaults give 9 tries and about 9 seconds.
        for (int Attempt = 0; Attempt < O.Attempts && !R.Found; ++Attempt) {
            ++R.Tries;
            if (::sendto(S.Fd, KDiscoveryRequest.data(), KDiscoveryRequest.size(), 0,
                         reinterpret_cast<sockaddr*>(&Target), sizeof Target) < 0) {
                Journal(std::string("Broadcast failed: ") + std::strerror(errno));
                continue;
            }
            auto Deadline = Clock::now() + std::chrono::milliseconds(O.WaitMs);
            while (true) {
                // The time left is recomputed after every wake, so stray datagrams do not extend
                // the wait.
                const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Clock::now()).count();
                if (Left <= 0) break;
                pollfd P{S.Fd, POLLIN, 0};
                // A timeout or a poll error ends this attempt.
                if (::poll(&P, 1, int(Left)) <= 0) break;
                std::string Text;
                sockaddr_in From{};
                if (!ReadDatagram(S.Fd, Text, From)) continue;
                const unsigned Port = ParseDiscoveryAnswer(Text);
                if (Port == 0) continue;
                Journal("Received string : " + Text);
                R.Answers.push_back({AddressText(From), Port});
                // The first valid answer cuts the wait to GatherMs but never lengthens it: with
                // WaitMs 1000 and an answer at 900 ms, listening still stops at 1000 ms.
                if (!R.Found) {
                    R.Found = true;
                    // Other trainers (or impostors) may answer too: listen a little longer.
                    Deadline = std::min(Deadline, Clock::now() + std::chrono::milliseconds(O.GatherMs));
                }
            }
        }
        // Once a trainer has answered, the remaining addresses are not tried.
        if (R.Found) break;
    }
    if (R.Found) {
        // Defaults to the first answer heard; an empty PreferredServer never matches, and a match
        // needs the exact address text.
        const TDiscoveryAnswer* Chosen = &R.Answers.front();
        for (const TDiscoveryAnswer& A : R.Answers)
            if (!O.PreferredServer.empty() && A.ServerIP == O.PreferredServer) {
                Chosen = &A;
                break;
            }
        R.ServerIP = Chosen->ServerIP;
        R.Port = Chosen->Port;
        // Every answer is journaled at level 0 only when more than one trainer replied.
        if (R.Answers.size() > 1)
            for (const TDiscoveryAnswer& A : R.Answers)
                Journal("Trainer answered: " + A.ServerIP + ":" + std::to_string(A.Port), 0);
        Journal("Server has been found after " + std::to_string(R.Tries) + " tries");
    } else {
        Journal("Server has not been found");
    }
    return R;
}
