#pragma once

// The QML front controller: owns the process's QML engine, registers the
// native types and image providers, publishes the window's objects as
// root-context properties, loads the main window ("qrc:/main.qml"), wires
// its signals by name (MainWindowContract) and is the one way native code
// calls functions of the main window. Created by the application
// controller at start-up, deleted first when the program quits. GUI thread
// only; see docs/front-controller.md.

#include "IncomingCallActions.h"
#include "MainWindowContract.h"
#include "ZemvoAudioVideoSessionManager.h"
#include "ZemvoLoginMode.h"
#include "FileSharePrepareItem.h"

#include <QObject>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QLocale>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>

class ActiveConvoController;
class WindowFileTransfers;
class FileSharePrepareModel;
class SearchModel;
class RichLinkHelper;
class PinnedFileHelper;
class LinkImageProviderStore;
class VoiceMemoRecorder;
class ZemvoLocation;
class ATORegistrationHelper;
class ZemvoOIDCWorkFlow;
class ZemvoEnterpriseWorkFlow;
class NetworkConnectionMonitor;
class NewDeviceLink;
class IncomingCallHelper;
class AVDeviceSelectionHelper;
class AppCaptureImageProvider;
class ScreenCaptureImageProvider;
class ScreenshareFloatingControls;
class QWinTaskbarButton;
class NPLProxyAdapter;
class UserSelfProvisioningHelper;
class ConvoGuardMgrLevels;
class ConvoSecureRoomStates;
class AppMigrator;
class FileNameValidator;
class IDConnectHelper;
class ZemvoUserDirectoryModel;
class DirectoryIndexModel;
class SortedFilteredDirectoryIndexModel;
class UsernameValidatorHelper;
class InviteListModel;
class SortedIDConnectHelperModel;
class SortedUnverifiedUsersHelperModel;
class UnverifiedUsersHelper;
class KeyboardShortcutHelper;
class PasswordCheckHelper;
class ScreenResolutionMonitor;
class ScreensaverBlocker;
class SuperShredderHelper;
class CreateOneToOneDM;
class DString;
class OutgoingText;
class ZemvoMessageMetadata;
class AnalyticsManager;
class Branding;
class CallParticipantsModel;
class CallingStatisticsHelper;
class CoachMarkMgr;
class ConvoModelMgr;
class DashboardData;
class EmojiFormatter;
class MessageFormatHelper;
class Clipboard;
class EmojiSearchModel;
class SpellCheckHelper;
class InCallNotificationMgr;
class QLocale;
class LocalUrlInterceptor;
class QQmlApplicationEngine;
class QQmlComponent;
class QQmlContext;
class QSettings;
class ServerModel;
class QQuickWindow;
class QuickResponseHelper;
class Settings;
class SortedCallParticipantsModel;
class ZemvoConvoList;
class ZemvoImageProvider;
class ZemvoImageProviderQMLBridge;
class ZemvoMessageService;
class ZemvoMsgSubscriber;
class ZemvoRequestContext;
class ZemvoUserValidateUpdate;
class ZemvoUserStatusRefreshMgr;
class ZemvoSwitchboardService;
class ZemvoTaskService;

namespace ZemvoCore {
class ZemvoConvo;
class ZemvoEditMessage;
class ZemvoEditMgr;
class ZemvoInbox;
class ZemvoMessage;
class ZemvoOneToOneMgr;
class ZemvoSecureRoomMgr;
class ZemvoOutbox;
class ZemvoUser;
}

class zemvoQuickMain : public QObject, public IncomingCallActions
{
    Q_OBJECT
public:
    static constexpr int kProfilePicPollMs = 1800000;
    // The id type of a phone number in the server's link requests.
    static constexpr int kPhoneIdType = 2;

    // The services whose signals reach the application controller; the
    // group is connected only when all of them exist. The file transfer
    // service joins the group when it is built.
    struct MessageServices
    {
        ZemvoSwitchboardService *pushChannel = nullptr;
        ZemvoMessageService *messages = nullptr;
        ZemvoTaskService *tasks = nullptr;
        static MessageServices fromRuntime();
    };

    // mainController: the application controller the front controller
    // serves (reached by name only); settings and dashboard: its user
    // preferences and session state, which it owns (either may be null).
    explicit zemvoQuickMain(QObject *mainController, Settings *settings = nullptr, DashboardData *dashboard = nullptr);
    ~zemvoQuickMain() override;

    // Loads the main window and wires it; false (and nothing connected)
    // when the file yields no window.
    bool loadMainWindow(bool showUi);
    bool loadMainWindow(bool showUi, const QUrl &url, const MessageServices &services);
    // Per-session models, attached at login and reset at logout.
    void attachSessionModels(QObject *sessionConvoList);
    void resetSessionModels();
    bool isMainWindowActive() const { return m_mainWindowActive; }

