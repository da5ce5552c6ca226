#pragma once

#include "ZemvoDirSearchService.h"

#include <QReadWriteLock>

namespace ZemvoCore {
class ZemvoDirSearch;
}

// The directory search worker: runs the service's commands on the
// directory search thread with the engine it owns.
class ZemvoDirSearchThread : public QObject
{
    Q_OBJECT
public:
    ZemvoDirSearchThread(ZemvoDirSearchService *service, ZemvoTaskService *taskService);
    ~ZemvoDirSearchThread() override;

public slots:
    void slotCommand(ZemvoDirSearchService::DirSearchCommand command, QString arg);

private:
    QReadWriteLock m_lock{QReadWriteLock::Recursive};
    ZemvoDirSearchService *m_service; // not owned
    ZemvoCore::ZemvoDirSearch *m_search;
};
