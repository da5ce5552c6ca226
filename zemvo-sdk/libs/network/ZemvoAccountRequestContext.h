#pragma once

#include "ZemvoRegistrationRequestContext.h"

class ZemvoRegistrationDevice;
class ZemvoRegistrationUser;

// What the account creation and reset share: the provisioning
// transaction, the account record and this installation as the account's
// first device. Takes both records.
class ZemvoAccountRequestContext : public ZemvoRegistrationRequestContext
{
    Q_OBJECT
public:
    ZemvoAccountRequestContext(ZemvoRequestType type, ZemvoRegistrationContext *registration,
                               ZemvoRegistrationUser *user, ZemvoRegistrationDevice *device,
                               const QString &userName, const QString &endpointUrl);
    ~ZemvoAccountRequestContext() override;

    bool fillRequestJson(QJsonObject &json) override;

    ZemvoRegistrationUser *user = nullptr;
    ZemvoRegistrationDevice *device = nullptr;

protected:
    // The creation's optional challenge; none by default.
    virtual void addChallenge(QJsonObject &) const {}
};
