/*
 * Reads monotonic milliseconds counted from a clock's construction, and hands out one process-wide
 * clock unless a replacement is set.
 */
#include "ZemvoCallClock.h"

#include <atomic>

namespace ZemvoCore {

ZemvoCallClock::ZemvoCallClock(QObject *parent) : QObject(parent)
{
    m_elapsed.start();
}

namespace {

std::atomic<ZemvoCallClock *> g_replacement{nullptr};

} // namespace

ZemvoCallClock *ZemvoCallClock::processClock()
{
    if (ZemvoCallClock *clock = g_replacement.load())
        return clock;
    // Built on the first call that finds no replacement, so its time counts from then.
    static ZemvoCallClock clock;
    return &clock;
}

void ZemvoCallClock::replaceProcessClock(ZemvoCallClock *clock)
{
    g_replacement.store(clock);
}

qint64 ZemvoCallClock::nowMs() const
{
    return m_elapsed.elapsed();
}

} // namespace ZemvoCore
