// A sign-in from the settled network configuration to the started state:
// the sign-up's steps that come first, the store load (or the restore of a
// device backup handed over by another device), the contact restore, the
// network invites and network information, the first duties of a started
// session; and the 15 s duty
// tick: backups, the open conversation's members, the calls shown as
// running, and the desktop lock.
#include "zemvoMain.h"

#include "ATORegistrationHelper.h"
#include "DeviceProvisioningData.h"
#include "UserSelfProvisioningHelper.h"

#include "ActiveConvoController.h"
#include "DashboardData.h"
#include "DesktopLockProbe.h"
#include "ServerModel.h"
#include "Settings.h"
#include "ZemvoAppLog.h"
#include "ZemvoConvoBackupContext.h"
#include "zemvoQuickMain.h"

#include "EnvironmentMgr.h"
#include "ZemvoAccount.h"
#include "ZemvoAppContext.h"
#include "ZemvoAudioVideoControlMgr.h"
#include "ZemvoContactMan.h"
#include "ZemvoKeyPairFactory.h"
#include "ZemvoUser.h"
#include "ZemvoConvoRestoreContext.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoLoginContext.h"
#include "ZemvoMessageService.h"
#include "ZemvoNetworkInfoGetContext.h"
#include "ZemvoNetworkInvitesGetContext.h"
#include "ZemvoRuntime.h"
#include "ZemvoSession.h"
#include "ZemvoSettings.h"
#include "ZemvoSwitchboardService.h"
#include "ZemvoUserStatusRefreshMgr.h"
#include "ZemvoWallClock.h"

#include <QSqlRelationalTableModel>

using ZemvoCore::ZemvoRuntime;
using Session = ZemvoCore::ZemvoSession;

namespace {
// Presence states the front controller reports.
constexpr int kPresenceAvailable = 1;
constexpr int kPresenceAway = 2;
// The services report from their worker threads.
constexpr auto kQueuedOnce = Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection);
} // namespace

// The services' states drive the last steps of a sign-in: the push channel
// logs in once the message service has, and the first synchronisation it
// ends completes the login.
void zemvoMain::connectRuntimeServices()
{
    // By name, as the front controller wires the same pairs once the main
    // window exists: a unique connection by name sees that one and adds no
    // second, so each state is handled once.
    if (ZemvoMessageService *messages = ZemvoRuntime::getMessageService())
        connect(messages, SIGNAL(signalState(ZemvoServiceState,int)), this,
                SLOT(slotMessageServiceState(ZemvoServiceState,int)), kQueuedOnce);
    if (ZemvoSwitchboardService *channel = ZemvoRuntime::getSwitchboardService()) {
        connect(channel, SIGNAL(signalState(ZemvoServiceState,SBSessionStatus,QString,qlonglong)), this,
                SLOT(slotSwitchboardServiceState(ZemvoServiceState,SBSessionStatus,QString,qlonglong)), kQueuedOnce);
        connect(channel, &ZemvoSwitchboardService::signalAdminSettingsUpdate, this, &zemvoMain::slotAdminSettingsUpdate,
                kQueuedOnce);
    }
    connectExpiryLimits();
}

void zemvoMain::connectExpiryLimits()
{
    if (EnvironmentMgr *env = ZemvoRuntime::getEnvironmentMgr()) {
        connect(env, &EnvironmentMgr::onMaxMessageTTLChanged, this, &zemvoMain::applyMessageTTLSettings,
                kQueuedOnce);
        connect(env, &EnvironmentMgr::onMaxMessageBORChanged, this, &zemvoMain::applyMessageTTLSettings,
                kQueuedOnce);
    }
}

