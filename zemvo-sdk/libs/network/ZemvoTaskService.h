#pragma once

#include "ZemvoServiceState.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QReadWriteLock>
#include <QSet>
#include <QThread>

class ZemvoGetUserStatusContext;
class ZemvoJobContext;
class ZemvoRequestContext;
class ZemvoTaskThread;

// Runs the client's server requests on the task thread. Lives on the GUI
// thread and owns the thread and its worker; the two talk through queued
// signals only. The runtime object creates one; it is reachable process-wide
// through instance() so contexts can re-queue themselves without knowing the
// runtime.
class ZemvoTaskService : public QObject
{
    Q_OBJECT
public:
    ZemvoTaskService();
    ~ZemvoTaskService() override;

    static ZemvoTaskService *instance();

    // Any thread.
    bool makeRequest(ZemvoRequestContext *context, bool autoDelete, int delayMs);
    bool makeJob(ZemvoJobContext *job, bool flag);
    void resetNetwork();
    void holdConvoBackup(bool hold);
    void holdContactBackup(bool hold);

    ZemvoServiceState state() const;
    void setState(ZemvoServiceState state);
    ZemvoTaskThread *worker() const { return m_worker; }

signals:
    void signalLogin();
    void signalLogout();
    void signalState(ZemvoServiceState state);
    void signalMakeRequest(ZemvoRequestContext *context);
    void signalMakeJob(ZemvoJobContext *job);
    void signalNeedProxySettings();
    // A user status request got an answer longer than a bare status, parsed
    // or not; emitted on the task worker before the request's own
    // completion. A receiver connected directly applies it there and may
    // take the responses over (the user status refresh manager).
    void signalUserStatusAnswered(ZemvoGetUserStatusContext *context);

public slots:
    // From the worker, queued.
    void slotWorkerStateChanged(ZemvoServiceState state);
    void slotNeedProxySettings();

private:
    bool adopt(ZemvoRequestContext *context);
    bool hold(ZemvoRequestContext *context);
    void runRequest(ZemvoRequestContext *context);
    void releaseUnrun();

    mutable QReadWriteLock m_lock{QReadWriteLock::Recursive};
    ZemvoServiceState m_state = ZemvoServiceStates::Constructed;
    QThread m_thread;
    ZemvoTaskThread *m_worker = nullptr;
    // Requests handed over and not yet taken by the worker: the ones a stop
    // leaves queued are ended instead of dropped with the thread's events.
    // Self-deleting ones were moved to the task thread.
    QMutex m_queuedLock;
    QSet<ZemvoRequestContext *> m_queued;
    // The owner-released requests handed over and not yet taken, guarded
    // against an owner that deletes one while it waits.
    QHash<ZemvoRequestContext *, QPointer<ZemvoRequestContext>> m_held;
    bool m_stopped = false;
};
