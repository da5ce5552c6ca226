#include "ZemvoIdentityCrypto.h"

#include "CryptoIdentity.h"
#include "ZemvoByteArrayCrypto.h"
#include "ZemvoSealSiteTexts.h"
#include "ZemvoSessionSeal.h"

#include <zemvocore/ZemvoCore.h>

namespace {

using CipherFn = cipher_result *(*)(const crypto_ctx *, const buffer *);
using DecipherFn = buffer *(*)(const crypto_ctx *, const cipher_result *);

using Place = ZemvoSealSiteTexts<seal_place>;

QByteArray sealLocalAt(const CryptoIdentity &identity, const ZemvoSealSite &site, const QByteArray &plain)
{
    if (plain.isEmpty() || !identity.ctx)
        return QByteArray();
    const Place place(site);
    buffer *in = byteArrayToBuffer(plain);
    cipher_result *result = crypto_ctx_cipher_local(identity.ctx, in, place.get());
    buffer_destroy_zero(&in);
    buffer *out = result ? cipher_result_serialize(result) : nullptr;
    cipher_result_destroy(&result);
    return bufferToByteArray(out, true);
}

QByteArray openLocalAt(const CryptoIdentity &identity, const ZemvoSealSite &site, const QByteArray &sealed)
{
    if (sealed.isEmpty() || !identity.ctx)
        return QByteArray();
    const Place place(site);
    buffer *in = byteArrayToBuffer(sealed);
    cipher_result *result = in ? cipher_result_from_buffer(in) : nullptr;
    buffer_destroy(&in);
    buffer *plain = result ? crypto_ctx_decipher_local(identity.ctx, result, place.get()) : nullptr;
    cipher_result_destroy(&result);
    return bufferToByteArray(plain, true);
}

QByteArray sealWith(const CryptoIdentity &identity, const QByteArray &plain, CipherFn cipherFn)
{
    if (plain.isEmpty() || !identity.ctx)
        return QByteArray();
    buffer *in = byteArrayToBuffer(plain);
    cipher_result *result = cipherFn(identity.ctx, in);
    buffer_destroy_zero(&in);
    buffer *out = result ? cipher_result_serialize(result) : nullptr;
    cipher_result_destroy(&result);
    return bufferToByteArray(out, true);
}

QByteArray openWith(const CryptoIdentity &identity, const QByteArray &sealed, DecipherFn decipherFn)
{
    if (sealed.isEmpty() || !identity.ctx)
        return QByteArray();
    buffer *in = byteArrayToBuffer(sealed);
    cipher_result *result = in ? cipher_result_from_buffer(in) : nullptr;
    buffer_destroy(&in);
    buffer *plain = result ? decipherFn(identity.ctx, result) : nullptr;
    cipher_result_destroy(&result);
    return bufferToByteArray(plain, true);
}

CFDataRef cfData(const QByteArray &bytes)
{
    return bytes.isEmpty() ? nullptr
                           : CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(bytes.constData()), bytes.size());
}

identity *identityOf(const QString &userId, const QByteArray &publicKey)
{
    QByteArray utf8 = userId.toUtf8();
    CFStringRef id = utf8.isEmpty() ? nullptr : CFStringCreateWithCString(nullptr, utf8.constData(), kCFStringEncodingUTF8);
    CFDataRef keyData = cfData(publicKey);
    ZemvoECCKeypair *key = keyData ? zemvoECCKeypairInitWithPublicKey(keyData) : nullptr;
    identity *result = id && key ? zemvoIdentityChainCreateIdentityID(id, key, 0) : nullptr;
    zemvoECCKeypairFree(&key);
    if (keyData)
        CFRelease(keyData);
    if (id)
        CFRelease(id);
    return result;
}

}

QByteArray encryptWithStorageKey(const CryptoIdentity *identity, const ZemvoSealSite &site, const QByteArray &plain)
{
    if (plain.isEmpty())
        return QByteArray();
    return identity ? sealLocalAt(*identity, site, plain) : ZemvoSessionSeal::sealBytes(site, plain);
}

QByteArray encryptStringWithStorageKey(const CryptoIdentity *identity, const ZemvoSealSite &site, const QString &text)
{
    return encryptWithStorageKey(identity, site, text.toUtf8());
}

QByteArray decryptWithStorageKey(const QByteArray &sealed, const ZemvoSealSite &site, const CryptoIdentity *identity)
{
    if (sealed.isEmpty())
        return QByteArray();
    return identity ? openLocalAt(*identity, site, sealed) : ZemvoSessionSeal::openBytes(site, sealed);
}

QByteArray encryptWithRemoteKey(const CryptoIdentity &identity, const QByteArray &plain)
{
    return sealWith(identity, plain, crypto_ctx_cipher_remote);
}

QByteArray encryptStringWithRemoteKey(const CryptoIdentity &identity, const QString &text)
{
    return encryptWithRemoteKey(identity, text.toUtf8());
}

QByteArray decryptWithRemoteKey(const CryptoIdentity &identity, const QByteArray &sealed)
{
    return openWith(identity, sealed, crypto_ctx_decipher_remote);
}

QString keyedDigestHex(const CryptoIdentity &identity, const QString &text)
{
    // Keyed hashes have a subkey of the local key of their own.
    QByteArray key = identity.ctx ? bufferToByteArray(storage_keys_local_subkey(identity.ctx->storage_keys,
                                                                                STORAGE_KEYS_LOCAL_HASH), true)
                                  : QByteArray();
    if (text.isEmpty() || key.isEmpty())
        return QString();
    const crypto_engine engine = crypto_engine_get_default();
    buffer *data = byteArrayToBuffer(text.toUtf8());
    buffer *keyBuffer = byteArrayToBuffer(key);
    key.fill('\0');
    buffer *mac = engine.hmac_create(data, keyBuffer, *digest_find(DIGEST_ID_SHA256));
    buffer_destroy(&data);
    buffer_destroy_zero(&keyBuffer);
    QByteArray bytes = bufferToByteArray(mac, true);
    return bytes.isEmpty() ? QString() : hexString(bytes);
}

QByteArray identityPairFingerprint(const QString &firstUserId, const QByteArray &firstPublicKey,
                                   const QString &secondUserId, const QByteArray &secondPublicKey)
{
    identity *first = identityOf(firstUserId, firstPublicKey);
    identity *second = identityOf(secondUserId, secondPublicKey);
    QByteArray result;
    if (first && second) {
        const crypto_engine engine = crypto_engine_get_default();
        fingerprint *fp = identity_pair_fingerprint(first, second, &engine);
        if (fp)
            result = bufferToByteArray(fp->data, false);
        fingerprint_destroy(&fp);
    }
    identity_destroy(&first);
    identity_destroy(&second);
    return result;
}
