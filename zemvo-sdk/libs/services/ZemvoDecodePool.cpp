#include "ZemvoDecodePool.h"

#include <algorithm>

#if defined(__linux__)
#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

// The decoding threads yield to the worker that commits their results and to
// the push channel that feeds them: on a machine with no core to spare, the
// serial worker otherwise waits behind them for its turn, and the decoded
// messages wait with it. Linux sets a nice value per thread.
void yieldToSerialThreads()
{
#if defined(__linux__)
    constexpr int lower = 5;
    const auto thread = id_t(syscall(SYS_gettid));
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, thread);
    if (errno == 0)
        setpriority(PRIO_PROCESS, thread, std::min(current + lower, 19));
#endif
}

} // namespace

ZemvoDecodePool::ZemvoDecodePool(int threads, std::function<void()> onDone)
    : m_onDone(std::move(onDone))
{
    for (int i = 0; i < std::max(1, threads); ++i)
        m_threads.emplace_back([this]() { loop(); });
}

ZemvoDecodePool::~ZemvoDecodePool()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_queued.notify_all();
    for (std::thread &t : m_threads)
        t.join();
}

std::shared_ptr<ZemvoDecodePool::Item> ZemvoDecodePool::run(std::function<void()> work)
{
    auto item = std::make_shared<Item>();
    item->work = std::move(work);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(item);
    }
    m_queued.notify_one();
    return item;
}

bool ZemvoDecodePool::isDone(const Item &item) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return item.done;
}

void ZemvoDecodePool::waitFor(const Item &item)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_finished.wait(lock, [&item]() { return item.done; });
}

int ZemvoDecodePool::defaultThreads()
{
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

void ZemvoDecodePool::loop()
{
    yieldToSerialThreads();
    for (;;) {
        std::shared_ptr<Item> item;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_queued.wait(lock, [this]() { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty())
                return; // stopping, and nothing left to run
            item = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // The work lets go of what it holds here, so the reader of the
        // result is the last to hold it.
        std::function<void()> work = std::move(item->work);
        work();
        work = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            item->done = true;
        }
        m_finished.notify_all();
        if (m_onDone)
            m_onDone();
    }
}
