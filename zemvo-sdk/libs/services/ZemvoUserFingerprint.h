#pragma once

#include <QByteArray>
#include <QString>

// The security code two people compare to verify each other's keys, made
// from both users' server ID hashes and public signing keys; the same on
// both sides, whichever side computes it. Empty when a key or an identity
// cannot be built.
class ZemvoUserFingerprint
{
public:
    ZemvoUserFingerprint(const QString &selfServerIdHash, const QByteArray &selfSigningKey,
                         const QString &otherServerIdHash, const QByteArray &otherSigningKey);

    bool isEmpty() const { return m_code.isEmpty(); }
    // The whole fingerprint in Crockford base 32.
    QString code() const { return m_code; }
    // Its first half, in groups of four separated by single blanks.
    QString securityCode() const { return securityCodeOf(m_code); }
    // What the QR code carries: "0" (its version) and the whole code.
    QString qrText() const { return m_code.isEmpty() ? QString() : QStringLiteral("0") + m_code; }

    static QString securityCodeOf(const QString &code);

private:
    QString m_code;
};
