/*
 * Carries a login from opening the local database to applying the server's receipt. loginInit()
 * picks the path and stores it in loginState; runLocalStep() then either starts a detour or lets
 * makeRequest() build the request for that state. The detours, a migration and a password check,
 * are requests of their own whose completion handlers set the next state and queue this same
 * object again. processResponse() may ask for one more round through m_loginStep before
 * completeSignIn() or a failure ends the login with signalRequestCompleted. A sign-in that fails
 * mostly closes the database again, while a relogin works on the session that is already running.
 */
#include "ZemvoLoginContext.h"

#include "EnvironmentMgr.h"
#include "ZemvoAPICodeStrings.h"
#include "ZemvoAccount.h"
#include "ZemvoAppContext.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDBNames.h"
#include "ZemvoDataDirectories.h"
#include "ZemvoGuardMgr.h"
#include "ZemvoKeyCache.h"
#include "ZemvoKeyPair.h"
#include "ZemvoLoginResult.h"
#include "ZemvoMigrate117Context.h"
#include "ZemvoNetworkLog.h"
#include "ZemvoRegisterUserContext.h"
#include "ZemvoSession.h"
#include "ZemvoSessionSeal.h"
#include "ZemvoStatusStrings.h"
#include "ZemvoTaskService.h"

#include <zemvocore/ZemvoCore.h>

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSaveFile>

#include <mutex>

// These five are shared by all login contexts. A password sign-in clears them when it is
// constructed, a relogin does not, and applyLoginResult() only fills them in when the receipt has
// pending actions.
bool ZemvoLoginContext::deviceSyncPending = false;
bool ZemvoLoginContext::acceptMessageBackup = false;
bool ZemvoLoginContext::atoRequestPending = false;
bool ZemvoLoginContext::atoHideRequest = false;
QString ZemvoLoginContext::atoCode;

namespace {

constexpr int kRequestTimeoutMs = 15000;
// Reported in apiStatus when the database cannot be opened after a password check.
constexpr int kDatabaseFailure = 1062;
// Two boot times up to this many seconds apart count as the same boot.
constexpr qint64 kSameBootSeconds = 2;

std::mutex g_bootMutex;
// Replaces the reading of /proc/stat when set; an empty source brings that reading back. Guarded
// by g_bootMutex.
ZemvoLoginContext::BootTimeSource g_bootTime;

// "btime" of /proc/stat: the boot time in Unix seconds.
qint64 procBootTime()
{
    QFile stat(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : stat.readAll().split('\n')) {
        // "btime 1700000000" gives 1700000000. A file that cannot be read, or has no such line,
        // gives 0.
        if (line.startsWith("btime "))
            return line.mid(6).trimmed().toLongLong();
    }
    return 0;
}

QString dbFailureText()
{
    return ZemvoLoginContext::tr("There was a problem initializing the database. You must click 'Reset App' below "
                                 "to fix the issue. Please be advised you may experience a loss in data.");
}

} // namespace

ZemvoLoginContext::ZemvoLoginContext(const QString &userName_, const QString &password_, const QString &code_,
                                     int appVersion_)
    : ZemvoRequestContext(ZemvoRequestType::UserLogin, 0)
    , userName(userName_)
    , password(password_)
    , code(code_)
    , appVersion(appVersion_)
    , bootTime(systemBootTime())
{
    qRegisterMetaType<ZemvoLoginContext *>("ZemvoLoginContext*");
    timeoutMs = kRequestTimeoutMs;
    // A new sign-in must not inherit the pending actions of the account signed in before.
    deviceSyncPending = acceptMessageBackup = atoRequestPending = atoHideRequest = false;
    atoCode.clear();
}

// The relogin has no user name or password of its own: it relies on the active session and leaves
// the shared pending flags as they are.
ZemvoLoginContext::ZemvoLoginContext()
    : ZemvoRequestContext(ZemvoRequestType::UserLogin, 0)
    , isRelogin(true)
    , bootTime(systemBootTime())
{
    qRegisterMetaType<ZemvoLoginContext *>("ZemvoLoginContext*");
    timeoutMs = kRequestTimeoutMs;
}

ZemvoLoginContext::~ZemvoLoginContext()
{
    // Overwrites the characters before the members release their memory.
    password.fill(QChar(0));
    changePasswordPassword.fill(QChar(0));
    storageKeys.fill('\0');
}

