#pragma once

#include <QByteArray>
#include <QString>

// The Ed25519 check of a downloaded release: the signature (Base64 of 64
// bytes) covers the release's version and its package together, so a
// genuinely signed package cannot be offered under another version. The
// signed bytes are the version in UTF-8, one line feed, then the package's
// bytes. The key is the Base64 of the maker's 32 raw public-key bytes.
namespace PackageSignature {

// The bytes the maker signs for a release.
QByteArray signedBytes(const QString &version, const QByteArray &package);

// True only when the version is one line, both texts decode to keys of the
// right size and the signature verifies; otherwise *why says what was wrong.
bool verify(const QString &version, const QByteArray &package, const QString &signatureBase64,
            const QString &publicKeyBase64, QString *why);

} // namespace PackageSignature
