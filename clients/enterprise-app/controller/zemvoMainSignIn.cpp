// The sign-in side of the application controller: the automatic login, the
// primary login and its completion, the device-login retry count with its
// forced lock-out, the credential caches, the registration requests and
// their completion, and the steps right after a successful login.
#include "zemvoMain.h"

#include "ATORegistrationHelper.h"
#include "EmailSignUp.h"
#include "UserSelfProvisioningHelper.h"
#include "ZemvoOIDCWorkFlow.h"
#include "ZemvoProFreeWorkFlow.h"
#include "DashboardData.h"
#include "Settings.h"
#include "ZemvoConvo.h"
#include "ZemvoConvoList.h"
#include "ZemvoAppLog.h"
#include "zemvoQuickMain.h"

#include "EnvironmentMgr.h"
#include "ZemvoAccount.h"
#include "ZemvoAppContext.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoGetNetworkConfigContext.h"
#include "ZemvoGetQuickResponsesContext.h"
#include "ZemvoKeyCache.h"
#include "ZemvoKeyPair.h"
#include "ZemvoLogger.h"
#include "ZemvoLoginContext.h"
#include "ZemvoNetworkServers.h"
#include "ZemvoNetworkSettings.h"
#include "ZemvoRegisterUserContext.h"
#include "ZemvoRegistrationCtx.h"
#include "ZemvoRuntime.h"
#include "ZemvoSession.h"
#include "ZemvoSettings.h"
#include "ZemvoWallClock.h"

#include <QDateTime>
#include <QRegularExpression>

using ZemvoCore::ZemvoRuntime;
using Session = ZemvoCore::ZemvoSession;

namespace {

// Server API statuses the controller tells apart.
constexpr int kAccountSuspended = 3;
// Treated like kAccountSuspended: the session is closed and the server's text shown, without
// counting a failed attempt.
constexpr int kAppSuspended = 4;
// Matters to registrations, where it counts as a failed device login if the server gave an attempt
// count.
constexpr int kInvalidCredentials = 13;
// Not counted as a failed attempt: applyLoginFailure opens the code entry, and the next login
// carries the code.
constexpr int kOneTimeCodeRequired = 52;
constexpr int kSsoSessionExpired = 56;
constexpr int kSsoNetwork = 58;
// How a registration ended, as the self-provisioning sign-up reads it.
constexpr int kRegistrationSucceeded = 0;
// This and the value above go to setRegStatus and are never compared with an apiStatus.
constexpr int kRegistrationFailed = 2;
// From here to kVerificationCodeRequired the values are API statuses again, compared with a
// context's apiStatus.
constexpr int kWrongTakeoverCode = 62;
constexpr int kRemovedAccountReset = 63;
constexpr int kServiceUnreachable = 65;
constexpr int kDatabaseInitialisation = 1062;
constexpr int kVerificationCodeRequired = 1063;
// The network error of a proxy that wants credentials.
constexpr int kProxyAuthenticationRequired = 105;
// HTTP 407, Proxy Authentication Required. Either this status or the network error above starts
// the proxy prompt.
constexpr int kProxyStatus = 407;

// Registration request arguments.
constexpr int kArgUserId = 2;
// The user id and password are stored as arguments because processRegistrationDone reads them back
// from the finished context to start the login.
constexpr int kArgPassword = 3;
constexpr int kArgPasswordHash = 20;
constexpr int kArgAtoCode = 38;

// The account action of a login result: the receipt's one number behind
// the two flags.
bool passwordChangedElsewhere(const ZemvoLoginContext *ls) { return ls->unlockFailed; }
bool deviceSuspended(const ZemvoLoginContext *ls) { return ls->deviceSuspended; }

// Both conditions are needed: a request with result 1 and a nonzero API status, such as 52 for a
// one-time code, is not a success.
bool succeeded(const ZemvoRequestContext *context) { return context->result == 1 && context->apiStatus == 0; }

EnvironmentMgr *environment() { return ZemvoRuntime::getEnvironmentMgr(); }

// Without an environment manager the answer is false, so the credential caches are written as
// usual.
bool alwaysReauthenticate()
{
    EnvironmentMgr *env = environment();
    return env && env->alwaysReauthenticate();
}

// Compared letter for letter with a login's resultText, so it must stay untranslated. A match
// resets the account and signs in again, and handleDeviceLoginFailure shows no message for it.
const char *const kUnlockFailedText = "Unable to unlock device";

} // namespace

// Returns true when a login was handed to slotLoginStart, not when it succeeded; the outcome
// arrives later in slotLoginDone. False means that the caller still has to let the user sign in.
bool zemvoMain::autoLogin()
{
    ZemvoRuntime::loginTaskService();
    // The settings first: the caches are opened with the device secret,
    // which asks the desktop's secret store.
    const QString user = ZemvoSettings::getLastSuccessfulUser(*m_userSettings);
    if (!ZemvoSettings::isAutoLoginEnabled(*m_userSettings) || user.isEmpty())
        return false;
    // As readCachedPassword returns an empty string, the cached keys alone decide whether the
    // automatic login can go on.
    if (ZemvoCore::ZemvoKeyCache::readCachedKeys().isEmpty() && readCachedPassword().isEmpty())
        return false;
    callFrontController("resetAndShowInitialScreen");
    // Without a cached password the login opens the store with the cached keys.
    slotLoginStart(user, readCachedPassword(), QString(), QStringLiteral("autoLogin()"));
    return true;
}

