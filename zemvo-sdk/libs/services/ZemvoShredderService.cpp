#include "ZemvoShredderService.h"

#include "ZemvoServicesLog.h"
#include "ZemvoShredderThread.h"

#include <QDebug>

ZemvoShredderService::ZemvoShredderService(int intensity, QObject *parent)
    : QObject(parent)
{
    {
        QWriteLocker locker(&m_lock);
        m_worker = new ZemvoShredderThread(&m_thread, this, intensity);
    }
    m_thread.start(QThread::InheritPriority);
    setObjectName(QStringLiteral("ZemvoShredderService"));
    qCInfo(lcServices) << "SHREDDER SERVICE: Started.";
    m_state = STARTED;
}

ZemvoShredderService::~ZemvoShredderService()
{
    {
        QWriteLocker locker(&m_lock);
        m_worker->shutDown();
        m_thread.quit();
        m_thread.wait();
        m_worker = nullptr;
        qCInfo(lcServices, "SHREDDER THREAD: Shutdown Thread (%p)", static_cast<void *>(&m_thread));
    }
    qCInfo(lcServices) << "SHREDDER SERVICE: Shutdown.";
    m_state = SHUTDOWN;
}

ZemvoShredderThread *ZemvoShredderService::worker() const
{
    QReadLocker locker(&m_lock);
    return m_worker;
}

int ZemvoShredderService::state() const
{
    QReadLocker locker(&m_lock);
    return m_state;
}
