#pragma once
// Failed look-ups (unknown session, wrong admin key, access id or trainee) counted per address in
// a one-minute window; an address over the limit is refused until its window ends.
#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace kx::classroomd {

class TRateLimiter {
public:
    using TClock = std::chrono::steady_clock;
    explicit TRateLimiter(int AFailuresPerMinute) : FLimit(AFailuresPerMinute) {}

    bool Blocked(const std::string& AAddress, TClock::time_point ANow = TClock::now());
    // Counts a failure; true when this one reached the limit (worth one log line).
    bool NoteFailure(const std::string& AAddress, TClock::time_point ANow = TClock::now());

private:
    struct TWindow {
        TClock::time_point Start;
        int Failures = 0;
    };
    void Prune(TClock::time_point ANow);

    const int FLimit;
    std::mutex FLock;
    std::unordered_map<std::string, TWindow> FWindows;
};

} // namespace kx::classroomd
