// The background update check and the interactive updater. Both read the
// deployment's feed and signing key from the user settings; the network's
// administrator can forbid both.
#include "zemvoMain.h"

#include "DashboardData.h"
#include "ProductIdentity.h"
#include "ZemvoAppLog.h"
#include "ZemvoWinSparkle.h"
#include "zemvoQuickMain.h"

#include "EnvironmentMgr.h"
#include "ZemvoAutoUpdateCheckContext.h"
#include "ZemvoRuntime.h"
#include "ZemvoSettings.h"

#include <QCoreApplication>
#include <QPointer>

using ZemvoCore::ZemvoRuntime;

bool zemvoMain::updatesAllowed() const
{
    const EnvironmentMgr *env = ZemvoRuntime::getEnvironmentMgr();
    return env && env->checkForUpdates();
}

void zemvoMain::slotAutoUpdateCheck()
{
    const QString feedUrl = ZemvoSettings::getUpdateFeedUrl(*m_userSettings);
    if (!updatesAllowed() || feedUrl.isEmpty())
        return;
    auto *context = new ZemvoAutoUpdateCheckContext(feedUrl, machineVersion());
    context->signingKey = ZemvoSettings::getUpdateSigningKey(*m_userSettings);
    connect(context, &ZemvoAutoUpdateCheckContext::signalRequestCompleted, this, &zemvoMain::autoUpdateCheckDone,
            Qt::QueuedConnection);
    // The package is fetched by queueing the same context again, so it is
    // released here on completion, not by the task service.
    if (!ZemvoRuntime::makeRequest(context, false, 0)) {
        delete context;
        m_updateCheckTimer.start();
    }
}

// Whatever the check found, the next one runs two hours later.
void zemvoMain::autoUpdateCheckDone(ZemvoAutoUpdateCheckContext *context)
{
    if (context->isNewer()) {
        qCDebug(lcApp).noquote() << "AUTO UPDATE CHECK: New update is available, Version = " + context->newVersion;
        m_dashboard->setUpdateAvailable(true);
    }
    m_updateCheckTimer.start();
    context->deleteLater();
}

void zemvoMain::slotAutoUpdate()
{
    if (!updatesAllowed())
        return;
    const QString feedUrl = ZemvoSettings::getUpdateFeedUrl(*m_userSettings);
    if (!feedUrl.isEmpty() && !m_autoUpdater) {
        qCDebug(lcApp).noquote() << "SPARKLE FEED URL REGISTRATION: " + feedUrl;
        m_autoUpdater =
            new ZemvoWinSparkle(feedUrl, ZemvoSettings::getUpdateSigningKey(*m_userSettings), QString(), this);
        connect(m_autoUpdater, &ZemvoWinSparkle::signalShutdownRequest, QCoreApplication::instance(),
                &QCoreApplication::quit, Qt::QueuedConnection);
    }
    if (m_autoUpdater)
        m_autoUpdater->checkForUpdates();
}

// A login that demands a newer version: where updates are allowed the box
// leads to the interactive updater, elsewhere it can only be closed.
void zemvoMain::slotForceUpdates(QString msg)
{
    if (!m_quickMain)
        return;
    const bool allowed = updatesAllowed();
    const QString text = allowed ? msg + QStringLiteral("\n\n")
                                       + tr("Please click continue and you will be prompted to upgrade to the latest "
                                            "updates.")
                                 : msg;
    const QString button = allowed ? tr("Continue") : tr("Close");
    const QPointer<zemvoMain> self(this);
    m_quickMain->showNewMessageBox(text, tr("Update Required"), {button}, 0, true, QString(),
                                   [self, allowed](int index) {
                                       if (self && allowed && index == 0)
                                           self->slotAutoUpdate();
                                   });
}