void zemvoMain::slotFinishNetworkConfig(bool doHealthCheck, bool forceZOA, bool restartServices, bool proxyStarted,
                                        const QString &proxyStatusText)
{
    if (!checkProxyAfterNetworkConfig(doHealthCheck, forceZOA, restartServices, proxyStarted, proxyStatusText))
        return;
    if (!m_databaseLoadPending) {
        finishLogin();
        return;
    }
    ZemvoRuntime::loginTaskService();
    if (EnvironmentMgr *env = ZemvoRuntime::getEnvironmentMgr())
        ZemvoSettings::setForceDeviceLockout(*m_userSettings, env->forceDeviceLockout().toInt());
    if (m_passwordChangeReceived) {
        emit signalPasswordChangeReceived();
        m_passwordChangeReceived = false;
    }
    ZemvoSettings::resetFailedLoginAttempts(*m_userSettings);
    // The contact manager asks for profiles and user statuses as it
    // restores and meets users.
    if (ZemvoCore::ZemvoContactMan *contacts = ZemvoCore::ZemvoContactMan::current()) {
        connect(contacts, &ZemvoCore::ZemvoContactMan::signalGetProfile, this, &zemvoMain::slotGetProfiles, kQueuedOnce);
        connect(contacts, &ZemvoCore::ZemvoContactMan::signalGetUserStatus, this, &zemvoMain::slotGetUserStatus, kQueuedOnce);
    }
    m_firstConfiguration = false;
    m_databaseLoadPending = false;
    // A sign-up that waits for the user to connect an identity shows that
    // step; the sign-in goes on to the store once the step has ended.
    if (m_selfProvisioning->idConnectPending()) {
        qCInfo(lcApp).noquote() << "SIGN-UP: waiting for the identity connect step.";
        m_heldForIdConnect = true;
        zemvoQuickMain::invokeMainWindow("showIdConnectScreen");
        return;
    }
    startDatabaseLoad();
}

void zemvoMain::slotIdConnectEnded()
{
    if (!m_heldForIdConnect)
        return;
    m_heldForIdConnect = false;
    if (m_appState == LOGIN_STARTED)
        startDatabaseLoad();
}

void zemvoMain::setPendingProvisioning(std::unique_ptr<DeviceProvisioningData> data)
{
    m_provisioning = std::move(data);
}

void zemvoMain::startDatabaseLoad()
{
    // The sign-up asks about the contact finder before the store loads.
    if (m_selfProvisioning->state() == UserSelfProvisioningHelper::ContactFinderStep
        && !m_selfProvisioning->isFinished()) {
        qCInfo(lcApp).noquote() << "SIGN-UP: the contact finder step goes first.";
        m_selfProvisioning->contactFinderDisabled();
        return;
    }
    ZemvoRuntime::markLoginTime(false);
    ZemvoRuntime::markLoadTime(true);
    if (m_provisioning)
        ZemvoSettings::clearDeviceRestoreInProgress(*m_userSettings);
    const bool onDemand = ZemvoSettings::getCacheSettingsEnabled(*m_userSettings);
    // A handed-over backup fills the store instead of the ordinary load.
    DeviceBackup *backup = m_provisioning ? m_provisioning->backup() : nullptr;
    DeviceTransferStats *stats = m_provisioning ? m_provisioning->restoreStats() : nullptr;
    if (!ZemvoRuntime::loadSignedInStore(onDemand, this, [this](bool loaded) { storeLoadDone(loaded); }, backup,
                                         stats))
        storeLoadDone(false);
}

// A store that did not load stops the sign-in: going on would receive into
// conversations and users that are not in memory and store them twice.
void zemvoMain::storeLoadDone(bool loaded)
{
    ZemvoRuntime::markLoadTime(false);
    if (!loaded && m_provisioning) {
        failDeviceRestore();
        return;
    }
    if (!loaded) {
        const QString text = tr("The messages stored on this device could not be loaded, so the sign-in has stopped. "
                                "Please sign in again.");
        qCCritical(lcApp).noquote() << "DATABASE LOAD: failed, the sign-in stops.";
        showError(text, QString());
        completeLogout(false, ZemvoLoginMode::LOGIN_NATIVE, text);
        return;
    }
    const Session::Ptr session = Session::activeSession();
    m_session = session.get();
    if (!session) {
        qCCritical(lcApp).noquote() << "ERROR: Session is invalid/null.";
        return;
    }
    emit signalActiveSessionCreated();
    emit signalUserListUpdated();
    if (m_provisioning) {
        adoptProvisionedContacts(session->account());
        slotContactManagementDone();
        return;
    }
    ZemvoCore::ZemvoContactMan *contacts = ZemvoCore::ZemvoContactMan::current();
    if (!contacts) {
        slotContactManagementDone();
        return;
    }
    // Connected before the restore starts: it completes on the contact
    // manager's thread and may announce before this thread runs again.
    const QMetaObject::Connection done = connect(contacts, &ZemvoCore::ZemvoContactMan::signalContactRestoreComplete,
                                                 this, &zemvoMain::slotInitialContactRestoreComplete, kQueuedOnce);
    if (contacts->restoreContactsIfNewer(m_contactBackupVersion))
        return;
    disconnect(done);
    slotContactManagementDone();
}

