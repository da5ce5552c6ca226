#include "ZemvoTaskThread.h"

#include "EnvironmentMgr.h"
#include "WindowsPowerEventFilter.h"
#include "ZemvoAccount.h"
#include "ZemvoAppContext.h"
#include "ZemvoCompletion.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoStrings.h"
#include "ZemvoHttpRequest.h"
#include "ZemvoJobContext.h"
#include "ZemvoNAM.h"
#include "ZemvoNetworkLog.h"
#include "ZemvoNetworkRequest.h"
#include "ZemvoPinnedPoster.h"
#include "ZemvoProfileJobContext.h"
#include "ZemvoReplyTimeout.h"
#include "ZemvoRequestContext.h"
#include "ZemvoSession.h"
#include "ZemvoTaskScheduling.h"
#include "ZemvoTaskService.h"
#include "ZemvoUser.h"
#include "ZemvoUserProfileGetContext.h"
#include "ZemvoUserValidateUpdate.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaEnum>
#include <QNetworkReply>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <utility>

namespace {
enum { LoggedIn = 1, LoggedOut = 2 };
// The validation of a conversation backup's members carries the backup.
constexpr int argConvoBackup = 30;
const QString heldText = QStringLiteral("Backup Held During Sync.");

ZemvoRequestContext *backupOf(const QVariant &argument)
{
    return qobject_cast<ZemvoRequestContext *>(argument.value<QObject *>());
}
}

ZemvoTaskThread::ZemvoTaskThread()
{
    for (Template t : {FormTemplate, JsonTemplate, ExternalTemplate, PinnedTemplate})
        m_templates[t] = std::make_unique<ZemvoNetworkRequest>(t != ExternalTemplate);
    // Built before the move: the managers are children and move along.
    // Qt's bearer watcher inside each stays behind (see discardManager).
    createNetwork();
    m_makingThread = QThread::currentThread();
    for (ZemvoNAM *nam : m_nams)
        nam->setProperty(madeBeforeMoveProperty, true);
    registerZemvoServiceStateMetaType();
    qRegisterMetaType<ZemvoRequestContext *>("ZemvoRequestContext*");
    qRegisterMetaType<ZemvoJobContext *>("ZemvoJobContext*");
    qRegisterMetaType<ZemvoUserValidateUpdate *>("ZemvoUserValidateUpdate*");
    connect(this, &ZemvoTaskThread::signalConvoBackupValidation, this, &ZemvoTaskThread::slotMakeRequest,
            Qt::QueuedConnection);
}

ZemvoTaskThread::~ZemvoTaskThread()
{
    const QString notRunning = QStringLiteral("Task Service Not Running.");
    endRequests(std::exchange(m_inFlight, {}), notRunning);
    endWaiting(notRunning);
    deleteNetwork(true);
    // Run by the finishing task thread, whose loop is over: the contexts
    // just ended and released with a deferred delete go now, or never.
    if (QThread::currentThread() == thread() && thread()->isFinished())
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qCInfo(lcNetwork, "TASK THREAD: Worker Destroyed.");
}

// ---- network objects (task thread, or the constructor) ----

void ZemvoTaskThread::createNetwork()
{
    for (ZemvoNAM *&nam : m_nams) {
        nam = ZemvoPinnedPoster::makeAccessManager(this, QString());
        connect(nam, &QNetworkAccessManager::finished, this, &ZemvoTaskThread::slotTaskResponse,
                Qt::QueuedConnection);
    }
    connect(m_nams[RequestManager], &ZemvoNAM::signalProxyAuthenticationFailed, this,
            &ZemvoTaskThread::signalProxyAuthenticationFailed, Qt::DirectConnection);
    // Every message a sender sends first validates its recipients here: a
    // small post that must not wait for the server's acknowledgement of
    // its head.
    m_nams[RequestManager]->setDirectPosts(true);
}

void ZemvoTaskThread::deleteNetwork(bool workerEnding)
{
    for (ZemvoNAM *&nam : m_nams) {
        if (!nam)
            continue;
        discardManager(nam, workerEnding);
        nam = nullptr;
    }
}

// An access manager holds Qt's bearer watcher as a plain member, not a
// child: when the manager moves to this thread the watcher stays on the
// thread that made it, where Qt's bearer thread keeps queuing signals to
// it. Deleted here, the watcher could be half gone while one of them is
// delivered there, so a manager made before the move goes back to its
// making thread to be deleted. When the worker itself ends, that thread
// is joining this one and delivers nothing meanwhile.
void ZemvoTaskThread::discardManager(QNetworkAccessManager *manager, bool workerEnding)
{
    manager->disconnect(this);
    disconnect(manager, nullptr, this, nullptr);
    if (!workerEnding && manager->property(madeBeforeMoveProperty).toBool() && m_makingThread
        && m_makingThread != thread()) {
        manager->setParent(nullptr);
        manager->moveToThread(m_makingThread);
    }
    manager->deleteLater();
}