void ZemvoLoginContext::setBootTimeSource(BootTimeSource source)
{
    std::lock_guard<std::mutex> lock(g_bootMutex);
    g_bootTime = std::move(source);
}

qint64 ZemvoLoginContext::systemBootTime()
{
    std::lock_guard<std::mutex> lock(g_bootMutex);
    // The source runs with the mutex held, so it must not call systemBootTime() or
    // setBootTimeSource() itself: the mutex is not recursive and the call would block for good.
    return g_bootTime ? g_bootTime() : procBootTime();
}

// ---- the states the task worker drives ----

bool ZemvoLoginContext::runLocalStep()
{
    // The result says whether this round is over: true when the step was handled here or a detour
    // was started, false when a request has to be built and posted. loginInit() has already moved
    // loginState on, so makeRequest() finds the right state.
    if (loginState == INIT) {
        switch (loginInit()) {
        case MIGRATE_117:
            qCInfo(lcNetwork, "USER LOGIN (INIT): Posting migrate to 117 request.");
            migrateTo117();
            return true;
        case PASSWORD_CHANGE:
            qCInfo(lcNetwork, "USER LOGIN (INIT): Entering change password registration.");
            startChangePasswordRegistration();
            return true;
        case LOGIN:
            qCInfo(lcNetwork, "USER LOGIN (INIT): Posting login request.");
            return false;
        // Reached by the failures of loginInit(), which have set result and resultText but sent no
        // signal, and when a session is already active, where loginInit() changed nothing.
        default:
            qCInfo(lcNetwork, "USER LOGIN (INIT): Entering error return.");
            emit signalRequestCompleted(this);
            return true;
        }
    }
    // Rounds after the first arrive here, queued by onMigrationDone() with LOGIN or by
    // onChangePasswordCheckDone() with CHANGE_PASSWORD_LOGIN.
    switch (loginState) {
    case PASSWORD_CHANGE:
        qCInfo(lcNetwork, "USER LOGIN (CHANGE PASSWORD REGISTER): Entering change password registration.");
        startChangePasswordRegistration();
        return true;
    case CHANGE_PASSWORD_LOGIN:
        qCInfo(lcNetwork, "USER LOGIN (CHANGE PASSWORD LOGIN): Posting login request.");
        return false;
    case LOGIN:
        qCInfo(lcNetwork, "USER LOGIN (LOGIN): Posting login request.");
        return false;
    default:
        // Handed over in any other state: nothing to do.
        return true;
    }
}

// The common end of a failed login. A nonzero api goes to apiStatus and leaves result alone; 0
// sets result to -1 instead. The signal goes out last, after the database is closed and the text
// is set, so the caller has to return straight away. The constant false lets callers write "return
// fail(...)".
bool ZemvoLoginContext::fail(const QString &text, int api, const char *log, bool closeDatabase)
{
    if (closeDatabase)
        closeStore();
    if (api)
        apiStatus = api;
    else
        result = -1;
    resultText = text;
    qCWarning(lcNetwork).noquote() << kindName() + QLatin1String(log) + text;
    emit signalRequestCompleted(this);
    return false;
}

void ZemvoLoginContext::closeStore()
{
    ZemvoDBAdapter::closeDatabase();
    // The flag described the login that is being given up, so it goes together with the database.
    sameBootSession = false;
}

// Gives this same object to the task service for another round. What that round does depends on
// loginState and m_loginStep, so set them before calling.
void ZemvoLoginContext::requeue()
{
    if (ZemvoTaskService *service = ZemvoTaskService::instance())
        service->makeRequest(this, autoDelete, 0);
}

