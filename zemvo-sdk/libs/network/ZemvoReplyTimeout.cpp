#include "ZemvoReplyTimeout.h"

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
        qDebug("NETWORK REPLY TIMEOUT: already stopped.");
        return;
    }
    m_timer.stop();
    auto *reply = static_cast<QNetworkReply *>(parent());
    if (reply->isRunning()) {
        qDebug("NETWORK REPLY TIMEOUT: aborting");
        reply->abort();
    }
}
