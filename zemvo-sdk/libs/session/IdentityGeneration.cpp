#include "IdentityGeneration.h"

#include "ZemvoByteArrayCrypto.h"

#include <cctype>
#include <cstring>

namespace {

const crypto_engine &engine()
{
    static const crypto_engine instance = crypto_engine_get_default();
    return instance;
}

// Crockford base-32 of a recovery key as the user types it: case-insensitive,
// I and L read as 1, O as 0, hyphens ignored; empty for anything else.
QByteArray crockfordDecode(const QByteArray &text)
{
    static const char alphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
    QByteArray out;
    quint32 bits = 0;
    int count = 0;
    for (char raw : text) {
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(raw)));
        if (c == '-')
            continue;
        if (c == 'I' || c == 'L')
            c = '1';
        if (c == 'O')
            c = '0';
        const char *at = std::strchr(alphabet, c);
        if (!at || c == '\0')
            return QByteArray();
        bits = bits << 5 | static_cast<quint32>(at - alphabet);
        count += 5;
        if (count >= 8) {
            count -= 8;
            out.append(static_cast<char>((bits >> count) & 0xff));
        }
    }
    return out;
}

// The root identifier: the bytes of the user ID hash.
buffer *identifierOfUser(const QString &userName)
{
    QString hash = userIdHash(userName);
    return hash.isEmpty() ? nullptr : buffer_from_hex(hash.toLatin1().constData());
}

buffer *identifierOfHex(const QString &hex)
{
    QByteArray utf8 = hex.toUtf8();
    return utf8.size() < 2 ? nullptr : buffer_from_hex(utf8.constData());
}

}

IdentityGeneration::~IdentityGeneration()
{
    release();
}

std::unique_ptr<IdentityGeneration> IdentityGeneration::finish(crypto_ctx_gen_result *result)
{
    std::unique_ptr<IdentityGeneration> generation(new IdentityGeneration);
    generation->setResult(result);
    return generation;
}

std::unique_ptr<IdentityGeneration> IdentityGeneration::fromPassphrase(const DeviceRecord &device,
                                                                       const QByteArray &exportedRootKeys,
                                                                       const QByteArray &protectedRecoveryKey,
                                                                       const QString &userName,
                                                                       const QString &passphrase)
{
    buffer *identifier = identifierOfUser(userName);
    buffer *roots = byteArrayToBuffer(exportedRootKeys);
    buffer *recovery = byteArrayToBuffer(protectedRecoveryKey);
    buffer *pass = byteArrayToBuffer(passphrase.toUtf8());
    crypto_ctx_gen_result *result = nullptr;
    if (device.info && identifier && roots && recovery && pass)
        result = crypto_ctx_gen_with_passphrase(&engine(), device.info, recovery, pass, roots, identifier);
    buffer_destroy_zero(&pass);
    buffer_destroy(&recovery);
    buffer_destroy(&roots);
    buffer_destroy(&identifier);
    return finish(result);
}

std::unique_ptr<IdentityGeneration> IdentityGeneration::fromRecoveryKey(const DeviceRecord &device,
                                                                        const QByteArray &exportedRootKeys,
                                                                        const QString &recoveryKeyText,
                                                                        const QString &userName)
{
    QByteArray raw = crockfordDecode(recoveryKeyText.toLatin1());
    buffer *rawBuffer = byteArrayToBuffer(raw);
    raw.fill('\0');
    cipher_key *recovery = rawBuffer ? cipher_key_from_buffer(rawBuffer) : nullptr;
    buffer_destroy_zero(&rawBuffer);
    buffer *identifier = identifierOfUser(userName);
    buffer *roots = byteArrayToBuffer(exportedRootKeys);
    crypto_ctx_gen_result *result = nullptr;
    if (device.info && recovery && identifier && roots)
        result = crypto_ctx_gen_with_recovery(&engine(), device.info, roots, recovery, identifier);
    buffer_destroy(&roots);
    buffer_destroy(&identifier);
    cipher_key_destroy(&recovery);
    return finish(result);
}

std::unique_ptr<IdentityGeneration> IdentityGeneration::generate(const DeviceRecord &device,
                                                                 const QString &identifierHex)
{
    buffer *identifier = identifierOfHex(identifierHex);
    crypto_ctx_gen_result *result = nullptr;
    if (device.info && identifier)
        result = crypto_ctx_gen(&engine(), device.info, identifier);
    buffer_destroy(&identifier);
    return finish(result);
}

std::unique_ptr<IdentityGeneration> IdentityGeneration::generateWithSigningKey(const DeviceRecord &device,
                                                                               const QString &identifierHex,
                                                                               const KeyPairRecord &signingKey)
{
    buffer *identifier = identifierOfHex(identifierHex);
    crypto_ctx_gen_result *result = nullptr;
    if (device.info && identifier && signingKey.key)
        result = crypto_ctx_gen_with_sig_key(&engine(), device.info, signingKey.key, identifier);
    buffer_destroy(&identifier);
    return finish(result);
}

std::unique_ptr<IdentityGeneration> IdentityGeneration::fromRootKeys(const DeviceRecord &device, const root_keys *keys,
                                                                     const QString &userName)
{
    buffer *identifier = identifierOfUser(userName);
    crypto_ctx_gen_result *result = nullptr;
    if (device.info && keys && identifier)
        result = crypto_ctx_gen_with_root_keys(&engine(), device.info, keys, identifier);
    buffer_destroy(&identifier);
    return finish(result);
}

void IdentityGeneration::setResult(crypto_ctx_gen_result *generated)
{
    if (!generated)
        return;
    crypto_ctx_gen_result_destroy(&result);
    identity.reset();
    result = generated;
    // Copies, so the identity's context is independent of the result's.
    dev_info *device = dev_info_copy(result->ctx->dev_info);
    identity_chain *chain = identity_chain_copy(result->ctx->id_chain);
    storage_keys *keys = storage_keys_copy(result->ctx->storage_keys);
    crypto_ctx *ctx = device && chain && keys ? crypto_ctx_create(&engine(), device, chain, keys) : nullptr;
    if (!ctx) {
        dev_info_destroy(&device);
        identity_chain_destroy(&chain);
        storage_keys_destroy(&keys);
        return;
    }
    identity = CryptoIdentity::adopt(ctx);
    identity->randomBytes = bufferToByteArray(engine().crypto_random(32), true);
}

QByteArray IdentityGeneration::rootKeysData() const
{
    return result ? bufferToByteArray(root_keys_serialize(result->root_keys), true) : QByteArray();
}

QByteArray IdentityGeneration::exportRootKeys() const
{
    return result ? bufferToByteArray(crypto_ctx_gen_result_export_root_keys(result), true) : QByteArray();
}

QByteArray IdentityGeneration::exportRecoveryKey() const
{
    return result ? bufferToByteArray(cipher_key_serialize(result->recovery_key), true) : QByteArray();
}

void IdentityGeneration::release()
{
    identity.reset();
    crypto_ctx_gen_result_destroy(&result);
}