    QQmlApplicationEngine *engine() const { return m_engine; }
    QQmlContext *rootContext() const { return m_rootContext; }
    ZemvoImageProvider *imageServer() const { return m_imageServer; }
    ZemvoImageProvider *fileMessageImageServer() const { return m_fileMessageImageServer; }
    const QTimer &profilePicPollTimer() const { return *m_profilePicPollTimer; }
    Branding *branding() const { return m_branding; }
    Settings *settings() const;
    DashboardData *dashboardData() const;
    ConvoModelMgr *convoModelMgr() const { return m_convoModelMgr; }
    ActiveConvoController *convoActivator() const { return m_convoActivator; }
    AnalyticsManager *analyticsManager() const { return m_analytics; }
    CoachMarkMgr *coachMarkMgr() const { return m_coachMarks; }
    ScreenResolutionMonitor *screenResolutionMonitor() const { return m_screenRM; }
    IDConnectHelper *idConnectHelper() const { return m_idConnect; }
    UnverifiedUsersHelper *unverifiedUsersHelper() const { return m_unverifiedUsers; }
    SuperShredderHelper *superShredderHelper() const { return m_superShredder; }
    ScreensaverBlocker *screensaverBlocker() const { return m_screensaverBlocker; }
    // Shortcuts of the main window (watching it once loaded) and of the
    // call window (its loader sets the window it watches).
    KeyboardShortcutHelper *keyboardShortcutHelper() const { return m_keyboardShortcuts; }
    KeyboardShortcutHelper *callKeyboardShortcutHelper() const { return m_callKeyboardShortcuts; }

    // The main window; null until it has loaded and after the front
    // controller is gone.
    static QQuickWindow *mainWindow();
    // Calls a function of the main window by name with the arguments (at
    // most ten); skipped, and false, while there is no main window or when
    // the window has no such function.
    static bool invokeMainWindow(const char *function, const QVariantList &arguments = {});
    // Calls a slot of this controller by name, each argument converted to
    // the slot's parameter type; false (and a warning) when there is no
    // such slot for that many arguments.
    bool callByName(const char *function, const QVariantList &arguments = {});

    // Message boxes of the main window. A non-empty callback answers once
    // with the index of the pressed button (Return the last of at most
    // three); Escape runs `dismissed` when given, else answers 0. Without a
    // window both are dropped uncalled. The window shows a box's text as
    // markup: `msg` is plain text (escaped here, its line breaks kept),
    // while `showMarkupMessageBox` takes markup the program built, with
    // whatever came from outside already escaped.
    void showMessageBox(const QString &msg, const QString &title, const QVariantList &buttons = {},
                        std::function<void(int)> callback = {}, bool forceDialog = false,
                        std::function<void()> dismissed = {});
    void showMarkupMessageBox(const QString &markup, const QString &title, const QVariantList &buttons = {},
                              std::function<void(int)> callback = {}, bool forceDialog = false,
                              std::function<void()> dismissed = {});
    void showNewMessageBox(const QString &msg, const QString &title, const QVariantList &buttons, int primaryIndex,
                           bool alignCenter, const QString &titleColor, std::function<void(int)> callback = {});
    void showPopupMessageBox(const QString &msg, const QString &title);
    void updatePopupMessageBox(const QString &msg, const QString &title);
    void hidePopupMessageBox();
    void showGetProxySettingsMessageBox(const QString &userName, const QString &password);
    void showATOEntryScreen(const QString &userId, const QString &password);
    // "SSO Session Expired": any answer signs the push channel out and logs
    // out in the single sign-on expired mode.
    void showSSOSessionExpired();
    // The log-out the side menu asked for (and confirmed).
    void logoutNow();

    // Sends the draft to the conversation (edited in place as it is sent):
    // see zemvoQuickMainSend.cpp.
    void sendNewMessage(DString &message, QString vgroupID);
    // A sent message's completion, from the application controller.
    void messageDone(ZemvoCore::ZemvoOutbox *outbox);

