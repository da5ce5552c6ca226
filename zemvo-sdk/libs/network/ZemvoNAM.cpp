/*
 * Extends the Qt network manager with a revocation check after the TLS handshake, an optional
 * separate pool for posts, and proxy logins answered from ZemvoProxyCredentials. createRequest()
 * hands a request to the pool when one exists and accepts it, and otherwise to the base class.
 * Proxy challenges from both routes end in the same slot.
 */
#include "ZemvoNAM.h"

#include "ZemvoDirectPool.h"

#include "ZemvoNetworkLog.h"
#include "ZemvoProxyCredentials.h"
#include "ZemvoRevocationList.h"

#include <QNetworkReply>
#include <QSslConfiguration>

ZemvoNAM::ZemvoNAM(QObject *parent)
    : QNetworkAccessManager(parent)
{
    // Direct: the revocation check must run before any request data leaves.
    connect(this, &QNetworkAccessManager::encrypted, this, &ZemvoNAM::slotEncrypted, Qt::DirectConnection);
    connect(this, &QNetworkAccessManager::proxyAuthenticationRequired, this,
            &ZemvoNAM::slotProxyAuthenticationRequired, Qt::DirectConnection);
}

void ZemvoNAM::setDirectPosts(bool on)
{
    // The pool pointer doubles as the on/off state, so repeating the current setting changes
    // nothing.
    if (on == (m_directPool != nullptr))
        return;
    if (!on) {
        m_directPool->deleteLater(); // its replies are the manager's children and stay
        m_directPool = nullptr;
        return;
    }
    m_directPool = new ZemvoDirectPool(this);
    // Direct: the socket waits for the credentials.
    connect(m_directPool, &ZemvoDirectPool::proxyAuthenticationRequired, this,
            &ZemvoNAM::slotProxyAuthenticationRequired, Qt::DirectConnection);
}

void ZemvoNAM::preConnect(const QString &host, quint16 port, const QSslConfiguration &tls)
{
    // The connection is opened on the route that posts will use; one opened by the manager would
    // not serve the pool.
    if (m_directPool)
        m_directPool->preConnect(host, port, tls);
    else
        connectToHostEncrypted(host, port, tls);
}

QNetworkReply *ZemvoNAM::createRequest(Operation operation, const QNetworkRequest &request, QIODevice *outgoingData)
{
    if (m_directPool && ZemvoDirectPool::takes(operation, request, outgoingData))
        return m_directPool->post(request, outgoingData);
    return QNetworkAccessManager::createRequest(operation, request, outgoingData);
}

void ZemvoNAM::slotEncrypted(QNetworkReply *reply)
{
    if (!reply)
        return;
    if (ZemvoRevocationList::isChainRevoked(reply->sslConfiguration().peerCertificateChain())) {
        qCDebug(lcNetwork, "aborting network reply due to revoked certificate");
        abortForCertificate(reply);
    }
}

void ZemvoNAM::abortForCertificate(QNetworkReply *reply)
{
    // The mark must precede abort(), which emits finished() before it returns; handlers can then
    // tell a refused certificate from an ordinary cancellation.
    reply->setProperty(certificateRefusedProperty, true);
    reply->abort();
}

void ZemvoNAM::slotProxyAuthenticationRequired(const QNetworkProxy &, QAuthenticator *authenticator)
{
    handleProxyRequired(authenticator);
}

void ZemvoNAM::handleProxyRequired(QAuthenticator *authenticator)
{
    // The authenticator is passed on to be filled in place, and the failure signal is sent only
    // when answerCounted() returns false.
    if (!ZemvoProxyCredentials::answerCounted(authenticator))
        emit signalProxyAuthenticationFailed();
}
