#pragma once

#include "ZemvoServiceState.h"

#include <QList>
#include <QObject>
#include <QReadWriteLock>

class QThread;
class ZemvoMessageSendThread;
class ZemvoSendContext;

// The message transport service: a QObject on the GUI thread that owns the
// send worker on its own thread (and, beside it, the download and commit
// workers of the receive side). Callers on any thread use its operations,
// which only emit queued signals or touch the members below under the lock.
class ZemvoMessageService : public QObject
{
    Q_OBJECT
public:
    // The workers whose login state makes up the service's state.
    enum Worker { SendWorker = 0, WorkerCount = 1 };

    ZemvoMessageService();
    ~ZemvoMessageService() override;

    // False for a null context or without a send worker.
    bool sendContext(ZemvoSendContext *context, bool autoDelete);
    bool login();
    bool logout(int reason);
    bool isLoggedIn();
    bool resetNetwork();
    ZemvoServiceState serviceState();
    // A worker logged in (1) or out (2); the service follows once every
    // worker reports the same state.
    void updateServiceState(int worker, int loginState, int reason);

    ZemvoMessageSendThread *sendWorker() const { return m_sendWorker; }

signals:
    void signalLogin();
    void signalLogout(int reason);
    void signalResetNetwork();
    void signalMessageSend(ZemvoSendContext *context);
    void signalMessageSendSwitchboard(ZemvoSendContext *context);
    void signalState(ZemvoServiceState state, int reason);
    void signalNetworkStatus(bool isConnected);
    void signalSuspendedAccount(bool deviceIsSuspended);
    void signalComplianceFailure();

private:
    QReadWriteLock m_lock{QReadWriteLock::Recursive};
    ZemvoServiceState m_serviceState = ZemvoServiceStates::Constructed;
    int m_workerStates[WorkerCount] = {};
    QThread *m_sendThread = nullptr;
    ZemvoMessageSendThread *m_sendWorker = nullptr; // deleted by its thread's finished
};
