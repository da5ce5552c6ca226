#pragma once

#include <QObject>
#include <QTimer>

namespace ZemvoCore {

class ZemvoCallClock;

// A single-shot timer on a call clock: Qt's timer on the process clock, or
// a deadline checked each time a hand-driven clock moves.
class ZemvoCallTimer : public QObject
{
    Q_OBJECT
public:
    ZemvoCallTimer(ZemvoCallClock *clock, int intervalMs, QObject *parent = nullptr);

    void start();
    void stop();
    bool isActive() const { return m_active; }
    int interval() const { return m_intervalMs; }

signals:
    void timeout();

private:
    void checkDeadline();
    void fire();

    ZemvoCallClock *m_clock;
    int m_intervalMs;
    QTimer m_timer;
    qint64 m_deadline = 0;
    bool m_active = false;
};

} // namespace ZemvoCore