int ZemvoLoginContext::loginInit()
{
    if (loginState != INIT)
        return loginState;
    // Sends no signal: runLocalStep() does that when it sees the 0.
    auto failInit = [this](const QString &text) {
        result = -1;
        resultText = text;
        qCWarning(lcNetwork).noquote() << kindName() + ": Error, " + text;
        loginState = FAILED;
        return 0;
    };
    if (isRelogin) {
        if (!ZemvoCore::ZemvoSession::activeSession())
            return failInit(QStringLiteral("Invalid session for relogin."));
        if (ZemvoCore::ZemvoSession::isLoggingOut())
            return failInit(QStringLiteral("Client is in logging out process."));
        // A relogin skips all the database work below, since the running session already has its
        // store.
        return loginState = LOGIN;
    }
    if (ZemvoCore::ZemvoSession::activeSession())
        return INIT;
    if (!ZemvoDBAdapter::dbFileExists())
        return failInit(tr("There is no database, cannot log in"));
    deviceIdentifier = ZemvoAppContext::getDeviceIdentifier();
    if (deviceIdentifier.isEmpty())
        return failInit(tr("Internal library error, could not retrieve device indentifier."));
    // A store left open (a registration just before) is opened again, so
    // that only the keys below decide whether this sign-in may use it.
    if (ZemvoDBAdapter::isOpen())
        ZemvoDBAdapter::closeDatabase();
    // The cached key is tried first, so a start with a valid cache needs no password. Only if that
    // does not open the database are the two key modes, 0 and 1, tried with the password; an empty
    // password skips them.
    zemvo::SecretString key = ZemvoCore::ZemvoKeyCache::databaseKeyFromCachedKeys();
    bool opened = !key.empty() && ZemvoDBAdapter::initializeDB(key, this);
    for (int mode = 0; !opened && !password.isEmpty() && mode < 2; ++mode) {
        key = ZemvoDBAdapter::loadDBKey(password, deviceIdentifier, mode);
        opened = !key.empty() && ZemvoDBAdapter::initializeDB(key, this);
    }
    // Wiped on both paths, before the outcome is looked at.
    zemvo::wipeSecret(key);
    if (!opened) {
        // No key opened the database, which also happens when the password typed is not the one
        // the local key file was made with. The password is kept for the registration check, and
        // the server decides whether it is right.
        changePasswordPassword = password;
        resetPassword = false;
        loginState = PASSWORD_CHANGE;
        qCInfo(lcNetwork).noquote() << kindName()
                                           + ": Entering change password registration, from loginInit(), resetPassword = false";
        return loginState;
    }
    // Provisional: the account checks below can still turn it into FAILED or MIGRATE_117.
    loginState = LOGIN;
    auto *account = new ZemvoCore::ZemvoAccount(1);
    if (account->lastSaveFailed() || account->appID.isEmpty()) {
        ZemvoDBObject::deferredDelete(account);
        closeStore();
        return failInit(QStringLiteral("Invalid account for login."));
    }
    // An account row that still has a wsSeed has to be migrated before it can log in.
    if (!account->wsSeed.isEmpty())
        loginState = MIGRATE_117;
    ZemvoDBObject::deferredDelete(account);
    return loginState;
}

// Opens a new session on the account row. Each failure closes the database, sets result and
// resultText and returns null without a signal, so the caller only has to give up its request.
std::shared_ptr<ZemvoCore::ZemvoSession> ZemvoLoginContext::createSession()
{
    // 1 means the account table can be used; any other value is a status code and supplies the
    // error text.
    const int table = ZemvoCore::ZemvoAccount::checkAccountTable();
    if (table != 1) {
        closeStore();
        result = -1;
        resultText = ZemvoStatusStrings::stringForStatus(table);
        qCWarning(lcNetwork).noquote() << kindName() + ": Error, " + resultText;
        return nullptr;
    }
    const QString device = ZemvoAppContext::getDeviceIdentifier();
    // The old session is closed before the new login starts.
    if (ZemvoCore::ZemvoSession::activeSession())
        ZemvoCore::ZemvoSession::closeSession(true);
    auto session = ZemvoCore::ZemvoSession::login(new ZemvoCore::ZemvoAccount(1), password, device, appVersion);
    // A session object can come back and still have failed, so both are tested.
    if (!session || session->hasError()) {
        closeStore();
        result = -1;
        resultText = tr("Error during login");
        qCWarning(lcNetwork).noquote() << kindName() + ": Error, "
                                              + ZemvoStatusStrings::stringForStatus(session ? session->status() : -1);
        return nullptr;
    }
    if (!isRelogin) {
        const QTime now = QTime::currentTime();
        QRandomGenerator generator(quint32(now.msecsSinceStartOfDay()));
        session->setActiveSessionCorrelationID(QString::number(generator.generate()));
    }
    return session;
}

// ---- requests ----

