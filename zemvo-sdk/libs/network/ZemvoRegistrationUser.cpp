#include "ZemvoRegistrationUser.h"

#include "ZemvoRegistrationContext.h"
#include "ZemvoRegistrationPasswordAuth.h"

ZemvoRegistrationUser::ZemvoRegistrationUser(const ZemvoRegistrationContext *registration, int product_,
                                             QObject *parent)
    : QObject(parent)
    , product(product_)
{
    if (!registration)
        return;
    username = registration->userId;
    userHash = registration->userIdHashText;
    publicSigningKey = registration->rootPublicKey();
    recoveryData = registration->rootKeysExported();
}

bool ZemvoRegistrationUser::writeJson(QJsonObject &json, const QString &key) const
{
    if (userHash.isEmpty() || publicSigningKey.isEmpty() || recoveryData.isEmpty())
        return false;
    QJsonObject user{{"zemvoHash", userHash},
                     {"username", username},
                     {"pubSigningKey", QString::fromLatin1(publicSigningKey.toBase64())},
                     {"product", product},
                     {"recoveryData", QString::fromLatin1(recoveryData.toBase64())}};
    if (passwordAuth && !passwordAuth->writeJson(user, QStringLiteral("passwordAuth")))
        return false;
    json.insert(key, user);
    return true;
}
