#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A few threads that open received messages ahead of the commit worker. Work
// is handed in, runs on whichever thread is free and may finish in any
// order; the worker reads each item's completion and takes the results in
// its own order, so the pool keeps none.
class ZemvoDecodePool
{
public:
    class Item
    {
        friend class ZemvoDecodePool;
        std::function<void()> work;
        bool done = false;
    };

    // `onDone` runs on the pool thread after each item.
    ZemvoDecodePool(int threads, std::function<void()> onDone);
    // Runs what is still queued, then ends the threads.
    ~ZemvoDecodePool();
    ZemvoDecodePool(const ZemvoDecodePool &) = delete;
    ZemvoDecodePool &operator=(const ZemvoDecodePool &) = delete;

    std::shared_ptr<Item> run(std::function<void()> work);
    bool isDone(const Item &item) const;
    // Blocks the calling thread until the item has run.
    void waitFor(const Item &item);

    // One thread per core, at most eight.
    static int defaultThreads();

private:
    void loop();

    mutable std::mutex m_mutex;
    std::condition_variable m_queued;
    std::condition_variable m_finished;
    std::deque<std::shared_ptr<Item>> m_queue;
    std::vector<std::thread> m_threads;
    std::function<void()> m_onDone;
    bool m_stopping = false;
};
