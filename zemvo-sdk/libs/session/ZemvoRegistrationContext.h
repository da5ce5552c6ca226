#pragma once

#include <zemvocore/ZemvoSecretString.h>

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class DeviceRecord;
class IdentityGeneration;
class KeyPairRecord;
class zemvoDBEvent;
struct root_keys;

// The key material of a registration built on this client's own crypto
// library (the single sign-on flows): this installation's device record,
// the account's identity generated or restored from what the flow has, the
// key cache and finally the keyed store with the account row and the first
// fallback key pair.
class ZemvoRegistrationContext : public QObject
{
    Q_OBJECT
public:
    static constexpr int firstFallbackKeyId = 100000;

    ZemvoRegistrationContext(const QString &userId, const QString &contextText, QObject *parent = nullptr);
    ~ZemvoRegistrationContext() override;

    bool createDeviceRecord(const QString &deviceIdentifier, const QByteArray &deviceSalt);
    bool generateKeys(bool withFallbackKey);
    // The database key text of the new identity's storage keys; writes the
    // key cache ("skc.zmv", "skd.zmv") unless the network wants the
    // password at every sign-in. Empty on failure.
    zemvo::SecretString writeKeyCacheFiles();
    static QByteArray decodeKeyCache(const QByteArray &skc, const QByteArray &skd, const QString &deviceIdentifier);
    bool createLocalAccount(zemvoDBEvent *observer);
    // The device salt later sign-ins derive this installation's device
    // record from ("ds.zmv"), replaced whole.
    static bool writeDeviceSaltFile(const QByteArray &salt);

    QByteArray deviceSalt() const;
    QByteArray deviceMsgProtoId() const;
    QByteArray deviceSrvCommId() const;
    QByteArray nodePublicKey() const;
    // The account's public root signing key, which other users check the
    // account's device keys against.
    QByteArray rootPublicKey() const;
    QByteArray rootKeySignature() const;
    QString nodeIdentifierHex() const;
    QByteArray rootKeysPacked() const;
    QByteArray rootKeysExported() const;
    QByteArray recoveryKeyExported() const;
    // The device label sealed under the new identity's storage key, bound to
    // this device's identifier: the account's devices read it, the server
    // does not. Empty without keys or label.
    QByteArray sealDescription(const QString &description) const;

    QString userId;
    QString userIdHashText;
    QString contextText;
    QByteArray exportedRootKeys;
    QString recoveryKeyText;
    QByteArray protectedRecoveryKey;
    QString passphrase;
    root_keys *rootKeys = nullptr; // owned once set
    QByteArray nodeSignature;
    QByteArray refreshKey;
    std::unique_ptr<KeyPairRecord> fallbackKeyPair;
    std::unique_ptr<DeviceRecord> device;
    std::unique_ptr<KeyPairRecord> signingKey;
    std::unique_ptr<IdentityGeneration> generation;

private:
    zemvo::SecretString databaseKeyText() const;
};