// The store holds the handed-over contacts: their backup's version is the
// account's, and the backup itself is let go.
void zemvoMain::adoptProvisionedContacts(ZemvoCore::ZemvoAccount *account)
{
    m_contactBackupVersion = m_provisioning->contactBackupVersion();
    m_provisioning.reset();
    m_provisionedSignIn = true;
    if (!account)
        return;
    account->bVersion = m_contactBackupVersion;
    account->setModified(true);
    account->Save();
}

// The handed-over backup could not be restored: the device starts afresh
// and must be added again.
void zemvoMain::failDeviceRestore()
{
    const QString error = m_provisioning->restoreStats()->errorText;
    m_provisioning.reset();
    slotResetDevice();
    showError(tr("Application restoration has failed due to device synchronization data errors, your application "
                 "has been reset. Error = %1")
                  .arg(error),
              tr("DEVICE RESTORE FAILED"));
    callFrontController("syncingDevice", {true, true});
}

void zemvoMain::slotInitialContactRestoreComplete()
{
    if (ZemvoCore::ZemvoContactMan *contacts = ZemvoCore::ZemvoContactMan::current())
        disconnect(contacts, &ZemvoCore::ZemvoContactMan::signalContactRestoreComplete, this,
                   &zemvoMain::slotInitialContactRestoreComplete);
    if (const Session::Ptr session = Session::activeSession())
        if (session->account())
            m_contactBackupVersion = session->account()->bVersion;
    slotContactManagementDone();
}

void zemvoMain::slotContactManagementDone()
{
    if (ZemvoCore::ZemvoContactMan *contacts = ZemvoCore::ZemvoContactMan::current()) {
        if (m_contactBackupVersion == -1)
            contacts->setNeedsBackup();
        else
            contacts->restoreContactsIfNewer(m_contactBackupVersion);
    }
    qCInfo(lcApp).noquote() << "NETWORK INVITES GET: Checking for network invites in getContactManagementDone";
    auto *invites = new ZemvoNetworkInvitesGetContext(0);
    connect(invites, &ZemvoNetworkInvitesGetContext::signalRequestCompleted, this, &zemvoMain::slotNetworkInvitesDone,
            Qt::QueuedConnection);
    if (!ZemvoRuntime::makeRequest(invites, false, 0))
        delete invites;
    // A device signing in for the first time restores the conversations
    // the account keeps on the server, unless another device handed them
    // over.
    if (m_provisionedSignIn || !ZemvoSettings::getFirstLogin(*m_userSettings)) {
        finishLogin();
        return;
    }
    startConvoRestore();
}

void zemvoMain::startConvoRestore()
{
    auto *context = new ZemvoConvoRestoreContext();
    connect(context, &ZemvoConvoRestoreContext::signalRequestCompleted, this, &zemvoMain::slotConvoRestoreDone,
            Qt::QueuedConnection);
    if (!ZemvoRuntime::makeRequest(context, false, 0)) {
        delete context;
        retryConvoRestoreLater();
    }
}

namespace {
// No answer, or one the server gives while it cannot serve: the restore
// may work a moment later. Anything else is the server's answer about the
// backup.
bool isTransientFailure(const ZemvoRequestContext *context)
{
    const int http = context->httpStatus;
    return context->networkError != 0 || http == 0 || http == 408 || http == 429 || http >= 500;
}
} // namespace