// Starts a sign-in and returns before its outcome is known. With a store on disk a login request
// is queued; without one the device is registered first, and processRegistrationDone calls this
// method again.
void zemvoMain::slotLoginStart(QString username, QString password, QString code, QString callerLabel,
                               QString ssoAccessToken, QString ssoRefreshToken, QString ssoIdToken, bool isMigration)
{
    qCInfo(lcApp).noquote() << "PRIMARY LOGIN STARTED: Current State = " + stateText(m_appState) + ", Caller = "
                                   + callerLabel;
    // Guards against a second login while one is running. It applies to the call that follows a
    // registration too, so the state must still be an accepted one at that point.
    if (!isLoginAcceptedState(m_appState)) {
        qCCritical(lcApp).noquote()
            << "PRIMARY LOGIN IGNORED: application not in accepted transition state (INITIALIZE | LOGIN_FAILED | LOGOUT)";
        return;
    }
    ZemvoRuntime::markLoginTime(true);
    m_suspendedError = false;
    m_dashboard->setLoginAnimation(true);
    // Any store still open is closed before the login, which opens it again with the credentials
    // given here.
    ZemvoDBAdapter::closeDatabase();
    ZemvoRuntime::loginTaskService();
    // Leaves before LOGIN_STARTED is set, so that the login started after the registration is not
    // turned away by the state check above.
    if (!ZemvoDBAdapter::dbFileExists()) {
        startRegistrationLogin(username, password, code);
        return;
    }
    setApplicationState(LOGIN_STARTED);
    auto *context = new ZemvoLoginContext(username, password, code, kClientVersion);
    context->ssoAccessToken = ssoAccessToken;
    context->ssoRefreshToken = ssoRefreshToken;
    context->ssoIdToken = ssoIdToken;
    context->isMigration = isMigration;
    // The queued connection delivers the result through the event loop, never from inside
    // makeRequest, so the lines below are not interrupted by slotLoginDone.
    connect(context, &ZemvoLoginContext::signalRequestCompleted, this, &zemvoMain::slotLoginDone,
            Qt::QueuedConnection);
    // A refused request remains ours to delete. Going back to LOGIN_FAILED lets the user try
    // again, where LOGIN_STARTED would block the next call.
    if (!ZemvoRuntime::makeRequest(context, false, 0)) {
        delete context;
        setApplicationState(LOGIN_FAILED);
        showError(tr("The sign-in could not be started."), QString());
        return;
    }
    // The name counts as merely attempted for now; applyLoginSuccess and the offline branch of
    // applyLoginFailure copy it to the last successful user, which autoLogin reads.
    ZemvoSettings::setLastAttemptedUser(*m_userSettings, username);
}

// The first login on this device registers it first; the registration's
// completion comes back here with a store. On an on-premises network the
// network enrols the user first, with its registration token.
void zemvoMain::startRegistrationLogin(const QString &username, const QString &password, const QString &code)
{
    announceNewDevice(false);
    EnvironmentMgr *env = environment();
    if (env && env->isOnPrem()) {
        // slotRegisterOnPrem does not set this flag, unlike slotRegisterEnterprise, so it is set
        // here; the end of the first synchronisation then asks for every room.
        ZemvoSettings::setFirstLogin(*m_userSettings, true);
        // All three values are needed for the enrolment, and a missing one ends the sign-in before
        // anything is sent.
        if (env->networkToken().isEmpty() || username.isEmpty() || password.isEmpty()) {
            qCCritical(lcApp).noquote() << "ERROR: Either the network token, username, or password is empty";
            endFirstSignIn(tr("Please enter your user name and password. If this keeps happening, your network's "
                              "configuration is incomplete: please contact your administrator."));
        } else if (!m_selfProvisioning->onPremBegin(username, password, env->networkToken())) {
            endFirstSignIn(tr("The sign-in could not be started."));
        }
        return;
    }
    // Registers an existing user (newUser false) with sync on. The code typed at the login travels
    // as the takeover code and may be empty.
    slotRegisterEnterprise(username, password, QStringLiteral("UNUSED"), false, true, false, code);
}

void zemvoMain::connectOnPremSignUp()
{
    connect(m_selfProvisioning, &UserSelfProvisioningHelper::signalRegisterOnPrem, this,
            [this](const QString &username, QString password, const QString &salt, const QString &transactionId,
                   bool newUser) {
                // The password is passed twice: the first is hashed with the salt and the second
                // becomes the registration's password, so here they are the same.
                slotRegisterOnPrem(username, password, password, salt, transactionId, newUser, true);
                // Wipes the lambda's own string. QString detaches before it writes, so the
                // registration context keeps the password that the login needs afterwards.
                password.fill(QChar(0));
            });
    connect(m_selfProvisioning, &UserSelfProvisioningHelper::signalOnPremFailed, this, [this](const QString &text) {
        m_selfProvisioning->setRegStatus(kRegistrationFailed);
        endFirstSignIn(text);
    });
}

// The common end of a first sign-in that failed before a login request existed. LOGIN_FAILED
// allows another attempt, and the new-device mark set by announceNewDevice is taken back.
void zemvoMain::endFirstSignIn(const QString &text)
{
    m_dashboard->setLoginAnimation(false);
    setApplicationState(LOGIN_FAILED);
    callFrontController("setNewDeviceLogin", {false});
    showError(text, tr("Sign In Error"));
}

void zemvoMain::slotLoginDone(ZemvoLoginContext *ls)
{
    if (!ls)
        return;
    // The method chosen here takes charge of the context, so nothing may use it after this point.
    if (succeeded(ls))
        applyLoginSuccess(ls);
    else
        applyLoginFailure(ls);
}

