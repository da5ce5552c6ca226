#include "ZemvoMessageDownloadThread.h"

#include "EnvironmentMgr.h"
#include "WindowsPowerEventFilter.h"
#include "ZemvoAppContext.h"
#include "ZemvoDownloadJobContext.h"
#include "ZemvoDownloadJobQueue.h"
#include "ZemvoLogger.h"
#include "ZemvoMessage.h"
#include "ZemvoMessageTypes.h"
#include "ZemvoMessageWorkerHost.h"
#include "ZemvoMsgDownloadContext.h"
#include "ZemvoNAM.h"
#include "ZemvoPinnedPoster.h"
#include "ZemvoRequestContext.h"
#include "ZemvoTaskService.h"
#include "ZemvoServicesLog.h"
#include "ZemvoTaskScheduling.h"
#include "ZemvoUser.h"
#include "ZemvoUserValidateUpdate.h"

#include <QNetworkReply>
#include <QPointer>
#include <QReadLocker>
#include <QWriteLocker>

#include <utility>

using ZemvoCore::ZemvoMessage;

namespace {

constexpr int loggedIn = 1;
constexpr int loggedOut = 2;
constexpr int argJob = 31;

QString modeName(int mode)
{
    return ZemvoRequestContext::syncModeName(mode);
}

// How often in a row a message's download may fail before it waits for the
// next download request instead of going again at once.
constexpr int immediateRetries = 3;

// A bare negative API status ("-2", "-43"): the server did not take the
// request. A packet is never that short.
bool refusedRequest(const QByteArray &head)
{
    if (head.size() < 2 || head.size() > 3 || head.at(0) != '-')
        return false;
    for (int i = 1; i < head.size(); ++i) {
        if (head.at(i) < '0' || head.at(i) > '9')
            return false;
    }
    return true;
}

} // namespace

