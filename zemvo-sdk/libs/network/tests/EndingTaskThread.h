#pragma once

#include "ZemvoTaskService.h"
#include "ZemvoTaskThread.h"

#include <QSemaphore>
#include <QThread>

namespace nettest {

// Holds a task service's thread in one event of its loop from construction
// until end(), which lets it leave the loop at once: what is queued for the
// thread meanwhile is never taken, as when the service stops with requests
// still queued.
class EndingTaskThread
{
public:
    explicit EndingTaskThread(ZemvoTaskService *service)
    {
        QMetaObject::invokeMethod(service->worker(), [this]() {
            m_entered.release();
            m_ending.acquire();
            QThread::currentThread()->quit();
        }, Qt::QueuedConnection);
        m_entered.acquire();
    }
    void end() { m_ending.release(); }

private:
    QSemaphore m_entered;
    QSemaphore m_ending;
};

} // namespace nettest
