#pragma once

// Whether this client reaches its server, checked once a second (the
// current server's heartbeat, with its pinned certificates) while the
// network is up and the open-access proxy is not being restarted. The
// sign-in screens say when the server cannot be reached. While a session
// is on screen the periodic check rests: nothing shows its answer then, and
// the push channel's own heartbeat watches the server. GUI thread; the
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
    // A session shows (the periodic check rests, the last answer stays) or
    // the sign-in screens show again (the check resumes, at once).
    void setSessionActive(bool active);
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
    // The timer runs while checking was asked for and no session shows.
    void updateTimer();

    ServerModel *m_servers;
    QTimer m_timer;
    std::function<bool()> m_online;
    bool m_checking = false;
    bool m_wanted = false;
    bool m_sessionActive = false;
    bool m_reachable = true;
    int m_failures = 0;
};
