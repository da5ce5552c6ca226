/*
 * Owns the database thread and its worker, and passes calls on to the worker as queued signals.
 * The constructor wires and starts the worker before it publishes the instance; the destructor
 * withdraws the instance first and then stops the thread. The worker's login changes come back
 * through slotWorkerStateChanged(), which records them and passes them on.
 */
#include "ZemvoDatabaseService.h"

#include "ZemvoAppClockWorker.h"
#include "ZemvoDatabaseThread.h"
#include "ZemvoStoreLog.h"

#include <atomic>

namespace {
std::atomic<ZemvoDatabaseService *> g_instance{nullptr};
}

ZemvoDatabaseService *ZemvoDatabaseService::instance()
{
    return g_instance.load();
}

ZemvoDatabaseService::ZemvoDatabaseService()
    : QObject(nullptr)
{
    // The state travels as an argument of a queued signal, so Qt must know its type before the
    // worker's first announcement.
    registerZemvoServiceStateMetaType();
    QWriteLocker lock(&m_lock);
    m_worker = new ZemvoDatabaseThread(&m_thread, this);
    connect(m_worker, &ZemvoDatabaseThread::signalStateChanged, this, &ZemvoDatabaseService::slotWorkerStateChanged,
            Qt::QueuedConnection);
    m_thread.setObjectName(QStringLiteral("ZemvoDatabaseThread"));
    m_worker->moveToThread(&m_thread);
    m_thread.start(QThread::InheritPriority);
    setObjectName(QStringLiteral("ZemvoDatabaseService"));
    qCInfo(lcStore) << "DATABASE SERVICE: Started.";
    m_state = ZemvoServiceStates::Started;
    g_instance.store(this);
}

ZemvoDatabaseService::~ZemvoDatabaseService()
{
    // Clears the pointer only if it still names this service; one stored later by another service
    // stays.
    ZemvoDatabaseService *self = this;
    g_instance.compare_exchange_strong(self, nullptr);
    {
        QWriteLocker lock(&m_lock);
        // quit() lets the slot in progress finish, and wait() has no time limit, so a long
        // maintenance pass delays the destructor.
        m_thread.quit();
        m_thread.wait();
        qCInfo(lcStore).noquote() << QString::asprintf("DATABASE THREAD: Shutdown Thread (%p)",
                                                       static_cast<void *>(&m_thread));
    }
    qCInfo(lcStore) << "DATABASE SERVICE: Shutdown.";
    setState(ZemvoServiceStates::ShutDown);
}

ZemvoServiceState ZemvoDatabaseService::state()
{
    QReadLocker lock(&m_lock);
    return m_state;
}

void ZemvoDatabaseService::setState(ZemvoServiceState state)
{
    QWriteLocker lock(&m_lock);
    m_state = state;
}

bool ZemvoDatabaseService::cacheMessages(ZemvoCore::ZemvoConvo *convo, int limit)
{
    // The bare pointer is queued, so the conversation must live until the worker's slot has run.
    emit signalCacheMessages(convo, limit);
    return true;
}

bool ZemvoDatabaseService::markReadMsgs(ZemvoCore::ZemvoConvo *convo, bool isLocal)
{
    emit signalMarkReadMsgs(convo, isLocal);
    return true;
}

bool ZemvoDatabaseService::makeRequest(QObject *context)
{
    emit signalMakeRequest(context);
    return true;
}

void ZemvoDatabaseService::slotWorkerStateChanged(ZemvoServiceState state)
{
    setState(state);
    emit signalState(state);
}

void ZemvoDatabaseService::connectAppClock(ZemvoAppClockWorker *clockWorker)
{
    // Each call adds a connection: joining the same clock twice would deliver each tick twice.
    if (!m_worker || !clockWorker)
        return;
    connect(clockWorker, &ZemvoAppClockWorker::runConvoCleaner, m_worker, &ZemvoDatabaseThread::slotProcessExpirations,
            Qt::QueuedConnection);
}
