#include "ZemvoUserFingerprint.h"

#include "ZemvoCrockfordBase32.h"
#include "ZemvoIdentityCrypto.h"

#include <QStringList>

ZemvoUserFingerprint::ZemvoUserFingerprint(const QString &selfServerIdHash, const QByteArray &selfSigningKey,
                                           const QString &otherServerIdHash, const QByteArray &otherSigningKey)
{
    if (selfServerIdHash.isEmpty() || otherServerIdHash.isEmpty())
        return;
    const QByteArray bytes =
        identityPairFingerprint(selfServerIdHash, selfSigningKey, otherServerIdHash, otherSigningKey);
    m_code = QString::fromLatin1(crockfordBase32Encode(bytes));
}

QString ZemvoUserFingerprint::securityCodeOf(const QString &code)
{
    const QString half = code.left(code.size() / 2);
    QStringList groups;
    for (int at = 0; at < half.size(); at += 4)
        groups << half.mid(at, 4);
    return groups.join(QLatin1Char(' '));
}
