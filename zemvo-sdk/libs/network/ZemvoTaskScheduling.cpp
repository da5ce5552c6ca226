/*
 * Keeps the process-wide scheduler, network probe and proxy behind one mutex. Setters replace a
 * value under the lock; readers copy it out, and a copied callable runs after the lock is
 * released.
 */
#include "ZemvoTaskScheduling.h"

#include "ZemvoRequestContext.h"

#include <QMutex>
#include <QTimer>

namespace {
QMutex g_mutex;
ZemvoTaskScheduling::Scheduler g_scheduler;
ZemvoTaskScheduling::NetworkProbe g_probe;
QNetworkProxy g_proxy(QNetworkProxy::DefaultProxy);
}

void ZemvoTaskScheduling::schedule(ZemvoRequestContext *context, int delayMs)
{
    // Copied so the callback runs unlocked: one that called setScheduler would otherwise deadlock,
    // as the mutex is not recursive.
    Scheduler scheduler;
    {
        QMutexLocker locker(&g_mutex);
        scheduler = g_scheduler;
    }
    if (scheduler) {
        scheduler(context, delayMs);
        return;
    }
    // The timer lives in the context's thread, so the context may be released
    // there if the service is gone by the time it fires.
    QTimer::singleShot(delayMs, context, &ZemvoRequestContext::slotProcessDeferredTask);
}

void ZemvoTaskScheduling::setScheduler(Scheduler scheduler)
{
    QMutexLocker locker(&g_mutex);
    g_scheduler = std::move(scheduler);
}

bool ZemvoTaskScheduling::isNetworkAvailable()
{
    // Same pattern as in schedule; a slow probe blocks no other caller.
    NetworkProbe probe;
    {
        QMutexLocker locker(&g_mutex);
        probe = g_probe;
    }
    return !probe || probe();
}

void ZemvoTaskScheduling::setNetworkProbe(NetworkProbe probe)
{
    QMutexLocker locker(&g_mutex);
    g_probe = std::move(probe);
}

QNetworkProxy ZemvoTaskScheduling::accessManagerProxy()
{
    // The returned copy is made before the lock is released.
    QMutexLocker locker(&g_mutex);
    return g_proxy;
}

void ZemvoTaskScheduling::setAccessManagerProxy(const QNetworkProxy &proxy)
{
    QMutexLocker locker(&g_mutex);
    g_proxy = proxy;
}