    // The open-access proxy's error box (zemvoQuickMainProxy.cpp). The
    // answer retries the start (sigZOAStartProxyOption with these values),
    // resets or continues (the controller's slotZOAResetOrContinueOption)
    // or quits.
    enum ZOAProxyAnswer { ZOARestartConfiguration, ZOARefresh, ZOAResetApp, ZOAContinue, ZOAQuit };
    struct ZOAProxyErrorBox {
        QString text;
        QVariantList buttons;
        QList<ZOAProxyAnswer> answers;
    };
    // forced: the network requires the proxy; configured: a proxy
    // configuration is stored.
    static ZOAProxyErrorBox zoaProxyErrorBox(bool restartConfiguration, bool forced, bool configured,
                                             const QString &proxyStatusText);
    void showZOAProxyError(bool doHealthCheck, bool forceZOA, bool restartServices, const QString &proxyStatusText,
                           QObject *receiver, const char *receiverSlot, bool restartConfiguration);
    // What the box keeps of its caller to act on the answer later.
    struct ZOAProxyRetry {
        bool doHealthCheck = false;
        bool forceZOA = false;
        bool restartServices = false;
        QPointer<QObject> receiver;
        QByteArray receiverSlot;
        bool hadSession = false;
    };
    void answerZOAProxyError(const ZOAProxyRetry &retry, ZOAProxyAnswer answer);
    // What Escape on the box does: it never resets, restarts the
    // configuration or quits. A box that offers a refresh refreshes; any
    // other is shown again.
    static bool dismissalRefreshes(const ZOAProxyErrorBox &box);
    // How the box's QUIT ends the program before any session exists
    // (QCoreApplication::quit unless set).
    void setApplicationQuit(std::function<void()> quit) { m_quitApplication = std::move(quit); }
    // The controller's server list store ("forceZOA", "proxycfg"), never owned.
    void setServerListStore(QSettings *serverList) { m_serverList = serverList; }
    // The one-to-one manager and a user-name validator, both reached by
    // name: bot buttons can then open direct conversations. The validator
    // is taken over. A creator that cannot start ends the program (exit
    // code 1) after a box that says so.
    void setDirectMessageServices(QObject *oneToOneMgr, QObject *usernameValidator);
    // Where message-cache loads are queued; the runtime's database service
    // unless set (tests run them at once).
    using RequestQueue = std::function<bool(ZemvoRequestContext *)>;
    void setDatabaseQueue(RequestQueue queue);
    // Where server requests are queued; the runtime's task service unless
    // set (tests answer them themselves).
    void setTaskQueue(RequestQueue queue);
    // The user status refresh manager (the runtime's unless set).
    void setUserStatusRefreshMgr(ZemvoUserStatusRefreshMgr *manager);
    // The one-to-one manager whose results and window rows the loading
    // step connects (the runtime's unless set before it). It and the secure
    // room manager also star, delete and recall messages: the room manager
    // for rooms, the one-to-one manager for the other kinds (a star without
    // its manager fails with its box).
    void setOneToOneMgr(ZemvoCore::ZemvoOneToOneMgr *manager);
    void setSecureRoomMgr(ZemvoCore::ZemvoSecureRoomMgr *manager);
    // The manager that sends the user's reactions (the runtime's unless set).
    void setEditMgr(ZemvoCore::ZemvoEditMgr *manager);
    // The users a validation could not take: those whose app must be
    // upgraded first, then those that failed; empty when none.
    static QString userValidationErrors(const ZemvoUserValidateUpdate *context);
    // The downloading dialog's remaining-time text for that many messages
    // announced and handled at that rate (messages per second).
    static QString downloadTimeRemainingText(int total, int done, double rate);

    // Where "SAVE LOGS" writes when no name is given: the download folder,
    // named for the product and the time.
    static QString defaultLogsArchiveName(const QDateTime &now);
    // The open-source notices window, once it has been shown.
    QMainWindow *openSourceWindow() const { return m_openSourceWindow; }

    // A device's last sign-in as the device list shows it: "Today, " or
    // "Yesterday, " and the short time, else the short date and time, each
    // with a lower-case AM/PM marker.
    static QString deviceLastLoginText(qint64 lastLoginSeconds, const QDateTime &now, const QLocale &locale);
    // The centred square of the picture, scaled to 200 pixels high.
    static QImage profilePictureFrom(const QImage &image);
    // The own picture from a file: sent, and shown once the server took it.
    void changeSelfProfilePicFrom(const QString &file);
    // The first pending network invitation while the account is in a network.
    void showNetworkTile(const QString &id, const QString &name, const QString &admin);
    // What the device list reads (tests fix them): the clock and the locale.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    void setLocale(const QLocale &locale) { m_locale = locale; }
    // Where presence statuses go (the push channel through the runtime
    // unless set).
    void setPresenceSink(std::function<void(int)> sink) { m_presenceSink = std::move(sink); }

    // "Connection Issue": the server cannot be reached.
    void showConnectionIssue();

