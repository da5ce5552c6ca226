#include "ZemvoRegistrationContext.h"

#include "CryptoIdentity.h"
#include "DeviceRecord.h"
#include "EnvironmentMgr.h"
#include "IdentityGeneration.h"
#include "KeyPairRecord.h"
#include "KeyPairSet.h"
#include "ZemvoAccount.h"
#include "ZemvoAppContext.h"
#include "ZemvoByteArrayCrypto.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDBNames.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoDeviceSecret.h"
#include "ZemvoIdentityCrypto.h"
#include "ZemvoKeyCache.h"
#include "ZemvoKeyPair.h"
#include "ZemvoPrivateFiles.h"
#include "ZemvoSessionLog.h"
#include "ZemvoValueBridge.h"

#include <zemvocore/ZemvoCore.h>
#include <zemvocrypto/crypto_ctx.h>


namespace {

const QString kKeyCacheC = QStringLiteral("skc.zmv");
const QString kKeyCacheD = QStringLiteral("skd.zmv");

QByteArray packedStorageKeys(const CryptoIdentity &identity)
{
    return identity.ctx ? bufferToByteArray(storage_keys_serialize(identity.ctx->storage_keys), true) : QByteArray();
}

// The database key text of packed storage keys, as every sign-in derives it.
zemvo::SecretString databaseKeyOf(QByteArray packed)
{
    CFDataRef data = cfDataFromByteArray(packed);
    ZemvoAppContext::wipeBytes(packed);
    int32_t status = ZEMVO_STATUS_UNKNOWN;
    zemvo::SecretString key =
        data ? secretStringFromCFString(zemvoDataBaseCachedKeysToDBKey(data, &status), true) : zemvo::SecretString();
    if (data)
        CFRelease(data);
    return zemvoIsError(status) ? zemvo::SecretString() : key;
}

} // namespace

ZemvoRegistrationContext::ZemvoRegistrationContext(const QString &userId_, const QString &contextText_,
                                                   QObject *parent)
    : QObject(parent)
    , userId(userId_)
    , userIdHashText(userIdHash(userId_))
    , contextText(contextText_)
{
}

ZemvoRegistrationContext::~ZemvoRegistrationContext()
{
    passphrase.fill(QChar(0));
    recoveryKeyText.fill(QChar(0));
    ZemvoAppContext::wipeBytes(refreshKey);
    ZemvoAppContext::wipeBytes(protectedRecoveryKey);
    root_keys_destroy(&rootKeys);
}

bool ZemvoRegistrationContext::createDeviceRecord(const QString &deviceIdentifier, const QByteArray &deviceSalt)
{
    // The device key of the record (and so of the key cache) needs this
    // data directory's device secret.
    ZemvoDeviceSecret::ensureInstalled();
    device = std::make_unique<DeviceRecord>(deviceIdentifier, deviceSalt);
    if (!device->isValid())
        device.reset();
    return device != nullptr;
}

bool ZemvoRegistrationContext::generateKeys(bool withFallbackKey)
{
    if (!device || QByteArray::fromHex(userIdHashText.toLatin1()).isEmpty())
        return false;
    if (!exportedRootKeys.isEmpty() && !recoveryKeyText.isEmpty())
        generation = IdentityGeneration::fromRecoveryKey(*device, exportedRootKeys, recoveryKeyText, userId);
    else if (signingKey)
        generation = IdentityGeneration::generateWithSigningKey(*device, userIdHashText, *signingKey);
    else if (rootKeys)
        generation = IdentityGeneration::fromRootKeys(*device, rootKeys, userId);
    else if (!exportedRootKeys.isEmpty() && !protectedRecoveryKey.isEmpty() && !passphrase.isEmpty())
        generation = IdentityGeneration::fromPassphrase(*device, exportedRootKeys, protectedRecoveryKey, userId,
                                                        passphrase);
    else
        generation = IdentityGeneration::generate(*device, userIdHashText);
    if (!generation || !generation->hasResult() || !generation->identity || !generation->identity->keys) {
        if (generation)
            generation->release();
        generation.reset();
        return false;
    }
    const KeyPairSet &keys = *generation->identity->keys;
    if (!keys.isValid() || !keys.nodeKey)
        return false;
    nodeSignature = keys.nodeKey->signatureData;
    if (withFallbackKey) {
        refreshKey = generateCipherKey();
        fallbackKeyPair = generation->identity->makeEphemeralKeyPair(firstFallbackKeyId);
        if (refreshKey.isEmpty() || !fallbackKeyPair)
            return false;
    }
    return true;
}

