#include "ZemvoWallClock.h"

#include <QDateTime>

#include <atomic>

namespace {
std::atomic<ZemvoWallClock::Source> g_source{nullptr};
}

qint64 ZemvoWallClock::seconds()
{
    const Source source = g_source.load(std::memory_order_acquire);
    return source ? source() : QDateTime::currentSecsSinceEpoch();
}

void ZemvoWallClock::setSource(Source source)
{
    g_source.store(source, std::memory_order_release);
}