    // The controller's server model, published to the window as "serverModel"; never owned.
    void setServerModel(ServerModel *model);
    // The application controller's account-takeover helper, whose pending
    // registration names the user and device the code entry shows, published
    // to the window; never owned.
    void setATORegistrationHelper(ATORegistrationHelper *helper);
    // The controller's single sign-on work flow: the window's approval of a
    // device being added reaches it, and its progress and errors show as
    // boxes; never owned.
    void setOIDCWorkFlow(ZemvoOIDCWorkFlow *flow);
    // zemvoQuickMainEnterprise.cpp
    void setEnterpriseWorkFlow(ZemvoEnterpriseWorkFlow *flow);
    NetworkConnectionMonitor *connectionMonitor() const { return m_connectionMonitor; }
    // The check starts with the window and again when proxy credentials
    // were given.
    void startConnectionCheck();
    // The check serves the sign-in screens: it rests while a session shows
    // and resumes when the sign-in screens come back.
    void followSessionWithConnectionCheck(bool inSession);
    // The window's "newDeviceLink": this computer linked by another device.
    void setNewDeviceLink(NewDeviceLink *link);
    // The application controller's self-provisioning steps and its calling
    // adapter, published to the window; never owned.
    void setSelfProvisioningHelper(UserSelfProvisioningHelper *helper);
    void setCallingAdapter(QObject *adapter);
    // The main window's taskbar button, whose overlay the application
    // controller sets to the unread badge; null until the window loaded.
    QWinTaskbarButton *taskbarButton() const { return m_taskbarButton; }

    // Swallows Tab while the splash screen shows.
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void sigLogout(bool isclosing, ZemvoLoginMode::Mode mode, int exitCode = 0);
    void sigWindowRaised();
    void sigZOAStartProxyOption(bool doHealthCheck, bool forceZOA, bool restartServices,
                                QObject *proxySignalReceiver, const char *proxySignalReceiverSlot);

public slots:
    // Session screens, called by the application controller (also by name).
    void startSession();
    void stopSession(int reason, const QString &statusText);
    void resetAndShowInitialScreen();
    void resetAndShowRegistrationSSOScreen(const QString &companyId);
    void showLoginScreenWithOTP(bool showOTP);
    void showRegistrationScreen();
    void syncingDevice(bool hide, bool showAbortSync);
    void setNewDeviceLogin(bool on);

    // Reached from the window and the dashboard.
    void loginStateChanged();
    void createAccount(QString email, QString password);
    void slotTaskServiceLogin();
    void settingPopupClicked(QString sig);
    void slotServerProfilePicPollTimeout();

    void slotShowError(QString msg);
    void slotShowErrorDetail(QString errorMsg, QString detailMsg);
    void slotNotifyDesktop(QtMsgType severity, QString msg, QString title = QString(),
                           QString originator = QString());
    void showTimeredToast(QString message);
    void showGeneralToast(QString message);
    void hideGeneralToast();
    // A message arrived (null: only the unread count changed).
    void showInboxNotification(ZemvoCore::ZemvoInbox *inbox);

    // A link clicked in the window (zemvoQuickMainLinks.cpp).
    void slotHyperlinkActivated(QString link);

    // Actions on single messages (zemvoQuickMainActions.cpp).
    // The user's own vote for a reaction of the open conversation's
    // message, toggled: what the reaction list holds decides the direction.
    void slotSendReactionEdit(QString msgID, QString unicodeID, bool isAdded);
    void slotMessageStarTagMessage(QString vGroupID, QString msgID, int index, bool isStarred);
    void slotMessageDeleteMessage(QString vGroupID, QString msgID, bool doRecall);
    void slotGotoMsgId(const QString &msgId, const QString &vgroupId);
    void slotGotoHistoryMsgId(const QString &msgId, const QString &vgroupId);
    void processButtonResponse(QString bname, QString vgroupId);
    // A bot button that opens a direct conversation with a prepared draft.
    void processBotDMbutton(QString userAlias, QString userHash, int ttl, int bor, QString msgToDM);
    // The single sign-on flow's page in the window's web view.
    void slotGotoUrl(QUrl url, QString redirect);

