#include "ZemvoRegistrationDevice.h"

#include "ZemvoByteArrayCrypto.h"
#include "ZemvoRegistrationContext.h"
#include "ZemvoRegistrationECKey.h"

namespace {

QString base64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

} // namespace

ZemvoRegistrationDevice::ZemvoRegistrationDevice(ZemvoRegistrationContext *registration, const QString &label,
                                                 QObject *parent)
    : QObject(parent)
    , description(label)
    , m_registration(registration)
{
    if (!registration)
        return;
    serverCommId = QString::fromLatin1(registration->deviceSrvCommId().toHex());
    messageProtocolId = QString::fromLatin1(registration->deviceMsgProtoId().toHex());
    appId = registration->nodeIdentifierHex().toLower();
    publicSigningKey = base64(registration->nodePublicKey());
    signature = base64(registration->nodeSignature);
    refreshKey = base64(registration->refreshKey);
}

bool ZemvoRegistrationDevice::writeJson(QJsonObject &json, const QString &key) const
{
    if (!m_registration || appId.isEmpty() || publicSigningKey.isEmpty())
        return false;
    QJsonObject device{{"srvCommID", serverCommId},
                       {"msgProtoID", messageProtocolId},
                       {"appID", appId},
                       {"pubSigningKey", publicSigningKey},
                       {"signature", signature},
                       {"refreshKey", refreshKey},
                       {"privateDescription", base64(m_registration->sealDescription(description))},
                       {"descriptionIdentifier", description.isEmpty() ? QString() : saltedHashHex(description)},
                       {"type", QStringLiteral("Windows")},
                       {"platform", 4}};
    if (fallbackKey && !fallbackKey->writeJson(device, QStringLiteral("initialFallbackKey")))
        return false;
    json.insert(key, device);
    return true;
}
