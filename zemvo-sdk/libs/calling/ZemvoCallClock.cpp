#include "ZemvoCallClock.h"

namespace ZemvoCore {

ZemvoCallClock::ZemvoCallClock(QObject *parent) : QObject(parent)
{
    m_elapsed.start();
}

ZemvoCallClock *ZemvoCallClock::processClock()
{
    static ZemvoCallClock clock;
    return &clock;
}

qint64 ZemvoCallClock::nowMs() const
{
    return m_elapsed.elapsed();
}

} // namespace ZemvoCore
