#pragma once

#include "ZemvoRequestContext.h"

// Terminates the account after the caller checked its password.
class ZemvoTerminateAccountContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    ZemvoTerminateAccountContext(const QString &password, const QByteArray &registrationData, int requestId);

    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;

    QString externalUserId;
    QString password;
    QByteArray registrationData;

signals:
    void signalRequestCompleted(ZemvoTerminateAccountContext *context);
};
