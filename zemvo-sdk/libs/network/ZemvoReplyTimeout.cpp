#include "ZemvoReplyTimeout.h"

#include "ZemvoNetworkLog.h"

#include <QNetworkReply>
#include <QTimerEvent>

ZemvoReplyTimeout::ZemvoReplyTimeout(QNetworkReply *reply)
    : QObject(reply)
{
}

ZemvoReplyTimeout *ZemvoReplyTimeout::set(QNetworkReply *reply, int milliseconds)
{
    auto *timeout = new ZemvoReplyTimeout(reply);
    if (reply->isRunning())
        timeout->m_timer.start(milliseconds, timeout);
    return timeout;
}

void ZemvoReplyTimeout::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer.timerId())
        return;
    if (!m_timer.isActive()) {
        qCDebug(lcNetwork, "NETWORK REPLY TIMEOUT: already stopped.");
        return;
    }
    m_timer.stop();
    auto *reply = static_cast<QNetworkReply *>(parent());
    if (reply->isRunning()) {
        qCDebug(lcNetwork, "NETWORK REPLY TIMEOUT: aborting");
        reply->abort();
    }
}
