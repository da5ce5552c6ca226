/*
 * Holds the download jobs in commit order behind one mutex. Adding and taking leave the holder
 * count alone, so the hold a job carries moves into the queue with enqueueJob and out to the
 * caller with dequeueJob or takeAll, who must then release it.
 */
#include "ZemvoDownloadJobQueue.h"

#include "ZemvoDownloadJobContext.h"
#include "ZemvoServicesLog.h"

#include <QMutexLocker>

ZemvoDownloadJobQueue &ZemvoDownloadJobQueue::instance()
{
    static ZemvoDownloadJobQueue queue;
    return queue;
}

void ZemvoDownloadJobQueue::enqueueJob(ZemvoDownloadJobContext *job)
{
    QMutexLocker locker(&m_mutex);
    m_jobs.append(job);
}

ZemvoDownloadJobContext *ZemvoDownloadJobQueue::headJob()
{
    QMutexLocker locker(&m_mutex);
    return m_jobs.isEmpty() ? nullptr : m_jobs.first();
}

bool ZemvoDownloadJobQueue::isHeadOfQueue(ZemvoDownloadJobContext *job)
{
    QMutexLocker locker(&m_mutex);
    return isHeadLocked(job);
}

bool ZemvoDownloadJobQueue::isHeadLocked(ZemvoDownloadJobContext *job)
{
    if (!job || m_jobs.isEmpty())
        return false;
    if (m_jobs.first() == job)
        return true;
    // Discarded jobs in front are dropped along with the queue's hold on them. The loop may
    // release the asked job too, which is why it is only compared afterwards and not read.
    while (!m_jobs.isEmpty() && m_jobs.first()->isDiscarded())
        m_jobs.takeFirst()->release();
    return !m_jobs.isEmpty() && m_jobs.first() == job;
}

bool ZemvoDownloadJobQueue::dequeueJob(ZemvoDownloadJobContext *job)
{
    QMutexLocker locker(&m_mutex);
    if (isHeadLocked(job)) {
        m_jobs.removeFirst();
        return true;
    }
    qCDebug(lcServices) << "CRITICAL: Trying to dequeue a job out of order.";
    return false;
}

QList<ZemvoDownloadJobContext *> ZemvoDownloadJobQueue::takeAll()
{
    QMutexLocker locker(&m_mutex);
    QList<ZemvoDownloadJobContext *> jobs;
    jobs.swap(m_jobs);
    return jobs;
}

int ZemvoDownloadJobQueue::size()
{
    QMutexLocker locker(&m_mutex);
    return m_jobs.size();
}
