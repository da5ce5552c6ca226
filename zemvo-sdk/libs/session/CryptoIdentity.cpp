#include "CryptoIdentity.h"

#include "ZemvoByteArrayCrypto.h"

CryptoIdentity::CryptoIdentity(const crypto_ctx *context) : ctx(context ? crypto_ctx_copy(context) : nullptr)
{
    readParts();
}

CryptoIdentity::CryptoIdentity(crypto_ctx *context, Adopt) : ctx(context)
{
    readParts();
}

std::unique_ptr<CryptoIdentity> CryptoIdentity::adopt(crypto_ctx *context)
{
    return std::unique_ptr<CryptoIdentity>(new CryptoIdentity(context, Adopt{}));
}

CryptoIdentity::~CryptoIdentity()
{
    release();
}

void CryptoIdentity::readParts()
{
    if (!ctx)
        return;
    device = std::make_unique<DeviceRecord>(ctx->dev_info);
    keys = std::make_unique<KeyPairSet>(ctx->id_chain);
}

void CryptoIdentity::release()
{
    device.reset();
    keys.reset();
    randomBytes.fill('\0');
    randomBytes.clear();
    crypto_ctx_destroy(&ctx);
}

std::unique_ptr<KeyPairRecord> CryptoIdentity::makeEphemeralKeyPair(int identifier) const
{
    if (!ctx || identifier < 0)
        return nullptr;
    ephemeral_keypair *pair = crypto_ctx_ephemeral_keypair_gen(ctx, static_cast<uint64_t>(identifier));
    if (!pair)
        return nullptr;
    auto record = std::make_unique<KeyPairRecord>(pair);
    ephemeral_keypair_destroy(&pair);
    return record->isValid() ? std::move(record) : nullptr;
}

std::optional<QPair<QByteArray, QByteArray>> CryptoIdentity::exportStorageKeys() const
{
    if (!ctx || !device)
        return std::nullopt;
    QByteArray packed = bufferToByteArray(storage_keys_serialize(ctx->storage_keys), true);
    if (packed.isEmpty())
        return std::nullopt;
    QByteArray key = generateCipherKey();
    QByteArray inner = encryptWithCipherKey(packed, key);
    packed.fill('\0');
    QByteArray outer = encryptWithCipherKey(inner, device->deviceKey);
    if (key.isEmpty() || outer.isEmpty())
        return std::nullopt;
    return qMakePair(outer, key);
}

QByteArray CryptoIdentity::localKeyBytes() const
{
    if (!ctx || !ctx->storage_keys || !ctx->storage_keys->local)
        return QByteArray();
    return bufferToByteArray(ctx->storage_keys->local->key_data, false);
}
