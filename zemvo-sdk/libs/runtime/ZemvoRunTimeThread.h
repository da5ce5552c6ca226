#pragma once

#include "ZemvoEventQueue.h"

#include <QElapsedTimer>
#include <QThread>

#include <atomic>

namespace ZemvoCore {

// Drains the runtime event queue in bulk. Exists only in the mock-server and
// drain modes. Stop: set the stop flag, then quit and wait; every wait on the
// queue ends within 100 ms, so the thread notices the flag promptly. Events
// still queued at that point are not handled.
class ZemvoRunTimeThread : public QThread
{
public:
    static constexpr size_t batchSize = 5000;
    static constexpr std::int64_t waitMicros = 100000;

    explicit ZemvoRunTimeThread(ZemvoEventQueue &queue);

    void requestStop() { m_stop.store(true); }
    quint64 eventCounter() const { return m_eventCounter.load(); }

protected:
    void run() override;

private:
    void handle(const ZemvoEvent &event);
    void report(void *waitCondition);

    std::atomic<bool> m_stop{false};
    ZemvoEventQueue &m_queue;
    moodycamel::ConsumerToken m_consumer;
    std::atomic<quint64> m_eventCounter{0};
    QElapsedTimer m_throughput;
};

} // namespace ZemvoCore