// Order matters: a suspended device and the single sign-on checks can end the login before any
// credential cache is written, and a forced upgrade ends it before the user is recorded as
// successful.
void zemvoMain::applyLoginSuccess(ZemvoLoginContext *ls)
{
    EnvironmentMgr *env = environment();
    ZemvoRuntime::markLoginTime(false);
    // A network configuration loaded without the user-name mode learns it
    // from the first user id that signs in.
    if (env && m_bootstrap && m_defaultBootstrap)
        env->patchUserNameMode(ls->userName, *m_bootstrap, *m_defaultBootstrap);
    purgeTempFiles(true);
    m_dashboard->slotIsServerConnected(true);
    // A version of 3 turns federated calling on and 1 or 2 turns it off; 0 or less says nothing
    // and leaves the setting alone.
    if (env && ls->callApiVersion > 0)
        env->setFederatedCalling(ls->callApiVersion > 2);
    // A login completed with a one-time code uses up the pending flag and leaves the
    // automatic-login choice disabled, as applyLoginFailure set it. A later login without that
    // flag enables it again.
    if (m_twoFactorPending)
        m_twoFactorPending = false;
    else
        m_preferences->setIsAutoLoginCheckEnable(true);
    // The account keeps milliseconds while the clock gives seconds. The session pointer is held
    // for the whole statement so that the account stays valid.
    if (const Session::Ptr session = Session::activeSession(); session && session->account())
        session->account()->lastLoginTime = ZemvoWallClock::seconds() * 1000;
    m_proFreeWorkFlow->setIsAdmin(ls->isAdmin);
    m_proFreeWorkFlow->setAllowNetworkInvites(ls->allowNetworkInvites);
    qCInfo(lcApp).noquote() << "USER REFRESH INTERVAL: " + QString::number(ls->refreshInterval);
    configureFileTransfer(ls);
    if (deviceSuspended(ls)) {
        slotAdminDeviceSuspend();
        return;
    }
    // On true the user has been logged out and the context already scheduled for deletion, so this
    // must return without touching it.
    if (ssoChecksLoggedOut(ls, ls->userName))
        return;
    // Runs ahead of the upgrade check, so the caches are also renewed for a user who is then sent
    // to upgrade.
    if (!alwaysReauthenticate())
        renewCredentialCaches(ls->password);
    if (ls->forceUpgrade) {
        qCInfo(lcApp).noquote() << "Login succeeded but force upgrade required!";
        loginReceiptProcessActions(ls);
        // completeLogout runs before startUserSession could have set this pointer, so it is set
        // here. It does not own the session.
        m_session = Session::activeSession().get();
        completeLogout(false, ls->ssoFlag ? ZemvoLoginMode::LOGIN_SSO_EXPIRED : ZemvoLoginMode::LOGIN_NATIVE, QString());
        ls->deleteLater();
        return;
    }
    ZemvoRuntime::loginTaskService();
    emit signalOnlineFlag(true);
    // The login context has handed the network id, its information version
    // and the push channel's token to the session.
    m_contactBackupVersion = ls->loginValueA;
    qCInfo(lcApp).noquote() << "Login succeeded with server";
    loginReceiptProcessActions(ls);
    // Lets slotOnLoginMsgSynchronizationComplete show the server as connected once the messages
    // are in.
    m_loginSynchronisation = true;
    m_reloginTime = ZemvoWallClock::seconds();
    // A login that carried a one-time code proves that two-factor sign-in is in use; one without a
    // code switches both flags off.
    if (env) {
        env->setEnabled2FA(!ls->code.isEmpty(), true);
        env->set2FAActive(!ls->code.isEmpty(), true);
    }
    // The automatic login follows the "remember password" choice at every successful sign-in,
    // overriding what was stored before.
    m_preferences->setAutoLoginEnabled(ZemvoSettings::getRememberPassword(*m_userSettings));
    ZemvoSettings::setLastSuccessfulUser(*m_userSettings, ZemvoSettings::getLastAttemptedUser(*m_userSettings));
    if (ls->isMigration)
        keepMigrationRootKeys();
    // The last reader of the context, which is released right after it.
    checkNetworkConfigUpdate(ls);
    ls->deleteLater();
}

void zemvoMain::applyLoginFailure(ZemvoLoginContext *ls)
{
    // Set first, because the branches below can lead to a new login and slotLoginStart accepts one
    // from this state.
    setApplicationState(LOGIN_FAILED);
    const int status = ls->apiStatus;
    // The password was accepted but a code is missing. Any session is closed, the code entry
    // opens, and the pending flag tells the next success to keep the automatic-login choice
    // disabled.
    if (status == kOneTimeCodeRequired) {
        if (Session::activeSession())
            Session::closeSession(true);
        callFrontController("showLoginScreenWithOTP", {true});
        m_twoFactorPending = true;
        m_preferences->setIsAutoLoginCheckEnable(false);
    } else if (status == kRemovedAccountReset) {
        slotAdminDeviceSuspend();
    } else if (ls->sameBootSession) {
        // The store opened on this boot: the keys are right, the server was
        // not reached. The user stays signed out with working caches.
        if (!alwaysReauthenticate())
            renewCredentialCaches(ls->password);
        // Without the server there is no login synchronisation to wait for, and a later sync end
        // must not turn the connected indicator on.
        m_loginSynchronisation = false;
        ZemvoSettings::setLastSuccessfulUser(*m_userSettings, ZemvoSettings::getLastAttemptedUser(*m_userSettings));
        completeLogout(false, ZemvoLoginMode::LOGIN_NATIVE, QString());
        m_dashboard->slotIsServerConnected(false);
        // The store opened, so the credentials were right and earlier failures no longer count
        // towards the forced lock-out.
        ZemvoSettings::resetFailedLoginAttempts(*m_userSettings);
        if (Session::activeSession()) {
            qCInfo(lcApp).noquote() << "closing an existing session";
            scheduleCloseSession();
        }
    } else {
        stopSessionAfterFailure(ls);
    }
    ls->deleteLater();
}

