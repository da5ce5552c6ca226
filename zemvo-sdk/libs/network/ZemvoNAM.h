#pragma once

#include "ZemvoNetworkBase.h"

#include <QNetworkAccessManager>

#include <QAuthenticator>
#include <QNetworkProxy>
class QNetworkReply;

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

signals:
    void signalProxyAuthenticationFailed();

public slots:
    void slotProxyAuthenticationRequired(const QNetworkProxy &proxy, QAuthenticator *authenticator);
    void slotEncrypted(QNetworkReply *reply);
};
