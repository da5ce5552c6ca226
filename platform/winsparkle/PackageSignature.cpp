/*
 * Checks a release's Ed25519 signature with OpenSSL. verify() decodes the key and the signature,
 * rebuilds the signed message through signedBytes() and accepts only a clear success; each refusal
 * goes through fail(), which carries the reason to the caller.
 */
#include "PackageSignature.h"

#include <openssl/evp.h>

#include <memory>

namespace {

constexpr int kPublicKeySize = 32;
constexpr int kSignatureSize = 64;

// Returns the bytes only when the whole text is Base64 and has the exact size, otherwise an empty
// array, which callers treat as refused. A 32-byte key is 44 characters with its padding, a
// 64-byte signature 88.
QByteArray decodeStrict(const QString &text, int size)
{
    const QByteArray decoded = QByteArray::fromBase64(text.trimmed().toLatin1(),
                                                      QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    return decoded.size() == size ? decoded : QByteArray();
}

// Always returns false, so a caller can give the reason and leave in one statement; why may be
// null.
bool fail(QString *why, const QString &text)
{
    if (why)
        *why = text;
    return false;
}

} // namespace

namespace PackageSignature {

QByteArray signedBytes(const QString &version, const QByteArray &package)
{
    // Version "1.2" with package "AB" gives the bytes "1.2", a line feed, "AB". Any change to this
    // layout invalidates the signatures already made.
    return version.toUtf8() + '\n' + package;
}

bool verify(const QString &version, const QByteArray &package, const QString &signatureBase64,
            const QString &publicKeyBase64, QString *why)
{
    // Blank texts are caught before decoding, so a missing key is reported differently from a
    // malformed one.
    if (publicKeyBase64.trimmed().isEmpty())
        return fail(why, QStringLiteral("no signing key is configured"));
    const QByteArray key = decodeStrict(publicKeyBase64, kPublicKeySize);
    if (key.isEmpty())
        return fail(why, QStringLiteral("the configured signing key is not a Base64 Ed25519 public key"));
    if (signatureBase64.trimmed().isEmpty())
        return fail(why, QStringLiteral("the package carries no signature"));
    const QByteArray signature = decodeStrict(signatureBase64, kSignatureSize);
    if (signature.isEmpty())
        return fail(why, QStringLiteral("the package's signature is not a Base64 Ed25519 signature"));
    // A line break in the version would let the same signed bytes be read
    // as another version with another package.
    if (version.isEmpty() || version.contains(QLatin1Char('\n')) || version.contains(QLatin1Char('\r')))
        return fail(why, QStringLiteral("the release's version is not one line of text"));
    const QByteArray message = signedBytes(version, package);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> publicKey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                                    size_t(key.size())),
        &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // The digest argument stays null because Ed25519 does its own hashing. OpenSSL offers it only
    // as a one-shot call, so the whole message has to be in memory.
    if (!publicKey || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1)
        return fail(why, QStringLiteral("the signing key could not be loaded"));
    const int verified = EVP_DigestVerify(
        context.get(), reinterpret_cast<const unsigned char *>(signature.constData()), size_t(signature.size()),
        reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()));
    // Only 1 means a match: 0 is a mismatch and other values are errors, so a plain non-zero test
    // would accept a failure.
    if (verified != 1)
        return fail(why, QStringLiteral("the signature does not match this version and package under the signing key"));
    return true;
}

} // namespace PackageSignature