// The front controller goes back to its login screen in the mode the
// failure calls for.
void zemvoMain::stopSessionAfterFailure(ZemvoLoginContext *ls)
{
    qCCritical(lcApp).noquote() << ls->resultText;
    qCDebug(lcApp).noquote() << "ZemvoLoginContext error code: " + QString::number(ls->apiStatus);
    if (ls->resultText == QLatin1String(kUnlockFailedText)) {
        // Copied because the timer fires after the context may be gone; the lambda must not
        // capture the context itself.
        const QString user = ls->userName, password = ls->password;
        QTimer::singleShot(10, this, [this, user, password] { slotResetAccountAndLogin(user, password); });
    }
    // The cached keys belong to the old password, so they are removed before the user is asked for
    // the new one.
    if (passwordChangedElsewhere(ls)) {
        removeCredentialCaches();
        callFrontController("resetAndShowInitialScreen");
    }
    const bool sso = ZemvoSettings::hasSsoNetworkId(*m_userSettings);
    // The starting mode for the cases below: with a single sign-on network stored the user returns
    // to that sign-in, otherwise to the native one.
    ZemvoLoginMode::Mode mode = sso ? ZemvoLoginMode::LOGIN_SSO_KICKOUT : ZemvoLoginMode::LOGIN_NATIVE;
    switch (ls->apiStatus) {
    case kAccountSuspended:
    case kAppSuspended:
        Session::closeSession(true);
        showError(ls->resultText, QString());
        break;
    case kSsoSessionExpired:
        Session::closeSession(true);
        showError(ls->resultText, QString());
        mode = sso ? ZemvoLoginMode::LOGIN_SSO_EXPIRED : ZemvoLoginMode::LOGIN_NATIVE;
        break;
    // A running session is logged out first; the case then shares the message and the native mode
    // of the one below.
    case kServiceUnreachable:
        if (Session::activeSession())
            slotLogout(false, ZemvoLoginMode::LOGIN_NATIVE, 0);
        [[fallthrough]];
    case kDatabaseInitialisation:
        showError(ls->resultText, QString());
        mode = ZemvoLoginMode::LOGIN_NATIVE;
        break;
    // Every status not named above counts as a failed device login. When that resets the device,
    // the reset mode replaces the one chosen before.
    default:
        if (handleDeviceLoginFailure(ls->resultText, ls->attemptsLeft))
            mode = ZemvoLoginMode::LOGIN_RESET;
        break;
    }
    callFrontController("stopSession", {int(mode), QString()});
}

// Two counts are at work: attemptsLeft comes from the server and concerns the account, while the
// stored count concerns this device. Returns true when the device was reset, which the callers use
// to choose what comes next.
bool zemvoMain::handleDeviceLoginFailure(const QString &errorText, int attemptsLeft)
{
    scheduleRelogin(kOfflineReloginSeconds);
    const int count = ZemvoSettings::incrementFailedLoginAttempts(*m_userSettings);
    EnvironmentMgr *env = environment();
    // toInt gives 0 for an empty or non-numeric setting, so such a value disables the lock-out
    // instead of resetting the device at once.
    const int limit = env ? env->forceDeviceLockout().toInt() : 0;
    if (limit != 0)
        qCInfo(lcApp).noquote() << QStringLiteral("DEVICE LOGIN: %1 retries. (Forced Lockout: %2 retries)").arg(count).arg(limit);
    else
        qCInfo(lcApp).noquote() << QStringLiteral("DEVICE LOGIN: %1 retries. (Forced Lockout: disabled)").arg(count);
    // Without a store on disk there is no device state to reset, so the limit neither triggers nor
    // warns.
    const bool lockoutApplies = limit != 0 && ZemvoDBAdapter::dbFileExists();
    bool reset = false;
    QString message = errorText;
    // At or past the limit: a limit lowered below a count already reached
    // must reset too, not wait for a count it will never equal.
    if (lockoutApplies && count >= limit) {
        // Both names are emptied so that no automatic login is attempted for the user whose device
        // is being reset.
        ZemvoSettings::setLastAttemptedUser(*m_userSettings, QString());
        ZemvoSettings::setLastSuccessfulUser(*m_userSettings, QString());
        slotResetDevice();
        message = tr("Too many failed login attempts. Your device has been reset.");
        reset = true;
    } else if (attemptsLeft >= 1 && attemptsLeft <= 3) {
        // The server's warning comes before the device's own. With a device limit of 5, the branch
        // below is silent at count 1 (4 left), warns from count 2 (3 left) to count 4 (1 left),
        // and count 5 resets.
        message = tr("You have %1 attempts left before your account will be suspended").arg(attemptsLeft);
    } else if (lockoutApplies && limit - count >= 1 && limit - count <= 3) {
        message = tr("You have %1 attempts left before your device is reset").arg(limit - count);
    }
    if (m_startupMarker)
        ZemvoSettings::setAutoLogin(*m_userSettings, false);
    if (Session::activeSession()) {
        qCInfo(lcApp).noquote() << "closing an existing session";
        scheduleCloseSession();
    }
    // A failed unlock is dealt with by the account reset that stopSessionAfterFailure has already
    // scheduled, so no message is shown for it.
    if (errorText != QLatin1String(kUnlockFailedText)) {
        qCInfo(lcApp).noquote() << message;
        showError(message, QString());
    }
    return reset;
}

// No password is ever written to disk: the caches hold keys sealed with the
// device secret. So there is no cached password to read.
QString zemvoMain::readCachedPassword()
{
    // Callers must cope with the empty result: autoLogin passes it on and the login uses the
    // cached keys instead.
    return QString();
}

