#include "ZemvoProxyMgr.h"

#include "ZemvoDataDirectories.h"
#include "ZemvoNetworkLog.h"
#include "ZemvoProxyLogin.h"
#include "ZemvoRuziProxy.h"

#include <psiphon.h>

#include <QDebug>
#include <QDir>
#include <QJsonObject>
#include <QNetworkProxy>

namespace {
std::atomic<ZemvoProxyMgr *> g_instance{nullptr};
}

ZemvoProxyMgr::ZemvoProxyMgr(bool production, QObject *parent)
    : QObject(parent)
    , m_production(production)
    , m_dataDirectory(QDir::toNativeSeparators(getDataLocation()).toLocal8Bit())
{
    g_instance = this;
    if (!m_production)
        connect(ZemvoRuziProxy::instance(), &ZemvoRuziProxy::proxyConnected, this,
                &ZemvoProxyMgr::slotRuziProxyConnected, Qt::QueuedConnection);
}

ZemvoProxyMgr::~ZemvoProxyMgr()
{
    stopProxy(false);
    ZemvoProxyMgr *self = this;
    g_instance.compare_exchange_strong(self, nullptr);
}

ZemvoProxyMgr *ZemvoProxyMgr::instance() { return g_instance.load(); }

bool ZemvoProxyMgr::startProxy(const QString &configuration)
{
    if (m_production)
        return startTunnel(configuration);
    const bool started = ZemvoRuziProxy::instance()->start();
    if (!started)
        qCCritical(lcNetwork, "unable to find port for ZOA");
    return started;
}

bool ZemvoProxyMgr::startTunnel(const QString &configuration)
{
    {
        QMutexLocker locker(&m_lock);
        m_result = QJsonDocument();
    }
    stopProxy(false);
    const QJsonDocument parsed = QJsonDocument::fromJson(configuration.toUtf8());
    QMutexLocker locker(&m_lock);
    if (parsed.isNull()) {
        m_statusText = tr("Invalid proxy configuration, aborting start proxy.");
        m_running = false;
        return false;
    }
    m_configuration = parsed.toJson(QJsonDocument::Indented);
    const QByteArray configurationBytes = m_configuration;
    const QByteArray servers = m_serverList.toLocal8Bit();
    const QByteArray platform = m_clientPlatform.toLocal8Bit();
    const QByteArray network = m_networkId.toLocal8Bit();
    const qint32 timeout = m_establishTimeoutSeconds;
    m_login = std::make_unique<ZemvoProxyLogin>(); // a new one for every start
    qCDebug(lcNetwork, "ZOA PROXY: Starting up.");
    qCDebug(lcNetwork).noquote() << "ZOA PROXY: psiphon config size       - " + QString::number(configurationBytes.size())
                                          + " bytes.";
    qCDebug(lcNetwork).noquote() << "ZOA PROXY: psiphon data directory    - " + QString::fromLocal8Bit(m_dataDirectory);
    qCDebug(lcNetwork).noquote() << "ZOA PROXY: psiphon client platform   - " + m_clientPlatform;
    qCDebug(lcNetwork).noquote() << "ZOA PROXY: psiphon servers           - " + m_serverList;
    qCDebug(lcNetwork).noquote() << "ZOA PROXY: psiphon network           - " + m_networkId;
    qCDebug(lcNetwork).noquote() << "ZOA PROXY: psiphon timeout           - " + QString::number(timeout) + " seconds.";
    const PsiphonParameters parameters{sizeof(PsiphonParameters), m_dataDirectory.constData(), platform.constData(),
                                       network.constData(), &timeout, m_login->username(), m_login->password()};
    // The call blocks until the tunnel is up or has failed: a stop or a
    // query meanwhile must not wait for it. A stop meanwhile is kept and
    // ends the start when the call returns.
    m_starting = true;
    m_stopWanted = false;
    locker.unlock();
    const QByteArray answer(PsiphonTunnelStart(configurationBytes.constData(), servers.constData(), &parameters));
    locker.relock();
    m_starting = false;
    if (m_stopWanted) {
        m_stopWanted = false;
        locker.unlock();
        // Also a tunnel that came up just before the stop goes down again.
        stopProxy(true);
        return false;
    }
    m_result = QJsonDocument::fromJson(answer);
    if (m_result.isNull()) {
        m_statusText = tr("Invalid proxy response returned, aborting start proxy.");
        m_running = false;
        return false;
    }
    if (resultCodeLocked() != 0) {
        locker.unlock();
        stopProxy(true);
        m_running = false;
        return false;
    }
    const QJsonObject result = m_result.object();
    qCDebug(lcNetwork).noquote() << "ZOA PROXY: psiphon connect time (ms) - "
                                          + QString::number(result.value("ConnectTimeMS").toDouble());
    qCDebug(lcNetwork).noquote() << "ZOA PROXY: psiphon http proxy port   - "
                                          + QString::number(result.value("HTTPProxyPort").toInt());
    qCDebug(lcNetwork).noquote() << "ZOA PROXY: psiphon socks proxy port  - " + QString::number(socksPortLocked());
    m_running = true;
    const quint16 port = quint16(socksPortLocked());
    if (port == 0) {
        qCDebug(lcNetwork).noquote()
            << "ZOA PROXY: Configure application proxy failed, invalid socks port, Port = " + QString::number(port);
        return true;
    }
    // Set under the lock: a stop takes the lock before it takes the
    // application proxy down, so it never finds it pointing at a tunnel
    // it has stopped.
    QNetworkProxy::setApplicationProxy(m_login->socksProxy(QStringLiteral("127.0.0.1"), port));
    qCDebug(lcNetwork).noquote() << "ZOA PROXY: Configured application proxy Port = " + QString::number(port);
    return true;
}