ZemvoHttpRequest *ZemvoLoginContext::makeRequest()
{
    // Tested before loginState, which during the second round still holds LOGIN or
    // CHANGE_PASSWORD_LOGIN and would build the first request again.
    if (m_loginStep)
        return buildLoginStepRequest();
    if (loginState == CHANGE_PASSWORD_LOGIN)
        return buildChangePasswordLoginRequest();
    if (loginState == LOGIN)
        return buildLoginRequest();
    apiStatus = -1;
    resultText = tr("Login request cannot be generated for invalid login state.");
    qCWarning(lcNetwork).noquote() << kindName() + ": Error, " + resultText;
    return nullptr;
}

// The last part of both login requests: gets the login text from the session and wraps it as a
// sealed form. A null result leaves the reason in apiStatus and resultText.
ZemvoHttpRequest *ZemvoLoginContext::finishLoginRequest(const std::shared_ptr<ZemvoCore::ZemvoSession> &session,
                                                        bool changePassword, const char *failureLog)
{
    // After a password check the three sign-on tokens are passed empty; a normal login sends what
    // it has.
    const QString secure = session->loginString(session->account() ? session->account()->gcmID : QString(), isRelogin,
                                                changePassword, code, changePassword ? QString() : ssoAccessToken,
                                                changePassword ? QString() : ssoRefreshToken,
                                                changePassword ? QString() : ssoIdToken);
    const QString id = session->appID();
    if (secure.isEmpty() || id.isEmpty()) {
        // A relogin keeps the database open, because the running session still uses it.
        if (!isRelogin)
            closeStore();
        apiStatus = -1;
        resultText = ZemvoStatusStrings::stringForStatus(session->status());
        qCWarning(lcNetwork).noquote() << kindName() + QLatin1String(failureLog) + resultText;
        return nullptr;
    }
    // Comes after loginString() and the failure branch, since it may clear isRelogin and both need
    // the value the login started with.
    checkBootTime();
    return makeSealedFormRequest(ZemvoAppContext::doLoginURL(), secure, id);
}

ZemvoHttpRequest *ZemvoLoginContext::buildLoginRequest()
{
    std::shared_ptr<ZemvoCore::ZemvoSession> session;
    if (isRelogin) {
        // A relogin does not create a session: without an active one there is nothing to renew.
        session = ZemvoCore::ZemvoSession::activeSession();
        if (!session) {
            apiStatus = -1;
            resultText = tr("Active session required for relogin.");
            qCWarning(lcNetwork).noquote() << kindName() + ": Error, " + resultText;
            return nullptr;
        }
    } else {
        session = createSession();
        if (!session) {
            qCWarning(lcNetwork).noquote() << kindName() + ": Error, cannot generate login request, " + resultText;
            return nullptr;
        }
        // Uses the settings stored with the account until the receipt brings newer ones, which
        // completeSignIn() loads.
        if (EnvironmentMgr *environment = EnvironmentMgr::instance())
            environment->loadUserSettings(QString::fromUtf8(session->account()->envJson), false);
    }
    return finishLoginRequest(session, false, ": Error, ");
}

// Runs after the server has accepted the password. It puts the device salt and the key file in
// place, opens the database with the resulting key, and only then gets a session, because the
// account row is read from that database.
ZemvoHttpRequest *ZemvoLoginContext::buildChangePasswordLoginRequest()
{
    // Only records the failure and returns null; unlike fail() it sends no signal.
    auto failBuild = [this](int api, const QString &text) -> ZemvoHttpRequest * {
        apiStatus = api;
        resultText = text;
        qCWarning(lcNetwork).noquote() << kindName() + ":  Failed, Error = " + text;
        return nullptr;
    };
    if (!deviceSalt.isEmpty()) {
        // QSaveFile writes to a temporary file and replaces the old one in commit(), so a failure
        // halfway leaves the earlier salt intact. The owner-only permissions are set before the
        // first byte is written.
        QSaveFile salt(getDataFilePath(QStringLiteral("ds.zmv")));
        if (!salt.open(QIODevice::WriteOnly) || !salt.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
            || salt.write(deviceSalt) != deviceSalt.size() || !salt.commit())
            return failBuild(-1, tr("There was a problem writing device encryption information"));
    }
    zemvo::SecretString key = ZemvoDBAdapter::writeDBKeyFile(storageKeys, password);
    // A database that is already open is kept as it is; the new key is only used to open a closed
    // one.
    const bool opened = ZemvoDBAdapter::isOpen() || (!key.empty() && ZemvoDBAdapter::initializeDB(key, this));
    zemvo::wipeSecret(key);
    if (!opened)
        return failBuild(kDatabaseFailure, dbFailureText());
    // An active session is used as it stands. If a new one is needed and fails, the text set by
    // createSession() is replaced by the general one below.
    auto session = ZemvoCore::ZemvoSession::activeSession();
    if (!session) {
        session = createSession();
        if (!session)
            return failBuild(-1, tr("There was an internal problem generating a session"));
        if (EnvironmentMgr *environment = EnvironmentMgr::instance())
            environment->loadUserSettings(QString::fromUtf8(session->account()->envJson), false);
    }
    return finishLoginRequest(session, true, ":  Failed, Error = ");
}

