#include "ZemvoUserKeyUpdateMan.h"

#include "ZemvoNetworkLog.h"
#include "ZemvoTaskService.h"
#include "ZemvoUserValidateUpdate.h"

#include <QMetaType>

namespace ZemvoCore {

ZemvoUserKeyUpdateMan::ZemvoUserKeyUpdateMan(ZemvoTaskService *taskService)
    : m_taskService(taskService)
{
    qRegisterMetaType<ZemvoUserValidateUpdate *>("ZemvoUserValidateUpdate*");
    m_thread.setObjectName(QStringLiteral("ZemvoUserKeyUpdateMan"));
    m_thread.start(QThread::InheritPriority);
    moveToThread(&m_thread);
    connect(this, &ZemvoUserKeyUpdateMan::runNextItem, this, &ZemvoUserKeyUpdateMan::doRunNextItem);
}

ZemvoUserKeyUpdateMan::~ZemvoUserKeyUpdateMan()
{
    m_thread.quit();
    m_thread.wait();
    clearPending();
    // An update still on the task thread is released when it finishes,
    // no longer by this queue.
    QMutexLocker locker(&m_mutex);
    if (m_running) {
        disconnect(m_running, nullptr, this, nullptr);
        connect(m_running, &ZemvoUserValidateUpdate::signalRequestCompleted, m_running, &QObject::deleteLater);
        m_running = nullptr;
    }
}

void ZemvoUserKeyUpdateMan::addPending(const QString &key, ZemvoUserValidateUpdate *request)
{
    ZemvoUserValidateUpdate *replaced = nullptr;
    {
        QMutexLocker locker(&m_mutex);
        replaced = m_pending.value(key, nullptr);
        m_pending.insert(key, request);
    }
    if (replaced && replaced != request)
        delete replaced;
}

void ZemvoUserKeyUpdateMan::clearPending()
{
    QMap<QString, ZemvoUserValidateUpdate *> taken;
    {
        QMutexLocker locker(&m_mutex);
        taken.swap(m_pending);
    }
    qDeleteAll(taken);
}

int ZemvoUserKeyUpdateMan::pendingCount() const
{
    QMutexLocker locker(&m_mutex);
    return m_pending.size();
}

ZemvoTaskService *ZemvoUserKeyUpdateMan::taskService() const
{
    return m_taskService ? m_taskService : ZemvoTaskService::instance();
}

void ZemvoUserKeyUpdateMan::doRunNextItem(ZemvoUserValidateUpdate *priorRequest)
{
    // The update applies its results before it reports completion, so a
    // finished one needs no second pass over its answer.
    if (priorRequest) {
        disconnect(priorRequest, nullptr, this, nullptr);
        priorRequest->deleteLater();
    }
    ZemvoUserValidateUpdate *next = nullptr;
    {
        QMutexLocker locker(&m_mutex);
        if (priorRequest && priorRequest == m_running)
            m_running = nullptr;
        // One at a time: a start asked for while an update runs waits for
        // that update's completion.
        if (m_running || m_pending.isEmpty())
            return;
        next = m_pending.take(m_pending.firstKey());
        m_running = next;
    }
    if (!next)
        return doRunNextItem(nullptr);
    ZemvoTaskService *service = taskService();
    if (!service) {
        qCWarning(lcNetwork, "ZemvoUserKeyUpdateMan: no task service, the update is dropped");
        QMutexLocker locker(&m_mutex);
        m_running = nullptr;
        delete next;
        return;
    }
    connect(next, &ZemvoUserValidateUpdate::signalRequestCompleted, this, &ZemvoUserKeyUpdateMan::doRunNextItem);
    service->makeRequest(next, false, 0);
}

} // namespace ZemvoCore
