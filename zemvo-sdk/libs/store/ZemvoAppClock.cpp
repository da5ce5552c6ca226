/*
 * Runs the clock worker on its own thread: the constructor wires it to the database service, moves
 * it over and queues its start, and the destructor ends the thread.
 */
#include "ZemvoAppClock.h"

#include "ZemvoDatabaseService.h"
#include "ZemvoStoreLog.h"

#include <cstdlib>

ZemvoAppClock::ZemvoAppClock(long clockTime, int step, int intervalMs, ZemvoDatabaseService *databaseService,
                             ZemvoAppClockWorker::TickSource tickSource)
    : QObject(nullptr)
    , m_worker(new ZemvoAppClockWorker(clockTime, step, intervalMs, std::move(tickSource)))
{
    m_thread.setObjectName(QStringLiteral("ZemvoAppClockThread"));
    // The worker has no parent, so this connection is what frees it.
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    if (!databaseService) {
        qCCritical(lcStore) << "APP CLOCK THREAD: Cannot connect to database service. Exiting.";
        std::exit(-1);
    }
    databaseService->connectAppClock(m_worker);
    m_worker->moveToThread(&m_thread);
    // The timer is a plain member, not a child object, so moving the worker does not move it.
    m_worker->timer()->moveToThread(&m_thread);
    m_thread.start(QThread::InheritPriority);
    QMetaObject::invokeMethod(m_worker, "starttimer", Qt::QueuedConnection);
}

ZemvoAppClock::~ZemvoAppClock()
{
    m_thread.quit();
    // Destroying a QThread that is still running is fatal.
    m_thread.wait();
    qCDebug(lcStore).noquote() << QString::asprintf("APP CLOCK THREAD: Shutdown Thread (%p)",
                                                    static_cast<void *>(&m_thread));
}
