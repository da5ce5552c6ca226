#pragma once

#include "ZemvoNetworkRecord.h"
#include "ZemvoRequestContext.h"

#include <vector>

// Reads the pending invitations to other networks (a sealed BSON document).
class ZemvoNetworkInvitesGetContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    explicit ZemvoNetworkInvitesGetContext(int requestId);

    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;

    std::vector<std::unique_ptr<ZemvoNetworkRecord>> invites;

signals:
    void signalRequestCompleted(ZemvoNetworkInvitesGetContext *context);
};
