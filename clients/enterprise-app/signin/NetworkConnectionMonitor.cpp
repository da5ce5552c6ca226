/*
 * Polls the current server with one request at a time and turns the answers into a single
 * reachable flag. Two conditions, checking asked for and no session on screen, decide together
 * whether the timer runs. setup() must come before startChecking(), because it gives the timer its
 * interval and its slot. A tick, a start or the end of a session leads to
 * networkConnectionCheck(), and the result returns to checkDone() through a queued connection.
 */
#include "NetworkConnectionMonitor.h"

#include "ServerModel.h"

#include "ZemvoRuntime.h"
#include "ZemvoServerCheckContext.h"

#include <QNetworkInterface>

namespace {

// Some interface other than loopback is up and running.
bool anyInterfaceUp()
{
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning)
            && !flags.testFlag(QNetworkInterface::IsLoopBack))
            return true;
    }
    return false;
}

} // namespace

NetworkConnectionMonitor::NetworkConnectionMonitor(ServerModel *servers, QObject *parent)
    : QObject(parent)
    , m_servers(servers)
{
}

void NetworkConnectionMonitor::setup()
{
    m_timer.setInterval(1000);
    m_failures = 0;
    connect(&m_timer, &QTimer::timeout, this, &NetworkConnectionMonitor::networkConnectionCheck,
            Qt::UniqueConnection);
}

void NetworkConnectionMonitor::startChecking()
{
    m_wanted = true;
    updateTimer();
    networkConnectionCheck();
}

void NetworkConnectionMonitor::setSessionActive(bool active)
{
    if (m_sessionActive == active)
        return;
    m_sessionActive = active;
    updateTimer();
    if (!active && m_wanted)
        networkConnectionCheck();
}

void NetworkConnectionMonitor::updateTimer()
{
    const bool run = m_wanted && !m_sessionActive;
    // An active timer is left alone, since starting it again would push its next tick back by a
    // full interval.
    if (run && !m_timer.isActive())
        m_timer.start();
    else if (!run)
        m_timer.stop();
}

void NetworkConnectionMonitor::networkConnectionCheck()
{
    if (m_checking || !m_servers || m_servers->needZOAProxyRestart())
        return;
    // An offline network ends the check before a probe is made, so it adds no failure and the last
    // answer stands.
    if (!(m_online ? m_online() : anyInterfaceUp()))
        return;
    ZemvoServerCheckContext *context = m_servers->makeServerCheck();
    if (!context)
        return;
    connect(context, &ZemvoServerCheckContext::signalRequestCompleted, this, &NetworkConnectionMonitor::checkDone,
            Qt::QueuedConnection);
    m_checking = true;
    // With the context deleted no completion will come, so m_checking is cleared here; left set,
    // it would turn away the later checks.
    if (!ZemvoCore::ZemvoRuntime::makeRequest(context, false, 0)) {
        m_checking = false;
        delete context;
    }
}

void NetworkConnectionMonitor::checkDone(ZemvoServerCheckContext *context)
{
    m_checking = false;
    const bool reached = context->apiStatus == 0 && context->httpStatus == 200;
    context->deleteLater();
    if (reached) {
        m_failures = 0;
        setReachable(true);
    } else if (++m_failures >= kFailuresBeforeUnreachable) {
        setReachable(false);
    }
}

void NetworkConnectionMonitor::setReachable(bool reachable)
{
    if (m_reachable == reachable)
        return;
    m_reachable = reachable;
    emit serverReachableChanged();
}
