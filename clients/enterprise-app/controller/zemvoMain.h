#pragma once

// The application controller: one object on the GUI thread from main to the
// end of the process. It owns the four settings stores, the hidden main
// window, the QML front controller and the status and duty timers, walks the
// application states and turns what the user asks for into runtime calls.
//
// Slots whose work belongs to parts of the program that are not built yet
// (message sending, profiles, administration...)
// are declared with their final signatures and log that they are not
// connected yet.

#include "PendingPasswordFiles.h"
#include "ZemvoLoginMode.h"
#include "ZemvoMessageMetadata.h"
#include "ZemvoServiceState.h"
#include "ZemvoSwitchboardTypes.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <memory>

class ATORegistrationHelper;
class DeviceProvisioningData;
class UserSelfProvisioningHelper;
class ZemvoProFreeWorkFlow;
class ZemvoOIDCWorkFlow;
class ZemvoEnterpriseWorkFlow;
class NewDeviceLink;
class DashboardData;
class DesktopLockProbe;
class ImageCacheAdapter;
class QDBusConnection;
class QMainWindow;
class QSettings;
class Settings;
class TempFilePurger;
class QSqlRelationalTableModel;
class ZemvoApplication;
class ZemvoSettings;
class ZemvoNetworkSettings;
class ZemvoNetworkServers;
class ServerModel;
class zemvoQuickMain;
class WindowsPowerEventFilter;
class TrayNotification;
class TrayNotices;
class ControllerTrayHost;
class NPLProxyAdapter;
class ZemvoWinSparkle;
class ZemvoLoginContext;
class ZemvoRegisterUserContext;
class ZemvoRequestContext;
class ZemvoContactValidateContext;
class ZemvoChangePasswordContext;
class ZemvoSendContext;
class ZemvoAccountInfoGetContext;
class ZemvoNetworkInvitesGetContext;
class ZemvoDeviceSuspendContext;
class ZemvoConvoRestoreContext;
class ZemvoDatabaseLoadContext;
class ZemvoGetNetworkConfigContext;
class ZemvoGetQuickResponsesContext;
class ZemvoGetBotDirectoryContext;
class ZemvoJobContext;
class ZemvoAutoUpdateCheckContext;
class ZemvoProxyStartContext;
struct ZemvoPreRegistrationData;
namespace ZemvoCore {
class ZemvoSession;
class ZemvoConvo;
class ZemvoMessage;
class ZemvoOutbox;
class ZemvoUser;
class ZemvoAccount;
} // namespace ZemvoCore

class zemvoMain : public QObject
{
    Q_OBJECT
public:
    enum AppState {
        UNINITIALIZED = 0,
        INITIALIZED = 1,
        LOGIN_STARTED = 2,
        LOGIN_COMPLETE = 3,
        LOGIN_FAILED = 4,
        RELOGIN_STARTED = 5,
        RELOGIN_COMPLETE = 6,
        RELOGIN_FAILED = 7,
        STARTED = 8,
        LOGOUT = 9,
        SUSPENDING = 10,
        SLEEP = 11,
        WAKE = 12,
        NETWORK_BEARER_OFFLINE = 13,
        NETWORK_BEARER_ONLINE = 14,
    };
    Q_ENUM(AppState)

    static constexpr int kStatusIntervalMs = 960;
    // The client version the sign-in announces (5.98.4 build 1).
    static constexpr int kClientVersion = 5980401;
    // A signed-in session reaches the server again after this long; one
    // that never reached it (offline) is retried sooner.
    static constexpr qint64 kOnlineReloginSeconds = 1800;
    static constexpr qint64 kOfflineReloginSeconds = 120;
    static constexpr quint64 kMaxBackoffCount = 7;
    static constexpr qint64 kNoNetworkRetrySeconds = 20;
    static constexpr int kDutyIntervalMs = 15000;
    static constexpr int kUpdateCheckIntervalMs = 7200000;

    ~zemvoMain() override;

    // Creates the controller on the first call. A call made while the
    // controller is being constructed returns null.
    static zemvoMain *instance();
    // The controller if it exists; never creates it.
    static zemvoMain *existing();