void ZemvoTaskThread::rebuildNetwork()
{
    for (ZemvoNAM *&nam : m_nams) {
        if (!nam)
            continue;
        nam->setProperty(retiredProperty, true);
        releaseIdleManager(nam);
        nam = nullptr;
    }
    createNetwork();
    if (EnvironmentMgr *environment = EnvironmentMgr::instance()) {
        for (Template t : {FormTemplate, JsonTemplate, ExternalTemplate, PinnedTemplate})
            environment->applyCertificatePinning(*m_templates[t], t == ExternalTemplate || t == PinnedTemplate);
    }
}

// ---- slots queued from the service ----

void ZemvoTaskThread::slotLogin()
{
    QWriteLocker locker(&m_lock);
    m_convoBackupHold.store(true);
    if (m_loginState.load() == LoggedIn)
        return;
    rebuildNetwork();
    m_loginState.store(LoggedIn);
    qCInfo(lcNetwork).noquote() << "TASK SERVICE: " + ZemvoRequestContext::loginStateName(LoggedIn) + ".";
    emit signalStateChanged(ZemvoServiceStates::LoggedIn);
}

void ZemvoTaskThread::slotLogout()
{
    QSet<QNetworkReply *> cutShort;
    {
        QWriteLocker locker(&m_lock);
        if (m_loginState.load() != LoggedIn)
            return;
        cutShort.swap(m_inFlight);
        deleteNetwork(false);
        m_requestIdCounter = 0;
        m_loginState.store(LoggedOut);
        qCInfo(lcNetwork).noquote() << "TASK SERVICE: " + ZemvoRequestContext::loginStateName(LoggedOut) + ".";
        emit signalStateChanged(ZemvoServiceStates::LoggedOut);
    }
    // Outside the lock: an owner's completion may reach this worker's own
    // slots (a backup's validation), which take the read lock.
    endRequests(cutShort, QStringLiteral("Task Service Logged Out."));
}

void ZemvoTaskThread::slotMakeRequest(ZemvoRequestContext *context)
{
    QReadLocker locker(&m_lock);
    if (!context)
        return;
    if (context->delayMs != 0) {
        defer(context);
        return;
    }
    if (context->socketRequest) {
        QMetaObject::invokeMethod(context, "slotOpenSession", Qt::DirectConnection);
        return;
    }
    if (m_nams[RequestManager] && m_resetNetwork.exchange(false)) {
        qCInfo(lcNetwork, "TASK SERVICE: resetting network communications.");
        rebuildNetwork();
    }
    if (context->localJob) {
        context->executeJob();
        return;
    }
    if (dispatchByType(context) || context->runLocalStep())
        return;
    postNetwork(context);
}

// A profile job sends one profile request per user with a user ID; each
// reports its answer (or its failure) to the job, which completes once all
// have answered.
void ZemvoTaskThread::slotMakeJob(ZemvoJobContext *job)
{
    auto *profileJob = qobject_cast<ZemvoProfileJobContext *>(job);
    if (!profileJob || job->jobType != ZemvoJobContext::ProfileRefresh)
        return;
    QList<ZemvoCore::ZemvoUser *> targets;
    for (ZemvoCore::ZemvoUser *user : qAsConst(profileJob->users)) {
        if (user && !user->getUserID().isEmpty())
            targets.append(user);
    }
    if (WindowsPowerEventFilter::isHostAsleep()) {
        profileJob->completeUnsent(QStringLiteral("Host Sleep"));
        return;
    }
    if (!ZemvoTaskScheduling::isNetworkAvailable()) {
        profileJob->completeUnsent(QStringLiteral("No Network Connectivity."));
        return;
    }
    if (targets.isEmpty()) {
        profileJob->completeUnsent(QStringLiteral("No qualifying users to refresh."));
        return;
    }
    // Users without a user ID get no request: the job waits for the others.
    profileJob->counterA = targets.size();
    for (ZemvoCore::ZemvoUser *user : qAsConst(targets)) {
        auto *context = new ZemvoUserProfileGetContext(++m_requestIdCounter);
        context->autoDelete = true;
        context->parentJob = profileJob;
        context->user = user;
        // A request that cannot be built fails through processError, which
        // counts as that user's answer.
        postNetwork(context);
    }
}

