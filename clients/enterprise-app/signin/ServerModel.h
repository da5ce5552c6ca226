#pragma once

// The servers of the user's network the client may sign in to, as the
// network configuration gives them, and the open-access proxy's two marks:
// whether a proxy configuration is stored, and whether a changed one asks
// for the running proxy to be restarted. GUI thread only.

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

    // serverListStore: the "servers" store, which holds the proxy
    // configuration; the model does not own it.
    ServerModel(QSettings *serverListStore, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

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

signals:
    void signalZOAProxyConfiguredChanged();
    void signalHealthCheckRequested();
    // Whether the client reaches its server: the health check's answer.
    void signalServerConnected(bool connected);

private slots:
    void serverCheckDone(ZemvoServerCheckContext *context);

private:
    QSettings *m_serverListStore;
    QStringList m_servers;
    bool m_needZOAProxyRestart = false;
    std::function<int(int)> m_randomIndex;
};
