/*
 * Turns a byte string into one self-contained sealed block and back, using OpenSSL. A caller makes
 * a key with newKey(), keeps it, and passes the same one to seal() and open(). Failure is reported
 * as an empty array, so an empty plaintext is refused: its result could not be told from an error.
 */
#include "ZemvoDBKeySeal.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char *bytes(const QByteArray &a)
{
    return reinterpret_cast<const unsigned char *>(a.constData());
}

} // namespace

QByteArray ZemvoDBKeySeal::newKey()
{
    QByteArray key(keySize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), keySize) != 1)
        return QByteArray();
    return key;
}

QByteArray ZemvoDBKeySeal::seal(const QByteArray &plain, const QByteArray &key)
{
    if (plain.isEmpty() || key.size() != keySize)
        return QByteArray();
    // A 5-byte secret gives 12 + 5 + 16 = 33 bytes; open() computes 33 - 12 - 16 = 5 to get the
    // length back.
    QByteArray out(nonceSize + plain.size() + tagSize, '\0');
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    if (RAND_bytes(o, nonceSize) != 1)
        return QByteArray();
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int len = 0;
    int tail = 0;
    const bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key), o) == 1
                    && EVP_EncryptUpdate(ctx.get(), o + nonceSize, &len, bytes(plain), plain.size()) == 1
                    && EVP_EncryptFinal_ex(ctx.get(), o + nonceSize + len, &tail) == 1
                    && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, tagSize, o + nonceSize + plain.size()) == 1;
    return ok ? out : QByteArray();
}

QByteArray ZemvoDBKeySeal::open(const QByteArray &sealed, const QByteArray &key)
{
    const int textSize = sealed.size() - nonceSize - tagSize;
    if (textSize <= 0 || key.size() != keySize)
        return QByteArray();
    const unsigned char *in = bytes(sealed);
    QByteArray plain(textSize, '\0');
    auto *p = reinterpret_cast<unsigned char *>(plain.data());
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int len = 0;
    int tail = 0;
    QByteArray tag = sealed.right(tagSize);
    // The tag has to be set before the final call, which checks it; until that call returns 1 the
    // bytes in plain are unverified.
    const bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key), in) == 1
                    && EVP_DecryptUpdate(ctx.get(), p, &len, in + nonceSize, textSize) == 1
                    && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, tagSize, tag.data()) == 1
                    && EVP_DecryptFinal_ex(ctx.get(), p + len, &tail) == 1;
    if (!ok) {
        wipe(plain);
        return QByteArray();
    }
    return plain;
}

void ZemvoDBKeySeal::wipe(QByteArray &bytes)
{
    // constData() does not detach; data() on a shared array would make a private copy and clean
    // only that.
    if (!bytes.isEmpty())
        OPENSSL_cleanse(const_cast<char *>(bytes.constData()), static_cast<size_t>(bytes.size()));
}
