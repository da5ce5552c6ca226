#pragma once

// The tests' identity provider: tools/oidc-provider run by node on a free
// port of 127.0.0.1 with a test authority of its own, one client and the
// users given; stopped with the object.

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <QTemporaryDir>

namespace nettest {

class IdentityProvider
{
public:
    struct User {
        QString name, password, email;
    };
    static inline const QString clientId = QStringLiteral("zemvo-desktop");
    static inline const QString redirect = QStringLiteral("zemvoent://sso/callback");

    // idTokenAlg: "HS256" (the client secret) or "RS256" (a key of the
    // provider's, published in its JWK set).
    explicit IdentityProvider(const QList<User> &users, const QString &idTokenAlg = QStringLiteral("HS256"));
    ~IdentityProvider();

    bool isRunning() const { return !m_issuer.isEmpty(); }
    QString error() const { return m_error; }
    QString issuer() const { return m_issuer; }
    QString clientSecret() const { return m_secret; }
    QSslCertificate authority() const;
    // The provider's published JWK set ({"keys": [...]}; empty when unread).
    QJsonObject jwks();
    // The company settings the messaging server hands out for it (with the
    // published keys, which the server checks RS256 tokens with).
    QJsonObject company(const QString &companyId);
    // The next ID token the provider hands out is rewritten
    // ({"iss", "aud", "nonce", "expiresIn", "secret"}); false when refused.
    bool tamperNextIdToken(const QJsonObject &changes);
    // How many sign-in sessions the provider holds; -1 when unknown.
    int sessionCount();

private:
    QJsonObject post(const QString &path, const QJsonObject &body);
    QJsonObject request(const QString &path, const QJsonObject *body);

    QTemporaryDir m_state;
    QProcess m_process;
    QString m_issuer;
    QString m_caFile;
    QString m_secret;
    QString m_error;
    QJsonObject m_jwks;
};

} // namespace nettest
