#include "ServerModel.h"

#include "EnvironmentMgr.h"
#include "SignInLog.h"
#include "ZemvoAppContext.h"
#include "ZemvoRuntime.h"
#include "ZemvoServerCheckContext.h"
#include "ZemvoSettings.h"

#include <QRandomGenerator>
#include <QSettings>
#include <QUrl>

#include <algorithm>
#include <iterator>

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

// An entry the client may use: https with a host; a bare host name means
// https.
QUrl urlOfEntry(const QString &entry)
{
    const QString trimmed = entry.trimmed();
    return QUrl(trimmed.contains(QLatin1String("://")) ? trimmed : QStringLiteral("https://") + trimmed);
}

bool isHttpsEntry(const QString &entry)
{
    const QUrl url = urlOfEntry(entry);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

// The base URL of an entry: its origin and the API path.
QString baseUrlOf(const QString &entry)
{
    return originOf(urlOfEntry(entry).toString()) + ZemvoAppContext::apiVersionPath();
}

// The logout reason of the message service when the server changes.
constexpr int kLogoutReasonServerSwitch = 1;

// The address the client talks to: the one chosen, else the program's
// default.
QString currentBaseUrl()
{
    const QString chosen = ZemvoAppContext::baseURL();
    return chosen.isEmpty() ? ZemvoAppContext::defaultBaseURL() : chosen;
}

} // namespace

ServerModel::ServerModel(QSettings *serverListStore, QSettings *bootstrapStore, QObject *parent)
    : QAbstractListModel(parent)
    , m_serverListStore(serverListStore)
    , m_bootstrapStore(bootstrapStore)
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
    QStringList usable;
    std::copy_if(servers.cbegin(), servers.cend(), std::back_inserter(usable), isHttpsEntry);
    beginResetModel();
    m_servers = usable;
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

bool ServerModel::changeServer(const QString &host, bool restart) { return switchTo(host, restart, false); }

bool ServerModel::forceServer(const QString &host) { return switchTo(host, true, true); }

bool ServerModel::switchTo(const QString &host, bool restart, bool evenIfCurrent)
{
    const QString wanted = hostOf(host);
    const auto entry = std::find_if(m_servers.cbegin(), m_servers.cend(),
                                    [&wanted](const QString &listed) { return hostOf(listed) == wanted; });
    if (wanted.isEmpty() || entry == m_servers.cend()) {
        qCWarning(lcSignIn).noquote() << "SERVER SWITCH: refused, the server is not in the network's list.";
        return false;
    }
    const QString target = baseUrlOf(*entry);
    if (!evenIfCurrent && target == currentBaseUrl())
        return false;
    qCInfo(lcSignIn).noquote() << "SERVER SWITCH: " + originOf(target);
    emit signalStopServices(kLogoutReasonServerSwitch);
    ZemvoAppContext::setBaseURL(target);
    if (m_bootstrapStore) {
        ZemvoSettings::setBaseURL(*m_bootstrapStore, originOf(target));
        m_bootstrapStore->sync();
    }
    applyCurrentHostCertificates();
    if (restart)
        emit signalRestartServices();
    return true;
}

// The network's certificates serve every server of its list; the
// bootstrap's stand in while the network has sent none.
void ServerModel::applyCurrentHostCertificates()
{
    QStringList certificates = m_serverListStore ? ZemvoSettings::getCerts(*m_serverListStore) : QStringList();
    if (certificates.isEmpty() && m_bootstrapStore)
        certificates = ZemvoSettings::getCerts(*m_bootstrapStore);
    EnvironmentMgr *environment = EnvironmentMgr::instance();
    if (certificates.isEmpty() || !environment)
        return;
    environment->loadPinnedCertificates(certificates, QStringLiteral("(%1)").arg(getCurrentHost()));
}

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

ZemvoServerCheckContext *ServerModel::makeServerCheck() const
{
    const QString origin = originOf(currentBaseUrl());
    if (origin.isEmpty())
        return nullptr;
    const QStringList certificates =
        m_serverListStore ? ZemvoSettings::getCerts(*m_serverListStore) : QStringList();
    return new ZemvoServerCheckContext(origin, certificates, 0);
}

void ServerModel::checkServerHealth()
{
    ZemvoServerCheckContext *context = makeServerCheck();
    if (!context) {
        emit signalServerConnected(false);
        return;
    }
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