zemvo::SecretString ZemvoRegistrationContext::databaseKeyText() const
{
    return generation && generation->identity ? databaseKeyOf(packedStorageKeys(*generation->identity))
                                              : zemvo::SecretString();
}

zemvo::SecretString ZemvoRegistrationContext::writeKeyCacheFiles()
{
    if (!generation || !generation->identity)
        return {};
    // A network that wants the password at every sign-in gets no key cache;
    // the store is keyed all the same.
    EnvironmentMgr *environment = EnvironmentMgr::instance();
    if (environment && environment->alwaysReauthenticate())
        return databaseKeyText();
    const auto exported = generation->identity->exportStorageKeys();
    if (!exported)
        return {};
    const QByteArray &sealedKeys = exported->first, &cipherKey = exported->second;
    const bool wroteC = ZemvoCore::ZemvoKeyCache::writeFile(kKeyCacheC, cipherKey);
    const bool wroteD = ZemvoCore::ZemvoKeyCache::writeFile(kKeyCacheD, sealedKeys);
    if (!wroteC || !wroteD)
        return {};
    // Read back as a later sign-in would.
    return databaseKeyOf(decodeKeyCache(cipherKey, sealedKeys, ZemvoAppContext::getDeviceIdentifier()));
}

QByteArray ZemvoRegistrationContext::decodeKeyCache(const QByteArray &skc, const QByteArray &skd,
                                                    const QString &deviceIdentifier)
{
    if (skc.isEmpty() || skd.isEmpty() || deviceIdentifier.isEmpty())
        return QByteArray();
    ZemvoDeviceSecret::ensureInstalled();
    DeviceRecord record(deviceIdentifier, QByteArray());
    if (!record.isValid() || record.deviceKey.isEmpty()) {
        qCDebug(lcSession, "activeSessionGetPasswordWithCache: zemvoDevInfoCreate+6 failed");
        return QByteArray();
    }
    QByteArray inner = decryptWithCipherKey(skd, record.deviceKey);
    QByteArray keys = inner.isEmpty() ? QByteArray() : decryptWithCipherKey(inner, skc);
    ZemvoAppContext::wipeBytes(inner);
    if (keys.isEmpty())
        qCDebug(lcSession, "activeSessionGetPasswordWithCache: passwordCacheDecode failed");
    return keys;
}

