#include "ZemvoNAM.h"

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
    reply->setProperty(certificateRefusedProperty, true);
    reply->abort();
}

void ZemvoNAM::slotProxyAuthenticationRequired(const QNetworkProxy &, QAuthenticator *authenticator)
{
    handleProxyRequired(authenticator);
}

void ZemvoNAM::handleProxyRequired(QAuthenticator *authenticator)
{
    if (!ZemvoProxyCredentials::answerCounted(authenticator))
        emit signalProxyAuthenticationFailed();
}
