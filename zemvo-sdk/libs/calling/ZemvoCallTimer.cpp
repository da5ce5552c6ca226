/*
 * Runs a one-shot timeout from one of two sources, Qt's timer or the clock's moved() signal; both
 * end in fire(), which emits only while the timer is active.
 */
#include "ZemvoCallTimer.h"

#include "ZemvoCallClock.h"

namespace ZemvoCore {

ZemvoCallTimer::ZemvoCallTimer(ZemvoCallClock *clock, int intervalMs, QObject *parent)
    : QObject(parent), m_clock(clock), m_intervalMs(intervalMs)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &ZemvoCallTimer::fire);
    if (m_clock->drivesTimers())
        connect(m_clock, &ZemvoCallClock::moved, this, &ZemvoCallTimer::checkDeadline);
}

void ZemvoCallTimer::start()
{
    m_active = true;
    // Starting again moves the deadline: at 1000 with an interval of 500 it is 1500, and a restart
    // at 1200 makes it 1700.
    m_deadline = m_clock->nowMs() + m_intervalMs;
    if (!m_clock->drivesTimers())
        m_timer.start();
}

void ZemvoCallTimer::stop()
{
    m_active = false;
    m_timer.stop();
}

void ZemvoCallTimer::checkDeadline()
{
    if (m_active && m_clock->nowMs() >= m_deadline)
        fire();
}

void ZemvoCallTimer::fire()
{
    if (!m_active)
        return;
    // Cleared before the signal, so a slot that calls start() leaves the timer active.
    m_active = false;
    emit timeout();
}

} // namespace ZemvoCore
