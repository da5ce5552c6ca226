#include "ZemvoRegistrationECKey.h"

#include "KeyPairRecord.h"

ZemvoRegistrationECKey::ZemvoRegistrationECKey(const KeyPairRecord *fallbackKey, QObject *parent)
    : QObject(parent)
{
    if (!fallbackKey)
        return;
    identifier = fallbackKey->identifier;
    publicKey = fallbackKey->publicKey;
    signature = fallbackKey->signatureData;
}

bool ZemvoRegistrationECKey::writeJson(QJsonObject &json, const QString &key) const
{
    json.insert(key, QJsonObject{{"eccid", identifier},
                                 {"eccpub", QString::fromLatin1(publicKey.toBase64())},
                                 {"eccsig", QString::fromLatin1(signature.toBase64())}});
    return true;
}
