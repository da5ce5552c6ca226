/*
 * Sends toasts as D-Bus notifications and brings the service's answers back to their handlers.
 * initialize() subscribes to the service's signals and must succeed before showToast() sends
 * anything. A handler first waits in m_sending under its call's watcher; slotNotifyAnswered()
 * moves it to m_pending under the id from the reply, where the two signal slots look it up. Both
 * tables hold borrowed pointers, so a handler's destructor has itself removed from them.
 */
#include "WinToast.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDebug>
#include <QUrl>

namespace WinToastLib {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
const QString defaultAction = QStringLiteral("default");

// NotificationClosed reasons of the freedesktop notification protocol.
constexpr uint closedExpired = 1;
constexpr uint closedByUser = 2;

void report(WinToast::WinToastError *out, WinToast::WinToastError value)
{
    if (out)
        *out = value;
}

// A service that is not running still counts when the bus can start it on demand. That second
// question is a blocking call; an error reply counts as no service.
bool serviceAvailable(QDBusConnection &bus)
{
    QDBusConnectionInterface *daemon = bus.interface();
    if (!daemon)
        return false;
    if (daemon->isServiceRegistered(service))
        return true;
    const QDBusReply<QStringList> activatable =
        bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/"),
                                                QStringLiteral("org.freedesktop.DBus"),
                                                QStringLiteral("ListActivatableNames")));
    return activatable.isValid() && activatable.value().contains(service);
}

// Title and text as summary and body; a third line joins the body.
QVariantList notifyArguments(const QString &appName, const WinToastTemplate &toast)
{
    QString body = toast.textField(WinToastTemplate::SecondLine);
    const QString third = toast.textField(WinToastTemplate::ThirdLine);
    if (!third.isEmpty())
        body += QLatin1Char('\n') + third;
    // The protocol wants one flat list of key and label pairs. Labels "Reply" and "Mute" give
    // "default", "", "0", "Reply", "1", "Mute", and the number comes back as the key in
    // slotActionInvoked().
    QStringList actions{defaultAction, QString()};
    for (int i = 0; i < toast.actions().size(); ++i)
        actions << QString::number(i) << toast.actions().at(i);
    QVariantMap hints;
    if (!toast.imagePath().isEmpty())
        hints.insert(QStringLiteral("image-path"), QUrl::fromLocalFile(toast.imagePath()).toString());
    if (toast.audioOption() == WinToastTemplate::Silent)
        hints.insert(QStringLiteral("suppress-sound"), true);
    else
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    // In the protocol 0 means "never expires" and -1 leaves the time to the service, so an unset
    // expiration of 0 must become -1.
    const int timeout = toast.expiration() > 0 ? int(toast.expiration()) : -1;
    // The 0 asks for a new notification instead of replacing one. The explicit uint matters, as
    // QtDBus derives the argument's wire type from the C++ type.
    return {appName, uint(0), toast.imagePath(), toast.textField(WinToastTemplate::FirstLine), body, actions,
            hints, timeout};
}

} // namespace

// Runs when the derived part is already gone, so forgetHandler() may compare the pointer but must
// not call through it.
IWinToastHandler::~IWinToastHandler()
{
    WinToast::instance()->forgetHandler(this);
}

WinToast *WinToast::instance()
{
    // Never deleted, so handlers destroyed late in the program's exit still find a live object to
    // sign off from.
    static WinToast *layer = new WinToast;
    return layer;
}

bool WinToast::isCompatible()
{
    return QDBusConnection::sessionBus().isConnected();
}

QString WinToast::configureAUMI(const QString &companyName, const QString &productName, const QString &subProduct,
                                const QString &versionInformation)
{
    return QStringList{companyName, productName, subProduct, versionInformation}.join(QLatin1Char('.'));
}

