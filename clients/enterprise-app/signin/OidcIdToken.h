#pragma once

// The checks of an ID token before its tokens go to the server: the
// signature (HS256 under the client secret, or RS256 under one of the
// provider's published keys; nothing else), the issuer, the audience (and the authorized party when
// there are several), the expiry and the issue time against the clock, the
// nonce of this sign-in, and, when the sign-in is for a known account, the
// address the provider signed in.

#include <QByteArray>
#include <QJsonArray>
#include <QString>

class OidcIdToken
{
public:
    struct Expected {
        QString issuer;
        QString clientId;
        QByteArray clientSecret;
        // The provider's published signing keys (the "keys" of its JWK set).
        QJsonArray signingKeys;
        QString nonce;
        QString usernameField = QStringLiteral("email");
        QString accountAddress; // empty: any address
    };
    enum Verdict { Accepted, Unreadable, BadSignature, OtherIssuer, OtherAudience, Expired, OtherNonce, NoAddress,
                   OtherAddress };

    // now: Unix seconds.
    static Verdict check(const QByteArray &token, const Expected &expected, qint64 now, QString *address);
    // The signing algorithm the token's header names ("" when unreadable).
    static QString algorithmOf(const QByteArray &token);
    // The user's text for a refusal (OtherAddress has its own, built by the
    // caller).
    static QString refusalText(Verdict verdict);
};