void zemvoMain::clearPasswordCache()
{
    ZemvoCore::ZemvoKeyCache::removeCachedPasswordFiles();
}

// Used when the password has changed and before new caches are written. Afterwards the next start
// finds no keys, and autoLogin returns false.
void zemvoMain::removeCredentialCaches()
{
    clearPasswordCache();
    ZemvoCore::ZemvoKeyCache::removeCachedKeyFiles();
    ZemvoCore::ZemvoKeyCache::removeCachedPasswordFiles();
}

void zemvoMain::renewCredentialCaches(const QString &password)
{
    const Session::Ptr session = Session::activeSession();
    // Without a session there are no keys to write, so the existing caches are left as they are
    // instead of being removed with nothing to replace them.
    if (!session)
        return;
    // The old files go first, so that keys of an earlier password cannot stay beside the new ones.
    removeCredentialCaches();
    const zemvo::SecretString databaseKey = ZemvoCore::ZemvoKeyCache::createCachedKeys(*session);
    // An empty password, as autoLogin passes, renews the key cache alone. The key's size is given
    // explicitly, so its length does not depend on a terminating zero.
    if (!password.isEmpty() && !databaseKey.empty())
        ZemvoCore::ZemvoKeyCache::createPasswordCache(
            QString::fromUtf8(databaseKey.data(), int(databaseKey.size())), password);
}

// Compares the stored single sign-on network with the one in the login result. True means that the
// user was logged out here and the context scheduled for deletion; false lets the login go on.
bool zemvoMain::ssoChecksLoggedOut(ZemvoLoginContext *ls, const QString &userId)
{
    Q_UNUSED(userId);
    const QString stored = ZemvoSettings::getSsoNetworkId(*m_userSettings);
    if (!stored.isEmpty() && !ls->ssoValue.isEmpty()) {
        // Letter case does not count: stored "NetA" against "neta" without the flag is no
        // migration, while any other difference, or the flag itself, is one.
        const bool migrated = ls->ssoFlag || stored.compare(ls->ssoValue, Qt::CaseInsensitive) != 0;
        if (migrated) {
            ZemvoSettings::setSsoNetworkId(*m_userSettings, ls->ssoValue);
            completeLogout(false, ZemvoLoginMode::LOGIN_SSO_EXPIRED, tr("You have been migrated to a new SSO network."));
            ls->deleteLater();
            return true;
        }
    } else if (stored.isEmpty() && ls->ssoFlag) {
        // The workflow receives the login details before the logout, because the context is
        // released a few lines later and the migration still needs them.
        m_oidcWorkFlow->setLoginInfo(ls->userName, ls->password, ls->ssoValue, ls->ssoBlobA, ls->ssoBlobB,
                                     ls->ssoOption);
        ZemvoCore::ZemvoKeyCache::removeCachedPasswordFiles();
        completeLogout(false, ZemvoLoginMode::LOGIN_SSO_MIGRATION, QString());
        ls->deleteLater();
        return true;
    }
    // Reached with the flag set just when a network is stored and the result names none, as the
    // other combinations have returned. Clearing forceUpgrade then lets the login continue.
    if (ls->ssoFlag)
        ls->forceUpgrade = false;
    return false;
}

// A password account that moved to single sign-on keeps its store; only
// an account without root keys takes the ones the migration brought.
void zemvoMain::keepMigrationRootKeys()
{
    // The network id is kept even when the root keys below cannot be, so later sign-ins use the
    // single sign-on network.
    if (!m_oidcWorkFlow->migrationNetworkId().isEmpty())
        ZemvoSettings::setSsoNetworkId(*m_userSettings, m_oidcWorkFlow->migrationNetworkId());
    const Session::Ptr session = Session::activeSession();
    ZemvoCore::ZemvoAccount *account = session ? session->account() : nullptr;
    // The keys are saved in the account's row, which needs both an account and an open store.
    if (!account || !ZemvoDBAdapter::isOpen())
        return;
    // Keys already in the store are never overwritten by the migration's.
    if (!account->rootKeys.isEmpty()) {
        qCInfo(lcApp).noquote()
            << "OIDC STATUS CHANGED: Root keys already exist in DB, no need to retrieve from SSO migration.";
        return;
    }
    const QByteArray rootKeys = m_oidcWorkFlow->migrationRootKeys();
    if (rootKeys.isEmpty()) {
        qCCritical(lcApp).noquote() << "OIDC STATUS CHANGED: Root keys could not be retrieved from SSO migration.";
        return;
    }
    qCInfo(lcApp).noquote() << "OIDC STATUS CHANGED: Root keys do not currently exist in DB, saving root keys from SSO migration.";
    account->rootKeys = rootKeys;
    account->setModified(true);
    account->Save();
}

void zemvoMain::loginReceiptProcessActions(ZemvoLoginContext *ls)
{
    // A forced upgrade takes precedence: its text is shown and a server message in the same result
    // is dropped.
    if (ls->forceUpgrade) {
        const QString message =
            tr("Join millions of %1 users on our latest version with new features and enhancements. Your current "
               "version is no longer compatible with newer versions. To continue using %1, update your app now!")
                .arg(QStringLiteral("ZemvoEnterprise"));
        qCDebug(lcApp).noquote() << "zemvoMain::loginReceiptProcessActions(), msg1=" + message;
        slotForceUpdates(message);
        return;
    }
    if (ls->serverMessage.isEmpty() || ls->suppressServerMessage)
        return;
    qCDebug(lcApp).noquote() << "zemvoMain::loginReceiptProcessActions(), msg2=" + ls->serverMessage;
    showError(ls->serverMessage, tr("Notice"));
}