    // What a kick from the push channel shows and does.
    enum class KickAction { Logout, Relogin };
    struct KickNotice {
        QString title;
        QString text; // empty: nothing is shown
        KickAction action;
        ZemvoLoginMode::Mode mode;
    };
    static KickNotice kickNotice(int code, const QString &reason);

    static QString stateText(int state);
    static bool isLoginAcceptedState(int state);
    static bool isReloginState(int state);

    void attachApplication(ZemvoApplication *app);
    void attachPowerEvents(const QDBusConnection &bus);
    void showError(const QString &text, const QString &title);

    Q_INVOKABLE int applicationState() const { return m_appState; }
    zemvoQuickMain *quickMain() const { return m_quickMain; }
    // The front controller the controller asks to show and change things;
    // the start-up makes the program's own.
    void attachFrontController(zemvoQuickMain *quick);
    // The start-up's window side up to loading the main window: the calling
    // adapter, the front controller and the tray.
    void createFrontController();
    // The network's expiry limits, whenever they change, bring the
    // one-to-one conversations down to them.
    void connectExpiryLimits();
    ZemvoSettings *userSettings() const { return m_userSettings; }
    QSettings *bootstrapStore() const;
    QSettings *defaultBootstrapStore() const;
    QSettings *serverListStore() const;
    ServerModel *serverModel() const { return m_serverModel; }
    // The account takeover's pending registration and code alert.
    ATORegistrationHelper *atoHelper() const { return m_atoHelper; }
    ZemvoOIDCWorkFlow *oidcWorkFlow() const { return m_oidcWorkFlow; }
    ZemvoEnterpriseWorkFlow *enterpriseWorkFlow() const { return m_enterpriseWorkFlow; }
    NewDeviceLink *newDeviceLink() const { return m_newDeviceLink; }
    // Where a self-provisioning sign-up stands.
    UserSelfProvisioningHelper *selfProvisioningHelper() const { return m_selfProvisioning; }
    // A device backup handed over by another device of the account: the
    // next sign-in fills the store from it instead of the server's
    // backups, and lets it go once the store holds it.
    void setPendingProvisioning(std::unique_ptr<DeviceProvisioningData> data);
    bool hasPendingProvisioning() const { return bool(m_provisioning); }
    // The answer to a proxy that cannot start with this configuration: the
    // four settings stores are emptied so that the next start configures
    // the client afresh.
    Q_INVOKABLE void clearSettingsStores();
    const QTimer &statusTimer() const { return m_statusTimer; }
    const QTimer &dutyTimer() const { return m_dutyTimer; }
    // Re-arms the background update check after each check.
    QTimer &updateCheckTimer() { return m_updateCheckTimer; }
    ZemvoWinSparkle *autoUpdater() const { return m_autoUpdater; }
    qint64 lastRefreshTime() const { return m_lastRefreshTime; }
    // Today's and yesterday's date as the dashboard shows them
    // ("MMMM d, yyyy"), as of the last status tick.
    QString todaysDate() const { return m_todaysDate; }
    QString yesterdaysDate() const { return m_yesterdaysDate; }

    // The temporary-file and image clean-up of the status tick: at most once
    // a minute unless forced; a forced run empties the file-message images.
    void purgeTempFiles(bool force);
    // The unread badge and, for a new message (or, without one, the
    // unread count), a desktop notice.
    Q_INVOKABLE void updateTrayAndNotify(bool newMessage, ZemvoCore::ZemvoMessage *message);
    TrayNotices *trayNotices() const { return m_notices; }
    bool hasSession() const { return m_session; }

    DashboardData *dashboard() const { return m_dashboard; }
    Settings *preferences() const { return m_preferences; }
    qint64 reloginTime() const { return m_reloginTime; }
    quint64 reloginBackoffCount() const { return m_reloginBackoffCount; }
    bool loginSynchronisation() const { return m_loginSynchronisation; }
    bool databaseLoadPending() const { return m_databaseLoadPending; }
    bool networkRefreshPending() const { return m_networkRefreshPending; }
    qint64 contactBackupVersion() const { return m_contactBackupVersion; }
    // When a failed conversation restore is tried again (0: none waits).
    qint64 convoRestoreRetryTime() const { return m_convoRestoreRetryTime; }

