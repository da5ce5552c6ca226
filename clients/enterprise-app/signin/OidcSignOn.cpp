/*
 * Runs the sign-on as a chain of asynchronous steps, each started by the end of the one before:
 * start(), infoDone(), discoveryDone(), a wait for the web view until redirectReached(),
 * exchangeDone(), keysDone() for RS256 only, checkIdToken(), provisionDone() and, for a new user,
 * createAccount(). What a step learns is kept in members for later ones, so the order matters: the
 * exchange needs the verifier, and the token check the nonce, of the same m_authorization. A step
 * that cannot go on calls fail(). m_done marks the end and is not reset, so an object serves one
 * sign-on.
 */
#include "OidcSignOn.h"

#include "OidcKeySet.h"
#include "OidcTokenExchange.h"
#include "ProvisionedAccount.h"
#include "SignInLog.h"

#include "ZemvoOIDCDiscoveryContext.h"
#include "ZemvoOIDCGetInfoContext.h"
#include "ZemvoOIDCProvisionUserContext.h"
#include "ZemvoRuntime.h"
#include "ZemvoWallClock.h"

#include <QScopeGuard>

using ZemvoCore::ZemvoRuntime;

namespace {

// The redirect of a company whose settings name none: on the program's own
// scheme, which never leaves the web view.
const char *const kDefaultRedirect = "zemvoent://sso/callback";

bool succeeded(const ZemvoRequestContext *context) { return context->apiStatus == 0 && context->result == 1; }

bool isSecureAddress(const QString &text)
{
    const QUrl url(text);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

template <class Context>
bool send(Context *context, OidcSignOn *owner, void (OidcSignOn::*done)(Context *))
{
    // Connected before the request is made, so no completion can be missed; queued, so the done
    // step runs from the event loop and not inside makeRequest(). Once the request has started,
    // the done step must release the context; when it does not start, the context is deleted here.
    QObject::connect(context, &Context::signalRequestCompleted, owner, done, Qt::QueuedConnection);
    if (ZemvoRuntime::makeRequest(context, false, 0))
        return true;
    delete context;
    return false;
}

} // namespace

void OidcSignOn::Tokens::wipe()
{
    for (QString *token : {&accessToken, &refreshToken, &idToken})
        token->fill(QChar(0));
}

OidcSignOn::OidcSignOn(const QString &companyId, const QString &networkToken, const QString &accountAddress,
                       bool migration, QObject *parent)
    : QObject(parent)
    , m_companyId(companyId.trimmed())
    , m_networkToken(networkToken)
    , m_accountAddress(accountAddress)
    , m_migration(migration)
{
    // Queued connections can carry Tokens in signedOn() only once the type is registered.
    qRegisterMetaType<OidcSignOn::Tokens>("OidcSignOn::Tokens");
}

OidcSignOn::~OidcSignOn()
{
    m_tokens.wipe();
    m_clientSecret.fill('\0');
}

void OidcSignOn::start()
{
    qCInfo(lcSignIn, "SSO SIGN-ON: getting the provider settings.");
    if (m_companyId.isEmpty()) {
        fail(tr("Please enter your company ID."));
        return;
    }
    if (!send(new ZemvoOIDCGetInfoContext(m_companyId, m_networkToken), this, &OidcSignOn::infoDone))
        fail(tr("The sign-in could not be started."));
}

void OidcSignOn::infoDone(ZemvoOIDCGetInfoContext *context)
{
    const auto release = qScopeGuard([context] { context->deleteLater(); });
    if (!succeeded(context)) {
        fail(context->resultText.isEmpty() ? tr("The company's sign-on settings could not be read.")
                                           : context->resultText);
        return;
    }
    m_issuer = context->issuer;
    m_clientId = context->clientId;
    m_clientSecret = context->clientSecret.toUtf8();
    context->clientSecret.fill(QChar(0));
    m_redirect = context->redirect.isEmpty() ? QString::fromLatin1(kDefaultRedirect) : context->redirect;
    m_scopes = context->scopes.isEmpty() ? QStringLiteral("openid email profile") : context->scopes;
    m_usernameField = context->usernameField;
    m_extraParams = context->extraAuthParams;
    if (!isSecureAddress(m_issuer)) {
        fail(tr("The company's identity provider is not at a secure address."));
        return;
    }
    if (!send(new ZemvoOIDCDiscoveryContext(m_issuer), this, &OidcSignOn::discoveryDone))
        fail(tr("The sign-in could not be started."));
}

void OidcSignOn::discoveryDone(ZemvoOIDCDiscoveryContext *context)
{
    const auto release = qScopeGuard([context] { context->deleteLater(); });
    // The document must be the issuer's own (OpenID Connect Discovery 4.3).
    if (!succeeded(context) || context->documentIssuer != m_issuer || !isSecureAddress(context->authorizationEndpoint)
        || !isSecureAddress(context->tokenEndpoint)) {
        qCWarning(lcSignIn).noquote() << "SSO SIGN-ON: provider discovery failed, " + context->resultText;
        fail(tr("The identity provider discovery failed."));
        return;
    }
    m_tokenEndpoint = context->tokenEndpoint;
    // Not tested here, as a provider signing with HS256 needs no key address; OidcKeySet::fetch()
    // refuses one that is not https when keys are needed.
    m_jwksUri = context->jwksUri;
    m_endSession = context->endSessionEndpoint;
    // Must live on through the later steps: redirectReached() takes the verifier from it and
    // checkIdToken() the nonce.
    m_authorization = std::make_unique<OidcAuthorization>(OidcAuthorization::Request{
        m_issuer, context->authorizationEndpoint, m_clientId, m_redirect, m_scopes, m_extraParams, m_accountAddress});
    qCInfo(lcSignIn, "SSO SIGN-ON: opening the provider's sign-in page.");
    emit openUrl(m_authorization->authorizationUrl(), m_redirect);
}

bool OidcSignOn::redirectReached(const QUrl &url)
{
    // Before discovery has ended, no address is ours. While an exchange runs or once the sign-in
    // is over, the redirect is still answered with true, so the view stops on it, but no second
    // exchange starts.
    if (!m_authorization || !m_authorization->isRedirect(url) || m_exchange || m_done)
        return m_authorization && m_authorization->isRedirect(url);
    QString error;
    const QString code = m_authorization->codeOf(url, &error);
    if (code.isEmpty()) {
        fail(error);
        return true;
    }
    m_exchange = new OidcTokenExchange(this);
    // Connected before start(), which can emit finished() at once for an address that is not
    // https.
    connect(m_exchange, &OidcTokenExchange::finished, this, &OidcSignOn::exchangeDone);
    m_exchange->start({m_tokenEndpoint, code, m_authorization->verifier(), m_redirect, m_clientId, m_clientSecret},
                      kTimeoutMs);
    return true;
}

void OidcSignOn::exchangeDone(const QString &error)
{
    OidcTokenExchange *exchange = m_exchange;
    const auto release = qScopeGuard([exchange] { exchange->deleteLater(); });
    if (!error.isEmpty()) {
        fail(error);
        return;
    }
    m_tokens = Tokens{exchange->accessToken, exchange->refreshToken, exchange->idToken};
    exchange->accessToken.fill(QChar(0));
    exchange->refreshToken.fill(QChar(0));
    exchange->idToken.fill(QChar(0));
    // A token signed with the provider's own key is checked against the
    // keys it publishes, fetched for this sign-in.
    if (OidcIdToken::algorithmOf(m_tokens.idToken.toLatin1()) == QLatin1String("RS256")) {
        m_keySet = new OidcKeySet(this);
        connect(m_keySet, &OidcKeySet::finished, this, &OidcSignOn::keysDone);
        m_keySet->fetch(m_jwksUri, kTimeoutMs);
        return;
    }
    // An empty key set is enough for HS256, which uses the client secret; an algorithm beyond the
    // two, such as "none", is refused by check(). The header read above is still unverified and
    // decides only whether keys are fetched: check() reads it again.
    checkIdToken(QJsonArray());
}

void OidcSignOn::keysDone(const QString &error)
{
    OidcKeySet *keySet = m_keySet;
    const auto release = qScopeGuard([keySet] { keySet->deleteLater(); });
    if (!error.isEmpty()) {
        fail(error);
        return;
    }
    // keys() is a reference into keySet, valid here because deleteLater() waits for the event
    // loop.
    checkIdToken(keySet->keys());
}

void OidcSignOn::checkIdToken(const QJsonArray &signingKeys)
{
    // Filled by position: the order must follow the fields of Expected, and as several are QString
    // the compiler would not notice two of them swapped.
    OidcIdToken::Expected expected{m_issuer, m_clientId, m_clientSecret, signingKeys, m_authorization->nonce(),
                                   m_usernameField, m_accountAddress};
    QString address;
    const OidcIdToken::Verdict verdict =
        OidcIdToken::check(m_tokens.idToken.toLatin1(), expected, ZemvoWallClock::seconds(), &address);
    if (verdict == OidcIdToken::OtherAddress) {
        qCWarning(lcSignIn, "SSO SIGN-ON: the provider signed in another address than the account's.");
        fail(m_wrongAddressText ? m_wrongAddressText(address, m_accountAddress)
                                : OidcIdToken::refusalText(verdict));
        return;
    }
    if (verdict != OidcIdToken::Accepted) {
        // The number is the position in the Verdict enum, so 5 is Expired; a verdict inserted in
        // the middle shifts the later numbers in the log.
        qCWarning(lcSignIn).noquote() << "SSO SIGN-ON: ID token refused, verdict " + QString::number(int(verdict));
        fail(OidcIdToken::refusalText(verdict));
        return;
    }
    qCInfo(lcSignIn, "SSO SIGN-ON: provisioning at the server.");
    if (!send(new ZemvoOIDCProvisionUserContext(m_migration, m_tokens.accessToken, m_tokens.refreshToken,
                                                m_tokens.idToken, m_companyId, m_networkToken),
              this, &OidcSignOn::provisionDone))
        fail(tr("The sign-in could not be started."));
}

void OidcSignOn::provisionDone(ZemvoOIDCProvisionUserContext *context)
{
    const auto release = qScopeGuard([context] { context->deleteLater(); });
    if (!succeeded(context)) {
        fail(context->resultText.isEmpty() ? tr("SSO Provisioning failed.") : context->resultText);
        return;
    }
    // checkIdToken() compared the address in the ID token; this compares the user name the server
    // answered with, which is the one the following signals and the account creation use.
    if (!m_accountAddress.isEmpty() && context->username.compare(m_accountAddress, Qt::CaseInsensitive) != 0) {
        fail(m_wrongAddressText ? m_wrongAddressText(context->username, m_accountAddress)
                                : OidcIdToken::refusalText(OidcIdToken::OtherAddress));
        return;
    }
    // The order of these cases matters: NewAccount with an e-mail sent ends here without an
    // account, ExistingAccount succeeds only in a migration, and what is left, such as NewAccount
    // without an e-mail, goes on to createAccount().
    if (context->outcome == ZemvoOIDCProvisionUserContext::NewAccount && context->emailSent) {
        // Set before the signal, so a listener that calls back in finds the sign-in already over.
        m_done = true;
        emit emailVerificationSent(context->username);
        return;
    }
    if (m_migration && context->outcome == ZemvoOIDCProvisionUserContext::ExistingAccount) {
        // The password account stays this installation's: it signs in with
        // its keys, now with the sign-on's tokens.
        m_done = true;
        emit signedOn(context->username, m_tokens, false);
        return;
    }
    if (context->outcome == ZemvoOIDCProvisionUserContext::ExistingAccount) {
        fail(tr("This account already exists. Add this computer from one of the account's devices."));
        return;
    }
    createAccount(context->username, context->transactionId);
}

void OidcSignOn::createAccount(const QString &userName, qint64 transactionId)
{
    auto *account = new ProvisionedAccount(ProvisionedAccount::Create, userName, QString::number(transactionId), this);
    // userName is captured by value, since the context it came from is released before the answer
    // arrives; "this" as receiver drops the connection if the sign-on is destroyed first.
    connect(account, &ProvisionedAccount::finished, this, [this, account, userName](bool created, const QString &text) {
        account->deleteLater();
        if (!created) {
            fail(text);
            return;
        }
        m_done = true;
        qCInfo(lcSignIn, "SSO SIGN-ON: the account was created.");
        emit signedOn(userName, m_tokens, true);
    });
    account->start();
}

void OidcSignOn::fail(const QString &text)
{
    // Only the first failure is reported, and none after a success, so the caller gets failed() at
    // most once.
    if (m_done)
        return;
    m_done = true;
    qCWarning(lcSignIn).noquote() << "SSO SIGN-ON: failed, " + text;
    emit failed(text);
}
