/*
 * Moves bytes between Qt types and the crypto library's buffers, and builds encryption,
 * decryption, key making and digests on those conversions. An operation copies its input into a
 * library buffer, calls the one shared engine, then copies the output back while wiping and
 * freeing the library's side. A failed step leaves a null pointer that the following steps test
 * for, so it ends as an empty result. A caller therefore cannot tell a failed decryption from an
 * empty plaintext.
 */
#include "ZemvoByteArrayCrypto.h"

#include <zemvocore/ZemvoCore.h>
#include <zemvocrypto/crypto_engine.h>

#include <QFile>

#include <cstdio>

namespace {

const crypto_engine &engine()
{
    // Set up once, on the first call; C++ makes that initialisation safe when several threads
    // arrive together.
    static const crypto_engine instance = crypto_engine_get_default();
    return instance;
}

// Returns a key the caller must destroy, or null for an empty serialised key. The intermediate
// buffer holds key material, so it is wiped rather than just freed.
cipher_key *keyFrom(const QByteArray &serialisedKey)
{
    buffer *b = byteArrayToBuffer(serialisedKey);
    cipher_key *key = b ? cipher_key_from_buffer(b) : nullptr;
    buffer_destroy_zero(&b);
    return key;
}

// Takes over the result: it is serialised first, then destroyed, and must not be used by the
// caller afterwards.
QByteArray serialiseAndDestroy(cipher_result *result)
{
    buffer *out = result ? cipher_result_serialize(result) : nullptr;
    cipher_result_destroy(&result);
    return bufferToByteArray(out, true);
}

}

buffer *byteArrayToBuffer(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return nullptr;
    return buffer_create_with_bytes(bytes.constData(), static_cast<uint64_t>(bytes.size()));
}

QByteArray bufferToByteArray(buffer *buf, bool destroy)
{
    QByteArray out;
    if (buf && buf->bytes)
        out = QByteArray(reinterpret_cast<const char *>(buf->bytes), static_cast<int>(buf->length));
    // The QByteArray above made its own deep copy, so wiping the buffer does not touch the
    // returned bytes.
    if (destroy)
        buffer_destroy_zero(&buf);
    return out;
}

QString bufferToString(buffer *buf, bool destroy)
{
    return QString::fromUtf8(bufferToByteArray(buf, destroy));
}

buffer *base64ToBuffer(const QString &text)
{
    // Qt's default decoding skips characters outside the base64 alphabet, so malformed text is not
    // rejected; it gives whatever bytes remain, or nullptr when none do.
    return byteArrayToBuffer(QByteArray::fromBase64(text.toUtf8()));
}