    // Members of the opened conversation with mixed-script user IDs: the
    // warning with the choice to block them (zemvoQuickMainConvoFlows.cpp).
    void slotConvoDetectSuspectUsers(QList<ZemvoCore::ZemvoUser *> users);
    void slotCreationFailure(QString msg);
    void slotEditConvoFailure(QString msg);
    void slotCreateGroupConvo(QString members, int destructionTime, int burnOnRead);
    void slotCreateGroupConvoUserCheckComplete(ZemvoUserValidateUpdate *context);
    // Rooms and groups created and edited (zemvoQuickMainRooms.cpp).
    void slotCreateSecureRoom(QString members, QString masters, int destructionTime, QString roomTitle,
                              QString roomDescription, int burnOnRead, bool notifyMe, bool moderation);
    void slotEditGroupConvo(QString vgroupID, QString members, bool configMembers, QString addedUsersHash, int ttl,
                            int bor);
    void slotEditGroupConvoUserCheckComplete(ZemvoUserValidateUpdate *context);
    void continueEditGroupConvo(QString vgroupID, QString members, bool configMembers, QString addedUsersHash,
                                int ttl, int bor);
    void slotEditSecureRoom(QString vgroupID, bool configMembers, QString addedUsersHash, QString deletedUsersHash,
                            int destructionTime, QString roomTitle, QString roomDescription, QString masters,
                            int burnOnRead, bool notifyMe);
    void slotPinConvoStart(QString vgroupID, bool pinned);
    void slotBeginCreateRoom();
    void slotBeginCreateConvo();
    void slotChangeTTL(QString vgroupID, int destructionTime);
    void slotChangeBOR(QString vgroupID, int selectedBOR);
    void slotSetConvoNotification(QString vgroupID, bool meOnly);
    void slotConvoDeleted(ZemvoCore::ZemvoConvo *convo, bool isActiveConvo);
    void slotUserChanged(ZemvoCore::ZemvoUser *user);
    void slotStateKeyMismatch(bool isLocalOperation);
    void slotUsersActionsRefresh(const QString &vgroupId);
    void slotUsersActionsRemove(const QString &userHashId, int actionType);
    // The open conversation's members with an action to take, listed again.
    void checkForUnverified();
    void slotUsersActionsPending(ZemvoCore::ZemvoConvo *convo);
    void slotUserKeyChanged(ZemvoCore::ZemvoUser *user);

    // The sign-in download's progress (zemvoQuickMainDownload.cpp).
    void slotMessageDownloadStatusStart(int totalSyncMsgCount);
    void slotMessageDownloadStatusUpdate(int syncMsgCount);
    void slotMessageDownloadStatusEnd(double messagesPerSecond);

    // Sending from the message entry.
    void msgEntered();
    void quickResponseEntered(QString msg);
    void sendNewTextMessage(QString textMessage, QString vgroupID);

    // Support (zemvoQuickMainLogs.cpp).
    void slotArchiveLogs(QString logsArchiveName);
    void slotClearLogs();
    void slotOpenSourceClicked();
    void slotSetProxySettings(QString username, QString password);
    // The code the takeover screen took, for the registration waiting for
    // it.
    void slotSubmitTakeoverCode(QString code);

    // Account actions (zemvoQuickMainAccount.cpp).
    void slotDeviceRefresh();
    void slotDeviceSuspend(QString appId);
    void slotIdConnectionsRefresh();
    void slotIdConnectionRequest(QString phone, bool isRemove);
    void slotVerifyIdConnectionRequest(QString phone, QString code);
    void slotDeviceAddRequest(bool acceptMsgBackup, bool hideRequest);
    void slotInviteFromEmail(QString email);
    void slotInviteFromCell(QString cell);
    void slotJoinNetwork(QString id);
    void slotLeaveNetwork(QString password);
    void slotRefuseNetwork(QString id);
    void slotRefreshNetworkInfo();
    void slotChangePasswordResponseHandler(bool success, QString message, bool forceLogout);
    void slotChangeSelfProfilePic();
    void slotEnablePresence(bool flag);
    // A push-channel presence status (1 active, 2 inactive, 3 disabled).
    void slotPresenceState(int status);
    void slotToggleFriendFinder(bool enabled);
    void slotToggleUseMacContacts(bool enabled);
    void slotTurnOnAutoLogin(QString password);
    void slotForceZOAChanged();
    void slotRandomizeDomainsChanged();
    void slotQuickResponsesChanged();
    void slotShowHorizontalDraggingCursor(bool show);
    void slotQuitApp();

    void slotRaise();
    // A reaction another member sent, on the GUI thread; the edit is ours.
    void slotRecvReactionEdit(ZemvoCore::ZemvoEditMessage *editMsg);
    // Readies the two test-automation timers (a call placed, then ended).
    void startAutomationTimer();

