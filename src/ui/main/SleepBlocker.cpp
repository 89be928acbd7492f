/*
 * Asks logind over the system D-Bus for a "sleep:idle" inhibitor lock and keeps the returned file
 * descriptor as the lock. The lock is released by deactivation or by the destructor. Each failure
 * is stored in LastError, but is journalled only once per blocker.
 */
#include "SleepBlocker.h"

#include "core/Factory.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>

TSleepBlocker::~TSleepBlocker() {
    SetActive(false);
}

bool TSleepBlocker::SetActive(bool AActive) {
    if (!AActive) {
        // Closing the descriptor ends the inhibitor lock.
        FLock = QDBusUnixFileDescriptor();
        return true;
    }
    // Already holding a lock: no second Inhibit call is made, so at most one descriptor is held.
    if (FLock.isValid()) return true;
    FLastError.clear();
    QDBusConnection Bus = QDBusConnection::systemBus();
    if (Bus.isConnected()) {
        QDBusInterface Login(QStringLiteral("org.freedesktop.login1"),
                             QStringLiteral("/org/freedesktop/login1"),
                             QStringLiteral("org.freedesktop.login1.Manager"), Bus);
        QDBusReply<QDBusUnixFileDescriptor> Reply =
            Login.call(QStringLiteral("Inhibit"), QStringLiteral("sleep:idle"),
                       QStringLiteral("Kordavex III"), QString::fromUtf8(KReason), QStringLiteral("block"));
        // Both checks are needed, because a reply can be valid yet carry an invalid descriptor,
        // which would hold nothing.
        if (Reply.isValid() && Reply.value().isValid()) {
            FLock = Reply.value();
            TKordavexFactory::Journal()->Write(std::string("Sleep prevention on"), 1);
            return true;
        }
        FLastError = Reply.error().message().toStdString();
    } else {
        FLastError = "no system bus";
    }
    // After the first journal entry, later failures only update FLastError and return false.
    if (!FToldUnavailable) {
        FToldUnavailable = true;
        TKordavexFactory::Journal()->Write(
            "Sleep prevention is not available (" + FLastError + "); running on", 0);
    }
    return false;
}
