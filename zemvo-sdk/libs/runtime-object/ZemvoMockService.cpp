/*
 * Owns the thread and worker of the mock channel; construction only queues the server's set-up on
 * that thread, so listeningPort() can still be 0 just afterwards.
 */
#include "ZemvoMockService.h"

#include "ZemvoMockThread.h"
#include "ZemvoRuntimeLog.h"

ZemvoMockService::ZemvoMockService(const QString &serverName, int port)
    : m_serverName(serverName)
    , m_port(port)
{
    {
        QWriteLocker locker(&m_lock);
        m_worker = new ZemvoMockThread(&m_thread, this);
        m_thread.start(QThread::InheritPriority);
        emit signalInit();
    }
    setObjectName(QStringLiteral("ZemvoMockService"));
    qCDebug(lcRuntime, "MOCK SERVICE: Started.");
}

ZemvoMockService::~ZemvoMockService()
{
    {
        QWriteLocker locker(&m_lock);
        m_thread.quit();
        m_thread.wait();
        // The thread's finished signal has the worker deleted before wait() returns, so the
        // pointer is only cleared here.
        m_worker = nullptr;
        qCDebug(lcRuntime, "MOCK SERVICE: Shutdown Thread (%p)", static_cast<void *>(&m_thread));
    }
    qCDebug(lcRuntime, "MOCK SERVICE: Shutdown.");
}

quint16 ZemvoMockService::listeningPort() const
{
    QReadLocker locker(&m_lock);
    return m_worker ? m_worker->serverPort() : 0;
}
