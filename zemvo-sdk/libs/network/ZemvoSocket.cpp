#include "ZemvoSocket.h"

#include "EnvironmentMgr.h"
#include "ZemvoPinCheck.h"
#include "ZemvoProxyCredentials.h"

ZemvoSocket::ZemvoSocket(const QString &origin, QWebSocketProtocol::Version version, QObject *parent)
    : QWebSocket(origin, version, parent)
{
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
    if (chain.isEmpty())
        return false;
    EnvironmentMgr *environment = EnvironmentMgr::instance();
    if (!environment)
        return true;
    const QList<QSslCertificate> validated = ZemvoPinCheck::validatedChain(chain, environment->pinnedCertificates());
    return environment->isPinned(validated, bypass);
}