ZemvoHttpRequest *ZemvoLoginContext::buildLoginStepRequest()
{
    auto session = ZemvoCore::ZemvoSession::activeSession();
    // No session and an empty step text end in the same failure. A text that is not empty proves
    // there is a session, so it can be used below without another check.
    const QString step = session ? session->loginStepString() : QString();
    if (step.isEmpty()) {
        apiStatus = -1;
        resultText = tr("Error during login");
        qCWarning(lcNetwork).noquote() << kindName() + ": Error, " + resultText;
        return nullptr;
    }
    return makeSealedFormRequest(ZemvoAppContext::doLoginURL(), step, session->appID());
}

void ZemvoLoginContext::checkBootTime()
{
    auto session = ZemvoCore::ZemvoSession::activeSession();
    // Without a session or an account the stored time counts as 0.
    accountBootTime = session && session->account() ? session->account()->bootTime : 0;
    const qint64 difference = bootTime - accountBootTime;
    // A stored time of 1000 and a current one of 1002 differ by 2 and count as the same boot; 1003
    // would not.
    if (difference >= -kSameBootSeconds && difference <= kSameBootSeconds)
        sameBootSession = true;
    // From here on the answer is handled as that of a sign-in, so completeSignIn() stores the new
    // boot time and the next comparison starts from it.
    if (difference != 0 && isRelogin)
        isRelogin = false;
}

// ---- answers ----

bool ZemvoLoginContext::processError()
{
    emit signalRequestCompleted(this);
    return true;
}

void ZemvoLoginContext::processResponse()
{
    // Read when the answer arrives, because checkBootTime() may have cleared isRelogin while the
    // request was built. It decides whether a failure closes the database.
    const bool signIn = !isRelogin;
    auto session = ZemvoCore::ZemvoSession::activeSession();
    if (!session) {
        fail(tr("Internal error - No active session."), 0, ":  Failed, Error = ", false);
        return;
    }
    // The receipt belongs to this method, so what must outlast it is copied by applyLoginResult().
    std::unique_ptr<ZemvoCore::ZemvoLoginResult> loginResult(session->processLoginResult(data));
    if (!loginResult) {
        fail(tr("Internal error - Could not decode a login receipt."), 0, ":  Failed, Error = ", signIn);
        return;
    }
    // The second condition allows one extra round only: a second pending code is treated like any
    // other error code below, so the login cannot go round for ever.
    if (loginResult->apiCode == ZEMVO_LOGIN_STEP_PENDING && !m_loginStep) {
        // The server proved the device and opened the session: the
        // login's secrets follow under the session's keys, and the receipt
        // answers them.
        m_loginStep = true;
        // No signal here, since the login is not finished; the next round goes to
        // buildLoginStepRequest().
        requeue();
        return;
    }
    // Cleared for success and failure alike, so that a later request from this object starts with
    // the first round again.
    m_loginStep = false;
    if (loginResult->apiCode != 0) {
        // For a relogin the database stays open, but its session is closed below all the same. The
        // signal comes last, so listeners find the session gone.
        if (signIn)
            closeStore();
        apiStatus = loginResult->apiCode;
        resultText = ZemvoAPICodeStrings::stringForCode(apiStatus, QString());
        qCWarning(lcNetwork).noquote() << kindName() + ":  Failed, Error = " + resultText;
        ZemvoCore::ZemvoSession::closeSession(true);
        emit signalRequestCompleted(this);
        return;
    }
    // Read from the receipt, since the member of the same name is only filled by
    // applyLoginResult().
    if (loginResult->unlockState == 2) {
        fail(tr("Unable to unlock device"), -1, ":  Failed, Error = ", false);
        return;
    }
    if (!loginResult->unlockFailed) {
        // A repaired password's login is applied like any other; a login
        // that was not applied is never reported as a success.
        completeSignIn(*loginResult);
        return;
    }
    // Copied on failure too: the test of unlockState below reads the member, and listeners can
    // read the rest of the receipt after the signal.
    applyLoginResult(*loginResult);
    ZemvoCore::ZemvoSession::closeSession(true);
    if (unlockState == 1) {
        // No password is ever cached here, so there is no other password
        // to repair with: the user must type the new one.
        fail(tr("Password was changed on another device. Please login with new password."), -1,
             ":  Failed, Error = ", signIn);
        return;
    }
    fail(tr("Invalid password"), -1, ":  Failed, Error = ", signIn);
}

