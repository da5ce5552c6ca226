#include "ZemvoTaskThread.h"

#include "EnvironmentMgr.h"
#include "WindowsPowerEventFilter.h"
#include "ZemvoAppContext.h"
#include "ZemvoCompletion.h"
#include "ZemvoHttpRequest.h"
#include "ZemvoJobContext.h"
#include "ZemvoNAM.h"
#include "ZemvoNetworkLog.h"
#include "ZemvoNetworkRequest.h"
#include "ZemvoPinCheck.h"
#include "ZemvoProfileJobContext.h"
#include "ZemvoReplyTimeout.h"
#include "ZemvoRequestContext.h"
#include "ZemvoTaskScheduling.h"
#include "ZemvoTaskService.h"
#include "ZemvoUser.h"
#include "ZemvoUserProfileGetContext.h"

#include <QDebug>
#include <QMetaEnum>
#include <QNetworkReply>
#include <QPointer>
#include <QThread>

namespace {
enum { LoggedIn = 1, LoggedOut = 2 };
}

ZemvoTaskThread::ZemvoTaskThread()
{
    for (Template t : {FormTemplate, JsonTemplate, ExternalTemplate, PinnedTemplate})
        m_templates[t] = std::make_unique<ZemvoNetworkRequest>(t != ExternalTemplate);
    // Built before the move: the managers are children and move along.
    createNetwork();
    registerZemvoServiceStateMetaType();
    qRegisterMetaType<ZemvoRequestContext *>("ZemvoRequestContext*");
    qRegisterMetaType<ZemvoJobContext *>("ZemvoJobContext*");
}

ZemvoTaskThread::~ZemvoTaskThread()
{
    deleteNetwork();
    qCInfo(lcNetwork, "TASK THREAD: Worker Destroyed.");
}

// ---- network objects (task thread, or the constructor) ----

void ZemvoTaskThread::createNetwork()
{
    for (ZemvoNAM *&nam : m_nams) {
        nam = new ZemvoNAM(this);
        nam->setProxy(ZemvoTaskScheduling::accessManagerProxy());
        connect(nam, &QNetworkAccessManager::sslErrors, this, &ZemvoTaskThread::slotSslErrors, Qt::DirectConnection);
        connect(nam, &QNetworkAccessManager::finished, this, &ZemvoTaskThread::slotTaskResponse,
                Qt::QueuedConnection);
    }
    connect(m_nams[RequestManager], &ZemvoNAM::signalProxyAuthenticationFailed, this,
            &ZemvoTaskThread::signalProxyAuthenticationFailed, Qt::DirectConnection);
}

void ZemvoTaskThread::deleteNetwork()
{
    for (ZemvoNAM *&nam : m_nams) {
        if (!nam)
            continue;
        nam->disconnect(this);
        disconnect(nam, nullptr, this, nullptr);
        nam->deleteLater();
        nam = nullptr;
    }
}

void ZemvoTaskThread::rebuildNetwork()
{
    deleteNetwork();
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
    QWriteLocker locker(&m_lock);
    if (m_loginState.load() != LoggedIn)
        return;
    deleteNetwork();
    m_requestIdCounter = 0;
    m_loginState.store(LoggedOut);
    qCInfo(lcNetwork).noquote() << "TASK SERVICE: " + ZemvoRequestContext::loginStateName(LoggedOut) + ".";
    emit signalStateChanged(ZemvoServiceStates::LoggedOut);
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
    ZemvoTaskScheduling::schedule(context, context->delayMs);
}

// Backups wait while the login-time sync holds them: the context completes
// as not sent (its caller backs up again later).
bool ZemvoTaskThread::dispatchByType(ZemvoRequestContext *context)
{
    const bool held = (context->requestType == ZemvoRequestType::ConvoBackup && m_convoBackupHold.load())
                      || (context->requestType == ZemvoRequestType::ContactBackup && m_contactBackupHold.load());
    if (!held)
        return false;
    completeWithoutRequest(context);
    return true;
}

void ZemvoTaskThread::completeWithoutRequest(ZemvoRequestContext *context)
{
    context->completeUnsent(QStringLiteral("Backup Held During Sync."));
}
