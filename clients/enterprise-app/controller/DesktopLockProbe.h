#pragma once

// Whether the desktop is locked: the session's screen saver
// (org.freedesktop.ScreenSaver GetActive) when one answers, else logind's
// LockedHint of this login session. Neither answering counts as unlocked.
// GUI thread; each question is a blocking D-Bus call of at most 500 ms.

#include <QDBusConnection>

class DesktopLockProbe
{
public:
    static constexpr int kCallTimeoutMs = 500;

    DesktopLockProbe(const QDBusConnection &sessionBus = QDBusConnection::sessionBus(),
                     const QDBusConnection &systemBus = QDBusConnection::systemBus());

    bool isLocked() const;

private:
    bool screenSaverActive(bool *answered) const;
    bool sessionLockedHint() const;

    QDBusConnection m_sessionBus;
    QDBusConnection m_systemBus;
};
