// Keeping a signed-in session alive and ending it: the relogin check of the
// status tick with its randomised back-off, the settings refresh, the
// restart of the network services, the push-channel login, sleep and wake,
// the two-stage logout, and the account and device resets a forced
// lock-out needs.
#include "zemvoMain.h"

#include "ZemvoOIDCWorkFlow.h"

#include "AnalyticsManager.h"
#include "CoachMarkMgr.h"
#include "DashboardData.h"
#include "ServerModel.h"
#include "Settings.h"
#include "ZemvoAppLog.h"
#include "ZemvoConvoBackupContext.h"
#include "zemvoQuickMain.h"

#include "EnvironmentMgr.h"
#include "WindowsPowerEventFilter.h"
#include "ZemvoAppContext.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoKeyCache.h"
#include "ZemvoLogger.h"
#include "ZemvoLoginContext.h"
#include "ZemvoPreRegistrationData.h"
#include "ZemvoProxyMgr.h"
#include "ZemvoRuntime.h"
#include "ZemvoServerSessionCodec.h"
#include "ZemvoSession.h"
#include "ZemvoSettings.h"
#include "ZemvoUserStatusRefreshMgr.h"
#include "ZemvoWallClock.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QSqlRelationalTableModel>

using ZemvoCore::ZemvoRuntime;
using Session = ZemvoCore::ZemvoSession;

namespace {
constexpr int kMessageServiceLogoutReason = 1;
} // namespace

bool zemvoMain::isReloginDue() const
{
    const qint64 interval = m_loginSynchronisation ? kOnlineReloginSeconds : kOfflineReloginSeconds;
    return ZemvoWallClock::seconds() > m_reloginTime + interval;
}

// The stamp is set so that an online session is due after `seconds`.
void zemvoMain::scheduleRelogin(qint64 seconds)
{
    m_reloginTime = ZemvoWallClock::seconds() - kOnlineReloginSeconds + seconds;
}

void zemvoMain::checkLogin()
{
    if (!isReloginState(m_appState))
        return;
    if (!m_loginSynchronisation) {
        if (isReloginDue()) {
            qCInfo(lcApp).noquote() << "OFFLINE RECOVERY: slotLoginStart";
            slotLoginStart(ZemvoSettings::getLastSuccessfulUser(*m_userSettings), readCachedPassword(), QString(),
                           QStringLiteral("checkLogin()"));
        }
        return;
    }
    if (m_suspendedError || !(isReloginDue() || WindowsPowerEventFilter::isJustResumed()))
        return;
    if (!ZemvoRuntime::isNetworkAvailable()) {
        qCInfo(lcApp).noquote() << "RELOGIN: supressing relogin due to no network connectivity.";
        scheduleRelogin(kNoNetworkRetrySeconds);
        return;
    }
    if (m_appState == WAKE) {
        WindowsPowerEventFilter::clearJustResumed();
        emit signalWakingUp();
    }
    slotReloginStart();
}

bool zemvoMain::queueRelogin(void (zemvoMain::*completion)(ZemvoLoginContext *))
{
    auto *context = new ZemvoLoginContext();
    connect(context, &ZemvoLoginContext::signalRequestCompleted, this, completion, Qt::QueuedConnection);
    if (ZemvoRuntime::makeRequest(context, false, 0)) {
        m_awaitedRelogin = context;
        m_awaitedIsSettingsRefresh = completion == &zemvoMain::refreshSettingsDone;
        return true;
    }
    delete context;
    m_awaitedRelogin = nullptr;
    return false;
}

bool zemvoMain::settingsRefreshInFlight() const { return m_awaitedRelogin && m_awaitedIsSettingsRefresh; }

// The refresh already on its way reaches the server for every reason that
// asked for one; a second would only race it.
void zemvoMain::startSettingsRefresh()
{
    if (settingsRefreshInFlight()) {
        qCInfo(lcApp).noquote() << "REFRESHING SETTINGS: already in progress";
        return;
    }
    setApplicationState(RELOGIN_STARTED);
    qCInfo(lcApp).noquote() << "REFRESHING SETTINGS: Started";
    if (!queueRelogin(&zemvoMain::refreshSettingsDone))
        backOffRelogin(0);
}

