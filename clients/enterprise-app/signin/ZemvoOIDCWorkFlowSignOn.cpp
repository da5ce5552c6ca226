// The single sign-on side of the work flow: a new user's sign-on through
// the company's identity provider in the program's web view, and the
// sign-on session's end when the user signs out.
#include "ZemvoOIDCWorkFlow.h"

#include "OidcSignOn.h"
#include "SignInLog.h"

#include "EnvironmentMgr.h"
#include "ZemvoOIDCLogoutContext.h"
#include "ZemvoRuntime.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

using ZemvoCore::ZemvoRuntime;

namespace {

QString errorTitle()
{
    return ZemvoOIDCWorkFlow::tr("Single Sign-On Error");
}

// Without an environment manager the token is empty, and the sign-on is started with that.
QString networkToken()
{
    EnvironmentMgr *environment = ZemvoRuntime::getEnvironmentMgr();
    return environment ? environment->networkToken() : QString();
}

} // namespace

// A new user has no account address to compare with, so it is passed empty and the sign-on is no
// migration.
void ZemvoOIDCWorkFlow::slotSSOProvision(QString companyId)
{
    startSignOn(companyId, QString(), false);
}

// Replaces whatever an earlier login left here. The network id is trimmed, so one made only of
// blanks counts as missing in slotSSOMigrate().
void ZemvoOIDCWorkFlow::setLoginInfo(const QString &userId, const QString &password, const QString &networkId,
                                     const QByteArray &rootKeys, const QByteArray &keyB, bool flag)
{
    Q_UNUSED(keyB);
    Q_UNUSED(flag);
    m_migrationPassword.fill(QChar(0));
    m_migrationRootKeys.fill('\0');
    m_migrationUser = userId;
    m_migrationPassword = password;
    m_migrationNetworkId = networkId.trimmed();
    m_migrationRootKeys = rootKeys;
}

QString ZemvoOIDCWorkFlow::takeMigrationPassword()
{
    // The copy has to be taken first: filling the member detaches it from the shared text, so the
    // returned password keeps its characters. A second call returns an empty string.
    const QString password = m_migrationPassword;
    m_migrationPassword.fill(QChar(0));
    m_migrationPassword.clear();
    return password;
}

void ZemvoOIDCWorkFlow::slotSSOMigrate(QString password)
{
    password.fill(QChar(0));
    // Both values come from setLoginInfo(); without them there is neither a company to ask nor an
    // address to hold the provider's answer against.
    if (m_migrationUser.isEmpty() || m_migrationNetworkId.isEmpty()) {
        qCWarning(lcSignIn, "SSO MIGRATION: no account waits for its migration.");
        emit signalSSOError(errorTitle(), tr("Please sign in with your password first."));
        return;
    }
    qCInfo(lcSignIn, "SSO MIGRATION: signing the account on through its company's provider.");
    startSignOn(m_migrationNetworkId, m_migrationUser, true);
}

void ZemvoOIDCWorkFlow::slotSSOCancel()
{
    if (m_signOn)
        qCInfo(lcSignIn, "SSO SIGN-ON: the sign-on page was closed.");
    signOnEnded();
}

// Runs one sign-on at a time: a new one first ends the one before it. The OidcSignOn object
// reports its outcome through exactly one of the three handlers below that call signOnEnded(), or
// is dropped by slotSSOCancel() or ssoLogout().
void ZemvoOIDCWorkFlow::startSignOn(const QString &companyId, const QString &accountAddress, bool migration)
{
    signOnEnded();
    m_signOn = new OidcSignOn(companyId, networkToken(), accountAddress, migration, this);
    m_signOn->setWrongAddressText(m_wrongAddressText);
    connect(m_signOn, &OidcSignOn::openUrl, this, &ZemvoOIDCWorkFlow::signalOpenUrl);
    connect(m_signOn, &OidcSignOn::failed, this, [this](const QString &text) {
        // Ended before the error is told, so a slot that reacts at once finds isSigningOn() false
        // and may start another sign-on.
        signOnEnded();
        emit signalSSOError(errorTitle(), text);
    });
    connect(m_signOn, &OidcSignOn::emailVerificationSent, this, [this](const QString &userName) {
        signOnEnded();
        emit signalSSOCheckEmail(userName);
    });
    connect(m_signOn, &OidcSignOn::signedOn, this,
            [this, migration, companyId](const QString &userName, const OidcSignOn::Tokens &tokens, bool) {
                // Here the login is signalled first, so a directly connected slot still sees
                // isSigningOn() as true, and a sign-on it started would be ended by the next line.
                // The company id is trimmed for the login: " 117 " arrives as "117".
                emit signalSSOLogin(companyId.trimmed(), userName, tokens.accessToken, tokens.refreshToken, tokens.idToken, migration);
                signOnEnded();
            });
    m_signOn->start();
}

void ZemvoOIDCWorkFlow::slotSSORedirect(QString url)
{
    if (!redirectReached(QUrl(url)))
        qCWarning(lcSignIn, "SSO SIGN-ON: an address that is not the sign-on's redirect was not taken.");
}

// False when no sign-on is running, so the web view goes on loading the address as usual.
bool ZemvoOIDCWorkFlow::redirectReached(const QUrl &url)
{
    return m_signOn && m_signOn->redirectReached(url);
}

void ZemvoOIDCWorkFlow::signOnEnded()
{
    if (!m_signOn)
        return;
    // Disconnecting keeps late signals of a dropped sign-on from reaching this object. Deletion is
    // deferred because this often runs inside one of that object's own signals, where a direct
    // delete would destroy the sender during its emission.
    m_signOn->disconnect(this);
    m_signOn->deleteLater();
    m_signOn = nullptr;
}

// Files or folders that do not exist are no error: the results of the removals are not looked at,
// so this may run on an installation that never kept a profile.
void ZemvoOIDCWorkFlow::clearWebCookies()
{
    const QString profile = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                            + QStringLiteral("/QtWebEngine/Default");
    for (const QString &file : {QStringLiteral("/Cookies"), QStringLiteral("/Cookies-journal")})
        QFile::remove(profile + file);
    QDir(profile + QStringLiteral("/Local Storage")).removeRecursively();
    QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/QtWebEngine/Default"))
        .removeRecursively();
}

void ZemvoOIDCWorkFlow::ssoLogout()
{
    // An unfinished sign-on goes first, so it cannot sign anyone in after the logout.
    signOnEnded();
    auto *context = new ZemvoOIDCLogoutContext;
    connect(
        context, &ZemvoOIDCLogoutContext::signalRequestCompleted, this,
        [](ZemvoOIDCLogoutContext *done) {
            // A refusal by the server is only logged; the user's sign-out does not wait for this
            // answer.
            if (done->apiStatus != 0 || done->result != 1)
                qCWarning(lcSignIn).noquote() << "SSO LOGOUT: the server did not end the session, " + done->resultText;
            done->deleteLater();
        },
        Qt::QueuedConnection);
    // A request that was not accepted is deleted here, since the handler above, which releases it
    // otherwise, will not run.
    if (!ZemvoRuntime::makeRequest(context, false, 0))
        delete context;
}
