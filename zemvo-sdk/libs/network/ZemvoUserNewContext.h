#pragma once

#include "ZemvoRequestContext.h"

// Starts a new free account for an e-mail address.
class ZemvoUserNewContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    enum UserState { USER_INVITE_SENT = 0, USER_NON_SSO = 1, USER_SSO = 2 };
    Q_ENUM(UserState)

    ZemvoUserNewContext(const QString &email, int requestId);

    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;
    bool fillRequestJson(QJsonObject &json) override;
    bool processResponseJson(QJsonObject &json) override;

    QString email;
    UserState userState = USER_INVITE_SENT;
    QString companyId;
    quint64 transactionId = 0;

signals:
    void signalRequestCompleted(ZemvoUserNewContext *context);
};
