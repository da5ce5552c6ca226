// The background update check and the interactive updater. Both read the
// deployment's feed from the user settings and the key that signs releases
// from the installation, never from anything the user's account can rewrite;
// the network's administrator can forbid both.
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
#include <QFile>
#include <QPointer>

using ZemvoCore::ZemvoRuntime;

namespace {

// The Base64 Ed25519 public key in the file "update-signing-key" beside the
// program, placed there by the installer; empty (every release refused) when
// the installation carries none.
QString installedSigningKey()
{
    QFile file(QCoreApplication::applicationDirPath() + QStringLiteral("/update-signing-key"));
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcApp, "AUTO UPDATE: this installation carries no update signing key; no release is offered.");
        return QString();
    }
    // A key is 44 characters; a long file is not one.
    return QString::fromLatin1(file.read(256)).trimmed();
}

} // namespace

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
    context->signingKey = installedSigningKey();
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
            new ZemvoWinSparkle(feedUrl, installedSigningKey(), QString(), this);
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
