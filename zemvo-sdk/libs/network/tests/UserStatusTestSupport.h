#pragma once

// What the user status tests share: users made from their ids and an
// account network.

#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"
#include "ZemvoUserEnvironment.h"

namespace nettest {

class NetworkEnvironment : public ZemvoCore::ZemvoUserEnvironment
{
public:
    QString accountNetworkId() const override { return QStringLiteral("net-1"); }
};

inline ZemvoCore::ZemvoUser *userFor(const QString &userId)
{
    int status = 0;
    ZemvoCore::ZemvoUser *user = ZemvoCore::createUserWithUsername(userId, status);
    return status == 1 ? user : nullptr;
}

} // namespace nettest
