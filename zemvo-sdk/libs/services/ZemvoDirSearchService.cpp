#include "ZemvoDirSearchService.h"

#include "EnvironmentMgr.h"
#include "ZemvoDirSearchThread.h"
#include "ZemvoServicesLog.h"

#include <QDebug>

ZemvoDirSearchService::ZemvoDirSearchService(ZemvoTaskService *taskService, QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<ZemvoDirSearchService::DirSearchCommand>("ZemvoDirSearchService::DirSearchCommand");
    m_worker = new ZemvoDirSearchThread(this, taskService);
    m_thread.setObjectName(QStringLiteral("ZemvoDirSearchThread"));
    m_worker->moveToThread(&m_thread);
    connect(this, &ZemvoDirSearchService::signalCommand, m_worker, &ZemvoDirSearchThread::slotCommand,
            Qt::QueuedConnection);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start(QThread::InheritPriority);
    setObjectName(QStringLiteral("ZemvoDirSearchService"));
    qCInfo(lcServices) << "DIRECTORY SEARCH SERVICE: Started.";
    m_state = Started;
}

ZemvoDirSearchService::~ZemvoDirSearchService()
{
    {
        QWriteLocker locker(&m_lock);
        m_thread.quit();
        m_thread.wait();
        m_worker = nullptr;
        qCInfo(lcServices).noquote() << QStringLiteral("DIRECTORY SEARCH THREAD: Shutdown Thread (%1)")
                                            .arg(quintptr(&m_thread), 0, 16);
    }
    qCInfo(lcServices) << "DIRECTORY SEARCH  SERVICE: Shutdown.";
    m_state = ShutDown;
}

int ZemvoDirSearchService::state() const
{
    QReadLocker locker(&m_lock);
    return m_state;
}

bool ZemvoDirSearchService::sendCommand(int command, const QString &arg)
{
    const EnvironmentMgr *environment = EnvironmentMgr::instance();
    if (!environment || environment->editionType() == EnvironmentMgr::Messenger)
        return false;
    QReadLocker locker(&m_lock);
    if (!m_worker) {
        qCWarning(lcServices) << "DIRECTORY SEARCH SERVICE: thread not available.";
        return false;
    }
    emit signalCommand(DirSearchCommand(command), arg);
    return true;
}