bool ZemvoProxyMgr::stopProxy(bool force)
{
    if (m_production)
        return stopTunnel(force);
    disableApplicationProxy();
    ZemvoRuziProxy::instance()->stop();
    return true;
}

bool ZemvoProxyMgr::stopTunnel(bool force)
{
    QMutexLocker locker(&m_lock);
    if (!m_running && !m_starting && !force)
        return false;
    // A start still waiting for its tunnel is told to give up; it stops
    // what it brought up once its call returns.
    if (m_starting)
        m_stopWanted = true;
    m_running = false;
    disableApplicationProxy();
    m_statusText = tr("Proxy not running.");
    m_configuration.clear();
    locker.unlock();
    qCDebug(lcNetwork, "ZOA PROXY: Attempting to stop proxy.");
    PsiphonTunnelStop();
    qCDebug(lcNetwork, "ZOA PROXY: Successfully stopped.");
    return true;
}

bool ZemvoProxyMgr::isStarting() const
{
    QMutexLocker locker(&m_lock);
    return m_production && m_starting;
}

bool ZemvoProxyMgr::disableApplicationProxy()
{
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    qCDebug(lcNetwork, "ZOA PROXY: Disabled application proxy.");
    return true;
}

void ZemvoProxyMgr::slotRuziProxyConnected(QNetworkProxy proxy)
{
    if (m_production)
        return;
    QNetworkProxy::setApplicationProxy(proxy);
}

bool ZemvoProxyMgr::isRunning() const { return !m_production || m_running; }

int ZemvoProxyMgr::resultCodeLocked() const
{
    return m_result.isNull() ? -1 : m_result.object().value("Code").toInt();
}

int ZemvoProxyMgr::getResultCode() const
{
    QMutexLocker locker(&m_lock);
    return resultCodeLocked();
}

int ZemvoProxyMgr::socksPortLocked() const
{
    return resultCodeLocked() != 0 ? 0 : m_result.object().value("SOCKSProxyPort").toInt();
}

int ZemvoProxyMgr::getSocksProxyPort() const
{
    if (!m_production)
        return ZemvoRuziProxy::instance()->localPort();
    QMutexLocker locker(&m_lock);
    return socksPortLocked();
}

QString ZemvoProxyMgr::getStatusText() const
{
    QMutexLocker locker(&m_lock);
    const int code = resultCodeLocked();
    if (code > 0)
        return m_result.object().value("Error").toString();
    if (m_running || code != -1)
        return QString();
    return m_statusText;
}
