#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QReadWriteLock>
#include <QSet>
#include <QSslError>
#include <QString>

#include "ZemvoServiceState.h"

#include <array>
#include <atomic>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QThread;
class ZemvoJobContext;
class ZemvoNAM;
class ZemvoNetworkRequest;
class ZemvoRequestContext;
class ZemvoUserValidateUpdate;

// The task worker: runs request contexts on the task thread. Dispatch takes
// the read lock; login and logout take the write lock. The reset-network
// flag and the two backup holds are atomics, because the facade sets them
// from other threads and an abort may set the flag while dispatch holds the
// read lock.
//
// Every context handed over completes exactly once: with a reply, or through
// processError with the reason it could not run (including while the worker
// is logged out, and when a sign-out or the worker's end cuts its request
// short).
//
// The service builds the worker on its own thread, connects it, moves it to
// the task thread and only then starts that thread; from then on the worker
// is reached through queued signals and the atomics below.
class ZemvoTaskThread : public QObject
{
    Q_OBJECT
public:
    // The header sets a request starts from: the messaging server's form
    // and JSON posts, hosts outside the server's pinning, and requests with
    // pins of their own. All but ExternalTemplate carry the Basic credential.
    enum Template { FormTemplate, JsonTemplate, ExternalTemplate, PinnedTemplate, TemplateCount };
    // Access managers: every request goes through RequestManager, except one
    // with pins of its own, which gets a manager of its own; the other two
    // are kept ready so a rebuild never leaves the worker without one.
    enum AccessManager { RequestManager, AccessManagerCount = 3 };

    ZemvoTaskThread();
    ~ZemvoTaskThread() override;

    int loginState() const { return m_loginState.load(); }
    void setResetNetwork() { m_resetNetwork.store(true); }
    void setConvoBackupHold(bool hold) { m_convoBackupHold.store(hold); }
    void setContactBackupHold(bool hold) { m_contactBackupHold.store(hold); }
    bool convoBackupHold() const { return m_convoBackupHold.load(); }

    // The first access manager (tests reach the proxy settings through it).
    ZemvoNAM *accessManager() const { return m_nams[RequestManager]; }

signals:
    void signalNetworkStatus(bool status);
    // Logged in or out; the service records the state and announces it.
    void signalStateChanged(ZemvoServiceState state);
    void signalProxyAuthenticationFailed();
    // Runs the validation of a conversation backup's members through
    // slotMakeRequest (connected queued in the constructor).
    void signalConvoBackupValidation(ZemvoUserValidateUpdate *context);

public slots:
    void slotLogin();
    void slotLogout();
    void slotMakeRequest(ZemvoRequestContext *context);
    void slotMakeJob(ZemvoJobContext *context);
    void slotTaskResponse(QNetworkReply *reply);
    void slotTaskMockResponse(ZemvoRequestContext *context);
    void slotConvoBackupValidation(ZemvoUserValidateUpdate *context);
    void slotNetworkUpdated() {}

private:
    void createNetwork();
    void deleteNetwork(bool workerEnding);
    void discardManager(QNetworkAccessManager *manager, bool workerEnding);
    // Replaces the access managers; the old ones stay until the requests
    // riding on them are answered.
    void rebuildNetwork();
    // Sign-out and the worker's end: the requests still in flight are
    // cancelled and their contexts told once, with the reason.
    void endRequests(const QSet<QNetworkReply *> &replies, const QString &text);
    // The worker's end: the contexts of this thread still waiting on their
    // deferral timer (which can no longer fire) are told once, with the
    // reason.
    void endWaiting(const QString &text);
    void defer(ZemvoRequestContext *context);
    bool dispatchByType(ZemvoRequestContext *context);
    bool dispatchConvoBackup(ZemvoRequestContext *context);
    bool dispatchContactBackup(ZemvoRequestContext *context);
    void postNetwork(ZemvoRequestContext *context);
    ZemvoNAM *accessManagerFor(ZemvoRequestContext *context);
    // Deferred delete of a request's own access manager, or of one a
    // rebuild replaced, once none of its replies is in flight (no-op for
    // the current ones).
    void releaseIdleManager(QNetworkAccessManager *manager);
    bool sendRequest(ZemvoRequestContext *context, ZemvoNAM *manager);
    ZemvoNetworkRequest &selectTemplate(ZemvoRequestContext *context, bool json);
    // Pinning is switched on and holds for this request (its own pins, or
    // the network's for a request that is not external).
    static bool pinningApplies(ZemvoRequestContext *context);
    void preEmpt(ZemvoRequestContext *context, const QString &text);
    void abort(ZemvoRequestContext *context, const QString &text, QNetworkReply *reply);

    // Marks an access manager made for one request with pins of its own.
    static constexpr const char *ownPinsProperty = "zemvoOwnPins";
    // Marks an access manager a rebuild replaced.
    static constexpr const char *retiredProperty = "zemvoRetired";
    // Marks an access manager made before the worker moved to its thread.
    static constexpr const char *madeBeforeMoveProperty = "zemvoMadeBeforeMove";

    QReadWriteLock m_lock{QReadWriteLock::Recursive};
    std::atomic<int> m_loginState{0};
    std::array<ZemvoNAM *, AccessManagerCount> m_nams{};
    QPointer<QThread> m_makingThread; // the thread that constructed the worker
    // Replies sent and not yet handled. A reply that is not here (its
    // request was ended by a sign-out) is never taken as an answer.
    QSet<QNetworkReply *> m_inFlight;
    // Contexts living on the task thread that were deferred; those still
    // awaiting their timer at the worker's end are ended by endWaiting.
    QList<QPointer<ZemvoRequestContext>> m_deferred;
    std::array<std::unique_ptr<ZemvoNetworkRequest>, TemplateCount> m_templates;
    int m_requestIdCounter = 0;
    std::atomic<bool> m_resetNetwork{false};
    std::atomic<bool> m_convoBackupHold{false};
    std::atomic<bool> m_contactBackupHold{false};
};
