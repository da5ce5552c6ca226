// The task worker's post-network path: preconditions, pre-emption, sending,
// the pin check, and the handling of the reply.
#include "ZemvoTaskThread.h"

#include "EnvironmentMgr.h"
#include "WindowsPowerEventFilter.h"
#include "ZemvoAppContext.h"
#include "ZemvoDirectReply.h"
#include "ZemvoHttpRequest.h"
#include "ZemvoNAM.h"
#include "ZemvoNetworkLog.h"
#include "ZemvoNetworkRequest.h"
#include "ZemvoPinnedPoster.h"
#include "ZemvoReplyTimeout.h"
#include "ZemvoRequestContext.h"
#include "ZemvoTaskScheduling.h"
#include "ZemvoTaskService.h"

#include <QDebug>
#include <QMetaEnum>
#include <QNetworkReply>

namespace {

QString errorName(QNetworkReply::NetworkError error)
{
    return QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error));
}

void stopReplyTimeout(ZemvoRequestContext *context)
{
    if (!context->replyTimeout)
        return;
    context->replyTimeout->stop();
    context->replyTimeout->deleteLater();
    context->replyTimeout = nullptr;
}

const QString kCertificateRefused = QStringLiteral("Server Certificate Not Trusted.");
const QString kPlainTextRefused = QStringLiteral("Pinned Request Refused Without https.");
const QString kAnswerLost = QStringLiteral("Server Answer Lost.");

QUrl effectiveBase()
{
    const QString base = ZemvoAppContext::baseURL();
    return QUrl(base.isEmpty() ? ZemvoAppContext::defaultBaseURL() : base);
}

// The Basic credential belongs to the messaging server alone: a request to
// any other host (analytics, a server being probed) goes without it.
bool targetsMessagingServer(const QUrl &target)
{
    const QUrl server = effectiveBase();
    return !server.host().isEmpty() && target.scheme() == server.scheme()
           && target.host().compare(server.host(), Qt::CaseInsensitive) == 0
           && target.port(443) == server.port(443);
}

int serverPort()
{
    QString rest = effectiveBase().toString();
    if (rest.startsWith(QLatin1String("http://")) || rest.startsWith(QLatin1String("https://")))
        rest = rest.mid(rest.indexOf(QLatin1String("//")) + 2);
    const int colon = rest.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return 443;
    const int slash = rest.indexOf(QLatin1Char('/'), colon);
    return rest.mid(colon + 1, slash < 0 ? -1 : slash - colon - 1).toInt();
}

}

void ZemvoTaskThread::postNetwork(ZemvoRequestContext *context)
{
    if (!context) {
        qCCritical(lcNetwork, "ZemvoTaskThread::postNetwork(): Request Context is invalid.");
        return;
    }
    const QString kind = context->kindName();
    if (!context->checkPreconditions()) {
        qCCritical(lcNetwork).noquote() << kind + ": Failed request preconditions, " + context->resultText;
        preEmpt(context, context->resultText);
        return;
    }
    if (!ZemvoTaskScheduling::isNetworkAvailable()) {
        qCCritical(lcNetwork).noquote() << kind + ": Could not complete request. No Network Connectivity.";
        preEmpt(context, QStringLiteral("No Network Connectivity."));
        return;
    }
    // Logged out: no access managers. The request still completes once.
    if (!m_nams[RequestManager]) {
        qCCritical(lcNetwork).noquote() << kind + ": Could not complete request. Task service is logged out.";
        preEmpt(context, QStringLiteral("Task Service Not Logged In."));
        return;
    }
    if (!context->makeRequest() || (context->httpRequest && !context->httpRequest->isComplete())) {
        qCCritical(lcNetwork).noquote() << kind + ": Could not create http request.";
        if (context->httpRequest && !context->httpRequest->parent())
            delete context->httpRequest;
        preEmpt(context, QStringLiteral("Failure to create http request."));
        return;
    }
    // A sleeping host sends nothing: the request made for this try goes, or
    // the next try's would take its place and leak it.
    if (WindowsPowerEventFilter::isHostAsleep()) {
        if (context->httpRequest && !context->httpRequest->parent())
            delete context->httpRequest;
        preEmpt(context, QStringLiteral("Host Sleep"));
        return;
    }
    // Pins mean nothing without TLS: a pinned request never goes out in the
    // clear (with the Basic credential).
    const QUrl target = context->httpRequest ? context->httpRequest->url : context->url;
    if (pinningApplies(context) && target.scheme() != QLatin1String("https")) {
        qCCritical(lcNetwork).noquote() << kind + ": refused, pinning requires https.";
        if (context->httpRequest && !context->httpRequest->parent())
            delete context->httpRequest;
        context->httpRequest = nullptr;
        preEmpt(context, kPlainTextRefused);
        return;
    }
    ZemvoNAM *manager = accessManagerFor(context);
    // The early connection is made with the trust the request itself will
    // use; one made with the system's would fail a pinned server and take
    // the request down with it.
    if (context->preConnect)
        manager->preConnect(ZemvoAppContext::getServerHostName(), quint16(serverPort()),
                            selectTemplate(context, !context->httpRequest).sslConfiguration());
    if (!sendRequest(context, manager)) {
        releaseIdleManager(manager);
        preEmpt(context, QStringLiteral("Failure to create http request."));
    }
}

