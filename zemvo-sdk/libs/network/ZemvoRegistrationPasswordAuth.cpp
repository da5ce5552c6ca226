#include "ZemvoRegistrationPasswordAuth.h"

#include "ZemvoAppContext.h"

ZemvoRegistrationPasswordAuth::~ZemvoRegistrationPasswordAuth()
{
    ZemvoAppContext::wipeBytes(passAuthenticator);
    ZemvoAppContext::wipeBytes(passwordKeyRecoveryData);
}

bool ZemvoRegistrationPasswordAuth::writeJson(QJsonObject &json, const QString &key) const
{
    json.insert(key, QJsonObject{{"passAuthenticator", QString::fromLatin1(passAuthenticator.toBase64())},
                                 {"passwordKeyRecoveryData", QString::fromLatin1(passwordKeyRecoveryData.toBase64())}});
    return true;
}