void zemvoMain::slotReloginStart()
{
    if (!isReloginState(m_appState))
        return;
    setApplicationState(RELOGIN_STARTED);
    if (!queueRelogin(&zemvoMain::slotReloginDone))
        backOffRelogin(0);
}

// The next relogin is due after a random delay that grows with each
// consecutive failure: [2, 2^(n+1)) seconds, n at most 7.
void zemvoMain::backOffRelogin(int httpStatus)
{
    if (m_reloginBackoffCount < kMaxBackoffCount)
        ++m_reloginBackoffCount;
    const int delay = ZemvoAppContext::randomBackoffSeconds(int(m_reloginBackoffCount));
    m_reloginTime = ZemvoWallClock::seconds() + delay - kOnlineReloginSeconds;
    qCInfo(lcApp).noquote() << QStringLiteral("RELOGIN BACKOFF: Delay = %1 secs, HttpStatus = %2").arg(delay).arg(httpStatus);
    setApplicationState(RELOGIN_FAILED);
}

// A relogin's completion counts only while the relogin is still what the
// controller waits for (a logout may have come in between); then the
// refresh has ended. Otherwise the context is just released.
bool zemvoMain::takeReloginCompletion(ZemvoLoginContext *ls)
{
    if (!ls)
        return false;
    if (m_appState != RELOGIN_STARTED || ls != m_awaitedRelogin) {
        ls->deleteLater();
        return false;
    }
    m_awaitedRelogin = nullptr;
    m_lastRefreshTime = ZemvoWallClock::seconds();
    if (!m_statusTimer.isActive() && m_session)
        m_statusTimer.start();
    return true;
}

void zemvoMain::slotReloginDone(ZemvoLoginContext *ls)
{
    if (!takeReloginCompletion(ls))
        return;
    if (ls->unlockFailed) {
        ls->deleteLater();
        completeLogout(false, ZemvoLoginMode::LOGIN_NATIVE, QString());
        return;
    }
    if (ls->result != 1 || ls->apiStatus != 0) {
        reloginFailed(ls);
        return;
    }
    m_reloginBackoffCount = 0;
    m_reloginTime = ZemvoWallClock::seconds();
    emit signalOnlineFlag(true);
    if (ssoChecksLoggedOut(ls, ZemvoRuntime::signedInUserName()))
        return;
    if (ls->forceUpgrade) {
        loginReceiptProcessActions(ls);
        ZemvoRuntime::logoutSwitchboard(false);
        ls->deleteLater();
        completeLogout(false, ZemvoLoginMode::LOGIN_NATIVE, QString());
        return;
    }
    // The context has renewed the session's push-channel token, network id
    // and information version.
    if (!ls->sessionValueC.isEmpty())
        qCInfo(lcApp).noquote() << "RELOGIN: Switchboard new session token provided, will update token.";
    loginReceiptProcessActions(ls);
    checkNetworkConfigUpdate(ls);
    ls->deleteLater();
}

void zemvoMain::reloginFailed(ZemvoLoginContext *ls)
{
    backOffRelogin(ls->httpStatus);
    emit signalOnlineFlag(false);
    ZemvoRuntime::loginTaskService();
    const bool sso = ZemvoSettings::hasSsoNetworkId(*m_userSettings);
    const int status = ls->apiStatus;
    const QString text = ls->resultText;
    ls->deleteLater();
    if (status == 3 || status == 4) {
        showError(text, QString());
        completeLogout(false, sso ? ZemvoLoginMode::LOGIN_SSO_KICKOUT : ZemvoLoginMode::LOGIN_NATIVE, QString());
    } else if (status == 56) {
        showError(text, QString());
        completeLogout(false, sso ? ZemvoLoginMode::LOGIN_SSO_EXPIRED : ZemvoLoginMode::LOGIN_NATIVE, QString());
    }
}

void zemvoMain::slotRefreshSettings()
{
    if (!isReloginState(m_appState))
        return;
    startSettingsRefresh();
}

void zemvoMain::refreshSettingsDone(ZemvoLoginContext *ls)
{
    if (!takeReloginCompletion(ls))
        return;
    if (ls->result == 1 && ls->apiStatus == 0) {
        m_reloginBackoffCount = 0;
        m_reloginTime = ZemvoWallClock::seconds();
        emit signalOnlineFlag(true);
        configureFileTransfer(ls);
        setApplicationState(RELOGIN_COMPLETE);
        setApplicationState(STARTED);
        if (m_servicesLoginAfterRefresh) {
            m_servicesLoginAfterRefresh = false;
            loginMessageServices();
        }
    } else {
        backOffRelogin(ls->httpStatus);
    }
    ls->deleteLater();
}

