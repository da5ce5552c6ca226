#pragma once

#include "ZemvoRequestContext.h"

// Confirms a linked external id with the code the server sent to it.
class ZemvoVerifyExternalIDContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    ZemvoVerifyExternalIDContext(int idType, const QString &externalId, const QString &code, int requestId);

    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;

    int idType;
    QString externalId;
    QString code;

signals:
    void signalRequestCompleted(ZemvoVerifyExternalIDContext *context);
};