// Connections are pooled by host and port whatever their trust anchors, so
// a request with pins of its own must negotiate a connection of its own. It
// gets an access manager of its own, released once its reply is handled:
// clearing the shared pool instead would cut every request riding on it.
ZemvoNAM *ZemvoTaskThread::accessManagerFor(ZemvoRequestContext *context)
{
    if (context->pinnedCerts.isEmpty())
        return m_nams[RequestManager];
    ZemvoNAM *manager = ZemvoPinnedPoster::makeAccessManager(this, QString());
    manager->setProperty(ownPinsProperty, true);
    connect(manager, &QNetworkAccessManager::finished, this, &ZemvoTaskThread::slotTaskResponse,
            Qt::QueuedConnection);
    connect(manager, &ZemvoNAM::signalProxyAuthenticationFailed, this,
            &ZemvoTaskThread::signalProxyAuthenticationFailed, Qt::DirectConnection);
    return manager;
}

void ZemvoTaskThread::releaseIdleManager(QNetworkAccessManager *manager)
{
    if (!manager || !(manager->property(ownPinsProperty).toBool() || manager->property(retiredProperty).toBool()))
        return;
    for (QNetworkReply *reply : qAsConst(m_inFlight)) {
        if (reply->manager() == manager)
            return;
    }
    discardManager(manager, false);
}

ZemvoNetworkRequest &ZemvoTaskThread::selectTemplate(ZemvoRequestContext *context, bool json)
{
    if (!context->pinnedCerts.isEmpty()) {
        m_templates[PinnedTemplate]->setSslConfiguration(
            context->applyPinnedCertificates(QSslConfiguration::defaultConfiguration()));
        return *m_templates[PinnedTemplate];
    }
    if (context->externalRequest)
        return *m_templates[ExternalTemplate];
    return *m_templates[json ? JsonTemplate : FormTemplate];
}

bool ZemvoTaskThread::sendRequest(ZemvoRequestContext *context, ZemvoNAM *manager)
{
    ZemvoHttpRequest *body = context->httpRequest;
    QNetworkRequest request = selectTemplate(context, !body);
    const QUrl target = body ? body->url : context->url;
    request.setUrl(target);
    request.setOriginatingObject(context);
    if (!targetsMessagingServer(target))
        request.setRawHeader("Authorization", QByteArray());
    QNetworkReply *reply = nullptr;
    if (!body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        reply = manager->post(request, context->data);
    } else if (body->bodyKind == ZemvoHttpRequest::Multipart) {
        reply = manager->post(request, body);
    } else if (body->bodyKind == ZemvoHttpRequest::Json) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        reply = manager->post(request, body->jsonBody);
    } else if (body->bodyKind == ZemvoHttpRequest::Get) {
        reply = manager->get(request);
    } else {
        return false; // never send a body of an unknown kind
    }
    m_inFlight.insert(reply);
    if (context->timeoutMs > 0)
        context->replyTimeout = ZemvoReplyTimeout::set(reply, context->timeoutMs);
    ZemvoPinnedPoster::armPinCheck(context, reply, QString());
    context->setReply(reply);
    context->attachBodyToReply();
    return true;
}

bool ZemvoTaskThread::pinningApplies(ZemvoRequestContext *context)
{
    if (!ZemvoRequestContext::isPinningSwitchedOn())
        return false;
    if (!context->pinnedCerts.isEmpty())
        return true;
    EnvironmentMgr *environment = EnvironmentMgr::instance();
    return environment && !environment->pinnedCertificates().isEmpty() && !context->externalRequest;
}

void ZemvoTaskThread::preEmpt(ZemvoRequestContext *context, const QString &text)
{
    qCInfo(lcNetwork).noquote() << "TASK SERVICE (" + context->kindName() + "): Processing premption of Task Request("
                             + QString::number(context->requestId) + "), " + text;
    abort(context, text, nullptr);
}