void zemvoMain::slotAdminSettingsUpdate(uint delay)
{
    m_reloginTime = ZemvoWallClock::seconds() + qint64(delay) - kOnlineReloginSeconds;
    qCInfo(lcApp).noquote() << QStringLiteral("RELOGIN BACKOFF: From admin settings update, Delay = %1 secs.").arg(delay);
}

void zemvoMain::restartServicesAndRelogin()
{
    ZemvoRuntime::loginTaskService();
    if (!Session::activeSession())
        return;
    // A settings refresh on the new server renews the session, and with it
    // the push channel's token: the services log in with its answer, as a
    // login made before it would hold the old token.
    if (m_randomServerForced && isReloginState(m_appState)) {
        m_servicesLoginAfterRefresh = true;
        startSettingsRefresh();
    } else {
        loginMessageServices();
    }
    m_randomServerForced = false;
}

// A logout asked for just before may still be on its way to the message
// service's workers: the service then still reads as logged in, and a push
// channel login now would be cut by it. The login follows its end instead.
void zemvoMain::loginMessageServices()
{
    if (m_messageLogoutPending)
        m_messageLoginAfterLogout = true;
    else if (ZemvoRuntime::isMessageServiceLoggedIn())
        loginPushChannel();
    else
        ZemvoRuntime::loginMessageService();
}

// The message service has ended a logout: a restart that waited for it
// logs the service in again.
void zemvoMain::messageServiceLoggedOut()
{
    m_messageLogoutPending = false;
    if (!m_messageLoginAfterLogout)
        return;
    m_messageLoginAfterLogout = false;
    if (Session::activeSession())
        ZemvoRuntime::loginMessageService();
}

void zemvoMain::loginPushChannel()
{
    if (!m_dutyTimer.isActive() && m_session)
        m_dutyTimer.start();
    bool presence = ZemvoSettings::getPresence(*m_userSettings, ZemvoRuntime::getEnvironmentMgr());
    if (presence) {
        checkDesktopLock(false);
        presence = !m_desktopLocked;
    }
    const Session::Ptr session = Session::activeSession();
    if (!session)
        return;
    const QJsonObject identity = ZemvoServerSessionCodec::activeSessionIdentityJson(false);
    ZemvoRuntime::loginSwitchboard(identity.value(QStringLiteral("uname")).toString(),
                                   identity.value(QStringLiteral("appid")).toString(), session->authToken(),
                                   session->networkId(), presence);
}

void zemvoMain::stopRuntimeServices(int reason)
{
    if (Session::activeSession()) {
        ZemvoRuntime::logoutSwitchboard(false);
        // Only a service that is logged in reports the end of its logout.
        if (ZemvoRuntime::isMessageServiceLoggedIn())
            m_messageLogoutPending = true;
        ZemvoRuntime::logoutMessageService(reason);
    }
    ZemvoRuntime::logoutTaskService();
}

void zemvoMain::switchToRandomServer()
{
    const QString host = m_serverModel->getRandomServer();
    if (!host.isEmpty())
        m_serverModel->changeServer(host, true);
}

void zemvoMain::slotClientSleepHandler(bool isSleep)
{
    if (isSleep) {
        if (m_appState == SLEEP)
            return;
        setApplicationState(SLEEP);
        ZemvoRuntime::logoutSwitchboard(false);
        return;
    }
    if (m_appState == WAKE)
        return;
    setApplicationState(WAKE);
    ZemvoRuntime::resetTaskNetwork();
    ZemvoRuntime::resetMessageNetwork();
    m_reloginTime = ZemvoWallClock::seconds() - kOnlineReloginSeconds;
}

void zemvoMain::scheduleCloseSession()
{
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(100);
    connect(timer, &QTimer::timeout, this, &zemvoMain::slotCloseSession);
    timer->start();
}

void zemvoMain::slotCloseSession()
{
    Session::closeSession(true);
    if (QObject *timer = sender())
        timer->deleteLater();
}

