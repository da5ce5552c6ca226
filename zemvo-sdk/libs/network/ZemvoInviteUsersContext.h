#pragma once

#include "ZemvoRequestContext.h"

// Invites people who are not yet users, by phone number or e-mail address.
class ZemvoInviteUsersContext : public ZemvoRequestContext
{
    Q_OBJECT
public:
    ZemvoInviteUsersContext(const QStringList &phones, const QStringList &addresses, int requestId);

    ZemvoHttpRequest *makeRequest() override;
    void processResponse() override;
    bool processError() override;

    QStringList phoneNumbers;
    QStringList emails;

signals:
    void signalRequestCompleted(ZemvoInviteUsersContext *context);
};