// The sign-in's storage settings go to the file transfer service: the
// object store's bucket, key, secret and address, or the server's file
// proxy.
void zemvoMain::configureFileTransfer(ZemvoLoginContext *ls)
{
    // Version 1 selects the object store; any other value uses the server's file proxy, which
    // needs just the locale.
    if (ls->fileApiVersion != 1) {
        ZemvoRuntime::configureProxyFileTransfer(ls->s3Locale);
        return;
    }
    // All four values are required. With one missing the service is not configured here, and there
    // is no fall back to the proxy.
    if (ls->s3ValueA.isEmpty() || ls->s3ValueB.isEmpty() || ls->s3ValueC.isEmpty() || ls->s3ValueD.isEmpty()) {
        qCCritical(lcApp).noquote() << "FILE TRANSFER SERVICE: Failed config, Invalid S3 information.";
        return;
    }
    ZemvoRuntime::configureS3FileTransfer(ls->s3ValueA, ls->s3ValueB, ls->s3ValueC, ls->s3ValueD, ls->s3Region,
                                          ls->s3Locale);
}

void zemvoMain::checkNetworkConfigUpdate(ZemvoLoginContext *ls)
{
    // The server's fallback key must be one this device holds unexpired.
    if (ls->fallbackKeyId != 0) {
        // A result of 0 means that the id matches. An unknown id is logged and the active key
        // stays as it was, and an id of 0 skips the check altogether.
        if (ZemvoCore::ZemvoKeyPair::compareFallbackKeyId(ls->fallbackKeyId) == 0)
            m_activeFallbackKey = ls->fallbackKeyId;
        else
            qCCritical(lcApp).noquote() << "SERVER SUBMIITED FALLBACK KEY: Is not a recognized client active fallback "
                                           "key. Please submit logs to desktop engineering.";
    }
    // Kept beyond the context's life, which ends soon after this method returns.
    m_passwordChangeReceived = passwordChangedElsewhere(ls);
    const QString storedGroup = ZemvoSettings::getLastSecurityGroupId(*m_serverList);
    const qint64 storedTime = ZemvoSettings::getLastModified(*m_serverList);
    const qint64 serverTime = ls->loginValueB;
    const QString times = QStringLiteral("\n\tServer Modify Time (secGroupId) = %1(%2)\n\tClient Modify Time (secGroupId) = %3(%4)")
                              .arg(serverTime)
                              .arg(ls->securityGroupId)
                              .arg(storedTime)
                              .arg(storedGroup);
    // Tests for equality, not for a newer time: a different security group or any other time, even
    // an older one, fetches the configuration again.
    if (ls->securityGroupId == storedGroup && serverTime == storedTime) {
        qCInfo(lcApp).noquote() << "NETWORK CONFIG UPDATE: No update required." + times;
        restoreServerList();
        reconcileZOAProxy();
        return;
    }
    qCInfo(lcApp).noquote() << QStringLiteral("NETWORK QUICK RESPONSES UPDATE: Server Time = %1, Client Time = %2")
                                   .arg(serverTime)
                                   .arg(storedTime);
    auto *responses = new ZemvoGetQuickResponsesContext(0);
    connect(responses, &ZemvoGetQuickResponsesContext::signalRequestCompleted, this,
            &zemvoMain::quickResponsesDone, Qt::QueuedConnection);
    // The quick responses are independent of the configuration, so a request that could not start
    // is dropped and the configuration is still fetched.
    if (!ZemvoRuntime::makeRequest(responses, false, 0))
        delete responses;
    qCInfo(lcApp).noquote() << "NETWORK CONFIG UPDATE: Apply new configuration." + times;
    auto *config = new ZemvoGetNetworkConfigContext(ls->securityGroupId, int(serverTime), 0);
    connect(config, &ZemvoGetNetworkConfigContext::signalRequestCompleted, this, &zemvoMain::networkConfigDone,
            Qt::QueuedConnection);
    // With no request running, networkConfigDone will not follow, so the proxy is reconciled here
    // as in the branch without an update.
    if (!ZemvoRuntime::makeRequest(config, false, 0)) {
        delete config;
        reconcileZOAProxy();
    }
}

void zemvoMain::startUserSession()
{
    const Session::Ptr session = Session::activeSession();
    // A plain pointer that does not own the session. It is assigned before the check, so it
    // becomes null when no session is active.
    m_session = session.get();
    if (!session) {
        qCCritical(lcApp).noquote() << "session is null";
        return;
    }
    const QString userName = ZemvoRuntime::signedInUserName();
    m_dashboard->setMyUserId(userName);
    // Skipped when attachSessionModelsAhead has already attached the lists during the
    // synchronisation. The flag is cleared afterwards so that the next session attaches its own.
    if (m_quickMain && !m_sessionModelsAttached)
        m_quickMain->attachSessionModels(ZemvoCore::getConvoList());
    m_sessionModelsAttached = false;
    callFrontController("startSession");
}

// While the first message synchronisation runs, the window's lists take the
// store's conversations (still hidden), so that the main screen's rows are
// built by the time it shows.
void zemvoMain::attachSessionModelsAhead()
{
    // The flag makes repeated calls harmless until startUserSession clears it.
    if (!m_quickMain || m_sessionModelsAttached)
        return;
    m_quickMain->attachSessionModels(ZemvoCore::getConvoList());
    m_sessionModelsAttached = true;
}

// ---- registration ----