    // Calls (zemvoQuickMainCalls.cpp). Closes the call window when there is
    // one; logging out (or quitting) also ends the call at once and leaves
    // the participants without the signed-in user.
    void dismissCallWindow(bool loggingOut);
    // The call's end from the window: the session stops (abort: at once,
    // without the hang-up's summaries) and the window's call state clears.
    void handleStopAVSession(bool abort = false);
    // The conversation header's call button: raises the running call's
    // window, or starts a call in the open conversation.
    void handleAudioVideoButtonPress();
    // The incoming-call banner's answers.
    void handleAcceptCall(bool meeting) override;
    void handleDeclineCall() override;
    void handleStartScreenShare(int sharedScreenIndex, bool appSharingRequest);
    void handleStopScreenShare();
    void inviteUsersToOngoingCall(QString hashes);
    // The call window's functions, skipped while there is no call window.
    void showCallWindowPopup(QString title, QString msg);
    void updateCameraMuteState(bool mute);
    void updateEndButtonEnabled(bool enable);
    void restartScreenSharing();
    // The media session has ended: the call window goes.
    void nplShutdown();
    void callWindowVisibilityChanged(bool visible);
    void playJoinCallTone();
    void playLeaveCallTone();
    // The device test confirmed (or skipped): the call starts or is
    // answered with these devices and start-muted choices.
    void slotAvTestWindowFinishedSuccess(ZemvoCore::ZemvoAudioVideoSessionManager::Args args);

signals:
    // The window gave the proxy's credentials (the controller retries what
    // the proxy refused).
    void sigProxyCredentialsGiven(const QString &userName, const QString &password);
    // The call window exists (after its load).
    void callWindowLoaded();

public:
    // The call window's root object; null while there is none.
    QObject *callWindow() const { return m_callWindow.data(); }
    ZemvoLocation *location() const { return m_location; }

public slots:
    void slotCloseUrl() {}
    // Files: dropped on the window, a file row's Open and Save, a failed
    // upload's retry.
    void fileDropped(QVariant urls);
    void slotDownloadFile(QString guid, QString domain, QString key, QString defaultName);
    void slotOpenFile(QString guid, QString domain, QString key, QString defaultName);
    void slotRetryUpload(QString guid);
    // A recorded voice memo the user sent: uploaded as a WAV attachment.
    void slotVoiceMemoUploadAccepted(FileSharePrepareItem item, QByteArray audioWave);
    void slotCancelUpload(QString guid);
    void slotCancelDownload(QString guid);
    void slotRetryDownload(QString guid);
    void slotMatchUsersFromContactList() {}

private:
    WindowFileTransfers *fileTransfers();
    void createFileSharePreparation();
    void createSearch();
    void createLinkPreviews();
    void createSavedItems();
    void followSavedItems(bool signedIn);
    void createLinkImageStore();
    void makeLinkPreviews(ZemvoCore::ZemvoOutbox *outbox);
    void loadRecentSearches(bool signedIn);
    void createVoiceMemos();
    void createLocation();
    void connectLocation(QObject *window);
    void imagePasted(const QVariant &urls);
    static void setMainWindow(QQuickWindow *window);
    void createContextProperties();
    void createConversationModels();
    void createCallModels();
    void connectGuardMgr();
    void createMemberModels();
    void createHelpers();
    // The message entry's editor helpers (zemvoQuickMainEntry.cpp).
    void createMessageEntryHelpers();
    void loadSpellingWords();
    void createEmojiSearch();
    void createContactModels();
    // The contact directory, the network directory and the user-name
    // helper; loaded at sign-in, emptied at sign-out.
    void createPeopleModels();
    void attachPeopleModels();
    void resetPeopleModels();
    void connectEnvironment();
    // A signal of the application controller, reached by name when it has it.
    void connectMainController(const char *signal, QObject *receiver, const char *slot);
    void addImageProviders();
    void watchMainWindow(QQuickWindow *window);
    void connectWindowSignals(QObject *window);
    void connectWindowRows(QObject *window, MainWindowContract::Group group);
    void connectSecureRoomManager();
    void connectOneToOneManager();
    void onOneToOneCreated(const QString &vGroupID);
    void onExistingConvoChanged(ZemvoCore::ZemvoConvo *convo, const QStringList &userIds, bool isLocal);
    void connectReactions();
    void returnReactions();
    void createTaskbarButton(QQuickWindow *window);
    void markEditedMessage(ZemvoCore::ZemvoOutbox *outbox);
    void connectEnvironmentToWindow();
    void updateTrayAndNotify(bool newMessage, ZemvoCore::ZemvoMessage *message);
    QObject *receiverObject(int receiver) const;
    void connectMessageServices(const MessageServices &services);
    void onSuspendedAccount(bool deviceIsSuspended);
    void stopLoginAnimation();
    void publishProfilePicture();
    ZemvoMsgSubscriber *messageManagerFor(ZemvoCore::ZemvoConvo *convo) const;
    void onEditSent(const QString &vGroupID, const QString &msgID);
    bool serverConnected() const;
    bool queueTaskRequest(ZemvoRequestContext *context);
    void onNewLocalConvoAdded(const QString &vgroupID);
    void refreshStatusThen(const QList<ZemvoCore::ZemvoUser *> &users, std::function<void()> next);
    void createValidatedGroup(const QString &members, int destructionTime, int burnOnRead);
    void editRoomExpiry(ZemvoCore::ZemvoConvo *convo, int destructionTime, int burnOnRead);
    double storedDownloadRate() const;
    void setLoginProgress(int progress);
    void gotoStoredMessage(const QString &msgId, const QString &vgroupId, int mode, const char *windowFunction);
    void addMentions(const OutgoingText &outgoing, ZemvoMessageMetadata &metadata) const;
    void addLinks(const QString &text, ZemvoMessageMetadata &metadata) const;
    void startMessage(const QString &text, ZemvoCore::ZemvoConvo *convo, const ZemvoMessageMetadata &metadata);
    void presentZOAProxyError(const ZOAProxyErrorBox &box, const ZOAProxyRetry &retry);
    bool accountAnswerApplies() const;
    void sendPresence(int status);

