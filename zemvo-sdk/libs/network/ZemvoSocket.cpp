/*
 * A Qt web socket that answers proxy challenges and lets its holder test the peer's chain.
 */
#include "ZemvoSocket.h"

#include "ZemvoPinnedPoster.h"
#include "ZemvoProxyCredentials.h"

ZemvoSocket::ZemvoSocket(const QString &origin, QWebSocketProtocol::Version version, QObject *parent)
    : QWebSocket(origin, version, parent)
{
    // Qt reads the authenticator once the signal returns; a queued slot would answer too late.
    connect(this, &QWebSocket::proxyAuthenticationRequired, this, &ZemvoSocket::slotProxyAuthenticationRequired,
            Qt::DirectConnection);
}

void ZemvoSocket::slotProxyAuthenticationRequired(const QNetworkProxy &, QAuthenticator *authenticator)
{
    ZemvoProxyCredentials::answer(authenticator);
}

bool ZemvoSocket::peerPassesPinCheck(bool bypass) const
{
    const QList<QSslCertificate> chain = sslConfiguration().peerCertificateChain();
    // Even the bypass cannot make an empty chain pass.
    return !chain.isEmpty() && ZemvoPinnedPoster::networkPinsHold(chain, bypass);
}
