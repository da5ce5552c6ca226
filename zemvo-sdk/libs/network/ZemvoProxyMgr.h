#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QMutex>
#include <QNetworkProxy>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class ZemvoProxyLogin;

// Starts and stops the open-access proxy and points Qt's application-wide
// proxy at its local SOCKS port, so every network access manager of the
// process goes through it. One per process, owned by the runtime.
//
// The production switch picks the back end once: on, the open-access
// tunnel (platform/psiphon); off, the tunnel proxy client (ZemvoRuziProxy),
// which reports its local address by signal.
//
// startProxy blocks its thread (the task worker) until the tunnel is up or
// has failed; stops and queries may come meanwhile from other threads, so
// the manager's state is guarded and the blocking call runs outside the lock.
// A stop that comes while a start waits is honoured when the start returns:
// the tunnel goes down again and the application proxy stays off.
class ZemvoProxyMgr : public QObject
{
    Q_OBJECT
public:
    explicit ZemvoProxyMgr(bool production, QObject *parent = nullptr);
    ~ZemvoProxyMgr() override;

    // The process's manager (the runtime's), null when none exists.
    static ZemvoProxyMgr *instance();

    bool startProxy(const QString &configuration);
    bool stopProxy(bool force);
    bool isRunning() const;
    // True while a start waits for its tunnel; a stop then ends the start.
    bool isStarting() const;
    int getSocksProxyPort() const;
    QString getStatusText() const;
    int getResultCode() const;
    bool disableApplicationProxy();

public slots:
    void slotRuziProxyConnected(QNetworkProxy proxy);

private:
    bool startTunnel(const QString &configuration);
    bool stopTunnel(bool force);
    int resultCodeLocked() const;
    int socksPortLocked() const;

    const bool m_production;
    mutable QMutex m_lock;
    QByteArray m_configuration;
    QString m_networkId = QStringLiteral("UNKNOWN");
    QString m_serverList;
    QString m_clientPlatform = QStringLiteral("Windows");
    qint32 m_establishTimeoutSeconds = 60;
    QByteArray m_dataDirectory;
    std::atomic<bool> m_running{false};
    bool m_starting = false;   // guarded by m_lock
    bool m_stopWanted = false; // guarded by m_lock
    QString m_statusText;
    QJsonDocument m_result;
    std::unique_ptr<ZemvoProxyLogin> m_login; // the running tunnel's local proxy login
};
