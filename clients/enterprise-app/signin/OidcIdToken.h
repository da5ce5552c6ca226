#pragma once

// The checks of an ID token before its tokens go to the server: the
// signature (HS256 under the client secret, the one form this program is
// configured for), the issuer, the audience (and the authorized party when
// there are several), the expiry and the issue time against the clock, the
// nonce of this sign-in, and, when the sign-in is for a known account, the
// address the provider signed in.

#include <QByteArray>
#include <QString>

class OidcIdToken
{
public:
    struct Expected {
        QString issuer;
        QString clientId;
        QByteArray clientSecret;
        QString nonce;
        QString usernameField = QStringLiteral("email");
        QString accountAddress; // empty: any address
    };
    enum Verdict { Accepted, Unreadable, BadSignature, OtherIssuer, OtherAudience, Expired, OtherNonce, NoAddress,
                   OtherAddress };

    // now: Unix seconds.
    static Verdict check(const QByteArray &token, const Expected &expected, qint64 now, QString *address);
    // The user's text for a refusal (OtherAddress has its own, built by the
    // caller).
    static QString refusalText(Verdict verdict);
};
