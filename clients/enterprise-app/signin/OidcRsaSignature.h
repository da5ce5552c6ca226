#pragma once

// RS256 signatures of ID tokens: RSASSA-PKCS1-v1_5 with SHA-256 under one
// of the provider's published keys (a JWK set), checked with OpenSSL.

#include <QByteArray>
#include <QJsonArray>

namespace OidcRsaSignature {

// Keys shorter than this are refused whatever they sign.
constexpr int kMinimumBits = 2048;

// True when `signature` over `signingInput` checks under the key of the set
// that the token's header names: its "kid" when it has one, else the set's
// only RSA signing key. Keys of another type, use or algorithm never match.
bool verify(const QJsonArray &keys, const QString &keyId, const QByteArray &signingInput,
            const QByteArray &signature);

} // namespace OidcRsaSignature
