#pragma once

#include <QBasicTimer>
#include <QObject>

class QNetworkReply;

// Aborts a reply that has not finished in time; the reply then ends with the
// cancelled error. A child of the reply it watches.
class ZemvoReplyTimeout : public QObject
{
    Q_OBJECT
public:
    static ZemvoReplyTimeout *set(QNetworkReply *reply, int milliseconds);
    void stop() { m_timer.stop(); }
    bool isActive() const { return m_timer.isActive(); }

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    explicit ZemvoReplyTimeout(QNetworkReply *reply);
    QBasicTimer m_timer;
};