// Applies an accepted receipt, in an order that matters: the members first, then the account row,
// the session, the environment and the key cache, which read those members or settings. The signal
// comes at the end, when all of it is in place.
void ZemvoLoginContext::completeSignIn(const ZemvoCore::ZemvoLoginResult &loginResult)
{
    applyLoginResult(loginResult);
    auto session = ZemvoCore::ZemvoSession::activeSession();
    ZemvoCore::ZemvoAccount *account = session ? session->account() : nullptr;
    // Stored sealed, as the session opening reads it.
    const ZemvoSealSite verifySite = ZemvoSealSite::account(ZemvoDBNames::Account::verifyInfo);
    // The stored value is sealed, so it is opened before it is compared. It is replaced only when
    // both sides have a value and they differ, which avoids a needless save.
    if (account && !loginResult.verifyInfo.isEmpty() && !account->verifyInfo.isEmpty()
        && ZemvoSessionSeal::openBytes(verifySite, account->verifyInfo) != loginResult.verifyInfo) {
        const QByteArray sealed = ZemvoSessionSeal::sealBytes(verifySite, loginResult.verifyInfo);
        // If sealing fails, the account keeps its old value instead of losing it.
        if (!sealed.isEmpty()) {
            account->verifyInfo = sealed;
            account->setModified(true);
            account->Save();
        }
    }
    // Only a sign-in stores the boot time. A relogin that gets here had no difference to store, or
    // checkBootTime() would have cleared the flag.
    if (account && !isRelogin) {
        account->bootTime = bootTime;
        account->setModified(true);
        account->Save();
    }
    if (session) {
        // These members come from the receipt just applied, not from an earlier login.
        session->setNetworkId(sessionValueA);
        session->setAuthToken(sessionValueC);
        session->setNetworkVersion(loginValueC);
    }
    EnvironmentMgr *environment = EnvironmentMgr::instance();
    // Loaded before the key cache is considered, so that alwaysReauthenticate() is asked after the
    // receipt's settings are in.
    if (!userSettingsJson.isEmpty() && environment) {
        qCInfo(lcNetwork).noquote() << kindName() + ": User settings init/refresh to environment.";
        environment->loadUserSettings(userSettingsJson, true);
    }
    // Signed in with the password: keep the key cache, so the next start
    // opens without it, unless the organisation wants the password each time.
    if (session && !password.isEmpty() && !(environment && environment->alwaysReauthenticate()))
        ZemvoCore::ZemvoKeyCache::createCachedKeys(*session);
    if (resetPassword)
        qCInfo(lcNetwork).noquote() << kindName() + ": Reset Password succeeded.";
    qCInfo(lcNetwork).noquote() << kindName() + ": Login succeeded.";
    emit signalRequestCompleted(this);
}

