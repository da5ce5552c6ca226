#pragma once

// One single sign-on through the organisation's identity provider, from the
// company identifier to an account on this installation: the provider
// settings from the server, the provider's discovery, the sign-in page (the
// caller shows it and hands back the redirect), the token exchange, the ID
// token's checks, the server's provisioning and, for a new user, the
// account's creation with this installation as its first device. Nothing
// is created unless every check held. GUI thread.

#include "OidcAuthorization.h"
#include "OidcIdToken.h"

#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class OidcKeySet;
class OidcTokenExchange;
class ZemvoOIDCDiscoveryContext;
class ZemvoOIDCGetInfoContext;
class ZemvoOIDCProvisionUserContext;

class OidcSignOn : public QObject
{
    Q_OBJECT
public:
    struct Tokens {
        QString accessToken, refreshToken, idToken;
        void wipe();
    };
    // The text for a provider that signed in another address than the
    // account's: (signed-in address, account address).
    using WrongAddressText = std::function<QString(const QString &, const QString &)>;

    // accountAddress: the account this sign-in is for (empty: a new user).
    OidcSignOn(const QString &companyId, const QString &networkToken, const QString &accountAddress, bool migration,
               QObject *parent = nullptr);
    ~OidcSignOn() override;

    void setWrongAddressText(WrongAddressText text) { m_wrongAddressText = std::move(text); }
    void start();
    // The web view reached an address; true when it is this sign-in's
    // redirect (the view stops there and the sign-in goes on).
    bool redirectReached(const QUrl &url);

    const QString &companyId() const { return m_companyId; }
    const QString &issuer() const { return m_issuer; }
    const QString &endSessionEndpoint() const { return m_endSession; }

    static constexpr int kTimeoutMs = 20000;

signals:
    void openUrl(const QUrl &url, const QString &redirect);
    // The account is on this installation (created now, or there before a
    // migration): the sign-in opens it with these tokens.
    void signedOn(const QString &userName, const OidcSignOn::Tokens &tokens, bool created);
    // The provisioning sent the user an e-mail to confirm first.
    void emailVerificationSent(const QString &userName);
    void failed(const QString &text);

private:
    void infoDone(ZemvoOIDCGetInfoContext *context);
    void discoveryDone(ZemvoOIDCDiscoveryContext *context);
    void exchangeDone(const QString &error);
    void keysDone(const QString &error);
    void checkIdToken(const QJsonArray &signingKeys);
    void provisionDone(ZemvoOIDCProvisionUserContext *context);
    void createAccount(const QString &userName, qint64 transactionId);
    void fail(const QString &text);

    QString m_companyId;
    QString m_networkToken;
    QString m_accountAddress;
    bool m_migration = false;
    QString m_issuer;
    QString m_clientId;
    QByteArray m_clientSecret;
    QString m_redirect;
    QString m_scopes;
    QString m_usernameField;
    QVariantMap m_extraParams;
    QString m_endSession;
    QString m_tokenEndpoint;
    QString m_jwksUri;
    QPointer<OidcKeySet> m_keySet;
    std::unique_ptr<OidcAuthorization> m_authorization;
    QPointer<OidcTokenExchange> m_exchange;
    Tokens m_tokens;
    WrongAddressText m_wrongAddressText;
    bool m_done = false;
};

Q_DECLARE_METATYPE(OidcSignOn::Tokens)