    // Sign-in (automatic at start-up, or started by the user).
    bool autoLogin();
    bool handleDeviceLoginFailure(const QString &errorText, int attemptsLeft);
    QString readCachedPassword();
    void clearPasswordCache();
    void processRegistrationDone(ZemvoRequestContext *context, bool isSSO, int attemptsLeft, bool newAccount);
    void loginReceiptProcessActions(ZemvoLoginContext *ls);
    void configureFileTransfer(ZemvoLoginContext *ls);
    void checkNetworkConfigUpdate(ZemvoLoginContext *ls);
    void reconcileZOAProxy();
    void startUserSession();

    // Relogin and logout.
    bool isReloginDue() const;
    void scheduleRelogin(qint64 seconds);
    void checkLogin();
    void restartServicesAndRelogin();
    void loginPushChannel();
    void stopRuntimeServices(int reason);
    void completeLogout(bool isclosing, ZemvoLoginMode::Mode mode, const QString &text);
    // Moves to one of the network's servers picked at random, when there
    // is one.
    void switchToRandomServer();
    void scheduleCloseSession();

    // Network configuration and expiry limits.
    bool applyNetworkConfig(const QStringList &servers, const QStringList &voiceVideoServers,
                            const QStringList &certificates, const QString &securityGroupId, qint64 modifyTime,
                            qint64 proxyModifyTime, const QString &proxyConfig);
    void applyDefaultNetworkConfig(const QString &securityGroupId, qint64 modifyTime);
    // The limited value for an expiry setting, or -1 when it is allowed.
    static int cappedExpiry(qint64 value, qint64 limit);

    // Room recovery at the end of a sign-in's first synchronisation.
    void recoverAllRooms();
    void reviewUnrecoveredRooms();
    // "* 1d 2h 3m 04s" for a room's time without its state.
    static QString unsyncedTimeText(qint64 seconds);

    // Login completion and duties.
    // Loads the signed-in store, unless the sign-up has its contact-finder
    // step to show first; the sign-up flows call it once their steps end.
    void startDatabaseLoad();
    void finishLogin();
    void enterStarted();
    bool requestNetworkInfo(const QString &networkId, int version, bool resetInfoFlag);
    void checkDesktopLock(bool notify);
    bool desktopLocked() const { return m_desktopLocked; }
    // How often the duty tick did its work (it does nothing outside STARTED).
    int dutyRuns() const { return m_dutyRuns; }
    // The lock check's source; the controller owns it.
    void setDesktopLockProbe(DesktopLockProbe *probe);

