#include "ZemvoRunTimeThread.h"

#include "ZemvoCommittedMessageHolder.h"
#include "ZemvoRuntimeLog.h"

#include <QDebug>
#include <QWaitCondition>

#include <memory>

namespace ZemvoCore {

ZemvoRunTimeThread::ZemvoRunTimeThread(ZemvoEventQueue &queue)
    : QThread(nullptr), m_queue(queue), m_consumer(queue.queue())
{
    setObjectName(QStringLiteral("ZemvoRunTimeThread"));
}

void ZemvoRunTimeThread::run()
{
    const auto buffer = std::make_unique<ZemvoEvent[]>(batchSize);
    m_throughput.invalidate();
    m_eventCounter.store(0);
    while (!m_stop.load()) {
        const size_t taken = m_queue.takeBulk(m_consumer, buffer.get(), batchSize, waitMicros);
        for (size_t i = 0; i < taken; ++i)
            handle(buffer[i]);
    }
    qCDebug(lcRuntime, "RUNTIME THREAD: Shutdown");
}

void ZemvoRunTimeThread::handle(const ZemvoEvent &event)
{
    switch (event.type) {
    case ZemvoEvent::StartTimer:
        m_throughput.start();
        break;
    case ZemvoEvent::Count:
        m_eventCounter.fetch_add(1);
        break;
    case ZemvoEvent::Report:
        if (event.object)
            report(event.object);
        break;
    case ZemvoEvent::CommitJobDone:
    case ZemvoEvent::DownloadJobDone:
        if (auto *job = static_cast<QObject *>(event.object)) {
            if (auto *holder = dynamic_cast<ZemvoCommittedMessageHolder *>(job))
                holder->releaseCommittedMessages();
            job->deleteLater();
        }
        break;
    default:
        break; // unknown types are dropped
    }
}

void ZemvoRunTimeThread::report(void *waitCondition)
{
    const double seconds = (m_throughput.isValid() ? m_throughput.restart() : 0) / 1000.0;
    const quint64 events = m_eventCounter.load();
    const double rate = seconds > 0 ? events / seconds : 0.0;
    qCInfo(lcRuntime).noquote().nospace() << "UNIT TEST 1: Consumer completed in " << seconds << " seconds. " << rate
                                << " events/sec. Total Events = " << events;
    static_cast<QWaitCondition *>(waitCondition)->wakeAll();
}

} // namespace ZemvoCore