void zemvoMain::slotRegisterEnterprise(QString userId, QString password, QString transactionid, bool newUser,
                                       bool sync, bool isRekey, QString atoCode)
{
    // Makes the end of the first synchronisation ask for the state of every room, whichever way
    // the registration was requested.
    ZemvoSettings::setFirstLogin(*m_userSettings, true);
    const ZemvoCore::RegistrationIdentity identity{userId, transactionid, QString()};
    // Codes may be typed in groups: "123 456" becomes "123456". A code made of spaces alone
    // becomes empty and counts as none.
    atoCode.remove(QRegularExpression(QStringLiteral("\\s")));
    // A code given while a registration waits for one continues that registration; without a code
    // a new one is created.
    if (ZemvoRegisterUserContext *pending = m_atoHelper->pendingRegistration(); pending && !atoCode.isEmpty()) {
        resendWithTakeoverCode(pending, atoCode);
        return;
    }
    auto *context = new ZemvoRegisterUserContext(userId, password, QString(), ZemvoAppContext::getDeviceIdentifier(),
                                                 ZemvoAppContext::getDeviceLabel(), newUser, sync, isRekey, false,
                                                 identity, false, 0, false, atoCode);
    // The id and password are also set as arguments, since the completion, the proxy retry and the
    // code entry read them from there.
    context->setArgument(kArgUserId, userId);
    context->setArgument(kArgPassword, password);
    if (!atoCode.isEmpty())
        context->setArgument(kArgAtoCode, atoCode);
    queueRegistration(context);
}

void zemvoMain::connectEmailSignUp()
{
    connect(m_selfProvisioning->emailSignUp(), &EmailSignUp::registrationRequested, this,
            [this](const QString &email, QString password, const QString &transactionId) {
                // An e-mail sign-up always registers a new user, without sync and without a
                // takeover code.
                slotRegisterEnterprise(email, password, transactionId, true, false, false, QString());
                password.fill(QChar(0));
            });
    // A reset account has no password: it opens from this computer's key
    // cache, at once and at every start.
    connect(m_selfProvisioning->emailSignUp(), &EmailSignUp::accountReset, this, [this](const QString &email) {
        ZemvoSettings::setAutoLogin(*m_userSettings, true);
        ZemvoSettings::setLastSuccessfulUser(*m_userSettings, email);
        // The empty password makes the login open the store with the cached keys.
        slotLoginStart(email, QString(), QString(), QStringLiteral("accountReset()"));
    });
}

void zemvoMain::slotRegisterOnPrem(QString username, QString password, QString newPassword, QString salt,
                                   QString transactionid, bool newUser, bool sync)
{
    // The hash is made from the user's current password, while newPassword is the one registered.
    // Without a salt there is no hash, and its argument is left out below.
    const QString hash = salt.isEmpty() ? QString() : ZemvoCore::createAuthHash(password, salt);
    const ZemvoCore::RegistrationIdentity identity{username, transactionid, hash};
    auto *context = new ZemvoRegisterUserContext(username, newPassword, QString(),
                                                 ZemvoAppContext::getDeviceIdentifier(),
                                                 ZemvoAppContext::getDeviceLabel(), newUser, sync, false, false,
                                                 identity, false, 0, false, QString());
    context->setArgument(kArgUserId, username);
    context->setArgument(kArgPassword, newPassword);
    if (!hash.isEmpty())
        context->setArgument(kArgPasswordHash, hash);
    queueRegistration(context);
}

// Takes over the context: it is deleted here if it cannot be queued, and otherwise released by the
// completion slots.
void zemvoMain::queueRegistration(ZemvoRegisterUserContext *context)
{
    connect(context, &ZemvoRegisterUserContext::signalRequestCompleted, this, &zemvoMain::slotRegistrationDone,
            Qt::QueuedConnection);
    if (!ZemvoRuntime::makeRequest(context, false, 0)) {
        delete context;
        showError(tr("The registration could not be started."), QString());
    }
}

void zemvoMain::slotRegistrationDone(ZemvoRegisterUserContext *c)
{
    if (!c)
        return;
    // A registration opens no session but leaves the store it wrote open;
    // the login that follows opens it itself.
    if (ZemvoRuntime::signedInUserName().isEmpty())
        ZemvoDBAdapter::closeDatabase();
    // A registration that stops for a takeover code waits in the helper
    // for the code; the code entry sends it again (slotRegisterEnterprise).
    const bool waitsForCode = c->apiStatus == kVerificationCodeRequired;
    if (waitsForCode) {
        // Once a code is entered, resendWithTakeoverCode connects the same context to
        // takeoverResendDone; without this disconnect both slots would handle the answer.
        disconnect(c, nullptr, this, nullptr);
        m_atoHelper->setPendingRegistration(c);
    }
    // An account without another device has no history to miss: its first
    // device starts as a new account's does.
    const QVariant devices = c->registration ? c->registration->activeDevices() : QVariant();
    // A device count of 0 means first device, but a missing count does not: then just the newUser
    // flag decides. A rekey is never announced as a new account.
    const bool firstDevice = c->newUser || (devices.isValid() && devices.toInt() == 0);
    processRegistrationDone(c, c->isSSO, c->attemptsLeft, firstDevice && !c->isRekey);
    // A waiting context now belongs to the helper. Others are released after
    // processRegistrationDone has read their arguments.
    if (!waitsForCode)
        c->deleteLater();
}

