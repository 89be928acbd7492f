/*
 * Writes timestamped UTC lines to standard error under one mutex, so lines from concurrent threads
 * never interleave. It also shortens session ids for such lines.
 */
#include "Log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace kx::classroomd {

void LogLine(std::string_view AText) {
    static std::mutex Lock;
    const auto Now = std::chrono::system_clock::now();
    const std::time_t T = std::chrono::system_clock::to_time_t(Now);
    std::tm Tm{};
    gmtime_r(&T, &Tm);
    char Stamp[32];
    std::strftime(Stamp, sizeof Stamp, "%Y-%m-%dT%H:%M:%SZ", &Tm);
    // The time is read before the lock, so lines may appear slightly out of timestamp order.
    std::lock_guard Guard(Lock);
    std::fprintf(stderr, "%s %.*s\n", Stamp, static_cast<int>(AText.size()), AText.data());
    std::fflush(stderr);
}

std::string SessionPrefix(std::string_view ASessionId) {
    std::string Out;
    // Only printable ASCII is kept: "k3\x01zq7" becomes "k3?z...", and an empty id becomes "...".
    for (char C : ASessionId.substr(0, 4))
        Out += (C >= 0x21 && C < 0x7f) ? C : '?';
    return Out + "...";
}

} // namespace kx::classroomd
