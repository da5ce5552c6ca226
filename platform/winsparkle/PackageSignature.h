#pragma once

#include <QByteArray>
#include <QString>

// The Ed25519 check of a downloaded package: the signature (Base64 of 64
// bytes) over the package's bytes, against the maker's public key (Base64
// of the 32 raw key bytes).
namespace PackageSignature {

// True only when both texts decode to keys of the right size and the
// signature verifies; otherwise *why says what was wrong.
bool verify(const QByteArray &package, const QString &signatureBase64, const QString &publicKeyBase64,
            QString *why);

} // namespace PackageSignature
