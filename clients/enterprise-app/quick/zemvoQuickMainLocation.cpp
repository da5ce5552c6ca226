// Location sharing: the location object, published to the window, with
// what it needs of the front controller; the main window's location
// signals reach it once the window is loaded.
#include "zemvoQuickMain.h"

#include "ActiveConvoController.h"
#include "ZemvoAppClock.h"
#include "ZemvoLocation.h"
#include "ZemvoSession.h"

#include <QQmlContext>

void zemvoQuickMain::createLocation()
{
    ZemvoLocation::Hooks hooks;
    hooks.showMessage = [this](const QString &text, const QString &title) { showMessageBox(text, title); };
    hooks.currentVGroupID = [this] { return m_convoActivator ? m_convoActivator->vgroupID() : QString(); };
    hooks.checkForUnverified = [this] { checkForUnverified(); };
    hooks.clockSeconds = []() -> qint64 {
        const ZemvoCore::ZemvoSession::Ptr session = ZemvoCore::ZemvoSession::activeSession();
        ::ZemvoAppClock *clock = session ? session->appClock() : nullptr;
        return clock ? qint64(clock->currentTime()) : -1;
    };
    m_location = new ZemvoLocation(std::move(hooks), this);
    m_rootContext->setContextProperty(QStringLiteral("zemvoLocation"), m_location);
}

void zemvoQuickMain::connectLocation(QObject *window)
{
    if (m_location)
        m_location->connectMainWindow(window);
}
