#pragma once

#include "ZemvoRequestContext.h"

// One POST with an empty form to a complete URL (the analytics events travel
// in its query string); succeeds on HTTP status 200.
class ZemvoNetworkPostContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    ZemvoNetworkPostContext(const QString &targetUrl, int requestId);

    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;

    QString targetUrl;

signals:
    void signalRequestCompleted(ZemvoNetworkPostContext *context);
};
