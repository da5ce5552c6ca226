#include "ZemvoDirSearchThread.h"

#include "ZemvoDirSearch.h"
#include "ZemvoServicesLog.h"

#include <QDebug>

ZemvoDirSearchThread::ZemvoDirSearchThread(ZemvoDirSearchService *service, ZemvoTaskService *taskService)
    : m_service(service)
    , m_search(new ZemvoCore::ZemvoDirSearch(taskService, this))
{
}

ZemvoDirSearchThread::~ZemvoDirSearchThread()
{
    qCDebug(lcServices) << "DIRECTORY SEARCH THREAD: Worker Destroyed.";
}

void ZemvoDirSearchThread::slotCommand(ZemvoDirSearchService::DirSearchCommand command, QString arg)
{
    QWriteLocker locker(&m_lock);
    if (command == ZemvoDirSearchService::Search)
        m_search->search(arg);
    else if (command == ZemvoDirSearchService::Cancel)
        m_search->cancel();
}
