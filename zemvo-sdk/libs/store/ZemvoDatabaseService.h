#pragma once

#include "ZemvoServiceState.h"

#include <QObject>
#include <QReadWriteLock>
#include <QThread>

class ZemvoAppClockWorker;
class ZemvoDatabaseThread;

namespace ZemvoCore {
class ZemvoConvo;
}

// Runs database housekeeping on a thread of its own. The service lives on
// the GUI thread and owns the thread and the worker; the two talk only
// through queued signals.
class ZemvoDatabaseService : public QObject
{
    Q_OBJECT

public:
    ZemvoDatabaseService();
    ~ZemvoDatabaseService() override;

    // The live service (the runtime object makes one), for the session's
    // application clock; null before it exists and after it is deleted.
    static ZemvoDatabaseService *instance();

    ZemvoDatabaseThread *worker() const { return m_worker; }
    QThread *workerThread() { return &m_thread; }
    ZemvoServiceState state();
    void setState(ZemvoServiceState state);

    // Hands each tick of the application clock to the worker's expiry
    // processing.
    void connectAppClock(ZemvoAppClockWorker *clockWorker);

    // Queue work for the worker; each answers true once queued. A request
    // context travels as its QObject: the request layer lives above the
    // store, and the worker runs it as a ZemvoDatabaseJob.
    bool cacheMessages(ZemvoCore::ZemvoConvo *convo, int limit);
    bool markReadMsgs(ZemvoCore::ZemvoConvo *convo, bool isLocal);
    bool makeRequest(QObject *context);

signals:
    void signalLogin();
    void signalLogout();
    void signalState(ZemvoServiceState state);
    void signalMarkReadMsgs(ZemvoCore::ZemvoConvo *convo, bool isLocal);
    void signalMakeRequest(QObject *context);
    void signalCacheMessages(ZemvoCore::ZemvoConvo *convo, int limit);

public slots:
    // From the worker, queued.
    void slotWorkerStateChanged(ZemvoServiceState state);

private:
    QReadWriteLock m_lock{QReadWriteLock::Recursive};
    ZemvoServiceState m_state = ZemvoServiceStates::Constructed;
    QThread m_thread;
    ZemvoDatabaseThread *m_worker = nullptr;
};
