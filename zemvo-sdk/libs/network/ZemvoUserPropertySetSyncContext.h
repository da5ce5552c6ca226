#pragma once

#include "ZemvoRequestContext.h"

// The user-property sync request kind. Nothing in the client builds this
// request: the class carries only its completion signal.
class ZemvoUserPropertySetSyncContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    explicit ZemvoUserPropertySetSyncContext(int requestId);

    ZemvoHttpRequest *makeRequest() override { return nullptr; }
    void processResponse() override { emit signalRequestCompleted(this); }
    bool processError() override;

signals:
    void signalRequestCompleted(ZemvoUserPropertySetSyncContext *context);
};
