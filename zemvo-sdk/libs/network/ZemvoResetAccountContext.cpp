#include "ZemvoResetAccountContext.h"

#include "ZemvoAppContext.h"

ZemvoResetAccountContext::ZemvoResetAccountContext(ZemvoRegistrationContext *registration,
                                                   ZemvoRegistrationUser *user, ZemvoRegistrationDevice *device,
                                                   const QString &userName)
    : ZemvoAccountRequestContext(ZemvoRequestType::RegResetAccount, registration, user, device, userName,
                                 ZemvoAppContext::resetAccountURL())
{
    qRegisterMetaType<ZemvoResetAccountContext *>("ZemvoResetAccountContext*");
}

QString ZemvoResetAccountContext::localFailureText() const
{
    return tr("Registration - Reset Account error");
}
