#pragma once

// The servers of the user's network the client may sign in to, as the
// network configuration gives them, the switch from one to another, and
// the open-access proxy's two marks: whether a proxy configuration is
// stored, and whether a changed one asks for the running proxy to be
// restarted. GUI thread only.

#include <QAbstractListModel>
#include <QStringList>

#include <functional>

class QSettings;
class ZemvoServerCheckContext;

class ServerModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(bool isZOAProxyConfigured READ isZOAProxyConfigured NOTIFY signalZOAProxyConfiguredChanged)
public:
    enum Roles { HostRole = Qt::UserRole + 1 };

    // serverListStore: the "servers" store, which holds the network's
    // certificates and the proxy configuration; bootstrapStore: the
    // "bootstrap" store, where a switch keeps the chosen server for the
    // next start. The model owns neither.
    explicit ServerModel(QSettings *serverListStore, QSettings *bootstrapStore = nullptr, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Only servers reached over https with a host name are kept (a bare
    // host name is one); pinning cannot protect anything else.
    void setServers(const QStringList &servers);
    QStringList servers() const { return m_servers; }
    bool hasServer(const QString &host) const;
    void clearServers();
    // The host of the server the client talks to now.
    static QString getCurrentHost();
    // One of the listed servers, empty when there is none. randomIndex
    // picks the entry (injectable for tests); by default it is random.
    QString getRandomServer() const;
    void setRandomIndex(std::function<int(int)> randomIndex);

    // Moves the client to the listed server of that host: the services
    // stop (signalStopServices), the runtime and the bootstrap store take
    // the server's address, the network's certificates are pinned for it,
    // and with restart the services sign in again (signalRestartServices).
    // False, and nothing changes, for a host that is not listed or is the
    // current one.
    bool changeServer(const QString &host, bool restart);
    // The same switch, made even to the current server: its services sign
    // in again.
    bool forceServer(const QString &host);
    // Pins the network's stored certificates for the current server.
    void applyCurrentHostCertificates();

    bool isZOAProxyConfigured() const;
    // The stored configuration may have changed: tells the window again.
    void setIsZOAProxyConfigured();
    bool needZOAProxyRestart() const { return m_needZOAProxyRestart; }
    void setNeedZOAProxyRestart(bool value) { m_needZOAProxyRestart = value; }
    // After the proxy (re)started or stopped: clear drops the restart mark,
    // startHealthCheck asks for the server to be checked again.
    void clearZOAProxyRestart(bool clear, bool startHealthCheck);
    // Probes the current server (its heartbeat, with the stored
    // certificates pinned) on the task service; the answer comes as
    // signalServerConnected.
    void checkServerHealth();
    // The probe of the current server that checkServerHealth sends, for a
    // caller that reads its answer itself; null without a current server.
    ZemvoServerCheckContext *makeServerCheck() const;

signals:
    void signalZOAProxyConfiguredChanged();
    void signalHealthCheckRequested();
    // Whether the client reaches its server: the health check's answer.
    void signalServerConnected(bool connected);
    // A switch asks the controller to log the network services out before
    // the address changes, and to sign them in again after.
    void signalStopServices(int reason);
    void signalRestartServices();

private slots:
    void serverCheckDone(ZemvoServerCheckContext *context);

private:
    bool switchTo(const QString &host, bool restart, bool evenIfCurrent);

    QSettings *m_serverListStore;
    QSettings *m_bootstrapStore;
    QStringList m_servers;
    bool m_needZOAProxyRestart = false;
    std::function<int(int)> m_randomIndex;
};
