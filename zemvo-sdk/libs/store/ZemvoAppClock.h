#pragma once

#include "ZemvoAppClockWorker.h"

#include <QObject>
#include <QThread>

class ZemvoDatabaseService;

// The application clock: a worker on a thread of its own, created by the
// session at its first login. The clock object stays on the creating
// thread; reach the worker only by queued calls.
class ZemvoAppClock : public QObject
{
    Q_OBJECT

public:
    // The database service receives every tick; without one the process
    // cannot expire messages and ends, as it does at start-up for any
    // missing service.
    ZemvoAppClock(long clockTime, int step, int intervalMs, ZemvoDatabaseService *databaseService,
                  ZemvoAppClockWorker::TickSource tickSource = ZemvoAppClockWorker::systemTick);
    ~ZemvoAppClock() override;

    ZemvoAppClockWorker *worker() const { return m_worker; }
    long currentTime() const { return m_worker->currentTime(); }

private:
    QThread m_thread;
    ZemvoAppClockWorker *m_worker;
};
