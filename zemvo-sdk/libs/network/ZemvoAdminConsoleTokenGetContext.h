/*
 * Declares a request with a single string as its result, to be read once signalRequestCompleted
 * arrives.
 */
#pragma once

#include "ZemvoRequestContext.h"

// Fetches the token that opens the administration console.
class ZemvoAdminConsoleTokenGetContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    explicit ZemvoAdminConsoleTokenGetContext(int requestId);

    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;
    bool processResponseJson(QJsonObject &json) override;

    // Empty until an answer carries a token, so still empty after a failed first run.
    QString adminConsoleToken;

signals:
    void signalRequestCompleted(ZemvoAdminConsoleTokenGetContext *context);
};
