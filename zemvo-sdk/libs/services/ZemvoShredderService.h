#pragma once

#include <QObject>
#include <QReadWriteLock>
#include <QThread>

class ZemvoShredderThread;

// The secure shredder: its worker on its own thread. The runtime's facade
// calls the worker's start, stop and cancel operations directly; the
// shredder settings screen listens to the service's progress and end
// signals, which arrive on the service's (GUI) thread.
class ZemvoShredderService : public QObject
{
    Q_OBJECT
public:
    enum ServiceState { UNINITIALIZED = 0, STARTED = 1, SHUTDOWN = 2 };

    explicit ZemvoShredderService(int intensity, QObject *parent = nullptr);
    // Ends a running shred first: the thread finishes only between runs.
    ~ZemvoShredderService() override;

    // Null once the service shuts down.
    ZemvoShredderThread *worker() const;
    int state() const;

signals:
    // Of a super shred: the share of the free space overwritten so far,
    // then one of the two ends.
    void signalPercentComplete(int percent);
    void signalShredCompleted();
    void signalShredCanceled();

private:
    mutable QReadWriteLock m_lock{QReadWriteLock::Recursive};
    int m_state = UNINITIALIZED;
    QThread m_thread;
    ZemvoShredderThread *m_worker = nullptr; // deleted on its thread when the thread finishes
};
