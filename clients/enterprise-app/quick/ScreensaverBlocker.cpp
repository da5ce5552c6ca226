/*
 * Keeps the caller's wish in m_wanted apart from the service's state in m_pending and
 * m_haveCookie. Block and unblock set the wish, and the reply handler compares it with the cookie
 * that arrives, so a new Inhibit is sent only when none is awaited or held.
 */
#include "ScreensaverBlocker.h"

#include "ZemvoQuickLog.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {
const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");
} // namespace

ScreensaverBlocker::ScreensaverBlocker(QObject *parent)
    : ScreensaverBlocker(QDBusConnection::sessionBus(), parent)
{
}

ScreensaverBlocker::ScreensaverBlocker(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{
}

void ScreensaverBlocker::blockScreensaver()
{
    qCDebug(lcQuick) << "ScreensaverBlocker: Block Screensaver";
    if (m_wanted)
        return;
    m_wanted = true;
    // Block, unblock and block again before the reply sends a single Inhibit; its cookie then
    // serves the last block.
    if (m_pending || m_haveCookie)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    call << QCoreApplication::applicationName() << QStringLiteral("A call is in progress");
    m_pending = true;
    // As a child of this object the watcher dies with it, so the handler cannot run on a destroyed
    // blocker.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        // Cleared before the error test, since a flag left set would stop later blocks from
        // sending a request.
        m_pending = false;
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            qCInfo(lcQuick).noquote() << "ScreensaverBlocker: the screensaver cannot be blocked:"
                                      << reply.error().message();
            // Dropping the wish makes isBlocked false and lets the next block try again.
            m_wanted = false;
            return;
        }
        onInhibited(reply.value());
    });
}

void ScreensaverBlocker::onInhibited(uint cookie)
{
    if (!m_wanted) {
        unInhibit(cookie);
        return;
    }
    m_cookie = cookie;
    m_haveCookie = true;
}

void ScreensaverBlocker::unblockScreensaver()
{
    qCDebug(lcQuick) << "ScreensaverBlocker: Unblock Screensaver";
    m_wanted = false;
    // With no cookie there is nothing to release yet; a reply still on its way finds m_wanted
    // false and is released in onInhibited.
    if (!m_haveCookie)
        return;
    m_haveCookie = false;
    unInhibit(m_cookie);
}

void ScreensaverBlocker::unInhibit(uint cookie)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
    call << cookie;
    m_bus.asyncCall(call);
}