// The logout's first stage: the conversations are backed up; the logout
// proper runs once that request completed, whether it succeeded or not.
void zemvoMain::slotLogout(bool isclosing, ZemvoLoginMode::Mode mode, int exitCode)
{
    // A single sign-on user who signs out leaves the provider's session too.
    if (!isclosing && mode == ZemvoLoginMode::LOGIN_NATIVE && ZemvoSettings::hasSsoNetworkId(*m_userSettings))
        m_oidcWorkFlow->ssoLogout();
    auto *backup = new ZemvoConvoBackupContext();
    connect(backup, &ZemvoConvoBackupContext::signalRequestCompleted, this,
            [this, isclosing, mode, exitCode](ZemvoConvoBackupContext *done) {
                done->deleteLater();
                completeLogout(isclosing, mode, QString());
                if (isclosing)
                    QCoreApplication::exit(exitCode);
            },
            Qt::QueuedConnection);
    if (!ZemvoRuntime::makeRequest(backup, false, 0)) {
        delete backup;
        completeLogout(isclosing, mode, QString());
        if (isclosing)
            QCoreApplication::exit(exitCode);
    }
}

void zemvoMain::completeLogout(bool isclosing, ZemvoLoginMode::Mode mode, const QString &text)
{
    // A sign-on that expired or whose tokens do not match leaves nothing a
    // web page could sign in with again.
    if (mode == ZemvoLoginMode::LOGIN_SSO_EXPIRED || mode == ZemvoLoginMode::LOGIN_AUTH_TOKEN_MISMATCH) {
        qCDebug(lcApp, "SSO LOGOUT: clearing cookies.");
        ZemvoOIDCWorkFlow::clearWebCookies();
    }
    const bool sessionActive = bool(Session::activeSession());
    if (sessionActive)
        purgeTempFiles(true);
    endCallForLogout();
    m_statusTimer.stop();
    m_dutyTimer.stop();
    emit signalLoggingout();
    emit signalOnlineFlag(false);
    stopSessionServices(isclosing);
    setApplicationState(LOGOUT);
    delete m_relationalModel;
    m_relationalModel = nullptr;
    forgetCredentialsOnLogout(isclosing);
    QCoreApplication::processEvents();
    if (m_quickMain)
        m_quickMain->resetSessionModels();
    m_sessionModelsAttached = false;
    if (sessionActive)
        ZemvoRuntime::signOut();
    m_session = nullptr;
    m_reloginBackoffCount = 0;
    m_databaseLoadPending = true;
    m_provisionedSignIn = false;
    m_heldForIdConnect = false;
    m_loginSynchronisation = false;
    m_networkRefreshPending = false;
    m_messageLoginAfterLogout = false;
    m_servicesLoginAfterRefresh = false;
    m_convoRestoreFailures = 0;
    m_convoRestoreRetryTime = 0;
    m_reloginTime = 0;
    updateTrayAndNotify(false, nullptr);
    if (m_quickMain && !isclosing) {
        const bool sso = ZemvoSettings::hasSsoNetworkId(*m_userSettings);
        if (mode == ZemvoLoginMode::LOGIN_NATIVE && sso)
            mode = ZemvoLoginMode::LOGIN_SSO_KICKOUT;
        callFrontController("stopSession", {int(mode), text});
        m_dashboard->slotIsServerConnected(true);
    }
    if (m_pendingRegistration) {
        releasePreRegistrationData(m_pendingRegistration);
        delete m_pendingRegistration;
        m_pendingRegistration = nullptr;
    }
    // The next account's settings must apply even when the server stamped
    // them before this one's.
    if (EnvironmentMgr *env = ZemvoRuntime::getEnvironmentMgr())
        env->resetLastSettingsStamp();
    ZemvoDBAdapter::closeDatabase();
    QCoreApplication::processEvents();
    if (!isclosing && m_preferences->randomizeDomains())
        switchToRandomServer();
    if (EnvironmentMgr *env = ZemvoRuntime::getEnvironmentMgr())
        env->clearComplianceConfig();
}

