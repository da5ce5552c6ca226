#pragma once

// Encryption with an identity's storage keys, keyed digests and identity
// fingerprints. Every result is empty on failure or for empty input. Without
// an identity the storage-key functions use the active core session, whose
// local key seals in the same format. Local seals are bound to the site
// (table, column, row) they are stored at.

#include "ZemvoSealSite.h"

#include <QByteArray>
#include <QString>

class CryptoIdentity;

QByteArray encryptWithStorageKey(const CryptoIdentity *identity, const ZemvoSealSite &site, const QByteArray &plain);
QByteArray encryptStringWithStorageKey(const CryptoIdentity *identity, const ZemvoSealSite &site, const QString &text);
QByteArray decryptWithStorageKey(const QByteArray &sealed, const ZemvoSealSite &site, const CryptoIdentity *identity);

// The remote storage key, shared by the user's devices; identity required.
QByteArray encryptWithRemoteKey(const CryptoIdentity &identity, const QByteArray &plain);
QByteArray encryptStringWithRemoteKey(const CryptoIdentity &identity, const QString &text);
QByteArray decryptWithRemoteKey(const CryptoIdentity &identity, const QByteArray &sealed);

// Hex HMAC-SHA256 of the UTF-8 text under the local storage key bytes.
QString keyedDigestHex(const CryptoIdentity &identity, const QString &text);

// The 64-byte fingerprint of two users' root identities; the same in either
// order of the two sides.
QByteArray identityPairFingerprint(const QString &firstUserId, const QByteArray &firstPublicKey,
                                   const QString &secondUserId, const QByteArray &secondPublicKey);
