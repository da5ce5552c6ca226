#pragma once

// One authorization-code sign-in at an identity provider: the PKCE verifier
// and its challenge, the state and the nonce, all fresh and random for each
// sign-in, the address the browser opens, and the check of the redirect the
// provider answers with. The verifier is wiped when the sign-in goes.

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariantMap>

class OidcAuthorization
{
public:
    struct Request {
        QString issuer;
        QString authorizationEndpoint;
        QString clientId;
        QString redirect;
        QString scopes;
        QVariantMap extraParams;
        QString loginHint;
    };

    explicit OidcAuthorization(Request request);
    ~OidcAuthorization();
    OidcAuthorization(const OidcAuthorization &) = delete;
    OidcAuthorization &operator=(const OidcAuthorization &) = delete;

    // The provider's sign-in page for this sign-in.
    QUrl authorizationUrl() const;
    // The address is the redirect this sign-in waits for (query aside).
    bool isRedirect(const QUrl &url) const;
    // The code a redirect carries, when its state is this sign-in's and it
    // names this issuer (when it names one); empty with *error otherwise.
    QString codeOf(const QUrl &redirectUrl, QString *error) const;

    const Request &request() const { return m_request; }
    const QByteArray &verifier() const { return m_verifier; }
    const QString &nonce() const { return m_nonce; }
    const QString &state() const { return m_state; }

    // S256 challenge of a verifier (RFC 7636).
    static QByteArray challengeOf(const QByteArray &verifier);

private:
    Request m_request;
    QByteArray m_verifier;
    QString m_state;
    QString m_nonce;
};
