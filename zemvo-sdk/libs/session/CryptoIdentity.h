#pragma once

#include "DeviceRecord.h"
#include "KeyPairSet.h"

#include <QByteArray>
#include <QPair>

#include <memory>
#include <optional>

// The device's crypto identity: its own copy of a library context with
// readable copies of its keys. Not changed after construction.
class CryptoIdentity
{
public:
    explicit CryptoIdentity(const crypto_ctx *context);
    // Takes over a context made for it.
    static std::unique_ptr<CryptoIdentity> adopt(crypto_ctx *context);
    ~CryptoIdentity();
    CryptoIdentity(const CryptoIdentity &) = delete;
    CryptoIdentity &operator=(const CryptoIdentity &) = delete;

    std::unique_ptr<DeviceRecord> device;
    std::unique_ptr<KeyPairSet> keys;
    QByteArray randomBytes;      // 32 bytes when made by a generation
    crypto_ctx *ctx = nullptr;   // owned

    bool isValid() const { return ctx != nullptr; }
    // A new ephemeral key pair signed by the node identity.
    std::unique_ptr<KeyPairRecord> makeEphemeralKeyPair(int identifier) const;
    // (storage keys sealed under a fresh key and the device key, that key);
    // opening it needs the key and this installation's device key.
    std::optional<QPair<QByteArray, QByteArray>> exportStorageKeys() const;
    // Raw bytes of the local storage key.
    QByteArray localKeyBytes() const;
    void release();

private:
    struct Adopt {};
    CryptoIdentity(crypto_ctx *context, Adopt);
    void readParts();
};