// Copies the receipt into the members, for failed unlocks as well as for successes. The first part
// always overwrites; the JSON part below only runs when the receipt has a JSON object.
void ZemvoLoginContext::applyLoginResult(const ZemvoCore::ZemvoLoginResult &r)
{
    loginFlagA = r.loginFlagA;
    forceUpgrade = r.forceUpgrade;
    loginFlagB = r.loginFlagB;
    unlockFailed = r.unlockFailed;
    deviceSuspended = r.deviceSuspended;
    suppressServerMessage = r.suppressServerMessage ? 1 : 0;
    sessionValueA = r.sessionValueA;
    serverMessage = r.serverMessage;
    userSettingsJson = r.userSettingsJson;
    sessionValueB = r.sessionValueB;
    sessionValueC = r.sessionValueC;
    s3ValueA = r.s3ValueA;
    s3ValueB = r.s3ValueB;
    s3ValueC = r.s3ValueC;
    s3ValueD = r.s3ValueD;
    s3Region = r.s3Region;
    unlockState = r.unlockState;
    loginValueA = r.loginValueA;
    loginValueB = r.loginValueB;
    loginValueC = r.loginValueC;
    ssoFlag = r.ssoFlag;
    ssoValue = r.ssoValue;
    // The receipt carries both blobs as base64 text; the members hold the decoded bytes.
    ssoBlobA = QByteArray::fromBase64(r.ssoBlobA.toLatin1());
    ssoBlobB = QByteArray::fromBase64(r.ssoBlobB.toLatin1());
    ssoOption = r.ssoOption;
    loginValueD = r.loginValueD;
    loginFlagC = r.loginFlagC;
    isAdmin = r.isAdmin;
    refreshInterval = r.refreshInterval;
    fallbackKeyId = r.fallbackKeyId;
    const QJsonObject json = r.loginJson.object();
    // Without JSON the members and shared flags below keep their values, and the guard manager is
    // not called.
    if (json.isEmpty())
        return;
    const QJsonObject pending = json.value(QStringLiteral("pending_actions")).toObject();
    // The presence of the key is enough to set the flag. Its absence does not clear it, so a flag
    // stays set until the next password sign-in.
    if (pending.contains(QStringLiteral("device_sync"))) {
        deviceSyncPending = true;
        // Sent as a number: 1 gives true, while 0 or a missing value gives false.
        acceptMessageBackup =
            pending.value(QStringLiteral("device_sync")).toObject().value(QStringLiteral("accept_message_backup")).toInt() != 0;
        qCInfo(lcNetwork).noquote() << kindName() + ": PENDING DEVICE SYNC: accept_message_backup = " << acceptMessageBackup;
    }
    if (pending.contains(QStringLiteral("ato"))) {
        const QJsonObject ato = pending.value(QStringLiteral("ato")).toObject();
        atoRequestPending = true;
        atoCode = ato.value(QStringLiteral("code")).toString();
        atoHideRequest = ato.value(QStringLiteral("hideRequest")).toBool();
        // The code is a credential of the account-takeover check: never logged.
        qCInfo(lcNetwork).noquote() << kindName() + ": PENDING ATO REQUEST, hide = " << atoHideRequest;
    }
    // A missing key resets these three to an empty text, 0 and false, whereas fileApiVersion keeps
    // its value when its key is missing.
    securityGroupId = json.value(QStringLiteral("security_group_id")).toString();
    callApiVersion = json.value(QStringLiteral("call_api_version")).toInt();
    allowNetworkInvites = json.value(QStringLiteral("allow_network_invites")).toInt() == 1;
    if (json.contains(QStringLiteral("file_api_version")))
        fileApiVersion = json.value(QStringLiteral("file_api_version")).toInt();
    // Three values, so that silence differs from a no: -1 when the key is absent, 1 for a JSON
    // true, 0 for anything else.
    if (!json.contains(QStringLiteral("s3_is_local"))) {
        s3Locale = -1;
        qCInfo(lcNetwork).noquote() << kindName() + ": S3 LOCALE : Not set";
    } else if (json.value(QStringLiteral("s3_is_local")).toBool()) {
        s3Locale = 1;
        qCInfo(lcNetwork).noquote() << kindName() + ": S3 LOCALE : S3 Local";
    } else {
        s3Locale = 0;
        qCInfo(lcNetwork).noquote() << kindName() + ": S3 LOCALE : S3 Remote";
    }
    // A relogin's levels reach the conversations at once; a sign-in's wait
    // for the database load.
    if (ZemvoCore::ZemvoGuardMgr *guard = ZemvoCore::ZemvoGuardMgr::installed())
        guard->doLogin(json, isRelogin);
}

// ---- the move from the older server interface ----

