#pragma once

#include "ZemvoRequestContext.h"

// Suspends one device of the account (this one or another).
class ZemvoDeviceSuspendContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    ZemvoDeviceSuspendContext(const QString &appId, int requestId);

    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;

    QString appId;

signals:
    void signalRequestCompleted(ZemvoDeviceSuspendContext *context);
};
