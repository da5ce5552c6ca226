/*
 * Asks the screen saver on the session bus first and turns to the system bus only when no valid
 * reply came. A reply of "not active" is therefore final. Each question blocks the calling thread
 * up to the timeout, so isLocked() can take two timeouts, about one second.
 */
#include "DesktopLockProbe.h"

#include <QDBusReply>
#include <QDBusVariant>

namespace {
const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
} // namespace

DesktopLockProbe::DesktopLockProbe(const QDBusConnection &sessionBus, const QDBusConnection &systemBus)
    : m_sessionBus(sessionBus), m_systemBus(systemBus)
{
}

bool DesktopLockProbe::isLocked() const
{
    bool answered = false;
    const bool active = screenSaverActive(&answered);
    return answered ? active : sessionLockedHint();
}

bool DesktopLockProbe::screenSaverActive(bool *answered) const
{
    *answered = false;
    // Without a bus no call is made, and answered stays false, which sends isLocked() to the
    // second question.
    if (!m_sessionBus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                                       QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                       QStringLiteral("org.freedesktop.ScreenSaver"),
                                                       QStringLiteral("GetActive"));
    const QDBusReply<bool> reply = m_sessionBus.call(call, QDBus::Block, kCallTimeoutMs);
    *answered = reply.isValid();
    return reply.isValid() && reply.value();
}

// The login session of this process (logind's "auto" path names it).
bool DesktopLockProbe::sessionLockedHint() const
{
    if (!m_systemBus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(kLogin1, QStringLiteral("/org/freedesktop/login1/session/auto"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << QStringLiteral("org.freedesktop.login1.Session") << QStringLiteral("LockedHint");
    const QDBusReply<QDBusVariant> reply = m_systemBus.call(call, QDBus::Block, kCallTimeoutMs);
    // Properties.Get wraps its result in a D-Bus variant, which is opened before the boolean is
    // read; an error reply counts as unlocked.
    return reply.isValid() && reply.value().variant().toBool();
}
