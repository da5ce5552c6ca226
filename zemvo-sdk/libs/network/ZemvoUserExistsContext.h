#pragma once

#include "ZemvoRequestContext.h"

// Does an account exist for an e-mail address, and is it a single sign-on
// account?
class ZemvoUserExistsContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    enum UserState { USER_NOT_FOUND = 0, USER_NON_SSO = 1, USER_SSO = 2 };
    Q_ENUM(UserState)

    // applyHash: send the server hash of the value instead of the value.
    ZemvoUserExistsContext(const QString &value, bool applyHash, int requestId);

    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;
    bool fillRequestJson(QJsonObject &json) override;
    bool processResponseJson(QJsonObject &json) override;

    QString email;
    UserState userState = USER_NOT_FOUND;
    QString companyId;
    bool isUserInvited = false;

signals:
    void signalRequestCompleted(ZemvoUserExistsContext *context);
};
