#include "ZemvoTaskService.h"

#include "ZemvoJobContext.h"
#include "ZemvoNetworkLog.h"
#include "ZemvoRequestContext.h"
#include "ZemvoTaskThread.h"

#include <QDebug>

#include <atomic>

namespace {
std::atomic<ZemvoTaskService *> g_instance{nullptr};
}

ZemvoTaskService::ZemvoTaskService()
{
    {
        QWriteLocker locker(&m_lock);
        m_worker = new ZemvoTaskThread;
    }
    connect(this, &ZemvoTaskService::signalLogin, m_worker, &ZemvoTaskThread::slotLogin, Qt::QueuedConnection);
    connect(this, &ZemvoTaskService::signalLogout, m_worker, &ZemvoTaskThread::slotLogout, Qt::QueuedConnection);
    connect(this, &ZemvoTaskService::signalMakeRequest, m_worker,
            [this](ZemvoRequestContext *context) { runRequest(context); }, Qt::QueuedConnection);
    connect(this, &ZemvoTaskService::signalMakeJob, m_worker, &ZemvoTaskThread::slotMakeJob, Qt::QueuedConnection);
    connect(m_worker, &ZemvoTaskThread::signalStateChanged, this, &ZemvoTaskService::slotWorkerStateChanged,
            Qt::QueuedConnection);
    connect(m_worker, &ZemvoTaskThread::signalProxyAuthenticationFailed, this,
            &ZemvoTaskService::slotNeedProxySettings, Qt::QueuedConnection);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("ZemvoTaskThread"));
    m_worker->moveToThread(&m_thread);
    m_thread.start(QThread::InheritPriority);
    setObjectName(QStringLiteral("ZemvoTaskService"));
    qCInfo(lcNetwork, "TASK SERVICE: Started.");
    setState(ZemvoServiceStates::Started);
    g_instance.store(this);
}

ZemvoTaskService::~ZemvoTaskService()
{
    ZemvoTaskService *self = this;
    g_instance.compare_exchange_strong(self, nullptr);
    QWriteLocker locker(&m_lock);
    m_thread.quit();
    m_thread.wait();
    releaseUnrun();
    qCInfo(lcNetwork, "TASK THREAD: Shutdown Thread (%p)", static_cast<void *>(&m_thread));
    qCInfo(lcNetwork, "TASK SERVICE: Shutdown.");
    m_state = ZemvoServiceStates::ShutDown;
}

ZemvoTaskService *ZemvoTaskService::instance()
{
    return g_instance.load();
}

bool ZemvoTaskService::makeRequest(ZemvoRequestContext *context, bool autoDelete, int delayMs)
{
    context->autoDelete = autoDelete;
    if (delayMs >= 0)
        context->delayMs = delayMs;
    if (autoDelete ? context->delayMs == 0 && !adopt(context) : !hold(context))
        return false;
    emit signalMakeRequest(context);
    return true;
}

// A self-deleting request about to run belongs to the service from here:
// it moves to the task thread, so its deferred delete runs there and not in
// a handing thread that may have ended by the time the request completes
// (the key-pair factory's rotations), and is held until the worker takes
// it. False if the service has stopped; the request was released.
bool ZemvoTaskService::adopt(ZemvoRequestContext *context)
{
    QMutexLocker locker(&m_queuedLock);
    QThread *here = QThread::currentThread();
    if (m_stopped) {
        if (context->thread() != here)
            return true; // not ours to free from this thread; nothing will run it
        locker.unlock();
        delete context;
        return false;
    }
    if (context->thread() == here && !context->parent() && here != &m_thread)
        context->moveToThread(&m_thread);
    if (context->thread() == &m_thread)
        m_queued.insert(context);
    return true;
}

// A request its owner releases once it completes: remembered until the
// worker takes it, so that a stop that leaves it queued still completes
// it. False once the service has stopped; the owner keeps it.
bool ZemvoTaskService::hold(ZemvoRequestContext *context)
{
    QMutexLocker locker(&m_queuedLock);
    if (m_stopped)
        return false;
    m_held.insert(context, context);
    return true;
}

// Task thread: from here on the worker and the request's own completion
// own a self-deleting request.
void ZemvoTaskService::runRequest(ZemvoRequestContext *context)
{
    {
        QMutexLocker locker(&m_queuedLock);
        m_queued.remove(context);
        m_held.remove(context);
    }
    m_worker->slotMakeRequest(context);
}

// After the task thread stopped: the requests still queued for it never
// ran. Each tells its owner once why. A self-deleting one is held by
// nobody else and is freed here (a deferred delete would wait on the ended
// thread for ever); any other stays its owner's, who releases it on that
// completion as on any other, so it is never freed here.
void ZemvoTaskService::releaseUnrun()
{
    QSet<ZemvoRequestContext *> unrun;
    QHash<ZemvoRequestContext *, QPointer<ZemvoRequestContext>> held;
    {
        QMutexLocker locker(&m_queuedLock);
        m_stopped = true;
        unrun.swap(m_queued);
        held.swap(m_held);
    }
    if (!unrun.isEmpty() || !held.isEmpty())
        qCInfo(lcNetwork, "TASK SERVICE: ending %d request(s) that never ran.", int(unrun.size() + held.size()));
    const QString reason = QStringLiteral("Task Service Not Running.");
    for (ZemvoRequestContext *context : qAsConst(unrun)) {
        context->autoDelete = false;
        context->retries = 0;
        context->completeUnsent(reason);
        delete context;
    }
    // One its owner already deleted (against the rule, but then nothing is
    // left to tell) is skipped.
    for (const QPointer<ZemvoRequestContext> &context : qAsConst(held)) {
        if (!context)
            continue;
        context->retries = 0;
        context->completeUnsent(reason);
    }
}

bool ZemvoTaskService::makeJob(ZemvoJobContext *job, bool flag)
{
    job->autoDelete = flag;
    emit signalMakeJob(job);
    return true;
}

void ZemvoTaskService::resetNetwork() { m_worker->setResetNetwork(); }
void ZemvoTaskService::holdConvoBackup(bool hold) { m_worker->setConvoBackupHold(hold); }
void ZemvoTaskService::holdContactBackup(bool hold) { m_worker->setContactBackupHold(hold); }

ZemvoServiceState ZemvoTaskService::state() const
{
    QReadLocker locker(&m_lock);
    return m_state;
}

void ZemvoTaskService::setState(ZemvoServiceState state)
{
    QWriteLocker locker(&m_lock);
    m_state = state;
}

void ZemvoTaskService::slotWorkerStateChanged(ZemvoServiceState state)
{
    setState(state);
    emit signalState(state);
}

void ZemvoTaskService::slotNeedProxySettings()
{
    emit signalNeedProxySettings();
}
