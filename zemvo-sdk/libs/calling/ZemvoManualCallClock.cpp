/*
 * Keeps time as a plain number, updated before moved() so that timers compare their deadlines with
 * the new time.
 */
#include "ZemvoManualCallClock.h"

namespace ZemvoCore {

ZemvoManualCallClock::ZemvoManualCallClock(QObject *parent) : ZemvoCallClock(parent) {}

void ZemvoManualCallClock::advance(qint64 ms)
{
    m_now += ms;
    emit moved();
}

} // namespace ZemvoCore