    QObject *m_mainController;
    QQmlApplicationEngine *m_engine = nullptr;
    LocalUrlInterceptor *m_urlInterceptor = nullptr; // the engine's, owned by it
    QQmlContext *m_rootContext = nullptr;
    Branding *m_branding = nullptr;
    QPointer<Settings> m_settings;
    QPointer<DashboardData> m_dashboard;
    AnalyticsManager *m_analytics = nullptr;
    InCallNotificationMgr *m_inCallNotifications = nullptr;
    CoachMarkMgr *m_coachMarks = nullptr;
    ActiveConvoController *m_convoActivator = nullptr;
    WindowFileTransfers *m_fileTransfers = nullptr; // child, made at the first file
    FileSharePrepareModel *m_filePrepareModel = nullptr; // child
    SearchModel *m_searchModel = nullptr; // child
    RichLinkHelper *m_richLinks = nullptr; // child
    PinnedFileHelper *m_pinnedFiles = nullptr; // child
    std::unique_ptr<LinkImageProviderStore> m_linkImages;
    std::unique_ptr<VoiceMemoRecorder> m_voiceMemoRecorder; // no parent: one for the application
    ZemvoLocation *m_location = nullptr;                      // child
    CreateOneToOneDM *m_createOneToOneDM = nullptr;
    RequestQueue m_databaseQueue;
    RequestQueue m_taskQueue;
    QPointer<ZemvoUserStatusRefreshMgr> m_userStatus;
    QPointer<ZemvoCore::ZemvoOneToOneMgr> m_oneToOneMgr;
    QPointer<ZemvoCore::ZemvoSecureRoomMgr> m_secureRoomMgr;
    QPointer<ZemvoCore::ZemvoEditMgr> m_editMgr;
    // Reaction sends still out, by conversation and message.
    QHash<QString, int> m_pendingReactions;
    QPointer<ATORegistrationHelper> m_atoHelper;
    QPointer<ZemvoOIDCWorkFlow> m_oidcFlow;
    QPointer<ZemvoEnterpriseWorkFlow> m_enterpriseFlow;
    QString m_takeoverUserId;
    NetworkConnectionMonitor *m_connectionMonitor = nullptr;
    void createConnectionMonitor(ServerModel *servers);
    ConvoModelMgr *m_convoModelMgr = nullptr;
    std::unique_ptr<ConvoGuardMgrLevels> m_guardLevels;
    std::unique_ptr<ConvoSecureRoomStates> m_roomStates;
    EmojiFormatter *m_emojiFormatter = nullptr;
    QuickResponseHelper *m_quickResponses = nullptr;
    MessageFormatHelper *m_messageFormatHelper = nullptr;
    SpellCheckHelper *m_spellCheckHelper = nullptr;
    EmojiSearchModel *m_emojiSearch = nullptr;
    Clipboard *m_clipboard = nullptr;
    CallParticipantsModel *m_callParticipants = nullptr;
    SortedCallParticipantsModel *m_sortedCallParticipants = nullptr;
    CallingStatisticsHelper *m_callingStats = nullptr;
    ZemvoImageProvider *m_imageServer = nullptr;
    ZemvoImageProvider *m_fileMessageImageServer = nullptr;
    ZemvoImageProviderQMLBridge *m_imageServerBridge = nullptr;
    ZemvoImageProviderQMLBridge *m_fileMessageImageServerBridge = nullptr;
    QTimer *m_profilePicPollTimer = nullptr;
    ScreenResolutionMonitor *m_screenRM = nullptr;
    UnverifiedUsersHelper *m_unverifiedUsers = nullptr;
    SortedUnverifiedUsersHelperModel *m_sortedUnverifiedUsers = nullptr;
    IDConnectHelper *m_idConnect = nullptr;
    SortedIDConnectHelperModel *m_sortedIdConnect = nullptr;
    ZemvoUserDirectoryModel *m_directory = nullptr;
    DirectoryIndexModel *m_directoryIndex = nullptr;
    SortedFilteredDirectoryIndexModel *m_sortedDirectoryIndex = nullptr;
    UsernameValidatorHelper *m_usernameValidator = nullptr;
    InviteListModel *m_inviteModel = nullptr;
    SuperShredderHelper *m_superShredder = nullptr;
    PasswordCheckHelper *m_passwordCheck = nullptr;
    FileNameValidator *m_fileNameValidator = nullptr;
    AppMigrator *m_appMigrator = nullptr;
    ScreensaverBlocker *m_screensaverBlocker = nullptr;
    KeyboardShortcutHelper *m_keyboardShortcuts = nullptr;
    KeyboardShortcutHelper *m_callKeyboardShortcuts = nullptr;
    bool m_mainWindowActive = false;
    int m_totalSyncMsgCount = 0;
    int m_syncMsgCount = 0;
    bool m_newDeviceLogin = false;
    QSettings *m_serverList = nullptr;
    std::function<void()> m_quitApplication;
    QPointer<QMainWindow> m_openSourceWindow;
    std::function<QDateTime()> m_clock;
    QLocale m_locale = QLocale::system();
    std::function<void(int)> m_presenceSink;
    bool m_overrideCursor = false;
    ServerModel *m_serverModel = nullptr;
    IncomingCallHelper *m_incomingCall = nullptr;
    // Calls (zemvoQuickMainCalls.cpp).
    void createDeviceSelection();
    void createCaptureProviders();
    void showDeviceTest(int context);
    AVDeviceSelectionHelper *m_avDeviceSelection = nullptr;
    // The screen chooser's thumbnails; the QML engine owns both.
    ScreenCaptureImageProvider *m_screenCapture = nullptr;
    AppCaptureImageProvider *m_appCapture = nullptr;
    // The bar over the shared screen, made at the first share.
    QPointer<ScreenshareFloatingControls> m_floatingControls;
    void showFloatingControls(int screenIndex);
    void connectCalls();
    void connectCallControls();
    void loadCallWindow();
    void onCallWindowCreated(QObject *object, const QUrl &url);
    void adoptCallWindow(QObject *window);
    void prepareCallWindowAfterNextFrame();
    void prepareSpareCallWindow();
    void dropSpareCallWindow();
    void onCallWindowLoaded();
    void onIncomingCall(QString statusMsg, QString subStatusMsg, QString notificationMsg,
                        ZemvoCore::ZemvoUser *caller, ZemvoCore::ZemvoConvo *convo, bool invitation);
    void onCallEnded(QString error);
    bool requestCallStart();
    bool requestCallJoin();
    void finishCallStarted();
    void finishJoinCall();
    bool callWindowCall(const char *function, const QVariantList &arguments = {});
    QPointer<QObject> m_callWindow;
    // The next call's window, made hidden at idle once the main window has
    // drawn, so that placing or answering a call does not wait for its QML.
    // A fresh one for every call; the compiled component is kept.
    QPointer<QObject> m_spareCallWindow;
    QQmlComponent *m_callWindowComponent = nullptr;
    // The end-call button as the call manager last asked for it; a window
    // shown later starts with it.
    bool m_endCallButtonEnabled = true;
    // A started call's window waits to be shown (finishCallStarted).
    bool m_callWindowShowPending = false;
    // The window of a start that gave way to the peer's simultaneous call:
    // answering that call takes it over instead of loading another.
    bool m_callWindowKeptForAnswer = false;
    QTimer m_callWindowShowDeadline;
    void showPendingCallWindow();
    QPointer<NPLProxyAdapter> m_callingAdapter;
    // What the next loaded call window is for: 0 none, 1 start, 2 answer.
    int m_pendingAVAction = 0;
    ZemvoCore::ZemvoAudioVideoSessionManager::Args m_pendingCallArgs;
    // Presenter mode chosen for the meeting about to be started.
    bool m_pendingBroadcast = false;
    QWinTaskbarButton *m_taskbarButton = nullptr;
    bool m_reactionsTakenOver = false;
    QTimer m_automationTimer;
    QTimer m_automationTimer2;
};
