#pragma once

// Desktop toasts over the freedesktop notification service
// (org.freedesktop.Notifications on the session bus). One process-wide
// instance, made and used on the GUI thread; the service's replies and
// signals arrive there too.
//
// A toast is a notification with a "default" action, so a click on it
// comes back as ActionInvoked and reaches its handler's toastActivated().

#include "IWinToastHandler.h"
#include "WinToastTemplate.h"

#include <QHash>
#include <QObject>

class QDBusPendingCallWatcher;
#include <QString>

namespace WinToastLib {

class WinToast : public QObject
{
    Q_OBJECT
public:
    enum WinToastError { NoError = 0, NotInitialized, SystemNotSupported, InvalidHandler, NotDisplayed };

    static WinToast *instance();
    // Whether a session bus is reachable at all.
    static bool isCompatible();
    // The four parts joined with ".".
    static QString configureAUMI(const QString &companyName, const QString &productName,
                                 const QString &subProduct, const QString &versionInformation);

    void setAppName(const QString &name) { m_appName = name; }
    void setAppUserModelId(const QString &id) { m_aumi = id; }
    QString appName() const { return m_appName; }
    QString appUserModelId() const { return m_aumi; }

    // Connects to the notification service; false when the session bus or
    // the service is missing (toasts are then never shown).
    bool initialize(WinToastError *error = nullptr);
    bool isInitialized() const { return m_initialized; }
    // Forgets the service connection and every pending toast.
    void clear();

    // Hands the toast to the service; false (with the reason in *error)
    // when it cannot be sent. A refusal by the service reaches the
    // handler's toastFailed(). The handler is not owned.
    bool showToast(const WinToastTemplate &toast, IWinToastHandler *handler, WinToastError *error = nullptr);
    // Drops every pending toast of the handler (it is going away).
    void forgetHandler(const IWinToastHandler *handler);

signals:
    // A toast the service accepted, with the id it gave it.
    void signalToastShown(qint64 id);

private slots:
    void slotNotifyAnswered(QDBusPendingCallWatcher *watcher);
    void slotActionInvoked(uint id, const QString &actionKey);
    void slotNotificationClosed(uint id, uint reason);

private:
    WinToast() = default;

    QString m_appName;
    QString m_aumi;
    bool m_initialized = false;
    QHash<uint, IWinToastHandler *> m_pending;                    // shown, by id
    QHash<QDBusPendingCallWatcher *, IWinToastHandler *> m_sending; // awaiting the id; null once forgotten
};

} // namespace WinToastLib