    // The open-access proxy (zemvoMainProxy.cpp). startZOAProxy queues the
    // start job when the proxy is enabled or forced and a configuration is
    // stored; the receiver's slot, one of the resumable steps, gets the
    // job's status. stopZOAProxy stops a running or starting proxy with the
    // network services logged out, and with restart logs them in again.
    bool startZOAProxy(bool doHealthCheck, bool forceZOA, QObject *receiver, const char *receiverSlot,
                       bool restartServices);
    void stopZOAProxy(bool restart);
    // Logs the network services out and stops a running proxy.
    void haltZOAProxy();
    void showZOAStatus(const QString &text);
    // A sign-up's bootstrap brought the network's proxy configuration:
    // stored in the server list with its version, and the server model told
    // whether there is one.
    void setBootstrapProxyConfig(int version, const QString &proxyConfig);

signals:
    void signalLoggingout();
    void signalWakingUp();
    void signalChangePasswordCompleted(bool success, QString message, bool forceLogout);
    void signalPasswordChangeReceived();
    void signalOnlineFlag(bool online);
    void signalUserListUpdated();
    void signalActiveSessionCreated();
    void signalMakeJob(ZemvoJobContext *job);
    void signalError(QString errorMsg);
    // A one-to-one conversation's expiry brought within the network's
    // limits; the front controller applies it as the user's change.
    void signalChangeTTL(QString vGroupID, int seconds);
    void signalChangeBOR(QString vGroupID, int seconds);
    // What the window shows as it happens (its box, or its join and
    // invitation tile); tests read them here.
    void signalContactNotice(QString text, QString title);
    void signalJoinNetwork(QString networkId);
    void signalNetworkInvitation(QString networkId, QString networkName, QString admin);

public slots:
    void showTrayMsg(QString msg);
    void slotResetAccount(bool resetUI = true, bool excludePsiphonFiles = false);
    void slotResetDevice();
    void slotAbortAndResetDevice();
    void slotLoginStart(QString username, QString password, QString code, QString callerLabel,
                        QString ssoAccessToken = QString(), QString ssoRefreshToken = QString(),
                        QString ssoIdToken = QString(), bool isMigration = false);
    void slotLoginDone(ZemvoLoginContext *ls);
    void slotReloginStart();
    void slotReloginDone(ZemvoLoginContext *ls);
    void slotRefreshSettings();
    void slotRegisterOnPrem(QString username, QString password, QString newPassword, QString salt,
                            QString transactionid, bool newUser, bool sync);
    void slotRegisterEnterprise(QString userId, QString password, QString transactionid, bool newUser, bool sync,
                                bool isRekey, QString atoCode);
    void slotRegistrationDone(ZemvoRegisterUserContext *c);
    void slotSSORegistrationDone(ZemvoRequestContext *c, bool newAccount);
    void inviteByEmail(QString email);
    void inviteByPhone(QString phone);
    void slotEmailValidate(ZemvoContactValidateContext *c);
    void slotPhoneValidate(ZemvoContactValidateContext *c);
    // Fetches the information of the network the account joined (nothing
    // when it is already the account's, at least that version).
    bool updateNetworkInfo(QString networkId, int minVersion = 0, bool clearFlag = false);
    void slotChangePasswordShow();
    void slotChangePasswordStart(QString oldPwd, QString newPwd);
    void slotChangePasswordDone(ZemvoChangePasswordContext *c);
    void slotChangePWRegCheckDone(ZemvoRegisterUserContext *c);
    void slotTerminateAccountStart(QString password);
    void slotTerminateAccountRegCheckDone(ZemvoRegisterUserContext *regCtx);
    void slotInitialContactRestoreComplete();
    void slotContactManagementDone();
    void slotFriendFinderConfigComplete(bool findContacts);
    void slotMessageStart(QString inMsg, ZemvoCore::ZemvoConvo *currentConvo,
                          ZemvoMessageMetadata md = ZemvoMessageMetadata());
    void slotMessageDone(ZemvoSendContext *context);
    void slotResendSelectedMessagesSlot(bool isRoomMsg, QString convoId, QVariant msgIds);
    void slotKillSelectedMessagesSlot(bool isRoomMsg, QString convoId, QVariant msgIds);
    void slotResendDone(ZemvoSendContext *context);
    void slotDevInfoStart();
    void slotDevInfoDone(ZemvoAccountInfoGetContext *context);
    void slotStatus();
    void slotNetworkInvitesDone(ZemvoNetworkInvitesGetContext *context);
    void slotGetProfiles(QList<ZemvoCore::ZemvoUser *> users, bool needsBackup);
    void slotGetProfile(ZemvoCore::ZemvoUser *user);
    void slotGetUserStatus(QList<ZemvoCore::ZemvoUser *> users);
    void slotOnLoginMsgSynchronizationComplete(double messagesPerSecond = 0);
    void slotSwitchboardServiceState(ZemvoServiceState state, SBSessionStatus sessionStatus, QString text,
                                     qlonglong flowCtlSeqNum);
    void slotMessageServiceState(ZemvoServiceState state, int reason);
    void slotTaskServiceState(ZemvoServiceState state);
    void slotNeedProxySettings();
    // The window gave the proxy's credentials: a registration that the
    // proxy refused starts again with them.
    void slotProxyCredentialsGiven(const QString &userName, const QString &password);
    void slotFileTransferServiceState(ZemvoServiceState state);
    void slotSendVideoId(QString userName);
    void slotAdminUserSuspend(SBSessionError code, QString reason);
    void slotAdminDeviceSuspend();
    void slotAdminSettingsUpdate(uint delay);
    void slotSetSuspendError();
    void slotTrayShow();
    void slotLogout(bool isclosing, ZemvoLoginMode::Mode mode, int exitCode = 0);
    void slotOnExit();
    void slotAppStartup(bool headless);
    void slotAppQuit();
    void slotZOAStartProxyOption(bool doHealthCheck, bool forceZOA, bool restartServices,
                                 QObject *proxySignalReceiver, const char *proxySignalReceiverSlot);
    void slotZOAResetOrContinueOption(bool forceZOA);
    void slotAutoUpdateCheck();
    void slotAutoUpdate();
    void slotForceUpdates(QString msg);
    void addLoggingMessage(QString msg);
    void applyMessageTTLSettings();
    void updateFriendFinder(bool enable);
    void updateUseMacContacts(bool enable);
    void slotBotGetDirectoryDone(ZemvoGetBotDirectoryContext *context);
    void slotFinishInit(bool doHealthCheck, bool forceZOA, bool restartServices, bool proxyStarted,
                        const QString &proxyStatusText);
    void slotFinishNetworkConfig(bool doHealthCheck, bool forceZOA, bool restartServices, bool proxyStarted,
                                 const QString &proxyStatusText);
    void slotClientSleepHandler(bool isSleep);
    void slotClientOnlineHandler(bool isOnline);
    void slotSuspendCurrentDevice();
    void slotSuspendDone(ZemvoDeviceSuspendContext *c);
    void slotCloseSession();
    void slotConvoRestoreDone(ZemvoConvoRestoreContext *context);
    void slotResetAccountAndLogin(QString userid, QString pass);
    void resetAndShowSSORegistration(const QString &text);
    void slotTrayMessageClicked();
    void slotStartHeadlessTest(ZemvoServiceState state);
    // The 15 s duty tick.
    void slotDutyTick();

private slots:
    void slotZOAProxyStartDone(ZemvoProxyStartContext *context);

private:
    zemvoMain();
    void openSettingsStores();
    void setApplicationState(int state);
    void runStartupSequence();
    void showMainWindow();
    void attachSessionModelsAhead();
    void createCallingAdapter();
    void deleteCallingAdapter();
    // Logout: the call window closes, a running call ends and the call
    // manager forgets the call, whose users go with the session.
    void endCallForLogout();
    void applyForcedDeviceLockout();
    void createWindowAndTray();
    void checkInterruptedRestore();
    void loadNetworkConfiguration();
    void raiseMainWindow();
    void createUiState();
    // A device reset's part of the window's state (zemvoMainRelogin.cpp).
    void resetUserInterfaceState();
    static void releaseEditRow(ZemvoCore::ZemvoOutbox *row);
    // The cached keys and database-key cache, all of them.
    void removeCredentialCaches();
    // Fresh caches for the password the user signed in with.
    void renewCredentialCaches(const QString &password);
    // The single sign-on checks of a login or relogin result; true when
    // they ended the session (the context is then released).
    bool ssoChecksLoggedOut(ZemvoLoginContext *ls, const QString &userId);
    void applyLoginSuccess(ZemvoLoginContext *ls);
    void applyLoginFailure(ZemvoLoginContext *ls);
    void startRegistrationLogin(const QString &username, const QString &password, const QString &code);
    // A first sign-in on this device that cannot go on ends failed, with
    // the reason shown.
    void endFirstSignIn(const QString &text);
    void connectOnPremSignUp();
    void stopSessionAfterFailure(ZemvoLoginContext *ls);
    void queueRegistration(ZemvoRegisterUserContext *context);
    // The registration that stopped for a takeover code, sent again with it.
    void resendWithTakeoverCode(ZemvoRegisterUserContext *context, const QString &code);
    void takeoverResendDone(ZemvoRegisterUserContext *context);
    void reportRegistrationFailure(ZemvoRequestContext *context, int attemptsLeft);
    void switchboardDisconnected(SBSessionStatus sessionStatus);
    void resendToFailedRecipients(ZemvoCore::ZemvoOutbox *outbox);
    void showContactNotice(const QString &text, const QString &title);
    QString switchToNewPasswordFiles();
    void finishPasswordFiles(const QString &oldPassword);
    // A slot of the front controller (the session screens and the rest),
    // by name; nothing happens before it exists.
    static void callFrontController(const char *function, const QVariantList &arguments = {});
    void quickResponsesDone(ZemvoGetQuickResponsesContext *context);
    void networkConfigDone(ZemvoGetNetworkConfigContext *context);
    void restoreServerList();
    void updateServerModel();
    bool storeProxyConfig(qint64 modifyTime, const QString &config);
    void storeSecurityGroup(const QString &securityGroupId, qint64 modifyTime);
    void connectRuntimeServices();
    void storeLoadDone(bool loaded);
    void failDeviceRestore();
    void adoptProvisionedContacts(ZemvoCore::ZemvoAccount *account);
    void slotIdConnectEnded();
    void startConvoRestore();
    void retryConvoRestoreLater();
    void retryConvoRestoreIfDue();
    void runFirstDuties();
    void checkOpenConvoUsers();
    bool queueRelogin(void (zemvoMain::*completion)(ZemvoLoginContext *));
    // A relogin that re-reads the server's settings; none while one is on
    // its way.
    void startSettingsRefresh();
    bool settingsRefreshInFlight() const;
    void backOffRelogin(int httpStatus);
    bool takeReloginCompletion(ZemvoLoginContext *ls);
    // The end of an open-access proxy step: false (and the error box
    // shown, resuming resumeSlot on a retry) when a needed proxy did not
    // start.
    bool proxyStepPassed(bool proxyNeeded, bool doHealthCheck, bool forceZOA, bool restartServices, bool proxyStarted,
                         const QString &proxyStatusText, const char *resumeSlot);
    void reloginFailed(ZemvoLoginContext *ls);
    // The message service logs in, or, when it already is, the push channel.
    void loginMessageServices();
    void messageServiceLoggedOut();
    void refreshSettingsDone(ZemvoLoginContext *ls);
    void stopSessionServices(bool isclosing);
    void forgetCredentialsOnLogout(bool isclosing);
    void updateDashboardDates(qint64 now);
    bool checkProxyAfterNetworkConfig(bool doHealthCheck, bool forceZOA, bool restartServices, bool proxyStarted,
                                      const QString &proxyStatusText);
    static void notConnected(const char *what);
    // Single sign-on (zemvoMainSso.cpp): the work flow's page, errors and
    // finished sign-ons reach the window and the login.
    void connectSingleSignOn();
    // A new account proven with an e-mail code registers with its password.
    void connectEmailSignUp();
    void keepMigrationRootKeys();
    // zemvoMainEnterprise.cpp
    void connectEnterpriseConfiguration();
    bool applyBootstrapDocument(const QJsonObject &document, bool *proxyRestart, QString *error);
    bool applyEnterpriseConfig(const QJsonObject &config, bool *proxyRestart, QString *error);
    bool updatesAllowed() const;
    void autoUpdateCheckDone(ZemvoAutoUpdateCheckContext *context);

