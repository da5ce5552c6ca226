#pragma once

#include "ZemvoRequestContext.h"

// Generates fresh ephemeral key pairs, stores them and uploads their public
// halves. The fallback pair held by the key-pair factory expires only once
// the server took the new one.
class ZemvoRotateKeyContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    ZemvoRotateKeyContext(int keyCount, bool fallback, int requestId);

    bool checkPreconditions() override;
    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;

    qint32 keyCount = 0;
    bool fallback = false;

signals:
    void signalRequestCompleted(ZemvoRotateKeyContext *context);
};
