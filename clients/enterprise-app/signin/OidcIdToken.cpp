/*
 * Judges an ID token in one pass and names the first rule it breaks. check() cuts the token into
 * header, claims and signature, has the signature verified over the text as received, and only
 * then weighs the claims, so a verdict later than BadSignature speaks of signed claims.
 * algorithmOf() reads the header alone, before any check, and OidcSignOn uses it to decide whether
 * keys must be fetched first. Nothing is stored between calls: the expected values, the clock and
 * the place for the address come from the caller.
 */
#include "OidcIdToken.h"

#include "OidcRsaSignature.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>

namespace {

// Clocks of a desktop and a provider differ a little.
constexpr qint64 kClockLeewaySeconds = 60;

QByteArray fromBase64Url(const QByteArray &text)
{
    return QByteArray::fromBase64(text, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

bool constantTimeEqual(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    // The loop runs on after a difference, so its time does not tell how many leading bytes
    // matched. diff only gains bits: 0x0F against 0x0E leaves 1, and no later equal pair clears
    // it.
    for (int i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}

QJsonObject objectOf(const QByteArray &part, bool *ok)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(fromBase64Url(part), &error);
    *ok = error.error == QJsonParseError::NoError && document.isObject();
    return document.object();
}

bool audienceHolds(const QJsonObject &claims, const QString &clientId)
{
    const QJsonValue aud = claims.value(QStringLiteral("aud"));
    if (!aud.isArray())
        return aud.toString() == clientId;
    const QJsonArray audiences = aud.toArray();
    // For client "a", the list ["a"] passes by itself, while ["a","b"] passes only if "azp" is "a"
    // too; a list without "a" fails whatever "azp" says.
    if (!audiences.contains(clientId))
        return false;
    // Several audiences: the token must have been issued to us.
    return audiences.size() == 1 || claims.value(QStringLiteral("azp")).toString() == clientId;
}

// HS256 checks under the client secret, RS256 under the published keys;
// each key only for its own algorithm, and no other algorithm at all.
bool signatureHolds(const QJsonObject &header, const QList<QByteArray> &parts, const OidcIdToken::Expected &expected)
{
    const QString alg = header.value(QStringLiteral("alg")).toString();
    // The signature covers the two encoded parts with their dot, so they are joined as received;
    // JSON written out anew could differ in spacing or key order and no longer match. parts must
    // hold three entries, which check() ensures.
    const QByteArray signingInput = parts.at(0) + '.' + parts.at(1);
    const QByteArray signature = fromBase64Url(parts.at(2));
    if (alg == QLatin1String("HS256")) {
        // A MAC under an empty secret can be computed by anyone, so a missing secret means
        // refusal.
        if (expected.clientSecret.isEmpty())
            return false;
        const QByteArray mac =
            QMessageAuthenticationCode::hash(signingInput, expected.clientSecret, QCryptographicHash::Sha256);
        return constantTimeEqual(mac, signature);
    }
    if (alg == QLatin1String("RS256"))
        return OidcRsaSignature::verify(expected.signingKeys, header.value(QStringLiteral("kid")).toString(),
                                        signingInput, signature);
    return false;
}

} // namespace

QString OidcIdToken::algorithmOf(const QByteArray &token)
{
    bool ok = false;
    const QJsonObject header = objectOf(token.split('.').value(0), &ok);
    return ok ? header.value(QStringLiteral("alg")).toString() : QString();
}

OidcIdToken::Verdict OidcIdToken::check(const QByteArray &token, const Expected &expected, qint64 now,
                                        QString *address)
{
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3)
        return Unreadable;
    bool headerOk = false, claimsOk = false;
    const QJsonObject header = objectOf(parts.at(0), &headerOk);
    const QJsonObject claims = objectOf(parts.at(1), &claimsOk);
    if (!headerOk || !claimsOk)
        return Unreadable;
    if (!signatureHolds(header, parts, expected))
        return BadSignature;
    if (claims.value(QStringLiteral("iss")).toString() != expected.issuer)
        return OtherIssuer;
    if (!audienceHolds(claims, expected.clientId))
        return OtherAudience;
    const qint64 expires = qint64(claims.value(QStringLiteral("exp")).toDouble());
    // With now at 1000, an exp of 941 still passes and 940 is expired; an iat of 1060 passes and
    // 1061 is refused. A missing exp becomes 0 and is refused, a missing iat counts as now and
    // passes.
    const qint64 issued = qint64(claims.value(QStringLiteral("iat")).toDouble(double(now)));
    if (expires <= 0 || now >= expires + kClockLeewaySeconds || issued > now + kClockLeewaySeconds)
        return Expired;
    // A missing claim reads as an empty string, which would equal an empty expected nonce, so that
    // case is refused first.
    if (expected.nonce.isEmpty() || claims.value(QStringLiteral("nonce")).toString() != expected.nonce)
        return OtherNonce;
    *address = claims.value(expected.usernameField).toString().trimmed();
    if (address->isEmpty())
        return NoAddress;
    // The address is already written at this point, so the caller can name it on OtherAddress; the
    // refusals before the address step leave it untouched.
    if (!expected.accountAddress.isEmpty() && address->compare(expected.accountAddress, Qt::CaseInsensitive) != 0)
        return OtherAddress;
    return Accepted;
}

QString OidcIdToken::refusalText(Verdict verdict)
{
    const auto tr = [](const char *text) { return QCoreApplication::translate("OidcIdToken", text); };
    switch (verdict) {
    case Accepted: return QString();
    case Unreadable: return tr("The identity provider's answer could not be read.");
    case BadSignature: return tr("The identity provider's answer is not signed for this program.");
    case OtherIssuer: return tr("The identity provider's answer comes from another issuer.");
    case OtherAudience: return tr("The identity provider's answer was issued to another program.");
    case Expired: return tr("The identity provider's answer has expired. Please sign in again.");
    case OtherNonce: return tr("The identity provider's answer does not belong to this sign-in.");
    case NoAddress: return tr("The identity provider did not name the account's address.");
    case OtherAddress: return tr("The identity provider signed in another address.");
    }
    return QString();
}
