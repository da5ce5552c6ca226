#include "log/Log.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace urt::log {

namespace {

std::atomic<uint8_t> g_level{static_cast<uint8_t>(Level::Off)};
std::mutex g_sinkLock;
std::shared_ptr<Sink> g_sink;

std::shared_ptr<Sink> currentSink()
{
    std::lock_guard<std::mutex> g(g_sinkLock);
    return g_sink;
}

}  // namespace

void setMaxLevel(Level level)
{
    g_level.store(static_cast<uint8_t>(level), std::memory_order_relaxed);
}

Level maxLevel()
{
    return static_cast<Level>(g_level.load(std::memory_order_relaxed));
}

void setSink(std::shared_ptr<Sink> sink)
{
    std::shared_ptr<Sink> old;
    {
        std::lock_guard<std::mutex> g(g_sinkLock);
        old = std::exchange(g_sink, std::move(sink));
    }
}

bool hasSink()
{
    return currentSink() != nullptr;
}

void write(Level level, std::string_view target, std::string_view message)
{
    if (!enabled(level))
        return;
    if (std::shared_ptr<Sink> sink = currentSink())
        sink->write(level, target, message);
}

}  // namespace urt::log
