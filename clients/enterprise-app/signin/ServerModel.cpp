#include "ServerModel.h"

#include "ZemvoAppContext.h"
#include "ZemvoRuntime.h"
#include "ZemvoServerCheckContext.h"
#include "ZemvoSettings.h"

#include <QRandomGenerator>
#include <QSettings>
#include <QUrl>

#include <algorithm>

namespace {

// Entries may be host names or base URLs ("https://host:port/..."); two
// entries name the same server when their hosts match.
QString hostOf(const QString &entry)
{
    const QString host = QUrl::fromUserInput(entry.trimmed()).host();
    return host.isEmpty() ? entry.trimmed().toLower() : host.toLower();
}

// The scheme, host and port of a base URL: the heartbeat lies at the
// server's root, outside the API path.
QString originOf(const QString &url)
{
    const QUrl parsed(url);
    return parsed.isValid() && !parsed.host().isEmpty()
               ? parsed.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString()
               : QString();
}

// The address the client talks to: the one chosen, else the program's
// default.
QString currentBaseUrl()
{
    const QString chosen = ZemvoAppContext::baseURL();
    return chosen.isEmpty() ? ZemvoAppContext::defaultBaseURL() : chosen;
}

} // namespace

ServerModel::ServerModel(QSettings *serverListStore, QObject *parent)
    : QAbstractListModel(parent)
    , m_serverListStore(serverListStore)
    , m_randomIndex([](int count) { return int(QRandomGenerator::global()->bounded(count)); })
{
}

int ServerModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_servers.size(); }

QVariant ServerModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_servers.size())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case HostRole:
        return m_servers.at(index.row());
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> ServerModel::roleNames() const { return {{HostRole, "host"}}; }

void ServerModel::setServers(const QStringList &servers)
{
    beginResetModel();
    m_servers = servers;
    endResetModel();
}

bool ServerModel::hasServer(const QString &host) const
{
    const QString wanted = hostOf(host);
    return !wanted.isEmpty()
        && std::any_of(m_servers.cbegin(), m_servers.cend(),
                       [&wanted](const QString &entry) { return hostOf(entry) == wanted; });
}

void ServerModel::clearServers() { setServers({}); }

QString ServerModel::getCurrentHost() { return hostOf(currentBaseUrl()); }

QString ServerModel::getRandomServer() const
{
    if (m_servers.isEmpty())
        return QString();
    const int index = m_randomIndex(m_servers.size());
    return m_servers.value(qBound(0, index, m_servers.size() - 1));
}

void ServerModel::setRandomIndex(std::function<int(int)> randomIndex) { m_randomIndex = std::move(randomIndex); }

bool ServerModel::isZOAProxyConfigured() const
{
    return m_serverListStore && !ZemvoSettings::getProxyConfig(*m_serverListStore).isEmpty();
}

void ServerModel::setIsZOAProxyConfigured() { emit signalZOAProxyConfiguredChanged(); }

void ServerModel::clearZOAProxyRestart(bool clear, bool startHealthCheck)
{
    if (clear)
        m_needZOAProxyRestart = false;
    if (startHealthCheck) {
        emit signalHealthCheckRequested();
        checkServerHealth();
    }
}

void ServerModel::checkServerHealth()
{
    const QString origin = originOf(currentBaseUrl());
    if (origin.isEmpty()) {
        emit signalServerConnected(false);
        return;
    }
    const QStringList certificates =
        m_serverListStore ? ZemvoSettings::getCerts(*m_serverListStore) : QStringList();
    auto *context = new ZemvoServerCheckContext(origin, certificates, 0);
    connect(context, &ZemvoServerCheckContext::signalRequestCompleted, this, &ServerModel::serverCheckDone,
            Qt::QueuedConnection);
    if (!ZemvoCore::ZemvoRuntime::makeRequest(context, false, 0)) {
        delete context;
        emit signalServerConnected(false);
    }
}

void ServerModel::serverCheckDone(ZemvoServerCheckContext *context)
{
    const bool reachable = context->apiStatus == 0 && context->httpStatus == 200;
    context->deleteLater();
    emit signalServerConnected(reachable);
}
