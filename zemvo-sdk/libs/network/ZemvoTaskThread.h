#pragma once

#include <QList>
#include <QObject>
#include <QReadWriteLock>
#include <QSslError>
#include <QString>

#include <array>
#include <atomic>
#include <memory>

class QNetworkReply;
class QThread;
class ZemvoJobContext;
class ZemvoNAM;
class ZemvoNetworkRequest;
class ZemvoRequestContext;
class ZemvoTaskService;

// The task worker: runs request contexts on the task thread. Dispatch takes
// the read lock; login and logout take the write lock. The reset-network
// flag and the two backup holds are atomics, because the facade sets them
// from other threads and an abort may set the flag while dispatch holds the
// read lock.
//
// Every context handed over completes exactly once: with a reply, or through
// processError with the reason it could not run (including while the worker
// is logged out).
class ZemvoTaskThread : public QObject
{
    Q_OBJECT
public:
    ZemvoTaskThread(QThread *thread, ZemvoTaskService *service);
    ~ZemvoTaskThread() override;

    int loginState() const { return m_loginState.load(); }
    void setResetNetwork() { m_resetNetwork.store(true); }
    void setConvoBackupHold(bool hold) { m_convoBackupHold.store(hold); }
    void setContactBackupHold(bool hold) { m_contactBackupHold.store(hold); }
    bool convoBackupHold() const { return m_convoBackupHold.load(); }

    // The first access manager (tests reach the proxy settings through it).
    ZemvoNAM *accessManager() const { return m_nams[0]; }

signals:
    void signalNetworkStatus(bool status);

public slots:
    void slotLogin();
    void slotLogout();
    void slotMakeRequest(ZemvoRequestContext *context);
    void slotMakeJob(ZemvoJobContext *context);
    void slotSslErrors(QNetworkReply *reply, const QList<QSslError> &errors);
    void slotTaskResponse(QNetworkReply *reply);
    void slotTaskMockResponse(ZemvoRequestContext *context);
    void slotNetworkUpdated() {}

private:
    void createNetwork();
    void deleteNetwork();
    void rebuildNetwork();
    void defer(ZemvoRequestContext *context);
    bool dispatchByType(ZemvoRequestContext *context);
    void postNetwork(ZemvoRequestContext *context);
    bool sendRequest(ZemvoRequestContext *context);
    ZemvoNetworkRequest &selectTemplate(ZemvoRequestContext *context, bool json);
    void armPinCheck(ZemvoRequestContext *context, QNetworkReply *reply);
    bool pinsHold(ZemvoRequestContext *context, QNetworkReply *reply);
    void preEmpt(ZemvoRequestContext *context, const QString &text);
    void abort(ZemvoRequestContext *context, const QString &text, QNetworkReply *reply);
    void completeWithoutRequest(ZemvoRequestContext *context);

    QReadWriteLock m_lock{QReadWriteLock::Recursive};
    ZemvoTaskService *m_service;
    std::atomic<int> m_loginState{0};
    std::array<ZemvoNAM *, 3> m_nams{{nullptr, nullptr, nullptr}};
    std::array<std::unique_ptr<ZemvoNetworkRequest>, 4> m_templates;
    int m_requestIdCounter = 0;
    std::atomic<bool> m_resetNetwork{false};
    std::atomic<bool> m_convoBackupHold{false};
    std::atomic<bool> m_contactBackupHold{false};
};
