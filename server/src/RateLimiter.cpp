/*
 * Counts failures per address in a map guarded by one mutex. A window starts at an address's first
 * failure and lasts one minute. Expired windows are dropped when looked up, or all at once when a
 * failure arrives while the map holds more than 10,000 entries.
 */
#include "RateLimiter.h"

namespace kx::classroomd {

namespace {
constexpr auto Window = std::chrono::minutes(1);
constexpr std::size_t PruneAbove = 10000;
} // namespace

bool TRateLimiter::Blocked(const std::string& AAddress, TClock::time_point ANow) {
    std::lock_guard Guard(FLock);
    const auto It = FWindows.find(AAddress);
    if (It == FWindows.end()) return false;
    // An expired window is erased here, so the next failure starts a fresh one.
    if (ANow - It->second.Start >= Window) {
        FWindows.erase(It);
        return false;
    }
    return It->second.Failures >= FLimit;
}

bool TRateLimiter::NoteFailure(const std::string& AAddress, TClock::time_point ANow) {
    std::lock_guard Guard(FLock);
    if (FWindows.size() > PruneAbove) Prune(ANow);
    auto& W = FWindows[AAddress];
    // With a limit of 30, the 30th failure within a minute of the first returns true, once.
    // Blocked then refuses the address until that minute ends.
    if (W.Failures == 0 || ANow - W.Start >= Window) {
        W.Start = ANow;
        W.Failures = 0;
    }
    return ++W.Failures == FLimit;
}

void TRateLimiter::Prune(TClock::time_point ANow) {
    for (auto It = FWindows.begin(); It != FWindows.end();)
        It = ANow - It->second.Start >= Window ? FWindows.erase(It) : std::next(It);
}

} // namespace kx::classroomd