void zemvoMain::resendWithTakeoverCode(ZemvoRegisterUserContext *context, const QString &code)
{
    context->setArgument(kArgAtoCode, code);
    // A context that cannot be prepared is taken out of the helper before it is deleted, so the
    // helper keeps no pointer to it.
    if (!context->prepareTakeoverResend(code)) {
        m_atoHelper->takePendingRegistration()->deleteLater();
        showError(tr("The registration could not be started."), QString());
        return;
    }
    // Several codes may be tried on one context. The unique connection keeps a single link however
    // often this runs, so an answer is not handled twice.
    connect(context, &ZemvoRegisterUserContext::signalRequestCompleted, this, &zemvoMain::takeoverResendDone,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    if (!ZemvoRuntime::makeRequest(context, false, 0)) {
        m_atoHelper->takePendingRegistration()->deleteLater();
        showError(tr("The registration could not be started."), QString());
    }
}

// A refused code leaves the registration waiting for another; any other
// answer ends the takeover and goes the way of every registration.
void zemvoMain::takeoverResendDone(ZemvoRegisterUserContext *context)
{
    // The context stays with the helper and stays connected, so the next code entered reaches it
    // through slotRegisterEnterprise.
    if (context->apiStatus == kWrongTakeoverCode) {
        qCInfo(lcApp, "ACCOUNT TAKEOVER: the code was refused.");
        m_dashboard->setLoginAnimation(false);
        emit m_atoHelper->invalidAtoCode();
        return;
    }
    disconnect(context, nullptr, this, nullptr);
    // slotRegistrationDone may delete the context, so the helper must let go of it first. If the
    // server asks for a code once more, that slot hands it back.
    if (m_atoHelper->pendingRegistration() == context)
        m_atoHelper->takePendingRegistration();
    slotRegistrationDone(context);
}

void zemvoMain::slotSSORegistrationDone(ZemvoRequestContext *c, bool newAccount)
{
    if (!c)
        return;
    // -1 stands for no attempt count: reportRegistrationFailure then leaves the device's
    // failed-login counter alone.
    processRegistrationDone(c, true, -1, newAccount);
    c->deleteLater();
}

// Where all registrations meet. A success goes straight on to the login with the same user id and
// password, and that login then finds the store the registration wrote.
void zemvoMain::processRegistrationDone(ZemvoRequestContext *context, bool isSSO, int attemptsLeft, bool newAccount)
{
    if (!succeeded(context)) {
        reportRegistrationFailure(context, attemptsLeft);
        return;
    }
    const QString userId = context->getArgument(kArgUserId).toString();
    const QString password = context->getArgument(kArgPassword).toString();
    m_selfProvisioning->setRegStatus(kRegistrationSucceeded);
    // A single sign-on registration does not pass through slotRegisterEnterprise, which sets this
    // flag for the others.
    if (isSSO)
        ZemvoSettings::setFirstLogin(*m_userSettings, true);
    ZemvoSettings::setLastSuccessfulUser(*m_userSettings, userId);
    announceNewDevice(newAccount);
    slotLoginStart(userId, password, QString(),
                   isSSO ? QStringLiteral("processRegistrationDone(isSSO=1)")
                         : QStringLiteral("processRegistrationDone(isSSO=0)"));
}

// The new device's greeting says that the history stays on the account's
// other devices: an account created just now has none, and a device that
// was handed the history over has it.
void zemvoMain::announceNewDevice(bool newAccount)
{
    // True needs both conditions: an existing account and no provisioning. A new account, or a
    // device that is being handed the history, gets false.
    callFrontController("setNewDeviceLogin", {!newAccount && !m_provisioning});
}

void zemvoMain::reportRegistrationFailure(ZemvoRequestContext *context, int attemptsLeft)
{
    m_dashboard->setLoginAnimation(false);
    // The proxy wants credentials: the window asks for them and the
    // registration starts again once they are given.
    if (context->networkError == kProxyAuthenticationRequired || context->httpStatus == kProxyStatus) {
        qCCritical(lcApp).noquote() << "Proxy Authentication Required Error!";
        // Copies the values because the context is released after this method. The takeover code
        // may never have been set, in which case it is stored as an empty string.
        m_proxyRetry = std::make_unique<ProxyRetry>(ProxyRetry{context->getArgument(kArgUserId).toString(),
                                                               context->getArgument(kArgPassword).toString(),
                                                               context->arguments.value(kArgAtoCode).toString()});
        slotNeedProxySettings();
        return;
    }
    // The account wants a code from one of its devices: the code entry
    // registers again with it (slotRegisterEnterprise).
    if (context->apiStatus == kVerificationCodeRequired) {
        qCInfo(lcApp, "ACCOUNT TAKEOVER: the account asks for a code from one of its devices.");
        // The entry screen receives the id and password so that it can call slotRegisterEnterprise
        // with the code. The waiting context is already in the helper, and no error is shown.
        if (m_quickMain)
            m_quickMain->showATOEntryScreen(context->getArgument(kArgUserId).toString(),
                                            context->getArgument(kArgPassword).toString());
        return;
    }
    qCInfo(lcApp).noquote() << context->resultText;
    showError(context->resultText, QString());
    // The account belongs to a single sign-on network, so the user is sent to that registration
    // screen and the sign-up status is not marked as failed.
    if (context->apiStatus == kSsoNetwork) {
        callFrontController("resetAndShowRegistrationSSOScreen", {QString()});
    } else if (context->apiStatus == kInvalidCredentials) {
        // Unless the device was reset: the sign-up starts again from there.
        if (attemptsLeft != -1 && !handleDeviceLoginFailure(context->resultText, attemptsLeft))
            m_selfProvisioning->setRegStatus(kRegistrationFailed);
    } else {
        // Any other failure marks the sign-up as failed, with no effect on the device's count of
        // failed logins.
        m_selfProvisioning->setRegStatus(kRegistrationFailed);
    }
    // Reached after every failure except the proxy prompt and the code entry, which return
    // earlier.
    callFrontController("slotSetProxySettings", {QString(), QString()});
}
