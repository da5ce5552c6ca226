#pragma once

#include "ZemvoRequestContext.h"

// Fetches the network's quick-response texts.
class ZemvoGetQuickResponsesContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    explicit ZemvoGetQuickResponsesContext(int requestId);

    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;
    bool processResponseJson(QJsonObject &json) override;

    QStringList quickResponses;

signals:
    void signalRequestCompleted(ZemvoGetQuickResponsesContext *context);
};
