/*
 * Carries the network ID and the extra IDs from the constructor to makeRequest, which reads these
 * public members only when it builds the request string.
 */
#pragma once

#include "ZemvoRequestContext.h"

// Joins a network, from an invitation or by self-provisioning.
class ZemvoNetworkJoinContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    ZemvoNetworkJoinContext(const QString &networkId, const QStringList &extraIds, int requestId);

    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;

    QString networkId;
    QStringList extraIds;

signals:
    void signalRequestCompleted(ZemvoNetworkJoinContext *context);
};
