// The enterprise configuration side of the application controller: a
// registration token (typed, or in a bootstrap file) fetches the
// deployment's client configuration, whose servers and certificates become
// this installation's; the open-access proxy starts again when the
// configuration changed it, and the sign-in screen follows.
#include "zemvoMain.h"

#include "ServerModel.h"
#include "ZemvoAppLog.h"
#include "ZemvoEnterpriseWorkFlow.h"
#include "zemvoQuickMain.h"

#include "EnvironmentMgr.h"
#include "Settings.h"
#include "ZemvoAppContext.h"
#include "ZemvoNetworkServers.h"
#include "ZemvoNetworkSettings.h"
#include "ZemvoRuntime.h"
#include "ZemvoSettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace {

// The texts of a JSON array of strings; false when an entry is no text.
bool textsOf(const QJsonValue &value, QStringList *texts)
{
    for (const QJsonValue &entry : value.toArray()) {
        if (!entry.isString() || entry.toString().trimmed().isEmpty())
            return false;
        texts->append(entry.toString().trimmed());
    }
    return !texts->isEmpty();
}

} // namespace

void zemvoMain::connectEnterpriseConfiguration()
{
    // The deployment this installation knows answers typed tokens, pinned
    // as its messaging server is.
    m_enterpriseWorkFlow->setDefaultService([this](QString *host, QStringList *certificates) {
        const QString current = ZemvoAppContext::baseURL();
        const QUrl base(current.isEmpty() ? ZemvoAppContext::defaultBaseURL() : current);
        *host = base.port() > 0 ? base.host() + QLatin1Char(':') + QString::number(base.port()) : base.host();
        if (m_defaultBootstrap)
            *certificates = ZemvoSettings::getCerts(*m_defaultBootstrap);
        if (certificates->isEmpty() && m_bootstrap)
            *certificates = ZemvoSettings::getCerts(*m_bootstrap);
        if (certificates->isEmpty())
            if (EnvironmentMgr *environment = EnvironmentMgr::instance())
                for (const QSslCertificate &pin : environment->pinnedCertificates())
                    certificates->append(QString::fromLatin1(pin.toPem()));
    });
    m_enterpriseWorkFlow->setApplier([this](const QJsonObject &config, bool *proxyRestart, QString *error) {
        return applyEnterpriseConfig(config, proxyRestart, error);
    });
    m_enterpriseWorkFlow->setBootstrapApplier([this](const QJsonObject &document, bool *proxyRestart, QString *error) {
        return applyBootstrapDocument(document, proxyRestart, error);
    });
    connect(m_enterpriseWorkFlow, &ZemvoEnterpriseWorkFlow::signalConfigError, this,
            [this](const QString &title, const QString &text) {
                if (m_quickMain)
                    m_quickMain->hidePopupMessageBox();
                showError(text, title);
            });
    connect(m_enterpriseWorkFlow, &ZemvoEnterpriseWorkFlow::signalConfigApplied, this, [this](bool proxyRestart) {
        const bool forced = m_preferences && m_preferences->forceZOA();
        if (proxyRestart) {
            slotZOAStartProxyOption(false, forced, false, m_enterpriseWorkFlow,
                                    "1slotBootStrapDone(bool,bool,bool,bool,QString)");
            return;
        }
        m_enterpriseWorkFlow->slotBootStrapDone(false, forced, false, true, QString());
    });
    connect(m_enterpriseWorkFlow, &ZemvoEnterpriseWorkFlow::signalRestartConfiguration, this,
            [this](const QString &proxyStatusText) {
                if (!m_quickMain)
                    return;
                m_quickMain->hidePopupMessageBox();
                m_quickMain->showZOAProxyError(false, true, false, proxyStatusText, m_enterpriseWorkFlow,
                                               "slotBootStrapDone", true);
            });
}

// {"servers": [host, ...], "certificates": [PEM, ...], "proxyConfig"?,
// "proxyConfigTimestamp"?}: the servers (https only) and the certificates
// they are pinned to replace the installation's.
bool zemvoMain::applyEnterpriseConfig(const QJsonObject &config, bool *proxyRestart, QString *error)
{
    QStringList hosts, certificates;
    if (!textsOf(config.value(QStringLiteral("servers")), &hosts)
        || !textsOf(config.value(QStringLiteral("certificates")), &certificates)) {
        *error = tr("The configuration names no servers or certificates.");
        return false;
    }
    QStringList servers;
    for (const QString &host : qAsConst(hosts)) {
        const QString server = host.startsWith(QLatin1String("https://")) ? host : QStringLiteral("https://") + host;
        const QUrl url(server, QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) {
            *error = tr("The configuration names a server that is not valid.");
            return false;
        }
        servers.append(server);
    }
    if (!m_serverModel || !m_serverList || !m_bootstrap
        || !applyNetworkConfig(servers, {}, certificates, QString(), 0,
                            qint64(config.value(QStringLiteral("proxyConfigTimestamp")).toDouble()),
                            config.value(QStringLiteral("proxyConfig")).toString())) {
        *error = tr("The configuration cannot be used.");
        return false;
    }
    m_bootstrap->sync();
    m_serverList->sync();
    // Signed out, nothing waits for a duty tick: move to a listed server now.
    if (!m_serverModel->hasServer(ServerModel::getCurrentHost()))
        m_serverModel->changeServer(servers.first(), false);
    *proxyRestart = m_serverModel->needZOAProxyRestart();
    qCInfo(lcApp).noquote() << "ENTERPRISE CONFIG: " + QString::number(servers.size()) + " server(s) configured.";
    return true;
}

// An on-premises network's bootstrap document, checked already: the
// environment takes it (server, pins, keys, registration token) and both
// network stores keep it for the next start.
bool zemvoMain::applyBootstrapDocument(const QJsonObject &document, bool *proxyRestart, QString *error)
{
    EnvironmentMgr *env = ZemvoCore::ZemvoRuntime::getEnvironmentMgr();
    if (!env || !m_bootstrap || !m_defaultBootstrap) {
        *error = tr("The configuration cannot be used.");
        return false;
    }
    if (!env->applyBootstrapConfig(QJsonDocument(document))) {
        *error = env->bootstrapError();
        return false;
    }
    env->saveNetworkConfig(*m_defaultBootstrap);
    env->saveNetworkConfig(*m_bootstrap);
    // Another network's server list no longer applies: this network's
    // server is the one to use.
    const QString server = QStringLiteral("https://") + document.value(QStringLiteral("serviceHost")).toString().trimmed();
    if (m_serverModel && !m_serverModel->hasServer(ServerModel::getCurrentHost()))
        m_serverModel->setServers({server});
    *proxyRestart = false;
    qCInfo(lcApp, "ENTERPRISE CONFIG: on-premises network configured.");
    return true;
}
