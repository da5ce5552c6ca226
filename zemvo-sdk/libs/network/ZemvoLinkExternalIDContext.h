#pragma once

#include "ZemvoRequestContext.h"

// Links an external id (a phone number, or an e-mail address) to the
// account, or removes a link, so that other people can find the account by
// it. The device manager keeps the account's links.
class ZemvoLinkExternalIDContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    // idType: 1 an e-mail address, 2 a phone number.
    ZemvoLinkExternalIDContext(int idType, const QString &externalId, bool remove, int requestId);

    bool checkPreconditions() override;
    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;

    int idType;
    QString externalId;
    bool remove;

signals:
    void signalRequestCompleted(ZemvoLinkExternalIDContext *context);
};
