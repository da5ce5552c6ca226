#pragma once

#include "ZemvoNetworkBase.h"

#include <QNetworkAccessManager>

#include <QAuthenticator>
#include <QNetworkProxy>
class QNetworkReply;
class QSslConfiguration;
class ZemvoDirectPool;

// The access manager of every worker: answers a proxy's request for
// credentials with the user's, and aborts any reply whose certificate chain
// holds a revoked certificate. Lives on the thread of its owner.
class ZemvoNAM : public QNetworkAccessManager, public ZemvoNetworkBase
{
    Q_OBJECT
public:
    explicit ZemvoNAM(QObject *parent = nullptr);

    // Set on a reply aborted because its chain was refused (revoked or not
    // pinned), so its completion reports a certificate failure.
    static constexpr const char *certificateRefusedProperty = "zemvoCertificateRefused";
    static void abortForCertificate(QNetworkReply *reply);

    void handleProxyRequired(QAuthenticator *authenticator);

    // Small HTTPS posts leave whole, in one write without Nagle's delay,
    // through a pool of kept-alive connections of this manager's own
    // (ZemvoDirectPool) instead of Qt's HTTP stack. Off by default.
    void setDirectPosts(bool on);
    // An encrypted connection opened ahead of the requests that follow: one
    // of the direct pool's when it is on (the requests that ask for one are
    // small posts), else one of Qt's stack.
    void preConnect(const QString &host, quint16 port, const QSslConfiguration &tls);

signals:
    void signalProxyAuthenticationFailed();

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request,
                                 QIODevice *outgoingData) override;

public slots:
    void slotProxyAuthenticationRequired(const QNetworkProxy &proxy, QAuthenticator *authenticator);
    void slotEncrypted(QNetworkReply *reply);

private:
    ZemvoDirectPool *m_directPool = nullptr; // child
};