// A failed restore is tried again after a random delay that grows with
// each consecutive failure, as the relogin does; the status tick starts
// it. Only a definite refusal resets the account: a moment without network
// must not cost the user the device's registration.
void zemvoMain::slotConvoRestoreDone(ZemvoConvoRestoreContext *context)
{
    if (!context)
        return;
    context->deleteLater();
    // The sign-in ended while the request was on its way.
    if (m_appState != LOGIN_STARTED)
        return;
    if (context->result == 1 && context->apiStatus == 0) {
        m_convoRestoreFailures = 0;
        finishLogin();
    } else if (isTransientFailure(context)) {
        qCWarning(lcApp).noquote() << QStringLiteral("CONVO RESTORE: failed (HttpStatus = %1), will retry.")
                                          .arg(context->httpStatus);
        retryConvoRestoreLater();
    } else {
        m_convoRestoreFailures = 0;
        slotResetAccount(true, false);
        showError(tr("Secure Rooms and Conversations could not be restored on this device due to specified error, "
                     "so you are being logged out of account. Please contact administrator for further "
                     "assistance. Error = ")
                      + context->resultText,
                  QString());
    }
}

void zemvoMain::retryConvoRestoreLater()
{
    if (m_convoRestoreFailures < kMaxBackoffCount)
        ++m_convoRestoreFailures;
    const int delay = ZemvoAppContext::randomBackoffSeconds(int(m_convoRestoreFailures));
    m_convoRestoreRetryTime = ZemvoWallClock::seconds() + delay;
    qCInfo(lcApp).noquote() << QStringLiteral("CONVO RESTORE BACKOFF: Delay = %1 secs").arg(delay);
    if (!m_statusTimer.isActive())
        m_statusTimer.start();
}

// Run by the status tick.
void zemvoMain::retryConvoRestoreIfDue()
{
    if (m_convoRestoreRetryTime == 0 || ZemvoWallClock::seconds() < m_convoRestoreRetryTime)
        return;
    m_convoRestoreRetryTime = 0;
    if (m_appState == LOGIN_STARTED)
        startConvoRestore();
}

void zemvoMain::finishLogin()
{
    if (m_appState == LOGIN_STARTED) {
        setApplicationState(LOGIN_COMPLETE);
        m_session = Session::activeSession().get();
        delete m_relationalModel;
        m_relationalModel = new QSqlRelationalTableModel(nullptr, ZemvoDBAdapter::getDatabase());
        if (m_loginSynchronisation) {
            attachSessionModelsAhead();
            ZemvoRuntime::loginMessageService();
        } else {
            enterStarted();
        }
        applyMessageTTLSettings();
    } else if (m_appState == RELOGIN_STARTED) {
        // A settings refresh started on the way here (a proxy stopped or
        // a server forced) holds this state: its completion moves on, or
        // its answer would arrive after the start and be lost.
        if (settingsRefreshInFlight())
            return;
        setApplicationState(RELOGIN_COMPLETE);
        m_servicesLoginAfterRefresh = false;
        loginMessageServices();
        enterStarted();
    }
}

void zemvoMain::enterStarted()
{
    const Session::Ptr session = Session::activeSession();
    bool entered = false;
    if (m_appState == LOGIN_COMPLETE) {
        startUserSession();
        if (!m_networkRefreshPending && session)
            requestNetworkInfo(session->networkId(), session->networkVersion(), false);
        ZemvoRuntime::markElapsed(false);
        setApplicationState(STARTED);
        runFirstDuties();
        entered = true;
    } else if (m_appState == RELOGIN_COMPLETE) {
        setApplicationState(STARTED);
        if (!m_networkRefreshPending && session)
            requestNetworkInfo(session->networkId(), session->networkVersion(), true);
        entered = true;
    }
    if (m_networkRefreshPending && m_appState == STARTED) {
        qCInfo(lcApp).noquote() << QString(81, QLatin1Char('/'));
        qCInfo(lcApp).noquote() << "APPLICATION STATE ON REFRESH: " + stateText(m_appState);
        // The switch signs the services in again on the new server, and
        // the flag makes that restart re-read the settings there.
        m_randomServerForced = true;
        const QString host = m_serverModel->getRandomServer();
        if (!host.isEmpty())
            m_serverModel->forceServer(host);
        m_networkRefreshPending = false;
        if (entered && session)
            requestNetworkInfo(session->networkId(), session->networkVersion(), true);
        return;
    }
    m_lastRefreshTime = ZemvoWallClock::seconds();
    if (!m_statusTimer.isActive() && m_session)
        m_statusTimer.start();
}