void ZemvoTaskThread::slotTaskMockResponse(ZemvoRequestContext *context)
{
    if (!context) {
        qCCritical(lcNetwork, "PROCESS RESPONSE: Error, Invalid request context.");
        return;
    }
    const bool autoDelete = context->autoDelete;
    context->processResponse();
    if (autoDelete)
        context->deleteLater();
}

// ---- dispatch ----

// The deferral timer fires in the context's own thread; the scheduler is
// injectable so tests need not wait for it.
void ZemvoTaskThread::defer(ZemvoRequestContext *context)
{
    // A timer of another thread still fires after this worker has gone and
    // finds no service; one of this thread would never fire.
    if (context->thread() == thread()) {
        m_deferred.erase(std::remove_if(m_deferred.begin(), m_deferred.end(),
                                        [context](const QPointer<ZemvoRequestContext> &waiting) {
                                            return !waiting || !waiting->awaitingTimer || waiting == context;
                                        }),
                         m_deferred.end());
        m_deferred.append(context);
    }
    context->awaitingTimer = true;
    ZemvoTaskScheduling::schedule(context, context->delayMs);
}

void ZemvoTaskThread::endWaiting(const QString &text)
{
    const QList<QPointer<ZemvoRequestContext>> deferred = std::exchange(m_deferred, {});
    for (const QPointer<ZemvoRequestContext> &context : deferred) {
        if (!context || !context->awaitingTimer)
            continue;
        context->awaitingTimer = false;
        context->delayMs = 0;
        context->completeCutShort(text);
    }
}

// Backups go out only when something changed since the last one and the
// login-time sync does not hold them; otherwise the context completes as
// not sent (its creator backs up again later).
bool ZemvoTaskThread::dispatchByType(ZemvoRequestContext *context)
{
    switch (context->requestType) {
    case ZemvoRequestType::ConvoBackup:
        return dispatchConvoBackup(context);
    case ZemvoRequestType::ContactBackup:
        return dispatchContactBackup(context);
    default:
        return false;
    }
}

// Members whose signing key is still unknown are validated first, so the
// backup names every member with a key; the backup goes out once that
// validation completes.
bool ZemvoTaskThread::dispatchConvoBackup(ZemvoRequestContext *context)
{
    if (!ZemvoCore::ZemvoConvo::convoBackupNeeded.load()) {
        context->completeUnsent(QStringLiteral("No Convo Backup Needed."));
        return true;
    }
    if (m_convoBackupHold.load()) {
        context->completeUnsent(heldText);
        return true;
    }
    const QList<ZemvoCore::ZemvoUser *> missing = ZemvoCore::ZemvoConvoStrings::membersMissingSigningKey();
    if (missing.isEmpty())
        return false;
    // Neither the own devices nor every user's key: the members asked for
    // have no key, so the server sends theirs anyway.
    auto *validation = new ZemvoUserValidateUpdate(missing, false, false, 0);
    validation->setArgument(argConvoBackup, QVariant::fromValue<QObject *>(context));
    connect(validation, &ZemvoUserValidateUpdate::signalRequestCompleted, this,
            &ZemvoTaskThread::slotConvoBackupValidation);
    emit signalConvoBackupValidation(validation);
    return true;
}

// The account's needsBackup is the contact-backup switch: set whenever a
// contact changed since the last backup.
bool ZemvoTaskThread::dispatchContactBackup(ZemvoRequestContext *context)
{
    ZemvoCore::ZemvoSession::Ptr session = ZemvoCore::ZemvoSession::activeSession();
    const bool needed = session && session->account() && session->account()->needsBackup;
    if (needed && !m_contactBackupHold.load())
        return false;
    context->completeUnsent(needed ? heldText : QStringLiteral("No Contact Backup Needed."));
    return true;
}

// A failed validation leaves the backup unsent, but the backup still
// completes (a sign-out waits for it) and both contexts are released.
void ZemvoTaskThread::slotConvoBackupValidation(ZemvoUserValidateUpdate *validation)
{
    if (!validation)
        return;
    QReadLocker locker(&m_lock);
    validation->deleteLater();
    if (validation->apiStatus != 0) {
        qCWarning(lcNetwork).noquote() << "TASK SERVICE: convoBackupValidation error:" + validation->resultText;
        if (ZemvoRequestContext *backup = backupOf(validation->arguments.value(argConvoBackup)))
            backup->completeUnsent(validation->resultText);
        return;
    }
    postNetwork(backupOf(validation->getArgument(argConvoBackup)));
}
