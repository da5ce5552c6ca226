#include "ZemvoCreateAccountContext.h"

#include "ZemvoAppContext.h"

ZemvoCreateAccountContext::ZemvoCreateAccountContext(ZemvoRegistrationContext *registration,
                                                     ZemvoRegistrationUser *user, ZemvoRegistrationDevice *device,
                                                     const QString &userName, const QString &challenge_)
    : ZemvoAccountRequestContext(ZemvoRequestType::RegCreateAccount, registration, user, device, userName,
                                 ZemvoAppContext::createAccountURL())
    , challenge(challenge_)
{
    qRegisterMetaType<ZemvoCreateAccountContext *>("ZemvoCreateAccountContext*");
}

void ZemvoCreateAccountContext::addChallenge(QJsonObject &json) const
{
    if (!challenge.isEmpty())
        json.insert(QStringLiteral("challenge"), challenge);
}

QString ZemvoCreateAccountContext::localFailureText() const
{
    return tr("Registration - Create Account error");
}
