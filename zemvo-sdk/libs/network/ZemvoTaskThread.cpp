#include "ZemvoTaskThread.h"

#include "EnvironmentMgr.h"
#include "WindowsPowerEventFilter.h"
#include "ZemvoAppContext.h"
#include "ZemvoCompletion.h"
#include "ZemvoHttpRequest.h"
#include "ZemvoJobContext.h"
#include "ZemvoNAM.h"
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
enum { TypeConvoBackup = 10, TypeContactBackup = 12 };
}

ZemvoTaskThread::ZemvoTaskThread(QThread *thread, ZemvoTaskService *service)
    : m_service(service)
{
    // Templates 0, 1 and 3 go to the messaging server (or a server being
    // checked) and carry the Basic credential; template 2 serves requests
    // that bypass the server's pinning, which go to other hosts.
    m_templates[0] = std::make_unique<ZemvoNetworkRequest>(true);
    m_templates[1] = std::make_unique<ZemvoNetworkRequest>(true);
    m_templates[2] = std::make_unique<ZemvoNetworkRequest>(false);
    m_templates[3] = std::make_unique<ZemvoNetworkRequest>(true);
    createNetwork();
    registerZemvoServiceStateMetaType();
    qRegisterMetaType<ZemvoRequestContext *>("ZemvoRequestContext*");
    qRegisterMetaType<ZemvoJobContext *>("ZemvoJobContext*");
    thread->setObjectName(QStringLiteral("ZemvoTaskThread"));
    moveToThread(thread);
    connect(service, &ZemvoTaskService::signalLogin, this, &ZemvoTaskThread::slotLogin, Qt::QueuedConnection);
    connect(service, &ZemvoTaskService::signalLogout, this, &ZemvoTaskThread::slotLogout, Qt::QueuedConnection);
    connect(service, &ZemvoTaskService::signalMakeRequest, this, &ZemvoTaskThread::slotMakeRequest,
            Qt::QueuedConnection);
    connect(service, &ZemvoTaskService::signalMakeJob, this, &ZemvoTaskThread::slotMakeJob, Qt::QueuedConnection);
    connect(thread, &QThread::finished, this, &QObject::deleteLater);
}

ZemvoTaskThread::~ZemvoTaskThread()
{
    deleteNetwork();
    qInfo("TASK THREAD: Worker Destroyed.");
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
    connect(m_nams[0], &ZemvoNAM::signalProxyAuthenticationFailed, m_service,
            &ZemvoTaskService::slotNeedProxySettings, Qt::QueuedConnection);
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
    if (EnvironmentMgr *environment = ZemvoTaskService::environment()) {
        environment->applyCertificatePinning(*m_templates[0], false);
        environment->applyCertificatePinning(*m_templates[1], false);
        environment->applyCertificatePinning(*m_templates[2], true);
        environment->applyCertificatePinning(*m_templates[3], true);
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
    qInfo().noquote() << "TASK SERVICE: " + ZemvoRequestContext::loginStateName(LoggedIn) + ".";
    m_service->setState(ZemvoServiceStates::LoggedIn);
    emit m_service->signalState(ZemvoServiceStates::LoggedIn);
}

void ZemvoTaskThread::slotLogout()
{
    QWriteLocker locker(&m_lock);
    if (m_loginState.load() != LoggedIn)
        return;
    deleteNetwork();
    m_requestIdCounter = 0;
    m_loginState.store(LoggedOut);
    qInfo().noquote() << "TASK SERVICE: " + ZemvoRequestContext::loginStateName(LoggedOut) + ".";
    m_service->setState(ZemvoServiceStates::LoggedOut);
    emit m_service->signalState(ZemvoServiceStates::LoggedOut);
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
    if (m_nams[0] && m_resetNetwork.exchange(false)) {
        qInfo("TASK SERVICE: resetting network communications.");
        rebuildNetwork();
    }
    if (context->localJob) {
        context->executeJob();
        return;
    }
    if (dispatchByType(context))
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
        qCritical("PROCESS RESPONSE: Error, Invalid request context.");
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

// Backups wait while the login-time sync holds them: the context is then
// released (auto-delete) or completed without a request.
bool ZemvoTaskThread::dispatchByType(ZemvoRequestContext *context)
{
    const bool held = (context->requestType == TypeConvoBackup && m_convoBackupHold.load())
                      || (context->requestType == TypeContactBackup && m_contactBackupHold.load());
    if (!held)
        return false;
    completeWithoutRequest(context);
    return true;
}

void ZemvoTaskThread::completeWithoutRequest(ZemvoRequestContext *context)
{
    if (context->autoDelete)
        context->deleteLater();
    else
        zemvoEmitCompletion(context);
}
