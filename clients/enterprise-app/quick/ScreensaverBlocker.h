#pragma once

#include <QDBusConnection>
#include <QObject>

// Keeps the screen awake during calls through the desktop's screensaver
// service (org.freedesktop.ScreenSaver Inhibit and UnInhibit). Blocking is
// a state, not a count: a second block while blocked, or an unblock while
// not blocked, does nothing. The service answers asynchronously; an unblock
// that comes before the answer releases the inhibition as soon as it
// arrives. Without the service nothing is blocked (logged once per try).
class ScreensaverBlocker : public QObject
{
    Q_OBJECT
public:
    explicit ScreensaverBlocker(QObject *parent = nullptr);
    ScreensaverBlocker(const QDBusConnection &bus, QObject *parent);

    Q_INVOKABLE void blockScreensaver();
    Q_INVOKABLE void unblockScreensaver();

    bool isBlocked() const { return m_wanted; }

private:
    void onInhibited(uint cookie);
    void unInhibit(uint cookie);

    QDBusConnection m_bus;
    bool m_wanted = false;
    bool m_pending = false;
    bool m_haveCookie = false;
    uint m_cookie = 0;
};