// The services of the session stop: shredder, push channel (its pending
// uploads failed first), message and file transfer services; the task
// service only when the program closes.
void zemvoMain::stopSessionServices(bool isclosing)
{
    ZemvoRuntime::stopShredder();
    ZemvoRuntime::clearUploadRequests();
    ZemvoRuntime::logoutSwitchboard(false);
    ZemvoRuntime::logoutMessageService(kMessageServiceLogoutReason);
    if (isclosing)
        ZemvoRuntime::logoutTaskService();
    // Running transfers stop; a download that did not end stays a partial
    // file, never taken for the attachment.
    ZemvoRuntime::logoutFileTransferService();
    if (ZemvoUserStatusRefreshMgr *refresh = ZemvoRuntime::getUserStatusRefreshMgr())
        refresh->clearResponses();
}

// Unless the user chose to stay signed in, nothing that opens the account
// without its password outlives the logout.
void zemvoMain::forgetCredentialsOnLogout(bool isclosing)
{
    if (ZemvoSettings::hasSsoNetworkId(*m_userSettings))
        return;
    if (!isclosing)
        ZemvoSettings::setAutoLogin(*m_userSettings, false);
    const bool autoLoginOn = ZemvoSettings::isAutoLoginEnabled(*m_userSettings);
    if (!autoLoginOn)
        removeCredentialCaches();
    ZemvoSettings::setRememberPassword(*m_userSettings, autoLoginOn);
    if (EnvironmentMgr *env = ZemvoRuntime::getEnvironmentMgr())
        ZemvoSettings::setAlwaysReauthDisplay(*m_userSettings, env->alwaysReauthenticate());
}

// ---- resets ----

void zemvoMain::slotResetDevice()
{
    m_preferences->setEnableZOAProxy(false);
    m_preferences->setForceZOA(false);
    EnvironmentMgr *env = ZemvoRuntime::getEnvironmentMgr();
    if (env)
        env->setForceZOA(false);
    // A proxy still starting is stopped too: its start would otherwise bring
    // the tunnel up after the reset switched it off.
    if (ZemvoProxyMgr *proxy = ZemvoRuntime::getProxyMgr(); proxy && (proxy->isRunning() || proxy->isStarting()))
        haltZOAProxy();
    ZemvoRuntime::loginTaskService();
    ZemvoRuntime::cancelSuperShred();
    slotResetAccount(true, false);
    if (env)
        env->clear();
    for (QSettings *store : {bootstrapStore(), defaultBootstrapStore(), serverListStore()}) {
        store->clear();
        store->sync();
    }
    callFrontController("resetAndShowInitialScreen");
    m_preferences->reset();
    resetUserInterfaceState();
    ZemvoLogger::clearLogs();
    ZemvoSettings::setSsoNetworkId(*m_userSettings, QString());
}

// What the window kept of the previous account in memory: the sign-in
// progress, the tours seen (saved again with the next account's tour
// otherwise) and the analytics session.
void zemvoMain::resetUserInterfaceState()
{
    m_dashboard->resetLoginProgress();
    if (!m_quickMain)
        return;
    if (CoachMarkMgr *coachMarks = m_quickMain->coachMarkMgr())
        coachMarks->reset();
    if (AnalyticsManager *analytics = m_quickMain->analyticsManager())
        analytics->shutdown();
}

void zemvoMain::slotResetAccount(bool resetUI, bool excludePsiphonFiles)
{
    if (resetUI) {
        if (!m_session && m_appState != LOGIN_STARTED && m_appState != LOGIN_FAILED) {
            ZemvoSettings::setLastSuccessfulUser(*m_userSettings, QString());
            callFrontController("resetAndShowInitialScreen");
        } else {
            completeLogout(false, ZemvoLoginMode::LOGIN_RESET, QString());
        }
    }
    m_appState = LOGOUT;
    ZemvoAppContext::closeAccount();
    ZemvoAppContext::resetAccountFiles(excludePsiphonFiles);
    // The previous account's cached password and store key go with it.
    m_userSettings->forgetCachedCredentials();
    m_userSettings->clear();
    m_userSettings->sync();
    m_dashboard->setMyUserId(QString());
}

void zemvoMain::slotResetAccountAndLogin(QString userid, QString pass)
{
    qCInfo(lcApp).noquote() << "resetting account";
    slotResetAccount(true, false);
    qCInfo(lcApp).noquote() << "trying to register device";
    slotLoginStart(userid, pass, QString(), QStringLiteral("slotResetAccountAndLogin()"));
}