void ZemvoTaskThread::abort(ZemvoRequestContext *context, const QString &text, QNetworkReply *reply)
{
    if (!context) {
        qCCritical(lcNetwork, "Invalid request context passed to abort handler.");
        return;
    }
    // Read before the completion: the caller may release the context once
    // it has been told.
    const bool autoDelete = context->autoDelete;
    // A reply that finished without error but failed its pin check counts
    // as cancelled.
    const QNetworkReply::NetworkError error =
        reply && reply->error() == QNetworkReply::NoError ? QNetworkReply::OperationCanceledError
                                                          : (reply ? reply->error() : QNetworkReply::NoError);
    context->networkError = int(error);
    if (context->apiStatus == 0)
        context->apiStatus = -100;
    if (context->resultText.isNull())
        context->resultText = text;
    // processError tells the caller, who may release the context at once:
    // everything the worker still needs is settled before, and the context
    // is not touched after a completion. The follow-up kind is taken first
    // and given back when the context takes over instead.
    const QString kind = context->kindName();
    const int requestId = context->requestId;
    const ZemvoRequestType failedType = context->requestType;
    const QList<ZemvoRequestType> followUps = context->followUpTypes;
    if (!context->followUpTypes.isEmpty())
        context->requestType = context->followUpTypes.takeFirst();
    if (!context->processError()) {
        context->requestType = failedType;
        context->followUpTypes = followUps;
        return;
    }
    if (reply) {
        qCInfo(lcNetwork).noquote() << "TASK SERVICE (" + kind + "): Processing abort of Task Request( Id:"
                                 + QString::number(requestId) + "), " + text + ", ERROR = " + errorName(error);
        if (error == QNetworkReply::UnknownNetworkError)
            m_resetNetwork.store(true);
    }
    if (autoDelete)
        context->deleteLater();
}

void ZemvoTaskThread::slotTaskResponse(QNetworkReply *reply)
{
    if (!reply) {
        qCCritical(lcNetwork, "TASK SERVICE: Error, Invalid network reply.");
        return;
    }
    // Ended by a sign-out: its context has been told, and the reply goes
    // with the access manager it came from.
    if (!m_inFlight.remove(reply))
        return;
    auto *context = qobject_cast<ZemvoRequestContext *>(reply->request().originatingObject());
    if (context) {
        stopReplyTimeout(context);
        context->httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool pinsFailed = ZemvoPinnedPoster::refusedAtFinish(context, reply, QString());
        const QNetworkReply::NetworkError error = pinsFailed ? QNetworkReply::OperationCanceledError : reply->error();
        if (error == QNetworkReply::NoError) {
            const bool autoDelete = context->autoDelete;
            context->readReply();
            context->processResponse();
            emit signalNetworkStatus(true);
            if (autoDelete)
                context->deleteLater();
        } else if (pinsFailed || error == QNetworkReply::SslHandshakeFailedError) {
            // An untrusted, unpinned or revoked chain is a certificate failure,
            // not a time-out.
            context->setReply(nullptr);
            abort(context, kCertificateRefused, reply);
            emit signalNetworkStatus(false);
        } else if (error == QNetworkReply::TimeoutError || error == QNetworkReply::OperationCanceledError) {
            context->setReply(nullptr);
            abort(context, QStringLiteral("Server Timeout Encountered."), reply);
        } else if (reply->property(ZemvoDirectReply::answerLostProperty).toBool()) {
            // The server may have acted on the post: its owner hears so and
            // no retry sends it again.
            context->setReply(nullptr);
            context->answerLost = true;
            abort(context, kAnswerLost, reply);
            emit signalNetworkStatus(false);
        } else {
            context->readReply();
            abort(context, QStringLiteral("Network Error Encountered."), reply);
            emit signalNetworkStatus(false);
        }
    }
    reply->deleteLater();
    releaseIdleManager(reply->manager());
}

// The reply is cancelled first, so nothing more is read or sent for it; its
// finished signal finds it no longer in flight. The owner hears once and no
// retry carries the request of a login that is over into the next one.
void ZemvoTaskThread::endRequests(const QSet<QNetworkReply *> &replies, const QString &text)
{
    for (QNetworkReply *reply : replies) {
        auto *context = qobject_cast<ZemvoRequestContext *>(reply->request().originatingObject());
        QNetworkAccessManager *manager = reply->manager();
        reply->abort();
        if (context) {
            stopReplyTimeout(context);
            context->setReply(nullptr);
            context->retries = 0;
            abort(context, text, reply);
        }
        reply->deleteLater();
        releaseIdleManager(manager);
    }
}
