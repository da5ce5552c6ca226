#pragma once

#include "ZemvoRequestContext.h"

// Asks whether the signed-in user's single sign-on session still holds
// ("/doSSOReauth.php"); status 57: it expired, the user signs in again.
class ZemvoOIDCReauthContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    ZemvoOIDCReauthContext();

    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;

signals:
    void signalRequestCompleted(ZemvoOIDCReauthContext *context);
};
