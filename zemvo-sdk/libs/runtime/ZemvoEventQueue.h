#pragma once

#include "ZemvoEvent.h"

#include <concurrentqueue/blockingconcurrentqueue.h>

#include <cstdint>
#include <mutex>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

// The runtime's event queue: a blocking lock-free queue with room for two
// explicit producers and no implicit one. Producer tokens of the queue
// library must not be used by two threads at once, while posts come from any
// thread; each token therefore has its own small lock. The consumer side is
// one thread with its own consumer token.
class ZemvoEventQueue
{
public:
    using Queue = moodycamel::BlockingConcurrentQueue<ZemvoEvent>;
    static constexpr size_t initialCapacity = 5000;

    ZemvoEventQueue()
        : m_queue(initialCapacity, 2, 0), m_ordinary(m_queue), m_marked(m_queue)
    {
    }

    // Through the first token, or the second when `second` is set. Events
    // keep their order per token only.
    bool post(const ZemvoEvent &event, bool second)
    {
        std::lock_guard<std::mutex> lock(second ? m_markedLock : m_ordinaryLock);
        return m_queue.enqueue(second ? m_marked : m_ordinary, event);
    }

    Queue &queue() { return m_queue; }

    // Takes up to `max` events, waiting at most `timeoutMicros` for the first.
    size_t takeBulk(moodycamel::ConsumerToken &token, ZemvoEvent *buffer, size_t max, std::int64_t timeoutMicros)
    {
#if defined(__SANITIZE_THREAD__)
        // The queue's consumer side orders its reads with an acquire fence,
        // which ThreadSanitizer does not model; every dequeue would look like
        // a race with the enqueue that published the element. The consumer's
        // own accesses inside the queue are left unchecked; the producers'
        // (where a shared token would race) still are.
        __tsan_ignore_thread_begin();
        const size_t taken = m_queue.wait_dequeue_bulk_timed(token, buffer, max, timeoutMicros);
        __tsan_ignore_thread_end();
        return taken;
#else
        return m_queue.wait_dequeue_bulk_timed(token, buffer, max, timeoutMicros);
#endif
    }

    size_t sizeApprox() const { return m_queue.size_approx(); }

private:
    Queue m_queue;
    std::mutex m_ordinaryLock;
    moodycamel::ProducerToken m_ordinary;
    std::mutex m_markedLock;
    moodycamel::ProducerToken m_marked;
};
