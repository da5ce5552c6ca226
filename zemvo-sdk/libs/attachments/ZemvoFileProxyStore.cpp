/*
 * Builds requests to the server's file proxy and sends them with the session's credentials. The
 * headers are gathered once, in the constructor, and send() adds them to each request; a changed
 * session or token therefore needs a new store. activeSession() supplies the session, and its
 * caller checks that it is complete before building the store.
 */
#include "ZemvoFileProxyStore.h"

#include "EnvironmentMgr.h"
#include "ZemvoNAM.h"
#include "ZemvoNetworkRequest.h"
#include "ZemvoPinnedPoster.h"
#include "ZemvoServerSessionCodec.h"
#include "ZemvoSession.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

ZemvoFileProxyStore::ZemvoFileProxyStore(const QUrl &uploadUrl, const QUrl &downloadUrl, const Session &session,
                                         QNetworkAccessManager *network)
    : m_upload(uploadUrl), m_download(downloadUrl), m_network(network)
{
    // The deployment's headers, as every request to the server has them.
    const ZemvoNetworkRequest base(true);
    for (const QByteArray &name : base.rawHeaderList())
        m_credentials.append({name, base.rawHeader(name)});
    m_credentials.append({ZemvoPushHeaders::user, session.user});
    m_credentials.append({ZemvoPushHeaders::appId, session.appId});
    m_credentials.append({ZemvoPushHeaders::authToken, session.token});
}

ZemvoFileProxyStore::Session ZemvoFileProxyStore::activeSession()
{
    Session session;
    const ZemvoCore::ZemvoSession::Ptr active = ZemvoCore::ZemvoSession::activeSession();
    // Without a session the three fields stay empty, which isComplete() reports as false.
    if (!active)
        return session;
    const QJsonObject identity = ZemvoServerSessionCodec::activeSessionIdentityJson(false);
    session.user = identity.value(QStringLiteral("uname")).toString().toUtf8();
    session.appId = identity.value(QStringLiteral("appid")).toString().toUtf8();
    session.token = active->authToken().toUtf8();
    return session;
}

QNetworkReply *ZemvoFileProxyStore::send(const QByteArray &method, const QString &object, const QUrlQuery &query,
                                         const QByteArray &body,
                                         const QList<QPair<QByteArray, QByteArray>> &headers) const
{
    // Reads go to the download address; every other method, DELETE included, goes to the upload
    // address.
    QUrl url = method == "GET" || method == "HEAD" ? m_download : m_upload;
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    // With the path "/files" and the object "AB12" this gives "/files/AB12"; a path that already
    // ends in a slash gets no second one.
    url.setPath(path + object);
    url.setQuery(query);
    QNetworkRequest request = prepare(url, method, m_credentials + headers);
    // The proxy is the server: its chain must hold the network's pins
    // before the session's credentials or a file's bytes go to it.
    if (EnvironmentMgr *environment = EnvironmentMgr::instance())
        environment->applyCertificatePinning(request, false);
    QNetworkReply *reply = m_network->sendCustomRequest(request, method, body);
    // Qt emits encrypted after the handshake and before it sends any request data, so an abort
    // here comes in time.
    QObject::connect(reply, &QNetworkReply::encrypted, reply, [reply] {
        if (!ZemvoPinnedPoster::networkPinsHold(reply->sslConfiguration().peerCertificateChain(), false))
            ZemvoNAM::abortForCertificate(reply);
    });
    return reply;
}