bool WinToast::initialize(WinToastError *error)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !serviceAvailable(bus)) {
        report(error, SystemNotSupported);
        return false;
    }
    // A repeated call checks the service again but leaves existing signal connections alone; after
    // clear() they are made anew.
    if (!m_initialized) {
        bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                    SLOT(slotActionInvoked(uint, QString)));
        bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                    SLOT(slotNotificationClosed(uint, uint)));
    }
    m_initialized = true;
    report(error, NoError);
    return true;
}

void WinToast::clear()
{
    if (m_initialized) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.disconnect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                       SLOT(slotActionInvoked(uint, QString)));
        bus.disconnect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                       SLOT(slotNotificationClosed(uint, uint)));
    }
    m_initialized = false;
    m_pending.clear();
    // The calls are still under way and their watchers will answer, so the entries stay and lose
    // just their handler.
    for (auto it = m_sending.begin(); it != m_sending.end(); ++it)
        it.value() = nullptr;
}

// True means the call was sent, not that the toast is on screen; that is known when
// signalToastShown or toastFailed() follows.
bool WinToast::showToast(const WinToastTemplate &toast, IWinToastHandler *handler, WinToastError *error)
{
    if (!m_initialized) {
        report(error, NotInitialized);
        return false;
    }
    if (!handler) {
        report(error, InvalidHandler);
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    call.setArguments(notifyArguments(m_appName, toast));
    // Never wait on the desktop's service on the GUI thread: the id comes
    // with the reply, before any signal about that toast.
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    m_sending.insert(watcher, handler);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &WinToast::slotNotifyAnswered);
    report(error, NoError);
    return true;
}

void WinToast::slotNotifyAnswered(QDBusPendingCallWatcher *watcher)
{
    // The watcher is the sender of the signal being handled, so it must not be deleted before this
    // slot returns.
    watcher->deleteLater();
    // Taken out before any outcome is looked at, so no path leaves an entry for a watcher about to
    // be deleted.
    IWinToastHandler *handler = m_sending.take(watcher);
    const QDBusPendingReply<uint> reply = *watcher;
    // The handler went away or clear() ran in the meantime; the id is not recorded, so later
    // signals for this toast find nothing.
    if (!handler)
        return;
    if (reply.isError()) {
        qDebug().noquote() << "WINTOAST: the notification service refused a toast:" << reply.error().message();
        handler->toastFailed();
        return;
    }
    m_pending.insert(reply.value(), handler);
    emit signalToastShown(qint64(reply.value()));
}

// A handler may have several toasts, so both tables are searched to the end. Shown toasts are
// erased; unanswered ones are set to null because their watcher still has to find its entry.
void WinToast::forgetHandler(const IWinToastHandler *handler)
{
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it.value() == handler)
            it = m_pending.erase(it);
        else
            ++it;
    }
    for (auto it = m_sending.begin(); it != m_sending.end(); ++it)
        if (it.value() == handler)
            it.value() = nullptr;
}

void WinToast::slotActionInvoked(uint id, const QString &actionKey)
{
    // Looked up without removing: the entry is needed again when NotificationClosed reports the
    // end of the same toast. An unknown id gives null and is ignored.
    IWinToastHandler *handler = m_pending.value(id);
    if (!handler)
        return;
    bool isIndex = false;
    const int index = actionKey.toInt(&isIndex);
    // "default" is a click on the toast itself, "1" calls toastActivated(1), and a key that is
    // neither is dropped.
    if (actionKey == defaultAction)
        handler->toastActivated();
    else if (isIndex)
        handler->toastActivated(index);
}

void WinToast::slotNotificationClosed(uint id, uint reason)
{
    // Closing ends the toast's life here, so its entry goes before the handler is called. Reason 1
    // becomes TimedOut, 2 UserCanceled, and others, such as 3 for a close requested by a program,
    // ApplicationHidden.
    IWinToastHandler *handler = m_pending.take(id);
    if (!handler)
        return;
    handler->toastDismissed(reason == closedExpired  ? IWinToastHandler::TimedOut
                            : reason == closedByUser ? IWinToastHandler::UserCanceled
                                                     : IWinToastHandler::ApplicationHidden);
}

} // namespace WinToastLib
