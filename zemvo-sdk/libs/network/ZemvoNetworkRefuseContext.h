/*
 * Keeps the list of network IDs to refuse until makeRequest turns it into a request; one
 * completion signal covers the whole list.
 */
#pragma once

#include "ZemvoRequestContext.h"

// Refuses the invitations to the given networks.
class ZemvoNetworkRefuseContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    ZemvoNetworkRefuseContext(const QStringList &networks, int requestId);

    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;

    QStringList networkIds;

signals:
    void signalRequestCompleted(ZemvoNetworkRefuseContext *context);
};
