/*
 * Answers the tray notices' questions from the live controller and passes their requests on to the
 * window. Window objects are looked up by name in the front controller's QML context at each call
 * and no pointer to them is kept, so a missing front controller or object gives zero, an empty
 * text or no action.
 */
#include "ControllerTrayHost.h"

#include "ConvoItem.h"
#include "ConvoModelMgr.h"
#include "zemvoMain.h"
#include "zemvoQuickMain.h"

#include "QWinTaskbarButton.h"

#include <QGuiApplication>
#include <QQmlContext>

bool ControllerTrayHost::hasSession() { return m_main.hasSession(); }
Settings *ControllerTrayHost::settings() { return m_main.preferences(); }
DashboardData *ControllerTrayHost::dashboard() { return m_main.dashboard(); }

// An object the front controller publishes to the window by that name.
QObject *ControllerTrayHost::windowObject(const char *name) const
{
    zemvoQuickMain *front = m_main.quickMain();
    QQmlContext *context = front ? front->rootContext() : nullptr;
    // An unknown name gives an invalid QVariant, which converts to a null pointer like a missing
    // window.
    return context ? context->contextProperty(QLatin1String(name)).value<QObject *>() : nullptr;
}

ConvoModelMgr *ControllerTrayHost::convoModels() const
{
    return qobject_cast<ConvoModelMgr *>(windowObject("convoModelMgr"));
}

int ControllerTrayHost::unreadCount()
{
    ConvoModelMgr *models = convoModels();
    return models ? models->unreadCount() : 0;
}

QString ControllerTrayHost::conversationName(const QString &vGroupID)
{
    ConvoModelMgr *models = convoModels();
    const QPointer<ConvoItem> item = models ? models->findByVGroupId(vGroupID) : QPointer<ConvoItem>();
    return item ? item->title : QString();
}

void ControllerTrayHost::setBadgeIcon(const QIcon &icon)
{
    zemvoQuickMain *front = m_main.quickMain();
    QWinTaskbarButton *button = front ? front->taskbarButton() : nullptr;
    if (!button)
        return;
    if (icon.isNull())
        button->clearOverlayIcon();
    else
        button->setOverlayIcon(icon);
}

bool ControllerTrayHost::isWindowActive()
{
    zemvoQuickMain *front = m_main.quickMain();
    return front && front->isMainWindowActive();
}

void ControllerTrayHost::activateConvo(const QString &vGroupID)
{
    // Called by name through the meta-object, so the method's name and its two argument types must
    // match the activator's.
    if (QObject *activator = windowObject("convoActivator"))
        QMetaObject::invokeMethod(activator, "activateConvo", Q_ARG(QString, vGroupID), Q_ARG(bool, true));
}

void ControllerTrayHost::raiseMainWindow()
{
    if (zemvoQuickMain *front = m_main.quickMain())
        front->slotRaise();
}

QIcon ControllerTrayHost::trayImage() const
{
    const QObject *branding = windowObject("branding");
    QString path = branding ? branding->property("images_systray_win").toString() : QString();
    // QIcon reads resource paths but not qrc URLs. Cutting three characters keeps the colon:
    // "qrc:/a.ico" becomes ":/a.ico".
    if (path.startsWith(QLatin1String("qrc:")))
        path.remove(0, 3);
    const QIcon image(path);
    return path.isEmpty() || image.isNull() ? QGuiApplication::windowIcon() : image;
}
