#pragma once

#include "ZemvoNetworkRecord.h"
#include "ZemvoRequestContext.h"

// Reads the current network's name, version, picture and administrators and
// stores what changed in the account row.
class ZemvoNetworkInfoGetContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    explicit ZemvoNetworkInfoGetContext(int requestId);

    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;

    std::unique_ptr<ZemvoNetworkRecord> networkInfo;

signals:
    void signalRequestCompleted(ZemvoNetworkInfoGetContext *context);

private:
    void storeInAccount();
};
