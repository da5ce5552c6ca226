#pragma once

#include "ZemvoRequestContext.h"

// Asks, before an account exists, whether the sign-up's e-mail link was
// followed.
class ZemvoEmailVerifiedContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    ZemvoEmailVerifiedContext(const QString &transactionId, const QString &username, int requestId);

    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;
    bool fillRequestJson(QJsonObject &json) override;
    bool processResponseJson(QJsonObject &json) override;

    QString transactionId;
    QString username;
    bool success = false;
    QString inviteCode;

signals:
    void signalRequestCompleted(ZemvoEmailVerifiedContext *context);
};
