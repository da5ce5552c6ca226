#pragma once

#include "ZemvoRequestContext.h"

// Ends the single sign-on session of the signed-in user ("/doSSOLogout.php").
class ZemvoOIDCLogoutContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    ZemvoOIDCLogoutContext();

    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;

signals:
    void signalRequestCompleted(ZemvoOIDCLogoutContext *context);
};
