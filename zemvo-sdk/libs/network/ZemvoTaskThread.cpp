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
#include "ZemvoReplyTimeout.h"
#include "ZemvoRequestContext.h"
#include "ZemvoTaskScheduling.h"
#include "ZemvoTaskService.h"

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

// Profile refresh jobs fetch user profiles, whose request contexts are not
// part of this library yet; the job is reported as not run.
void ZemvoTaskThread::slotMakeJob(ZemvoJobContext *job)
{
    if (!job || job->jobType != ZemvoJobContext::ProfileRefresh)
        return;
    if (WindowsPowerEventFilter::isHostAsleep())
        job->markDone(QStringLiteral("Host Sleep"));
    else if (!ZemvoTaskScheduling::isNetworkAvailable())
        job->markDone(QStringLiteral("No Network Connectivity."));
    else
        job->markDone(QStringLiteral("No qualifying users to refresh."));
    zemvoEmitCompletion(job, "signalJobCompleted");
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
