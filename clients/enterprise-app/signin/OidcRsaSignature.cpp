/*
 * Verifies an RS256 signature by turning one JWK into an OpenSSL public key. verify() first
 * narrows the set to a single fitting key, builds it from the base64url "n" and "e", refuses it
 * when it is too short, and then runs SHA-256 and the RSA check in one call. A failure along the
 * way, be it a missing key or an OpenSSL error, comes out as false. The OpenSSL objects sit in
 * owning pointers, so an early return frees what was made so far.
 */
#include "OidcRsaSignature.h"

#include <QJsonObject>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <memory>

namespace {

QByteArray fromBase64Url(const QString &text)
{
    return QByteArray::fromBase64(text.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

bool isRsaSigningKey(const QJsonObject &key)
{
    // A missing "use" or "alg" does not exclude a key, since both are optional in a JWK; a value
    // that is present must fit.
    const QString use = key.value(QStringLiteral("use")).toString();
    const QString alg = key.value(QStringLiteral("alg")).toString();
    return key.value(QStringLiteral("kty")).toString() == QLatin1String("RSA")
           && (use.isEmpty() || use == QLatin1String("sig")) && (alg.isEmpty() || alg == QLatin1String("RS256"));
}

// The key to check with; empty when none (or, without a key id, more than
// one) fits.
QJsonObject chosenKey(const QJsonArray &keys, const QString &keyId)
{
    QJsonObject found;
    int candidates = 0;
    for (const QJsonValue &value : keys) {
        const QJsonObject key = value.toObject();
        if (!isRsaSigningKey(key))
            continue;
        if (!keyId.isEmpty() && key.value(QStringLiteral("kid")).toString() != keyId)
            continue;
        found = key;
        ++candidates;
    }
    // Two keys with the same "kid", or two RSA keys when the token names none, count 2 and give an
    // empty object: no key is picked by guesswork.
    return candidates == 1 ? found : QJsonObject();
}

struct Freer {
    void operator()(BIGNUM *p) const { BN_free(p); }
    void operator()(OSSL_PARAM_BLD *p) const { OSSL_PARAM_BLD_free(p); }
    void operator()(OSSL_PARAM *p) const { OSSL_PARAM_free(p); }
    void operator()(EVP_PKEY_CTX *p) const { EVP_PKEY_CTX_free(p); }
    void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); }
    void operator()(EVP_MD_CTX *p) const { EVP_MD_CTX_free(p); }
};
template <class T> using Owned = std::unique_ptr<T, Freer>;

Owned<EVP_PKEY> publicKey(const QByteArray &modulus, const QByteArray &exponent)
{
    // Both numbers are big-endian bytes: an exponent of "AQAB" decodes to 01 00 01, which is
    // 65537. n and e must stay alive until the to_param call below, since the builder refers to
    // them until then.
    Owned<BIGNUM> n(BN_bin2bn(reinterpret_cast<const unsigned char *>(modulus.constData()), modulus.size(), nullptr));
    Owned<BIGNUM> e(BN_bin2bn(reinterpret_cast<const unsigned char *>(exponent.constData()), exponent.size(), nullptr));
    Owned<OSSL_PARAM_BLD> build(OSSL_PARAM_BLD_new());
    if (!n || !e || !build || OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) != 1
        || OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) != 1)
        return nullptr;
    Owned<OSSL_PARAM> params(OSSL_PARAM_BLD_to_param(build.get()));
    Owned<EVP_PKEY_CTX> context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY *key = nullptr;
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1
        || EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
        return nullptr;
    return Owned<EVP_PKEY>(key);
}

} // namespace

bool OidcRsaSignature::verify(const QJsonArray &keys, const QString &keyId, const QByteArray &signingInput,
                              const QByteArray &signature)
{
    const QJsonObject key = chosenKey(keys, keyId);
    if (key.isEmpty() || signature.isEmpty())
        return false;
    const Owned<EVP_PKEY> rsa =
        publicKey(fromBase64Url(key.value(QStringLiteral("n")).toString()),
                  fromBase64Url(key.value(QStringLiteral("e")).toString()));
    if (!rsa || EVP_PKEY_get_bits(rsa.get()) < kMinimumBits)
        return false;
    Owned<EVP_MD_CTX> digest(EVP_MD_CTX_new());
    // OpenSSL answers 1 for a match, 0 for a mismatch and can answer a negative number on an
    // error, so a plain truth test would take an error for a match.
    return digest && EVP_DigestVerifyInit(digest.get(), nullptr, EVP_sha256(), nullptr, rsa.get()) == 1
           && EVP_DigestVerify(digest.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                               size_t(signature.size()),
                               reinterpret_cast<const unsigned char *>(signingInput.constData()),
                               size_t(signingInput.size()))
                  == 1;
}