ZemvoMessageDownloadThread::ZemvoMessageDownloadThread(ZemvoMessageWorkerHost *host, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_poster(this, QStringLiteral("MESSAGE DOWNLOAD"))
{
    qRegisterMetaType<ZemvoMsgDownloadContext *>("ZemvoMsgDownloadContext*");
    qRegisterMetaType<ZemvoDownloadJobContext *>("ZemvoDownloadJobContext*");
    qRegisterMetaType<ZemvoRequestContext *>("ZemvoRequestContext*");
}

ZemvoMessageDownloadThread::~ZemvoMessageDownloadThread()
{
    // Requests still on their way end with the worker: their replies go
    // with the access manager, their contexts (and the jobs only they hold)
    // here.
    m_poster.closeNetwork();
    qDeleteAll(std::exchange(m_inFlight, {}));
    qCInfo(lcServices) << "MESSAGE DOWNLOAD: Worker Destroyed.";
}

// ---- login state and network ----

void ZemvoMessageDownloadThread::slotLogin()
{
    QWriteLocker locker(&m_lock);
    if (m_loginState == loggedIn)
        return;
    slotResetNetwork();
    m_loginState = loggedIn;
    qCInfo(lcServices).noquote() << "MESSAGE DOWNLOAD: " + ZemvoRequestContext::loginStateName(loggedIn) + ".";
    if (m_host)
        m_host->updateServiceState(ZemvoMessageWorkerHost::DownloadWorker, loggedIn, 1);
}

void ZemvoMessageDownloadThread::slotLogout(int reason)
{
    QWriteLocker locker(&m_lock);
    if (m_loginState != loggedIn)
        return;
    if (m_host)
        m_host->clearPendingDownloads();
    m_failures.clear();
    m_loginState = loggedOut;
    qCInfo(lcServices).noquote() << "MESSAGE DOWNLOAD: " + ZemvoRequestContext::loginStateName(loggedOut) + ".";
    if (m_host)
        m_host->updateServiceState(ZemvoMessageWorkerHost::DownloadWorker, loggedOut, reason);
}

void ZemvoMessageDownloadThread::slotResetNetwork()
{
    ZemvoNAM *manager = m_poster.resetNetwork(QUrl(ZemvoAppContext::downloadMessageURL()));
    connect(manager, &QNetworkAccessManager::finished, this,
            &ZemvoMessageDownloadThread::slotMessageDownloadResponse, Qt::QueuedConnection);
}

// ---- jobs ----

void ZemvoMessageDownloadThread::slotMessageDownloadRequest(int appContext)
{
    const bool pending = m_host && m_host->hasPendingDownloads();
    const bool network = ZemvoTaskScheduling::isNetworkAvailable();
    if (m_loginState != loggedIn || !pending || !network) {
        if (!network) {
            qCInfo(lcServices).noquote() << "MESSAGE DOWNLOAD (" + modeName(appContext)
                                                + "): could not complete request. No Network Connectivity.";
            emit signalNetworkStatus(false);
        } else if (m_loginState != loggedIn) {
            qCInfo(lcServices).noquote() << "MESSAGE DOWNLOAD (" + modeName(appContext)
                                                + "): could not complete request. Message Download not logged in.";
        }
        return;
    }
    if (WindowsPowerEventFilter::isHostAsleep()) {
        qCInfo(lcServices).noquote() << "MESSAGE DOWNLOAD (" + modeName(appContext)
                                            + "): preemption of message download because of host sleep.";
        return;
    }
    const int number = m_host->takeNextDownloadJobNumber();
    auto *job = new ZemvoDownloadJobContext(number, appContext, m_host->takePendingDownloads());
    if (!startSenderCheck(job))
        startJob(job);
}

// True when a validation of the senders was started; the job starts when it
// completes.
bool ZemvoMessageDownloadThread::startSenderCheck(ZemvoDownloadJobContext *job)
{
    QList<ZemvoCore::ZemvoUser *> senders;
    for (ZemvoMessage *m : std::as_const(job->messages)) {
        if (m->getSenderApp())
            continue;
        // A sender known only by its server ID hash (no plain id yet) is
        // validated by that hash like any other.
        ZemvoCore::ZemvoUser *user = m->getSenderUser();
        if (user && !user->getServerIDHash().isEmpty()) {
            qCDebug(lcServices).noquote() << "MESSAGE DOWNLOAD: Validation pending, User = "
                                                 + ZemvoLogger::redacted(user->getServerIDHash())
                                                 + ", AppID = " + m->getSenderAppID();
            if (!senders.contains(user))
                senders.append(user);
        } else {
            qCWarning(lcServices) << "MESSAGE DOWNLOAD: No senderUser information!";
        }
    }
    if (senders.isEmpty())
        return false;
    auto *validation = new ZemvoUserValidateUpdate(senders, true, true, 0);
    connect(validation, &ZemvoUserValidateUpdate::signalRequestCompleted, this,
            &ZemvoMessageDownloadThread::slotCheckJobComplete);
    qCInfo(lcServices).noquote() << "MESSAGE DOWNLOAD: Job#" + QString::number(job->jobNumber())
                                        + " pending user validation.";
    validation->setArgument(argJob, QVariant::fromValue<quint64>(quint64(quintptr(job))));
    if (!ZemvoTaskService::instance() || !ZemvoTaskService::instance()->makeRequest(validation, false, 0)) {
        validation->deleteLater();
        return false;
    }
    return true;
}

void ZemvoMessageDownloadThread::slotCheckJobComplete(ZemvoRequestContext *context)
{
    if (!context)
        return;
    auto *job = reinterpret_cast<ZemvoDownloadJobContext *>(quintptr(context->getArgument(argJob).toULongLong()));
    if (job) {
        if (context->apiStatus != 0 || context->result != 1) {
            qCInfo(lcServices).noquote() << "MESSAGE DOWNLOAD: Job#" + QString::number(job->jobNumber())
                                                + " failed user validation, error = " + context->resultText;
        } else {
            for (ZemvoMessage *m : std::as_const(job->messages))
                m->refreshSenderApp();
        }
        startJob(job);
    }
    context->deleteLater();
}

void ZemvoMessageDownloadThread::startJob(ZemvoDownloadJobContext *job)
{
    if (m_loginState != loggedIn) {
        // Not started: the messages go back to the service, which releases
        // them at its logout.
        if (m_host)
            m_host->requeueDownloads(job->messages, -1);
        job->release();
        return;
    }
    ZemvoDownloadJobQueue::instance().enqueueJob(job);
    bool unsent = false;
    for (int i = 0; i < job->messages.size(); ++i) {
        auto *context = new ZemvoMsgDownloadContext(job, job->messages.at(i), i);
        if (!context->makeRequest() || !post(context)) {
            qCCritical(lcServices) << "MESSAGE DOWNLOAD: Could not allocate http request (MESSAGE DOWNLOAD).";
            delete context->httpRequest.data();
            delete context;
            // Counted as answered (with the failure), so the job completes.
            job->recordUnsent(i);
            unsent = true;
        }
    }
    if (unsent)
        emit signalJobChanged(job);
}

bool ZemvoMessageDownloadThread::post(ZemvoMsgDownloadContext *context)
{
    ZemvoHttpRequest *body = context->httpRequest;
    QNetworkReply *reply = m_poster.post(context, body);
    if (!reply)
        return false;
    context->setReply(reply);
    context->attachBodyToReply();
    m_inFlight.insert(context);
    return true;
}

void ZemvoMessageDownloadThread::slotMessageDownloadResponse(QNetworkReply *reply)
{
    if (!reply) {
        qCWarning(lcServices) << "MESSAGE DOWNLOAD: Error, Invalid network reply.";
        return;
    }
    auto *context = qobject_cast<ZemvoMsgDownloadContext *>(reply->request().originatingObject());
    if (context && !m_inFlight.remove(context))
        context = nullptr; // not one of ours, or already ended
    if (m_loginState != loggedIn || !context || context->requestType != ZemvoRequestType::MessageDownload) {
        delete context;
        reply->deleteLater();
        return;
    }
    ZemvoDownloadJobContext *job = context->job;
    const QString where = "job#" + QString::number(job->jobNumber()) + ", request("
                          + QString::number(context->requestId) + ")";
    // A reply that rode on an earlier connection saw no encrypted signal:
    // its chain is checked here.
    const bool refused = m_poster.refusedAtFinish(context, reply);
    // No answer from the server is no verdict on the message: a connection
    // closed before any answer, or a request the server did not take (a
    // negative status: its seal was refused, as when the network stack sent
    // it a second time after a dropped connection). The job is aborted and
    // the message asked for again with a new request.
    const bool unanswered = reply->error() == QNetworkReply::NoError
                            && (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 0
                                || reply->bytesAvailable() == 0 || refusedRequest(reply->peek(4)));
    const auto error = refused      ? QNetworkReply::SslHandshakeFailedError
                       : unanswered ? QNetworkReply::RemoteHostClosedError
                                    : reply->error();
    if (error == QNetworkReply::TimeoutError || error == QNetworkReply::OperationCanceledError) {
        qCWarning(lcServices).noquote() << "MESSAGE DOWNLOAD: Timeout for " + where;
        if (!job->isDiscarded() && !job->aborted)
            abortJob(job);
        context->deleteLater();
    } else if (error != QNetworkReply::NoError) {
        qCWarning(lcServices).noquote() << "MESSAGE DOWNLOAD: Error for " + where + "), ERROR="
                                               + (unanswered ? QStringLiteral("no answer from the server")
                                                             : reply->errorString());
        emit signalNetworkStatus(false);
        if (!job->isDiscarded() && !job->aborted) {
            slotResetNetwork();
            abortJob(job);
        }
        context->deleteLater();
    } else {
        m_failures.remove(context->message);
        context->readReply();
        ZemvoMessage *message = context->message;
        if (job->recordReply(context->requestId)) {
            int cls = message->msgClass;
            if (cls == ZemvoCore::MsgClass_Unsupported)
                cls = ZemvoCore::getMsgClass(message->type);
            if (message->getMsgID() != QLatin1String("0") && cls != ZemvoCore::MsgClass_Unsupported)
                ++job->keyConsumingCount;
            emit signalMessageCommit(context);
            emit signalNetworkStatus(true);
        } else {
            context->deleteLater(); // the message went back for another download
        }
    }
    reply->deleteLater();
}

// A failed reply ends the job's downloading: every message still without a
// reply goes back to the service and is downloaded again in a new job; the
// job commits what it did receive.
void ZemvoMessageDownloadThread::abortJob(ZemvoDownloadJobContext *job)
{
    const QList<ZemvoMessage *> back = job->withdrawUnreplied();
    {
        QWriteLocker locker(&job->lock);
        job->aborted = true;
    }
    qCDebug(lcServices).noquote() << "MESSAGE COMMIT ABORT (" + modeName(job->appContext) + "): Aborted job #"
                                         + QString::number(job->jobNumber()) + ", "
                                         + QString::number(back.size())
                                         + " messages aborted due to network failure (will be recovered), "
                                         + QString::number(job->elapsedMs()) + " milliseconds. ";
    // They go again at once, unless they failed too often in a row: then
    // they wait for the next download request (a refused certificate or a
    // server that keeps failing is not hammered).
    QList<ZemvoMessage *> again;
    QList<ZemvoMessage *> waiting;
    for (ZemvoMessage *m : back)
        (++m_failures[m] <= immediateRetries ? again : waiting).append(m);
    if (!waiting.isEmpty())
        qCWarning(lcServices).noquote() << "MESSAGE DOWNLOAD: " + QString::number(waiting.size())
                                               + " messages wait for the next download request.";
    if (m_host) {
        if (!again.isEmpty())
            m_host->requeueDownloads(again, job->appContext);
        if (!waiting.isEmpty())
            m_host->requeueDownloads(waiting, -1);
    }
    emit signalJobChanged(job);
}
