#pragma once

#include "ZemvoRequestContext.h"

// Fetches the enrolment QR code (its URL and secret) of two-factor
// authentication.
class ZemvoGetQRCode : public ZemvoRequestContext
{
    Q_OBJECT
public:
    explicit ZemvoGetQRCode(int requestId);

    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;
    bool processResponseJson(QJsonObject &json) override;

    QString url;
    QString secret;

signals:
    void signalRequestCompleted(ZemvoGetQRCode *context);
};
