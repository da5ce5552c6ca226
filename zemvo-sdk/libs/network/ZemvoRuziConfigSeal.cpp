#include "ZemvoRuziConfigSeal.h"

#include "ZemvoDBKeySeal.h"
#include "ZemvoDeviceSecret.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

namespace {

const QLatin1String kPrefix("sealed1:");

// A key for this one purpose, so the device secret itself never keys data.
QByteArray sealKey()
{
    ZemvoDeviceSecret::Place where = ZemvoDeviceSecret::Place::None;
    QByteArray secret = ZemvoDeviceSecret::loadOrCreate(&where);
    if (secret.isEmpty())
        return QByteArray();
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, secret);
    mac.addData(QByteArrayLiteral("zemvo tunnel configuration"));
    ZemvoDBKeySeal::wipe(secret);
    return mac.result();
}

} // namespace

bool ZemvoRuziConfigSeal::isSealed(const QString &stored) { return stored.startsWith(kPrefix); }

QString ZemvoRuziConfigSeal::seal(const QByteArray &configuration)
{
    QByteArray key = sealKey();
    const QByteArray sealed = ZemvoDBKeySeal::seal(configuration, key);
    ZemvoDBKeySeal::wipe(key);
    return sealed.isEmpty() ? QString() : kPrefix + QString::fromLatin1(sealed.toBase64());
}

QByteArray ZemvoRuziConfigSeal::open(const QString &stored)
{
    if (!isSealed(stored))
        return stored.toUtf8();
    QByteArray key = sealKey();
    const QByteArray opened = ZemvoDBKeySeal::open(QByteArray::fromBase64(stored.mid(kPrefix.size()).toLatin1()), key);
    ZemvoDBKeySeal::wipe(key);
    return opened;
}