bool ZemvoRegistrationContext::createLocalAccount(zemvoDBEvent *observer)
{
    zemvo::SecretString key = writeKeyCacheFiles();
    const bool opened = !key.empty() && ZemvoDBAdapter::initializeDB(key, observer);
    zemvo::wipeSecret(key);
    if (!opened) {
        ZemvoDBAdapter::closeDatabase();
        return false;
    }
    const CryptoIdentity *identity = generation->identity.get();
    const KeyPairSet &keys = *identity->keys;
    // The root keys and the refresh key are sealed like every other secret
    // of the row.
    namespace A = ZemvoDBNames::Account;
    auto *account = new ZemvoCore::ZemvoAccount(
        encryptStringWithStorageKey(identity, ZemvoSealSite::account(A::userName), userId),
        encryptStringWithStorageKey(identity, ZemvoSealSite::account(A::appID), nodeIdentifierHex()),
        encryptWithStorageKey(identity, ZemvoSealSite::account(A::refreshKey), refreshKey),
        encryptWithStorageKey(identity, ZemvoSealSite::account(A::rootKeys), rootKeysPacked()),
        encryptWithStorageKey(identity, ZemvoSealSite::account(A::ePrivateKey), keys.nodeKey->privateKey), 0,
        encryptWithStorageKey(identity, ZemvoSealSite::account(A::userSigningKey), keys.rootKey->privateKey),
        QByteArray(), -1);
    account->Save();
    const bool saved = !account->lastSaveFailed();
    ZemvoDBObject::deferredDelete(account);
    if (!saved)
        return false;
    if (fallbackKeyPair) {
        namespace K = ZemvoDBNames::KeyPair;
        const QString row = QString::number(fallbackKeyPair->identifier);
        const ZemvoSealSite privateSite{ZemvoDBNames::Zemvo_KeyPair, K::privateKey, row};
        const ZemvoSealSite publicSite{ZemvoDBNames::Zemvo_KeyPair, K::publicKey, row};
        auto *pair = new ZemvoCore::ZemvoKeyPair(true, 0, fallbackKeyPair->identifier,
                                                 encryptWithStorageKey(identity, privateSite, fallbackKeyPair->privateKey),
                                                 encryptWithStorageKey(identity, publicSite, fallbackKeyPair->publicKey), 0);
        pair->Save();
        ZemvoDBObject::deferredDelete(pair);
    }
    return true;
}

QByteArray ZemvoRegistrationContext::deviceSalt() const
{
    return device ? device->devSalt : QByteArray();
}

QByteArray ZemvoRegistrationContext::deviceMsgProtoId() const
{
    return device ? device->msgProtoId : QByteArray();
}

QByteArray ZemvoRegistrationContext::deviceSrvCommId() const
{
    return device ? device->srvCommId : QByteArray();
}

QByteArray ZemvoRegistrationContext::nodePublicKey() const
{
    return generation && generation->identity && generation->identity->keys && generation->identity->keys->nodeKey
               ? generation->identity->keys->nodeKey->publicKey
               : QByteArray();
}

QByteArray ZemvoRegistrationContext::rootPublicKey() const
{
    return generation && generation->identity && generation->identity->keys && generation->identity->keys->rootKey
               ? generation->identity->keys->rootKey->publicKey
               : QByteArray();
}

QByteArray ZemvoRegistrationContext::rootKeySignature() const
{
    return generation && generation->identity && generation->identity->keys && generation->identity->keys->rootKey
               ? generation->identity->keys->rootKey->signatureData
               : QByteArray();
}

QString ZemvoRegistrationContext::nodeIdentifierHex() const
{
    return generation && generation->identity && generation->identity->keys
               ? generation->identity->keys->nodeIdentifier
               : QString();
}

QByteArray ZemvoRegistrationContext::rootKeysPacked() const
{
    return generation ? generation->rootKeysData() : QByteArray();
}

QByteArray ZemvoRegistrationContext::rootKeysExported() const
{
    return generation ? generation->exportRootKeys() : QByteArray();
}

QByteArray ZemvoRegistrationContext::recoveryKeyExported() const
{
    return generation ? generation->exportRecoveryKey() : QByteArray();
}

QByteArray ZemvoRegistrationContext::sealDescription(const QString &description) const
{
    if (description.isEmpty() || !generation || !generation->identity)
        return QByteArray();
    const ZemvoSealSite site{QStringLiteral("Zemvo_App"), QStringLiteral("description"), nodeIdentifierHex()};
    return encryptWithStorageKey(generation->identity.get(), site, description.toUtf8());
}

// Replaced whole and private from its first byte, whatever the creation mask.
bool ZemvoRegistrationContext::writeDeviceSaltFile(const QByteArray &salt)
{
    return ZemvoPrivateFiles::writePrivateFile(getDataFilePath(QStringLiteral("ds.zmv")), salt);
}