QString hexString(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

QString hexStringFromBytes(const unsigned char *data, int length)
{
    if (!data || length <= 0)
        return QString();
    return hexString(QByteArray(reinterpret_cast<const char *>(data), length));
}

QByteArray encryptWithCipherKey(const QByteArray &plain, const QByteArray &serialisedKey)
{
    if (plain.isEmpty())
        return QByteArray();
    cipher_key *key = keyFrom(serialisedKey);
    // A key of another cipher is refused here, before the plaintext is copied into a library
    // buffer.
    if (!key || key->cipher.cipher_id != CIPHER_ID_AES_256_GCM) {
        cipher_key_destroy(&key);
        return QByteArray();
    }
    buffer *in = byteArrayToBuffer(plain);
    cipher_result *result = engine().cipher_encrypt(in, nullptr, key, nullptr);
    buffer_destroy_zero(&in);
    cipher_key_destroy(&key);
    return serialiseAndDestroy(result);
}

QByteArray decryptWithCipherKeyId(const QByteArray &serialisedResult, const QByteArray &serialisedKey, int cipherId,
                                  bool onlyAuthCiphers)
{
    if (serialisedResult.isEmpty())
        return QByteArray();
    cipher_key *key = keyFrom(serialisedKey);
    buffer *in = byteArrayToBuffer(serialisedResult);
    cipher_result *result = in ? cipher_result_from_buffer(in) : nullptr;
    buffer *plain = nullptr;
    // All three must hold: the key parsed, the result parsed, and the key belongs to the requested
    // cipher. Otherwise plain stays null and the common cleanup below still runs.
    if (key && result && key->cipher.cipher_id == cipherId)
        plain = engine().cipher_decrypt(result, nullptr, key, onlyAuthCiphers);
    buffer_destroy(&in);
    cipher_result_destroy(&result);
    cipher_key_destroy(&key);
    return bufferToByteArray(plain, true);
}

QByteArray decryptWithCipherKey(const QByteArray &serialisedResult, const QByteArray &serialisedKey)
{
    return decryptWithCipherKeyId(serialisedResult, serialisedKey, CIPHER_ID_AES_256_GCM, true);
}

QByteArray generateCipherKey()
{
    // Uses the engine's default cipher, while encryptWithCipherKey accepts AES-256-GCM alone; the
    // two fit together only as long as that is the default.
    cipher_key *key = engine().cipher_key_random(engine().default_cipher);
    buffer *out = key ? cipher_key_serialize(key) : nullptr;
    cipher_key_destroy(&key);
    return bufferToByteArray(out, true);
}

QByteArray gcmKeyFromBytes(const QByteArray &bytes)
{
    const cipher *gcm = cipher_find(CIPHER_ID_AES_256_GCM);
    if (bytes.size() != gcm->key_len)
        return QByteArray();
    buffer *data = byteArrayToBuffer(bytes);
    cipher_key *key = data ? cipher_key_create(*gcm, data) : nullptr;
    // Freed here only when no key was made; otherwise data is left with the key.
    if (!key)
        buffer_destroy_zero(&data);
    buffer *out = key ? cipher_key_serialize(key) : nullptr;
    cipher_key_destroy(&key);
    return bufferToByteArray(out, true);
}

QByteArray digestByteArray(const QByteArray &data, int count, const QByteArray &salt, int mode)
{
    // Any other mode looks up id -1, and the null check below turns that into an empty result.
    const digest *d = digest_find(mode == 0 ? DIGEST_ID_SHA256 : mode == 1 ? DIGEST_ID_SHA512 : -1);
    if (data.isEmpty() || count <= 0 || !d)
        return QByteArray();
    // One computation over count copies, not a hash of hashes.
    QByteArray unit = data + salt;
    QByteArray all;
    all.reserve(unit.size() * count);
    // With data "ab", salt "c" and count 3 the hashed input is "abcabcabc": the salt follows the
    // data in each copy. The whole input is built in memory, so its size grows with count.
    for (int i = 0; i < count; ++i)
        all += unit;
    buffer *in = byteArrayToBuffer(all);
    buffer *out = in ? engine().digest_data(in, nullptr, *d) : nullptr;
    buffer_destroy_zero(&in);
    return bufferToByteArray(out, true);
}

QByteArray sha256ByteArray(const QByteArray &data, int count, const QByteArray &salt)
{
    return digestByteArray(data, count, salt, 0);
}

QString hashToHex(const QString &text, int count, const QByteArray &salt)
{
    QByteArray digestBytes = digestByteArray(text.toUtf8(), count, salt, 0);
    return digestBytes.isEmpty() ? QString() : hexString(digestBytes);
}

QString userIdHash(const QString &text)
{
    // The count is part of the hash's definition: a 10-byte text means 117590 hashed bytes, and
    // another count gives a different hash for the same text.
    return hashToHex(text, 11759, QByteArray());
}

QString saltedHashHex(const QString &text)
{
    return hashToHex(text, 10, QByteArray(zemvoIdentifierSalt()));
}

// Unlike the other digests this hands out a library buffer, which the caller has to free. The
// engine reads from the open stream, so the file is not loaded into a byte array here.
buffer *fileDigestHex(const QString &path, int mode)
{
    const digest *d = digest_find(mode == 0 ? DIGEST_ID_SHA256 : mode == 1 ? DIGEST_ID_SHA512 : -1);
    if (!d)
        return nullptr;
    FILE *file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file)
        return nullptr;
    buffer *hash = engine().digest_file(file, *d);
    std::fclose(file);
    buffer *hex = hash ? buffer_to_hex(hash) : nullptr;
    buffer_destroy(&hash);
    return hex;
}