    // Members in the order the controller declares them.
    ZemvoApplication *m_app = nullptr;
    TrayNotification *m_tray = nullptr;
    ZemvoCore::ZemvoSession *m_session = nullptr;
    zemvoQuickMain *m_quickMain = nullptr;
    ZemvoSettings *m_userSettings = nullptr;
    ZemvoNetworkSettings *m_defaultBootstrap = nullptr;
    ZemvoNetworkSettings *m_bootstrap = nullptr;
    ZemvoNetworkServers *m_serverList = nullptr;
    ServerModel *m_serverModel = nullptr;
    ATORegistrationHelper *m_atoHelper = nullptr;
    UserSelfProvisioningHelper *m_selfProvisioning = nullptr;
    ZemvoProFreeWorkFlow *m_proFreeWorkFlow = nullptr;
    ZemvoOIDCWorkFlow *m_oidcWorkFlow = nullptr;
    ZemvoEnterpriseWorkFlow *m_enterpriseWorkFlow = nullptr;
    // The first sign-in a proxy refused for want of credentials; its
    // password is wiped when it goes.
    struct ProxyRetry {
        QString userName, password, code;
        ~ProxyRetry() { password.fill(QChar(0)); }
    };
    std::unique_ptr<ProxyRetry> m_proxyRetry;
    // This computer linked to an existing account by another of its devices.
    NewDeviceLink *m_newDeviceLink = nullptr;
    void createNewDeviceLink();
    void slotDeviceLinked(const QString &user);
    std::unique_ptr<DeviceProvisioningData> m_provisioning;
    // This sign-in's store was filled from a handed-over backup.
    bool m_provisionedSignIn = false;
    // The sign-in waits for the sign-up's identity-connect step to end.
    bool m_heldForIdConnect = false;
    void announceNewDevice(bool newAccount);
    const void *m_startupMarker = nullptr;
    QSqlRelationalTableModel *m_relationalModel = nullptr;
    int m_appState = UNINITIALIZED;
    bool m_desktopLocked = false;
    bool m_firstConfiguration = true;
    bool m_databaseLoadPending = true;
    bool m_loginSynchronisation = false;
    // The window's lists already hold the session's conversations.
    bool m_sessionModelsAttached = false;
    bool m_suspendedError = false;
    bool m_networkRefreshPending = false;
    bool m_randomServerForced = false;
    qint64 m_reloginTime = 0;
    quint64 m_reloginBackoffCount = 0;
    qint64 m_contactBackupVersion = -1;
    qint64 m_activeFallbackKey = 0;
    // A sign-up step's registration, released at logout.
    ZemvoPreRegistrationData *m_pendingRegistration = nullptr;
    bool m_twoFactorPending = false;
    QMainWindow *m_hiddenMainWindow = nullptr;
    QString m_lastNotifiedConvo;
    NPLProxyAdapter *m_callingAdapter = nullptr;
    bool m_headless = false;
    QTimer m_statusTimer;
    QTimer m_dutyTimer;
    QTimer m_updateCheckTimer;
    qint64 m_lastRefreshTime = 0;
    bool m_passwordChangeReceived = false;
    ZemvoWinSparkle *m_autoUpdater = nullptr;
    // The relogin whose completion the controller waits for; an older
    // one's completion is only released.
    QPointer<ZemvoLoginContext> m_awaitedRelogin;
    bool m_awaitedIsSettingsRefresh = false;
    // A message service logout was asked for and has not ended yet; a
    // restart waits for its end before it logs the service in again.
    bool m_messageLogoutPending = false;
    bool m_messageLoginAfterLogout = false;
    // A restart left the services' login to its settings refresh.
    bool m_servicesLoginAfterRefresh = false;
    // The conversation restore's consecutive transient failures and when
    // it is tried again (0: no retry waits).
    quint64 m_convoRestoreFailures = 0;
    qint64 m_convoRestoreRetryTime = 0;
    // The password change the server is asked for, and the device salt
    // written once it accepted (wiped either way).
    QPointer<ZemvoChangePasswordContext> m_pendingPasswordChange;
    PendingPasswordFiles m_passwordFiles;

    WindowsPowerEventFilter *m_powerFilter = nullptr;
    DashboardData *m_dashboard = nullptr;
    Settings *m_preferences = nullptr;
    TempFilePurger *m_purger = nullptr;
    ImageCacheAdapter *m_imageCache = nullptr;
    DesktopLockProbe *m_lockProbe = nullptr;
    TrayNotices *m_notices = nullptr;
    ControllerTrayHost *m_trayHost = nullptr;
    int m_dutyRuns = 0;
    QString m_todaysDate;
    QString m_yesterdaysDate;
};