bool ZemvoLoginContext::migrateTo117()
{
    // The database is left alone here, as a call in the wrong state says nothing about it.
    if (loginState != MIGRATE_117)
        return fail(tr("Attempting to migrate to new server API, but not in correct login state."), -1,
                    ":  Failed, Error = ", false);
    ZemvoTaskService *service = ZemvoTaskService::instance();
    if (!service)
        return fail(tr("Migration failed!"), -1, ":  Failed, Error = ", !isRelogin);
    auto *migration = new ZemvoMigrate117Context(password, appVersion);
    // Connected before the request is posted, so its completion cannot be missed.
    connect(migration, &ZemvoMigrate117Context::signalRequestCompleted, this, &ZemvoLoginContext::onMigrationDone);
    // The false keeps the service from deleting the migration: onMigrationDone() still reads its
    // outcome and then deletes it.
    service->makeRequest(migration, false, 0);
    return true;
}

void ZemvoLoginContext::onMigrationDone(ZemvoMigrate117Context *migration)
{
    // The login opens its own session for the migrated account.
    ZemvoCore::ZemvoSession::closeSession(true);
    // Drops the migration's hold on the session now; otherwise it would last until the deferred
    // delete runs.
    migration->session.reset();
    // Both codes have to be good: apiStatus 0 and result 1.
    const bool failed = migration->apiStatus != 0 || migration->result != 1;
    migration->deleteLater();
    if (failed) {
        fail(tr("Migration failed!"), -1, ":  Failed, Error = ", !isRelogin);
        return;
    }
    // The next round passes runLocalStep() without a detour and builds a normal login request.
    loginState = LOGIN;
    requeue();
}

// ---- the password repair ----

bool ZemvoLoginContext::startChangePasswordRegistration()
{
    // Checks the typed password against the server through a registration request, for the case
    // where no local key opened the database. A true result only means that the check was posted;
    // its outcome arrives in onChangePasswordCheckDone().
    if (loginState != PASSWORD_CHANGE) {
        fail(tr("Attempting to process change password login, but not in PASSWORD_CHANGE state."), -1,
             ":  Failed, Error = ", false);
        return false;
    }
    const ZemvoCore::RegistrationIdentity identity{userName, QStringLiteral("UNUSED"), QString()};
    auto *check = new ZemvoRegisterUserContext(userName, changePasswordPassword, password,
                                               ZemvoAppContext::getDeviceIdentifier(), ZemvoAppContext::getDeviceLabel(),
                                               false, true, false, false, identity, true, 0, false, QString());
    check->clearKeyOnFailure = false;
    // The signal is overloaded, so the version that carries the context has to be named.
    connect(check, qOverload<ZemvoRegisterUserContext *>(&ZemvoRegisterUserContext::signalRequestCompleted), this,
            &ZemvoLoginContext::onChangePasswordCheckDone);
    ZemvoTaskService *service = ZemvoTaskService::instance();
    if (!service) {
        // Never posted, so no other thread knows it and it can be deleted directly.
        delete check;
        return fail(tr("There was an internal problem generating a session"), -1, ":  Failed, Error = ", false);
    }
    // Not deleted by the service, because the handler still needs the keys and the salt it holds.
    service->makeRequest(check, false, 0);
    return true;
}

void ZemvoLoginContext::onChangePasswordCheckDone(ZemvoRegisterUserContext *check)
{
    // The check lives on the task thread, where its deferred delete runs:
    // everything is read from it before it is handed over.
    const bool failed = check->apiStatus != 0 || check->result != 1;
    if (failed) {
        // Lets listeners show how many tries remain; the keys and the salt are not touched on
        // failure.
        attemptsLeft = check->attemptsLeft;
    } else {
        // The key file under the password that opened the account's keys.
        storageKeys = check->registration->storageKeysWithPassword(password);
        // buildChangePasswordLoginRequest() writes the salt and the keys to disk in the next
        // round.
        deviceSalt = check->registration->deviceSalt();
    }
    check->deleteLater();
    if (failed) {
        ZemvoCore::ZemvoSession::closeSession(true);
        fail(tr("Invalid password"), -1, ":  Failed, Error = ", !isRelogin);
        return;
    }
    // Set before queueing, so that the next round builds the login that follows a password check.
    loginState = CHANGE_PASSWORD_LOGIN;
    requeue();
}
