#include "ZemvoPinnedPoster.h"

#include "EnvironmentMgr.h"
#include "ZemvoHttpRequest.h"
#include "ZemvoNAM.h"
#include "ZemvoNetworkLog.h"
#include "ZemvoNetworkRequest.h"
#include "ZemvoPinCheck.h"
#include "ZemvoRequestContext.h"
#include "ZemvoTaskScheduling.h"

#include <QNetworkReply>
#include <QPointer>

namespace {

QString tagged(const QString &label, const QString &text)
{
    return label.isEmpty() ? text : text + QStringLiteral(" (") + label + QLatin1Char(')');
}

}

ZemvoPinnedPoster::ZemvoPinnedPoster(QObject *owner, const QString &label)
    : m_owner(owner)
    , m_label(label)
    , m_pinnedRequest(std::make_unique<ZemvoNetworkRequest>(true))
    , m_systemRequest(std::make_unique<ZemvoNetworkRequest>(true))
{
}

ZemvoPinnedPoster::~ZemvoPinnedPoster()
{
    closeNetwork();
}

void ZemvoPinnedPoster::closeNetwork()
{
    if (!m_manager)
        return;
    QObject::disconnect(m_manager, nullptr, m_owner, nullptr);
    delete m_manager;
    m_manager = nullptr;
}

ZemvoNAM *ZemvoPinnedPoster::resetNetwork(const QUrl &url)
{
    dropNetwork();
    m_manager = makeAccessManager(m_owner, m_label);
    // A worker posts one small form after another: each must not wait for
    // the server's acknowledgement of its head.
    m_manager->setDirectPosts(true);
    if (EnvironmentMgr *environment = EnvironmentMgr::instance()) {
        environment->applyCertificatePinning(*m_pinnedRequest, false);
        environment->applyCertificatePinning(*m_systemRequest, true);
    }
    m_pinnedRequest->setUrl(url);
    m_systemRequest->setUrl(url);
    return m_manager;
}

void ZemvoPinnedPoster::dropNetwork()
{
    if (!m_manager)
        return;
    QObject::disconnect(m_manager, nullptr, m_owner, nullptr);
    m_manager->deleteLater();
    m_manager = nullptr;
}

QNetworkReply *ZemvoPinnedPoster::post(ZemvoRequestContext *context, ZemvoHttpRequest *body)
{
    if (!m_manager || !body)
        return nullptr;
    QNetworkRequest request = context->externalRequest ? *m_systemRequest : *m_pinnedRequest;
    request.setUrl(body->url);
    request.setOriginatingObject(context);
    QNetworkReply *reply = m_manager->post(request, body);
    armPinCheck(context, reply, m_label);
    return reply;
}

bool ZemvoPinnedPoster::refusedAtFinish(const ZemvoRequestContext *context, QNetworkReply *reply) const
{
    return refusedAtFinish(context, reply, m_label);
}

ZemvoNAM *ZemvoPinnedPoster::makeAccessManager(QObject *owner, const QString &label)
{
    auto *manager = new ZemvoNAM(owner);
    manager->setProxy(ZemvoTaskScheduling::accessManagerProxy());
    logTlsErrors(manager, label);
    return manager;
}

// Certificate errors are never ignored, pinning or not: the reply fails and
// the pin check has no say over a chain TLS did not accept.
void ZemvoPinnedPoster::logTlsErrors(QNetworkAccessManager *manager, const QString &label)
{
    QObject::connect(
        manager, &QNetworkAccessManager::sslErrors, manager,
        [label](QNetworkReply *, const QList<QSslError> &errors) {
            qCCritical(lcNetwork).noquote() << tagged(label, QStringLiteral("*** SSL ERRORS")) + QStringLiteral(": ")
                                                   + tlsErrorText(errors);
        },
        Qt::DirectConnection);
}

QString ZemvoPinnedPoster::tlsErrorText(const QList<QSslError> &errors)
{
    QStringList texts;
    for (const QSslError &error : errors)
        texts << error.errorString();
    return texts.join(QStringLiteral(", "));
}

// Runs on the reply's encrypted signal, before any request data is sent.
void ZemvoPinnedPoster::armPinCheck(ZemvoRequestContext *context, QNetworkReply *reply, const QString &label)
{
    QPointer<ZemvoRequestContext> guarded(context);
    QObject::connect(
        reply, &QNetworkReply::encrypted, reply,
        [guarded, reply, label]() {
            if (guarded && !pinsHold(guarded, reply, label))
                ZemvoNAM::abortForCertificate(reply);
        },
        Qt::DirectConnection);
}

// A reply that rides on a connection opened earlier gets no encrypted
// signal, so its chain is judged when it finishes.
bool ZemvoPinnedPoster::refusedAtFinish(const ZemvoRequestContext *context, QNetworkReply *reply,
                                        const QString &label)
{
    if (reply->property(ZemvoNAM::certificateRefusedProperty).toBool())
        return true;
    return reply->error() == QNetworkReply::NoError && reply->url().scheme() == QLatin1String("https")
           && !pinsHold(context, reply, label);
}

// The pin decides on the chain validated against the pinned anchors, never
// on a certificate the peer merely appended.
bool ZemvoPinnedPoster::pinsHold(const ZemvoRequestContext *context, QNetworkReply *reply, const QString &label)
{
    const QList<QSslCertificate> chain = reply->sslConfiguration().peerCertificateChain();
    if (!context->pinnedCerts.isEmpty()) {
        if (context->isPinned(chain))
            return true;
        qCCritical(lcNetwork).noquote() << tagged(label, QStringLiteral("SSL ERROR"))
                                               + QStringLiteral(": request is not pinned to unique cert.");
        return false;
    }
    if (networkPinsHold(chain, context->externalRequest))
        return true;
    qCCritical(lcNetwork).noquote() << tagged(label, QStringLiteral("SSL ERROR"))
                                           + QStringLiteral(": request is not pinned to default cert.");
    return false;
}

bool ZemvoPinnedPoster::networkPinsHold(const QList<QSslCertificate> &chain, bool bypass)
{
    EnvironmentMgr *environment = EnvironmentMgr::instance();
    if (!environment)
        return true;
    const QList<QSslCertificate> validated = ZemvoPinCheck::validatedChain(chain, environment->pinnedCertificates());
    return environment->isPinned(validated, bypass);
}
