#pragma once

#include <zemvocrypto/crypto_engine.h>

#include <QByteArray>
#include <QString>

#include <memory>

struct key_exchange_ctx;
struct kdf_meta;
struct ec_key;
struct root_keys;

// The key agreement between a user's existing device and a device being
// added: each side holds a fresh P-521 key pair, the new device shows its
// public key as a code, the existing device encrypts the account's root keys
// (and then the device backup) for it. The key is ECDH of the two key pairs
// through HKDF-SHA256 whose info is the user's server ID hash, used with
// AES-256-GCM, so only two devices of the same user agree on it and any
// change to a cipher text is refused. One object per linking attempt; not
// thread safe (one thread at a time uses it).
class DeviceLinkKeys
{
public:
    enum Status {
        Success = 0,
        Initialized = 1,
        NoRootKeys = 2,
        NoDerivationParams = 3,
        NoPeerKey = 4,
        InvalidRootKeys = 5,
        InvalidCode = 6,
        InvalidUserName = 7,
        InvalidCipherData = 8,
        InvalidCipherKey = 9,
        DecodeFailed = 10,
    };

    struct RootKeysDeleter {
        void operator()(root_keys *keys) const;
    };
    using RootKeys = std::unique_ptr<root_keys, RootKeysDeleter>;

    // The root keys sent by the existing device.
    struct PushedKeys {
        QByteArray ciphertext;
        QByteArray publicKey; // this device's public key
    };

    explicit DeviceLinkKeys(const QString &userName);
    ~DeviceLinkKeys();
    DeviceLinkKeys(const DeviceLinkKeys &) = delete;
    DeviceLinkKeys &operator=(const DeviceLinkKeys &) = delete;

    int status() const { return m_status; }
    QString userHash() const { return m_userHash; }
    // The Crockford base-32 text of this device's public key.
    QString codeText() const;
    QByteArray publicKey() const;
    // A new key pair (hence a new code); forgets the peer and every key.
    void reset();

    // Existing device: the account's root keys for the device whose code
    // (decoded bytes) was entered. Both arrays are empty on failure.
    PushedKeys pushRootKeys(const QByteArray &code);
    // New device: the root keys the existing device sent; null on failure.
    RootKeys decodeRootKeys(const QByteArray &ciphertext, const QByteArray &peerPublicKey);
    // After pushRootKeys (existing device) or decodeRootKeys (new device).
    QByteArray encryptBackup(const QByteArray &plain);
    QByteArray decryptBackup(const QByteArray &ciphertext);

    static QString statusText(int status);

private:
    bool ensureOwnRootKeys();
    bool createDerivationParams();
    void forgetPeer();
    bool ready();

    int m_status = Initialized;
    QString m_userHash;
    crypto_engine m_engine;
    key_exchange_ctx *m_localContext = nullptr;
    ec_key *m_peerPublicKey = nullptr;
    kdf_meta *m_derivationParams = nullptr;
    RootKeys m_ownRootKeys;
};
