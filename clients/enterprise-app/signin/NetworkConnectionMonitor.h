#pragma once

// Whether this client reaches its server, checked once a second (the
// current server's heartbeat, with its pinned certificates) while the
// network is up and the open-access proxy is not being restarted. The
// sign-in screens say when the server cannot be reached. GUI thread; the
// probes run on the task service, one at a time.

#include <QObject>
#include <QTimer>

#include <functional>

class ServerModel;
class ZemvoServerCheckContext;

class NetworkConnectionMonitor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool serverReachable READ isServerReachable NOTIFY serverReachableChanged)
public:
    // Probes fail this many times in a row before the server counts as
    // unreachable (one lost heartbeat is not an outage).
    static constexpr int kFailuresBeforeUnreachable = 2;

    NetworkConnectionMonitor(ServerModel *servers, QObject *parent = nullptr);

    // The check timer: 1000 ms, the failure counter cleared.
    void setup();
    // Starts the periodic check when it is not running and checks at once.
    void startChecking();
    bool isRunning() const { return m_timer.isActive(); }
    // A probe is under way.
    bool isChecking() const { return m_checking; }
    bool isServerReachable() const { return m_reachable; }
    int failures() const { return m_failures; }
    // Whether the network bearer is up (injectable for tests).
    void setOnlineProbe(std::function<bool()> online) { m_online = std::move(online); }

public slots:
    // One check; skipped while one is under way, the network is offline or
    // the open-access proxy waits for its restart.
    void networkConnectionCheck();

signals:
    void serverReachableChanged();

private:
    void checkDone(ZemvoServerCheckContext *context);
    void setReachable(bool reachable);

    ServerModel *m_servers;
    QTimer m_timer;
    std::function<bool()> m_online;
    bool m_checking = false;
    bool m_reachable = true;
    int m_failures = 0;
};
