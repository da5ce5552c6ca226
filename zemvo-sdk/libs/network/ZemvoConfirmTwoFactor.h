#pragma once

#include "ZemvoRequestContext.h"

// Confirms the code of two-factor authentication, switching it on or off.
class ZemvoConfirmTwoFactor : public ZemvoRequestContext
{
    Q_OBJECT
public:
    ZemvoConfirmTwoFactor(const QString &authCode, bool disable2FA, int requestId);

    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;

    QString authCode;
    bool disable2FA = false;

signals:
    void signalRequestCompleted(ZemvoConfirmTwoFactor *context);
};
