#pragma once

// The application controller: one object on the GUI thread from main to the
// end of the process. It owns the four settings stores, the hidden main
// window, the QML front controller and the status and duty timers, walks the
// application states and turns what the user asks for into runtime calls.
//
// Slots whose work belongs to parts of the program that are not built yet
// (sign-in, relogin and logout, message sending, tray, duties, updates...)
// are declared with their final signatures and log that they are not
// connected yet.

#include "ZemvoLoginMode.h"
#include "ZemvoMessageMetadata.h"
#include "ZemvoServiceState.h"
#include "ZemvoSwitchboardTypes.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>

class QMainWindow;
class QSettings;
class QSqlRelationalTableModel;
class ZemvoApplication;
class ZemvoSettings;
class ZemvoNetworkSettings;
class ZemvoNetworkServers;
class zemvoQuickMain;
class WindowsPowerEventFilter;
class TrayNotification;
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
class ZemvoGetBotDirectoryContext;
class ZemvoJobContext;
namespace ZemvoCore {
class ZemvoSession;
class ZemvoConvo;
class ZemvoUser;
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
    static constexpr int kDutyIntervalMs = 15000;
    // The image clean-up of the status tick runs at most this often.
    static constexpr qint64 kImagePurgeIntervalSeconds = 60;

    ~zemvoMain() override;

    // Creates the controller on the first call. A call made while the
    // controller is being constructed returns null.
    static zemvoMain *instance();
    // The controller if it exists; never creates it.
    static zemvoMain *existing();

    static QString stateText(int state);
    static bool isLoginAcceptedState(int state);
    static bool isReloginState(int state);

    void attachApplication(ZemvoApplication *app);
    void showError(const QString &text, const QString &title);

    int applicationState() const { return m_appState; }
    zemvoQuickMain *quickMain() const { return m_quickMain; }
    ZemvoSettings *userSettings() const { return m_userSettings; }
    QSettings *bootstrapStore() const;
    QSettings *defaultBootstrapStore() const;
    QSettings *serverListStore() const;
    const QTimer &statusTimer() const { return m_statusTimer; }
    const QTimer &dutyTimer() const { return m_dutyTimer; }
    qint64 lastRefreshTime() const { return m_lastRefreshTime; }
    // Today's and yesterday's date as the dashboard shows them
    // ("MMMM d, yyyy"), as of the last status tick.
    QString todaysDate() const { return m_todaysDate; }
    QString yesterdaysDate() const { return m_yesterdaysDate; }

    // The temporary-file and image clean-up of the status tick: at most once
    // a minute unless forced; a forced run empties the file-message images.
    void purgeTempFiles(bool force);
    void updateTrayAndNotify(bool notify, const QString &message);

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
    void slotEmailValidate(ZemvoContactValidateContext *c);
    void slotPhoneValidate(ZemvoContactValidateContext *c);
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
    void slotTrayMessageClicked();
    void slotStartHeadlessTest(ZemvoServiceState state);
    // The 15 s duty tick.
    void slotDutyTick();

private:
    zemvoMain();
    void openSettingsStores();
    void setApplicationState(int state);
    void runStartupSequence();
    void applyForcedDeviceLockout();
    void createWindowAndTray();
    void checkInterruptedRestore();
    void loadNetworkConfiguration();
    void raiseMainWindow();
    void autoLogin();
    void updateDashboardDates(qint64 now);
    static void notConnected(const char *what);

    // Members in the order the controller declares them.
    ZemvoApplication *m_app = nullptr;
    TrayNotification *m_tray = nullptr;
    ZemvoCore::ZemvoSession *m_session = nullptr;
    zemvoQuickMain *m_quickMain = nullptr;
    ZemvoSettings *m_userSettings = nullptr;
    ZemvoNetworkSettings *m_defaultBootstrap = nullptr;
    ZemvoNetworkSettings *m_bootstrap = nullptr;
    ZemvoNetworkServers *m_serverList = nullptr;
    const void *m_startupMarker = nullptr;
    QSqlRelationalTableModel *m_relationalModel = nullptr;
    int m_appState = UNINITIALIZED;
    bool m_desktopLocked = false;
    bool m_firstConfiguration = true;
    bool m_databaseLoadPending = true;
    bool m_loginSynchronisation = false;
    bool m_suspendedError = false;
    bool m_networkRefreshPending = false;
    bool m_randomServerForced = false;
    qint64 m_reloginTime = 0;
    quint64 m_reloginBackoffCount = 0;
    int m_contactBackupVersion = 0;
    qint64 m_activeFallbackKey = 0;
    void *m_pendingRegistration = nullptr;
    bool m_twoFactorPending = false;
    QMainWindow *m_hiddenMainWindow = nullptr;
    QString m_lastNotifiedConvo;
    NPLProxyAdapter *m_callingAdapter = nullptr;
    bool m_headless = false;
    QTimer m_statusTimer;
    QTimer m_dutyTimer;
    qint64 m_lastRefreshTime = 0;
    bool m_passwordChangeReceived = false;
    ZemvoWinSparkle *m_autoUpdater = nullptr;

    WindowsPowerEventFilter *m_powerFilter = nullptr;
    QString m_todaysDate;
    QString m_yesterdaysDate;
    qint64 m_lastImagePurge = 0;
};
