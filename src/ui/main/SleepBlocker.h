#pragma once
// Keeps the machine awake while a class watches: a logind inhibitor lock ("sleep:idle") held as
// long as the blocker is active. Where the system has no logind (containers, minimal sessions)
// that is journalled once and the program runs on.
#include <QDBusUnixFileDescriptor>

#include <string>

class TSleepBlocker {
public:
    static constexpr const char* KReason = "Kordavex is active";

    ~TSleepBlocker();
    // Holds the lock when AActive, drops it otherwise; true when the wish is met.
    bool SetActive(bool AActive);
    bool Active() const { return FLock.isValid(); }
    // Why the last request failed (empty when it did not).
    const std::string& LastError() const { return FLastError; }

private:
    QDBusUnixFileDescriptor FLock;
    std::string FLastError;
    bool FToldUnavailable = false;
};
