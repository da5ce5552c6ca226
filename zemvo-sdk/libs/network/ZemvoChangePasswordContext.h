#pragma once

#include "ZemvoRequestContext.h"

// Changes the account's password on the server once the caller checked the
// old one and stored the new local key material.
class ZemvoChangePasswordContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    ZemvoChangePasswordContext(const QString &oldPassword, const QString &newPassword,
                               const QByteArray &registrationExtraData, const QByteArray &registrationData,
                               int requestId);
    ~ZemvoChangePasswordContext() override;

    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;

    QString oldPassword;
    QString newPassword;
    QByteArray registrationExtraData;
    QByteArray registrationData;

signals:
    void signalRequestCompleted(ZemvoChangePasswordContext *context);
};
