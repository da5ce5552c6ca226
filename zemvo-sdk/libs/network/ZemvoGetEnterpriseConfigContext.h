#pragma once

#include "ZemvoRequestContext.h"

#include <QJsonDocument>
#include <QStringList>

// Fetches an enterprise deployment's client configuration from its
// configuration service with the registration token the administrator
// handed out. The service is not the messaging server: the body is plain
// JSON, checked against the system trust store unless the deployment's
// certificates are given (and pinning is on), which then are the pins of
// this request and, once it succeeded, of the environment.
class ZemvoGetEnterpriseConfigContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    ZemvoGetEnterpriseConfigContext(const QString &serviceHost, const QString &token, const QString &password,
                                    const QString &path, const QStringList &certificates, int requestId);
    ~ZemvoGetEnterpriseConfigContext() override;

    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;

    bool succeeded() const { return apiStatus == 0 && result == 1; }

    QString configUrl;
    QString serviceHost;
    QString token;
    QString password;
    QString path;
    // Certificates were given for a pinned request and one of them cannot
    // serve as a pin: the caller must not send the request.
    bool badCertificates = false;
    QJsonDocument config;

signals:
    void signalRequestCompleted(ZemvoGetEnterpriseConfigContext *context);

private:
    void takeReply();
};
