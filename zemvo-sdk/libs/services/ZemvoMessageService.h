#pragma once

#include "ZemvoDeviceSyncReport.h"
#include "ZemvoMessageSender.h"
#include "ZemvoMessageWorkerHost.h"
#include "ZemvoMsgSubscriberMgr.h"
#include "ZemvoServiceState.h"

#include <QList>
#include <QObject>
#include <QReadWriteLock>

class QThread;
class ZemvoMessageCommitThread;
class ZemvoMessageDownloadThread;
class ZemvoMessageSendThread;
class ZemvoRequestContext;
class ZemvoSendContext;

namespace ZemvoCore {
class ZemvoInbox;
class ZemvoMessage;
} // namespace ZemvoCore

// The message transport service: a QObject on the GUI thread that owns the
// send, download and commit workers, each on its own thread, and the
// registry of message subscribers. Callers on any thread use its
// operations, which only emit queued signals or touch the members below
// under the lock.
class ZemvoMessageService : public QObject, public ZemvoMessageWorkerHost, public ZemvoMessageSender
{
    Q_OBJECT
public:
    // The workers whose login state makes up the service's state
    // (ZemvoMessageWorkerHost::Worker).
    static constexpr int WorkerCount = 3;

    ZemvoMessageService();
    ~ZemvoMessageService() override;

    // False for a null context or without a send worker.
    bool sendContext(ZemvoSendContext *context, bool autoDelete);
    bool login();
    bool logout(int reason);
    bool isLoggedIn() const;
    bool resetNetwork();
    bool commitMessage(int appState, ZemvoCore::ZemvoInbox *msg, ZemvoRequestContext *validation);
    // The reports are released when there is no commit worker.
    bool commitDeviceSync(int appState, ZemvoDeviceSyncList reports);
    // Queues the messages for download (their persist and notify flags
    // cleared) and asks the download worker for a job; the number given.
    int requestMessageDownload(const QList<ZemvoCore::ZemvoMessage *> &messages, int appState);
    // The registry; managers register on the GUI thread before login.
    ZemvoMsgSubscriberMgr &subscribers() { return m_subscriberMgr; }
    // The registry's commit step for one message (ZemvoMsgSubscriberMgr::
    // commitMessage).
    bool publishToSubscribers(ZemvoCore::ZemvoMessage *message);
    // ---- ZemvoMessageSender: the subscribers' control messages ----
    bool sendControlMessage(ZemvoSendContext *context) override { return sendContext(context, false); }
    bool downloadMessages(const QList<ZemvoCore::ZemvoMessage *> &stubs, int mode) override;
    bool queueConvoBackup() override;

    ZemvoMessageSendThread *sendWorker() const { return m_sendWorker; }
    ZemvoMessageDownloadThread *downloadWorker() const { return m_downloadWorker; }
    ZemvoMessageCommitThread *commitWorker() const { return m_commitWorker; }

    // ---- ZemvoMessageWorkerHost ----
    ZemvoServiceState serviceState() const override;
    // A worker logged in (1) or out (2); the service follows once every
    // worker reports the same state.
    void updateServiceState(int worker, int loginState, int reason) override;
    bool hasPendingDownloads() const override;
    QList<ZemvoCore::ZemvoMessage *> takePendingDownloads() override;
    int takeNextDownloadJobNumber() override;
    void clearPendingDownloads() override;
    void requeueDownloads(const QList<ZemvoCore::ZemvoMessage *> &messages, int appContext) override;
    ZemvoMsgSubscriberMgr *subscriberMgr() override { return &m_subscriberMgr; }

signals:
    void signalLogin();
    void signalLogout(int reason);
    void signalResetNetwork();
    void signalMessageDownload(int appContext);
    void signalCommitDeviceSync(int appContext, ZemvoDeviceSyncList reports);
    void signalCommitMessage(int appContext, ZemvoCore::ZemvoInbox *msg, ZemvoRequestContext *context);
    void signalMessageSend(ZemvoSendContext *context);
    void signalMessageSendSwitchboard(ZemvoSendContext *context);
    void signalState(ZemvoServiceState state, int reason);
    void signalNetworkStatus(bool isConnected);
    void signalSuspendedAccount(bool deviceIsSuspended);
    void signalDownloadAtLoginUpdate(int syncMsgCount);
    void signalDownloadAtLoginStart();
    void signalDownloadAtLoginEnd(double messagesPerSecond);
    void signalDownloadFlushComplete();
    void signalComplianceFailure();
    void signalClearDeviceSync(ZemvoDeviceSyncList reports);

private:
    void connectSendWorkerAnnouncements();
    void connectReceiveWorkers();

    mutable QReadWriteLock m_lock{QReadWriteLock::Recursive};
    ZemvoServiceState m_serviceState = ZemvoServiceStates::Constructed;
    QList<ZemvoCore::ZemvoMessage *> m_pendingDownloads;
    int m_nextDownloadJobNumber = 0;
    int m_workerStates[WorkerCount] = {};
    QThread *m_sendThread = nullptr;
    QThread *m_downloadThread = nullptr;
    QThread *m_commitThread = nullptr;
    // Each deleted by its thread's finished.
    ZemvoMessageSendThread *m_sendWorker = nullptr;
    ZemvoMessageDownloadThread *m_downloadWorker = nullptr;
    ZemvoMessageCommitThread *m_commitWorker = nullptr;
    ZemvoMsgSubscriberMgr m_subscriberMgr;
};
