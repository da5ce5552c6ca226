#pragma once

#include "ZemvoRequestContext.h"

// Reads the account's devices and linked ids into the session's device
// manager.
class ZemvoAccountInfoGetContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    explicit ZemvoAccountInfoGetContext(int requestId);

    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;

signals:
    void signalRequestCompleted(ZemvoAccountInfoGetContext *context);
};