// What a started session does once: the pending device-add and
// account-takeover requests of the login reply, the key pairs, the
// shredder and the update check.
void zemvoMain::runFirstDuties()
{
    // Without a request the window hides any request box still shown.
    const bool deviceAdd = ZemvoLoginContext::deviceSyncPending;
    callFrontController("slotDeviceAddRequest", {deviceAdd && ZemvoLoginContext::acceptMessageBackup, !deviceAdd});
    if (ZemvoLoginContext::atoRequestPending) {
        if (ZemvoLoginContext::atoCode.isEmpty())
            qCInfo(lcApp).noquote() << "Error, an ATO request is pending, but no code was provided";
        else
            m_atoHelper->slotAtoDeviceAdd(!ZemvoLoginContext::atoHideRequest, ZemvoLoginContext::atoCode, QString());
    }
    if (const auto keyPairs = ZemvoCore::ZemvoKeyPairFactory::instance())
        keyPairs->replenishKeyPairs(0);
    ZemvoRuntime::startShredder();
    callFrontController("syncingDevice", {true, true});
    if (m_provisionedSignIn) {
        ZemvoSettings::clearDeviceRestoreInProgress(*m_userSettings);
        m_provisionedSignIn = false;
    }
    slotAutoUpdateCheck();
}

bool zemvoMain::requestNetworkInfo(const QString &networkId, int version, bool resetInfoFlag)
{
    Q_UNUSED(resetInfoFlag);
    const Session::Ptr session = Session::activeSession();
    ZemvoCore::ZemvoAccount *account = session ? session->account() : nullptr;
    if (!account)
        return false;
    if (account->networkId == networkId && account->networkVersion >= version)
        return false;
    if (account->networkId != networkId) {
        account->networkId = networkId;
        account->setModified(true);
        account->Save();
    }
    auto *context = new ZemvoNetworkInfoGetContext(0);
    connect(context, &ZemvoNetworkInfoGetContext::signalRequestCompleted, this,
            [](ZemvoNetworkInfoGetContext *done) {
                if (done->result != 1 || done->apiStatus != 0)
                    qCCritical(lcApp).noquote() << "Get network info failed";
                done->deleteLater();
            },
            Qt::QueuedConnection);
    if (!ZemvoRuntime::makeRequest(context, false, 0)) {
        delete context;
        return false;
    }
    return true;
}

void zemvoMain::slotDutyTick()
{
    if (m_appState != STARTED)
        return;
    ++m_dutyRuns;
    auto *backup = new ZemvoConvoBackupContext();
    backup->autoDelete = true;
    if (!ZemvoRuntime::makeRequest(backup, true, 0))
        delete backup;
    if (ZemvoCore::ZemvoContactMan *contacts = ZemvoCore::ZemvoContactMan::current())
        contacts->startContactBackup();
    checkOpenConvoUsers();
    // A call shown as running that ended while the user was not in it
    // would stay shown; the user's own call is followed by the call
    // window instead.
    if (!m_dashboard->inCall())
        if (ZemvoCore::ZemvoAudioVideoControlMgr *calls = ZemvoRuntime::getAudioVideoControlMgr())
            calls->checkActiveCallsStatus();
    checkDesktopLock(true);
}

// The members of the conversation on screen get their status asked for
// when it is due, so the user sees who left or changed keys.
void zemvoMain::checkOpenConvoUsers()
{
    ActiveConvoController *open = m_quickMain ? m_quickMain->convoActivator() : nullptr;
    const QString vGroupID = open ? open->vgroupID() : QString();
    if (vGroupID.isEmpty())
        return;
    if (ZemvoUserStatusRefreshMgr *refresh = ZemvoRuntime::getUserStatusRefreshMgr())
        refresh->checkConvoUsers(vGroupID);
}

void zemvoMain::checkDesktopLock(bool notify)
{
    const bool locked = m_lockProbe && m_lockProbe->isLocked();
    if (locked == m_desktopLocked)
        return;
    m_desktopLocked = locked;
    if (notify)
        callFrontController("slotPresenceState", {locked ? kPresenceAway : kPresenceAvailable});
}

