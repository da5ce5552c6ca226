/*
 * Describes in tables what surrounds the main window: which of its signals reach which slot of
 * which receiver, which service signals reach the application controller, which signals have no
 * connection, and which functions, context properties, image providers and QML types go with it.
 * Nothing here connects or registers anything; the rows are plain data for a caller to act on or
 * compare with. Each table is built inside its function on the first call and handed out by const
 * reference. The three switch functions at the end turn the Receiver and Waits values used in the
 * rows into text or a number.
 */
#include "MainWindowContract.h"

#include "ZemvoQmlTypes.h"

namespace MainWindowContract {

namespace {
// Short names for values that recur in the rows below. They sit in an unnamed namespace, so names
// as brief as FC and MC cannot clash with those of another source file. The less frequent
// receivers are written out in full in the table.
constexpr auto FC = Receiver::FrontController;
constexpr auto MC = Receiver::MainController;
// The state of a row and its wait are separate facts. Every Pending row names what it waits for,
// as requestJoinMeeting does with Calls, but a wait does not make a row Pending: loadBootStrap is
// Built and still carries SignOn. Code that picks the pending rows has to test the state, not the
// wait.
constexpr auto Built = State::Built;
constexpr auto Pending = State::Pending;
constexpr auto Calls = Waits::Calls;
constexpr auto Files = Waits::Files;
constexpr auto Search = Waits::SearchAndSavedItems;
constexpr auto People = Waits::People;
constexpr auto SignOn = Waits::SignOnAndProvisioning;
constexpr auto Linking = Waits::DeviceLinking;
constexpr const char *Creatable = "";
// Taken from ZemvoQmlTypes instead of being spelt again, so that a change of the text there
// reaches the rows of qmlTypes() as well. A literal copied here could drift apart from it
// unnoticed.
constexpr const char *NotInstantiable = ZemvoQmlTypes::kNotInstantiable;
constexpr const char *EnumType = ZemvoQmlTypes::kEnumType;
} // namespace

// The signatures are spelt as the connections spell them (Qt normalises
// both sides), receivers in the order the loading step connects them.
const QList<Connection> &connections()
{
    // A row reads: signal, receiver, slot, group, state, then optionally a wait and a flag. Values
    // can be left out only from the end, so a row that sets the flag must write its wait too;
    // sigAbortDeviceMessageSync is the one row that does. Compare signatures only after
    // normalising them: "changeTTL(QString, int)" becomes "changeTTL(QString,int)", and "const
    // QString&" becomes "QString". The signal identifies a row, the slot does not:
    // sigAddIdConnection and sigDelIdConnection both lead to slotIdConnectionRequest. The group
    // does not follow from the receiver either: EnterpriseWorkFlow has rows in Flow and in Main.
    static const QList<Connection> table = {
        // The secure room manager group.
        {"createRoomAccepted(QString,QString,int,QString,QString, int, bool, bool)", FC,
         "slotCreateSecureRoom(QString,QString,int,QString,QString, int, bool, bool)", Group::Room, Built},
        {"editSecureRoom(QString, bool, QString, QString, int, QString, QString, QString, int, bool)", FC,
         "slotEditSecureRoom(QString, bool, QString, QString, int, QString, QString, QString, int, bool)", Group::Room,
         Built},
        {"leaveRoomAccepted(QString)", Receiver::SecureRoomMgr, "leaveSecureRoomStart(QString)", Group::Room, Built},
        {"pinConvo(QString, bool)", FC, "slotPinConvoStart(QString, bool)", Group::Room, Built},
        {"removeRoomAccepted(QString)", Receiver::SecureRoomMgr, "deleteSecureRoomStart(QString)", Group::Room, Built},
        {"buttonResponse(QString, QString)", FC, "processButtonResponse(QString, QString)", Group::RoomButtons, Built},
        // The one-to-one manager group.
        {"create1To1Accepted(QString, int, int)", Receiver::OneToOneMgr, "createOneToOne(QString, int, int)",
         Group::OneToOne, Built},
        {"remove1To1Accepted(QString)", Receiver::OneToOneMgr, "deleteOneToOneStart(QString)", Group::OneToOne, Built},
        {"createConvoAccepted(QString, int, int)", FC, "slotCreateGroupConvo(QString, int, int)", Group::OneToOne,
         Built},
        {"editGroupConvo(QString, QString, bool, QString, int, int)", FC,
         "slotEditGroupConvo(QString, QString, bool, QString, int, int)", Group::OneToOne, Built},
        {"create1To1ViaButton(QString, QString, int, int, QString)", FC,
         "processBotDMbutton(QString, QString, int, int, QString)", Group::OneToOne, Built},
        // The message services group.
        {"loginTaskService()", FC, "slotTaskServiceLogin()", Group::Service, Built},
        // The sign-in flows and the location object connect their own rows.
        {"sigSSOReauthenticate(QString)", Receiver::OidcWorkFlow, "slotSSOReauthenticate(QString)",
         Group::Flow, Pending, SignOn},
        {"sigSSOProvision(QString)", Receiver::OidcWorkFlow, "slotSSOProvision(QString)", Group::Flow, Built, SignOn},
        {"sigSSOResetAccount(QString)", Receiver::OidcWorkFlow, "slotSSOResetAccount(QString)",
         Group::Flow, Pending, SignOn},
        {"sigSSOContinueRegisterNewUser()", Receiver::OidcWorkFlow, "slotSSOContinueRegisterNewUser()", Group::Flow,
         Pending, SignOn},
        {"sigSSOContinueRegisterNewDevice(QString)", Receiver::OidcWorkFlow, "slotSSOContinueRegisterNewDevice(QString)",
         Group::Flow, Pending, SignOn},
        {"sigSSOPushDeviceInfo(QString, bool)", Receiver::OidcWorkFlow, "slotSSOPushDeviceInfo(QString, bool)",
         Group::Flow, Built, SignOn},
        {"sigSSORequestDeviceInfo()", Receiver::OidcWorkFlow, "slotSSORequestDeviceInfo()",
         Group::Flow, Pending, SignOn},
        {"sigAbortDeviceMessageSync(bool)", Receiver::OidcWorkFlow, "signalAbortNewDeviceRequests(bool)", Group::Flow,
         Pending, SignOn, true},
        {"sigSSOMigrate(QString)", Receiver::OidcWorkFlow, "slotSSOMigrate(QString)", Group::Flow, Built, SignOn},
        {"sigSSOLocalLogin()", Receiver::OidcWorkFlow, "slotSSOLocalLogin()", Group::Flow, Pending, SignOn},
        {"sigSSORedirect(QString)", Receiver::OidcWorkFlow, "slotSSORedirect(QString)", Group::Flow, Built, SignOn},
        {"sigSSOCancel()", Receiver::OidcWorkFlow, "slotSSOCancel()", Group::Flow, Built, SignOn},
        {"getEnterpriseConfig(QString)", Receiver::EnterpriseWorkFlow, "slotGetEnterpriseConfig(QString)", Group::Flow,
         Built, SignOn},
        {"resetEnterpriseConfig()", Receiver::EnterpriseWorkFlow, "slotResetEnterpriseConfig()",
         Group::Flow, Built, SignOn},
        {"sigGetLocation()", Receiver::Location, "slotGetLocation()", Group::Flow, Built},
        {"sigShareLocation(double, double)", Receiver::Location, "slotShareLocation(double, double)", Group::Flow,
         Built},
        {"sigStartLocationShare(QString, double, double, int)", Receiver::Location,
         "slotStartLocationShare(QString, double, double, int)", Group::Flow, Built},
        {"sigUpdateLocationShare(QString, double, double, int)", Receiver::Location,
         "slotUpdateLocationShare(QString, double, double, int)", Group::Flow, Built},
        // The loading step.
        {"signalAudioVideoButtonPress()", FC, "handleAudioVideoButtonPress()", Group::Main, Built},
        {"optionsMenuItemClicked(QString)", FC, "settingPopupClicked(QString)", Group::Main, Built},
        {"newMessageEntered()", FC, "msgEntered()", Group::Main, Built},
        {"quickResponseEntered(QString)", FC, "quickResponseEntered(QString)", Group::Main, Built},
        {"createAccount(QString,QString)", FC, "createAccount(QString,QString)", Group::Main, Built},
        {"submitTakeoverCode(QString)", FC, "slotSubmitTakeoverCode(QString)", Group::Main, Built},
        {"signIn(QString,QString,QString,QString)", MC, "slotLoginStart(QString,QString,QString,QString)", Group::Main,
         Built},
        {"browseRoomsFilter(QString)", Receiver::ConvoModelMgr, "filterQuerySet(QString)", Group::Main, Built},
        {"sigResendMsgs(bool, QString, QVariant)", MC, "slotResendSelectedMessagesSlot(bool, QString, QVariant)",
         Group::Main, Built},
        {"sigDeleteMsgs(bool, QString, QVariant)", MC, "slotKillSelectedMessagesSlot(bool, QString, QVariant)",
         Group::Main, Built},
        {"sigResetDevice()", MC, "slotResetDevice()", Group::Main, Built},
        {"sigAbortAndResetDevice()", MC, "slotAbortAndResetDevice()", Group::Main, Built},
        {"sigGetIdConnections()", FC, "slotIdConnectionsRefresh()", Group::Main, Built},
        {"sigAddIdConnection(QString,bool)", FC, "slotIdConnectionRequest(QString,bool)", Group::Main, Built},
        {"sigDelIdConnection(QString,bool)", FC, "slotIdConnectionRequest(QString,bool)", Group::Main, Built},
        {"sigVerifyIdConnection(QString,QString)", FC, "slotVerifyIdConnectionRequest(QString,QString)", Group::Main,
         Built},
        {"sigCheckForUpdates()", MC, "slotAutoUpdate()", Group::Main, Built},
        {"sigContactFinder(bool)", MC, "slotFriendFinderConfigComplete(bool)", Group::Main, Built},
        {"sigDeviceRefresh()", FC, "slotDeviceRefresh()", Group::Main, Built},
        {"sigDeviceSuspend(QString)", FC, "slotDeviceSuspend(QString)", Group::Main, Built},
        {"sigUsersActionsRefresh(const QString&)", FC, "slotUsersActionsRefresh(const QString&)", Group::Main, Built},
        {"sigUsersActionsRemove(const QString&, int)", FC, "slotUsersActionsRemove(const QString&, int)", Group::Main,
         Built},
        {"sigSystemGotoMsgId(const QString&, const QString&)", FC, "slotGotoMsgId(const QString&, const QString&)",
         Group::Main, Built},
        {"sigSystemGotoHistoryMsgId(const QString&, const QString&)", FC,
         "slotGotoHistoryMsgId(const QString&, const QString&)", Group::Main, Built},
        {"sigGetUserStatus(const QString&)", Receiver::UserStatusRefreshMgr,
         "slotSingleUserIdStatusRefreshRequest(const QString&)", Group::Main, Built},
        {"sigChangePassword(QString, QString)", MC, "slotChangePasswordStart(QString,QString)", Group::Main, Built},
        {"sigTerminateAccount(QString)", MC, "slotTerminateAccountStart(QString)", Group::Main, Built},
        {"fileDropped(QVariant)", FC, "fileDropped(QVariant)", Group::Main, Built},
        {"beginCreateRoom()", FC, "slotBeginCreateRoom()", Group::Main, Built},
        {"beginCreateConvo()", FC, "slotBeginCreateConvo()", Group::Main, Built},
        {"changeTTL(QString, int)", FC, "slotChangeTTL(QString,int)", Group::Main, Built},
        {"changeBOR(QString, int)", FC, "slotChangeBOR(QString,int)", Group::Main, Built},
        {"setConvoNotification(QString, bool)", FC, "slotSetConvoNotification(QString,bool)", Group::Main, Built},
        {"joinNetwork(QString)", FC, "slotJoinNetwork(QString)", Group::Main, Built},
        {"sigLeaveNetwork(QString)", FC, "slotLeaveNetwork(QString)", Group::Main, Built},
        {"refuseNetwork(QString)", FC, "slotRefuseNetwork(QString)", Group::Main, Built},
        {"downloadFile(QString, QString, QString, QString)", FC, "slotDownloadFile(QString, QString, QString, QString)",
         Group::Main, Built},
        {"openFile(QString, QString, QString, QString)", FC, "slotOpenFile(QString, QString, QString, QString)",
         Group::Main, Built},
        {"cancelDownload(QString)", FC, "slotCancelDownload(QString)", Group::Main, Built},
        {"cancelUpload(QString)", FC, "slotCancelUpload(QString)", Group::Main, Built},
        {"retryDownload(QString)", FC, "slotRetryDownload(QString)", Group::Main, Built},
        {"retryUpload(QString)", FC, "slotRetryUpload(QString)", Group::Main, Built},
        {"changeSelfProfilePic()", FC, "slotChangeSelfProfilePic()", Group::Main, Built},
        {"inviteByEmail(QString)", FC, "slotInviteFromEmail(QString)", Group::Main, Built},
        {"inviteByCell(QString)", FC, "slotInviteFromCell(QString)", Group::Main, Built},
        {"hyperlinkClicked(QString)", FC, "slotHyperlinkActivated(QString)", Group::Main, Built},
        {"openSourceClicked()", FC, "slotOpenSourceClicked()", Group::Main, Built},
        {"sendVideoId(QString)", MC, "slotSendVideoId(QString)", Group::Main, Built},
        {"loadBootStrap(QString, QString)", Receiver::EnterpriseWorkFlow, "slotLoadBootStrapFile(QString, QString)",
         Group::Main, Built, SignOn},
        {"requestJoinMeeting(QString, QVariant, QString, QString, QString, QString, QString, QVariant)", FC,
         "joinActiveMeeting(QString, QVariant, QString, QString, QString, QString, QString, QVariant)", Group::Main,
         Pending, Calls},
        {"turnOnAutoLogin(QString)", FC, "slotTurnOnAutoLogin(QString)", Group::Main, Built},
        {"messageDeleteMessage(QString, QString, bool)", FC, "slotMessageDeleteMessage(QString, QString, bool)",
         Group::Main, Built},
        {"toggleFriendFinder(bool)", FC, "slotToggleFriendFinder(bool)", Group::Main, Built},
        {"toggleUseMacContacts(bool)", FC, "slotToggleUseMacContacts(bool)", Group::Main, Built},
        {"starTagMessage(QString, QString, int, bool)", FC, "slotMessageStarTagMessage(QString, QString, int, bool)",
         Group::Main, Built},
        {"setProxySettings(QString, QString)", FC, "slotSetProxySettings(QString, QString)", Group::Main, Built},
        {"sigEnablePresence(bool)", FC, "slotEnablePresence(bool)", Group::Main, Built},
        {"sigArchiveLogs(QString)", FC, "slotArchiveLogs(QString)", Group::Main, Built},
        {"sigClearLogs()", FC, "slotClearLogs()", Group::Main, Built},
        {"sigShowHorizontalDraggingCursor(bool)", FC, "slotShowHorizontalDraggingCursor(bool)", Group::Main, Built},
        {"sigReactionEdit(QString, QString, bool)", FC, "slotSendReactionEdit(QString, QString, bool)", Group::Main,
         Built},
    };
    // The reference stays valid until the program's static objects are destroyed, so callers can
    // keep it or pointers to its rows. C++ runs the initialisation of a local static once even
    // when several threads make the first call together, and the table is const afterwards, so
    // reading it needs no lock.
    return table;
}

// The application controller lives above the front controller's library,
// so its slots are reached by name like the window's.
const QList<ServiceConnection> &serviceConnections()
{
    // The service is part of what identifies a row: signalState occurs under PushChannel, Messages
    // and Tasks, each time with other parameters and another slot. The type names must match the
    // declarations letter for letter, since Qt compares string-based connections as text and does
    // not resolve aliases. A slot may take fewer arguments than its signal sends:
    // signalSuspendedAccount(bool) leads to slotSetSuspendError(), which therefore receives no
    // flag. For a queued connection, types such as ZemvoServiceState must also be known to Qt's
    // meta-type system.
    static const QList<ServiceConnection> table = {
        {Service::PushChannel, "signalState(ZemvoServiceState,SBSessionStatus,QString,qlonglong)",
         "slotSwitchboardServiceState(ZemvoServiceState,SBSessionStatus,QString,qlonglong)"},
        {Service::PushChannel, "signalAdminUserSuspend(SBSessionError,QString)",
         "slotAdminUserSuspend(SBSessionError,QString)"},
        {Service::PushChannel, "signalAdminDeviceSuspend()", "slotAdminDeviceSuspend()"},
        {Service::PushChannel, "signalAdminSettingsUpdate(uint)", "slotAdminSettingsUpdate(uint)"},
        {Service::PushChannel, "signalPushNotification(QString)", "showTrayMsg(QString)"},
        {Service::Messages, "signalState(ZemvoServiceState,int)", "slotMessageServiceState(ZemvoServiceState,int)"},
        {Service::Messages, "signalSuspendedAccount(bool)", "slotSetSuspendError()"},
        {Service::Messages, "signalDownloadAtLoginEnd(double)", "slotOnLoginMsgSynchronizationComplete(double)"},
        {Service::Tasks, "signalState(ZemvoServiceState)", "slotTaskServiceState(ZemvoServiceState)"},
        {Service::Tasks, "signalNeedProxySettings()", "slotNeedProxySettings()"},
    };
    return table;
}

// The counterpart of connections(): none of these signals has a row there. The two have to stay
// disjoint, so a signal that is given a connection moves from this list to that table; left in
// both, it would be described as connected and unconnected at once.
const QStringList &unconnectedSignals()
{
    // The entries are whole signatures, with brackets and parameter types, not bare names:
    // inviteByUsername(QString) would not be found under "inviteByUsername". A signal whose
    // parameters change must be changed here as well.
    static const QStringList names = {
        "saveProfileImage()",         "userSettings()",          "sigSendInvites()",
        "sigFinishInvites()",         "sigShowAdminConsole()",   "sigUserExists()",
        "sigNewFreeUser()",           "sigInviteFreeUser()",     "sigUserAddIdConnection()",
        "sigUserSkipIdConnection()",  "sigUserConfirmIdConnection()", "inviteByUsername(QString)",
        "callAnswered()",             "sigLogout()",             "sigClosePopups()",
    };
    return names;
}

// Names are given without brackets or parameter types, unlike in the signal tables. That is the
// form QMetaObject::invokeMethod takes, whereas a string-based connection needs the full
// signature, so entries cannot be moved between the two kinds of table as they stand.
const QList<Function> &functions()
{
    // The number beside a name belongs to that very name and runs from 0, as for startSession, to
    // 9 for showNewMessageBox. Similar names do not share it: showMessageBox has 5,
    // showPopupMessageBox 2 and hidePopupMessageBox 0. Each name occurs once, so a search by name
    // can stop at its first hit.
    static const QList<Function> table = {
        {"startSession", 0},
        {"sayNewDevice", 0},
        {"stopSession", 3},
        {"resetAndShowInitialScreen", 0},
        {"resetAndShowRegistrationSSOScreen", 1},
        {"showLoginScreenWithOTP", 1},
        {"showRegistrationScreen", 1},
        {"syncingDevice", 2},
        {"showNetworkTile", 4},
        {"showAddOtherDeviceScreen", 1},
        {"hideNewMessageBox", 0},
        {"showMessageBox", 5},
        {"showNewMessageBox", 9},
        {"showPopupMessageBox", 2},
        {"updatePopupMessageBox", 2},
        {"hidePopupMessageBox", 0},
        {"showErrorDetail", 5},
        {"showGetProxySettingsMessageBox", 2},
        {"showATOEntryScreen", 5},
        {"showWebViewScreen", 2},
        {"gotoMsgId", 1},
        {"gotoHistoryMsgId", 1},
        {"showFileShareDialog", 0},
        {"updateFileProgressBar", 4},
        {"createConvoCreateSucceeded", 0},
        {"createConvoCreateFailed", 0},
        {"editConvoEditSucceeded", 0},
        {"editConvoEditFailed", 0},
        {"showCheckEmailScreen", 2},
        {"showNewUserAgreement", 0},
        {"addNewDeviceQRDisplay", 1},
        {"saveRecoveryKey", 3},
        {"showEmailEnterError", 1},
        {"showUserExistsResponse", 6},
        {"showUserClaimNetworkResponse", 3},
        {"showIdConnectScreen", 0},
        {"showIdConnectError", 1},
        {"showIdConfirmScreen", 1},
        {"showIdConfirmError", 1},
        {"showInvitationsSent", 0},
        {"showEnterpriseNetworkConfigScreen", 1},
        {"registrationComplete", 0},
        {"showMapPreview", 6},
        {"showServerConnectionError", 0},
        {"atMentionFilter", 1},
        {"atMentionOrBotMention", 1},
    };
    return table;
}

// QML looks context properties up by their exact, case-sensitive name while it evaluates a
// binding. A name that differs from the one the QML uses is therefore no build error; it shows up
// at run time as a ReferenceError in the expression that reads it.
const QList<ContextProperty> &contextProperties()
{
    // Irregular spellings are kept as they are: iDConnectHelper stands beside
    // sortedIDConnectHelperModel, and tidying one of them would break the match by name. Only
    // zemvoProWorkFlow names a wait; the other rows leave that value to the default of the struct.
    // Names with a common stem are separate properties, such as searchModel and pinnedFileModel
    // beside sortedPinnedFileModel, and each needs its own row.
    static const QList<ContextProperty> table = {
        {"messageFormatHelper"},
        {"spellCheckHelper"},
        {"branding"},
        {"clipboard"},
        {"zemvoSettings"},
        {"analyticsManager"},
        {"inCallNotificationMgr"},
        {"coachMark"},
        {"convoActivator"},
        {"convoNotifyMsg"},
        {"serverModel"},
        {"netConnectionMon"},
        {"convoMessages"},
        {"convoModelMgr"},
        {"combinedConvoModel"},
        {"roomModel"},
        {"dmModel"},
        {"sortedUnreadModel"},
        {"sortedSecureRoomModel"},
        {"sortedOneToOneModel"},
        {"directoryModel"},
        {"directoryIndexModel"},
        {"directoryIndexSourceModel"},
        {"convoMembersModel"},
        {"msgInfoUsersModel"},
        {"atMentionsMembersModel"},
        {"atMentionsBotsModel"},
        {"inviteModel"},
        {"zemvoDashboardData"},
        {"environmentMgr"},
        {"guardMgr"},
        {"userSelfProvisioningHelper"},
        {"incomingCallHelper"},
        {"unverifiedUsersHelper"},
        {"sortedUnverifiedUsersHelper"},
        {"iDConnectHelper"},
        {"sortedIDConnectHelperModel"},
        {"usernameValidatorHelper"},
        {"screenRM"},
        {"searchModel"},
        {"voiceMemoRecorder"},
        {"imageserverQml"},
        {"filemessageimageserverQml"},
        {"emj"},
        {"emjSM"},
        {"pinnedFileModel"},
        {"sortedPinnedFileModel"},
        {"superShredderHelper"},
        {"zemvoEnterpriseWorkFlow"},
        {"zemvoProWorkFlow", SignOn},
        {"zemvoLocation"},
        {"passwordCheckHelper"},
        {"quickResponseHelper"},
        {"keyboardShortcutHelper"},
        {"atoRegistrationHelper"},
        {"fileNameValidator"},
        {"screenCaptureImageProvider"},
        {"appCaptureImageProvider"},
        {"avDeviceSelectionHelper"},
        {"nplProxyAdapter"},
        {"callParticipantsModel"},
        {"callQmlController"},
        {"sortedCallParticipantsModel"},
        {"screensaverBlocker"},
        {"keyboardShortcutHelperCallWindow"},
        {"callingStatsHelper"},
        {"filePrepareModel"},
    };
    return table;
}

const QList<ImageProvider> &imageProviders()
{
    // Compare these names without regard to case when one side comes from a URL: QUrl lowercases
    // the host, so pinnedFileModelImageProvider comes back as pinnedfilemodelimageprovider. The
    // row with Linking is the only one that names a wait.
    static const QList<ImageProvider> table = {
        {"standardiconprovider"},
        {"imageserver"},
        {"filemessageimageserver"},
        {"", Linking},
        {"pinnedFileModelImageProvider"},
        {"screencapture"},
        {"appcapture"},
        {"filePrepareImgServer"},
    };
    return table;
}

// The window revision of Qt's QQuickWindow and the DString meta-type are
// registered with these but are no QML types of their own.
const QList<QmlType> &qmlTypes()
{
    // A row holds the import module, the type name in it, how the type may be used, and optionally
    // a wait, which only ServerItem has. Module and name together identify a type, not the name
    // alone: SortedCallParticipantsModel is an EnumType in zemvoapp.interfaces and Creatable in
    // zemvoapp.models, so a lookup by name would find the wrong one of the two. Rows of one module
    // need not be adjacent either; those of zemvoapp.widgets stand in several places. QML requires
    // type names to begin with a capital letter.
    static const QList<QmlType> table = {
        {"ZemvoLoginMode", "ZemvoLoginMode", Creatable},
        {"ServerItem", "ServerItem", Creatable, SignOn},
        {"ZemvoUserStatusAction", "ZemvoUserStatusAction", Creatable},
        {"Validators", "EmailValidator", Creatable},
        {"AsyncImage", "AsyncImage", Creatable},
        {"VoiceMemoPlayback", "VoiceMemoPlayback", Creatable},
        {"zemvoapp.widgets", "TransientItem", Creatable},
        {"zemvoapp.widgets", "ScrollRectangle", Creatable},
        {"zemvoapp.widgets", "DocumentHandler", Creatable},
        {"zemvoapp.widgets", "SwitchState", Creatable},
        {"zemvoapp.interfaces", "QSortFilterProxyModel", Creatable},
        {"zemvoapp.interfaces", "EnvironmentMgr", NotInstantiable},
        {"zemvoapp.interfaces", "GuardMgr", NotInstantiable},
        {"zemvoapp.interfaces", "MessageModel", NotInstantiable},
        {"zemvoapp.interfaces", "VoiceMemoRecorder", NotInstantiable},
        {"zemvoapp.interfaces", "NetworkConnectionMonitor", EnumType},
        {"zemvoapp.interfaces", "SearchModel", EnumType},
        {"zemvoapp.interfaces", "CoachMark", EnumType},
        {"zemvoapp.interfaces", "UnverifiedUsersHelper", EnumType},
        {"zemvoapp.interfaces", "PinnedFileHelper", EnumType},
        {"zemvoapp.interfaces", "SuperShredderHelper", EnumType},
        {"zemvoapp.interfaces", "MessageItem", EnumType},
        {"zemvoapp.interfaces", "UserItem", EnumType},
        {"zemvoapp.interfaces", "ConvoItem", EnumType},
        {"zemvoapp.interfaces", "ConvoPillBoxSortFilterProxyModel", EnumType},
        {"zemvoapp.interfaces", "UserListModel", EnumType},
        {"zemvoapp.interfaces", "ZemvoReactionItem", EnumType},
        {"zemvoapp.interfaces", "ConvoModelMgr", EnumType},
        {"zemvoapp.interfaces", "ConvoModel", EnumType},
        {"zemvoapp.interfaces", "CallParticipantsModel", EnumType},
        {"zemvoapp.interfaces", "CallParticipantsModelItem", EnumType},
        {"zemvoapp.interfaces", "SortedCallParticipantsModel", EnumType},
        {"zemvoapp.interfaces", "UsernameValidatorHelper", EnumType},
        {"zemvoapp.interfaces", "InCallNotificationMgr", EnumType},
        {"zemvoapp.interfaces", "ConvoNotifyMsg", EnumType},
        {"zemvoapp.interfaces", "AVDeviceSelectionHelper", EnumType},
        {"zemvoapp.widgets", "ScreenOverlay", Creatable},
        {"zemvoapp.widgets", "ForeignWindowOverlay", Creatable},
        {"zemvoapp.widgets", "FullScreenableWindow", Creatable},
        {"NPLVideoWindow", "NPLVideoWindow", Creatable},
        {"zemvoapp.widgets", "ScreenshareFloatingControls", Creatable},
        {"YuvVideoItem", "YuvVideoItem", Creatable},
        {"zemvoapp.models", "SortedDirectoryModel", Creatable},
        {"zemvoapp.models", "ConvoMembersEditHelperModel", Creatable},
        {"zemvoapp.models", "SortedCallParticipantsModel", Creatable},
        {"zemvoapp.models", "ConvoPillBoxModel", Creatable},
        {"zemvoapp.models", "DirectoryModelWithMembershipInfo", Creatable},
        {"zemvoapp.models", "BlockedUsersViewModel", Creatable},
    };
    // Returning the table by reference keeps the rows at fixed addresses. A caller that wants to
    // change or filter them has to work on a copy of its own.
    return table;
}

// Gives the name that stands for a receiver in text. It is not derived from the enumerator:
// FrontController gives zemvoQuickMain and MainController gives zemvoMain, and only ConvoModelMgr
// is spelt the same in both. The result points to a string literal, so it stays valid throughout
// the run and must not be freed; compare it by content, since == on two const char pointers
// compares addresses.
const char *receiverName(Receiver receiver)
{
    // There is no default label, so compilers that check switches over enumerations can warn when
    // a Receiver is added without a name. A default would silence that warning.
    switch (receiver) {
    case Receiver::FrontController: return "zemvoQuickMain";
    case Receiver::MainController: return "zemvoMain";
    case Receiver::ConvoModelMgr: return "ConvoModelMgr";
    case Receiver::SecureRoomMgr: return "ZemvoSecureRoomMgr";
    case Receiver::OneToOneMgr: return "ZemvoOneToOneMgr";
    case Receiver::UserStatusRefreshMgr: return "ZemvoUserStatusRefreshMgr";
    case Receiver::OidcWorkFlow: return "ZemvoOIDCWorkFlow";
    case Receiver::EnterpriseWorkFlow: return "ZemvoEnterpriseWorkFlow";
    case Receiver::Location: return "ZemvoLocation";
    }
    // Reached only by a value cast to Receiver from outside the enumerators. Without this return
    // the function would run off its end, which is undefined behaviour; a literal instead of null
    // keeps the pointer usable for every input.
    return "";
}

// Describes a wait as a phrase in lower case without a full stop, so that it can be put inside a
// longer sentence. A new Waits value needs a case here and in laterIssue, since the two switches
// are kept by hand and nothing ties them together.
const char *waitsName(Waits waits)
{
    // As in receiverName, leaving out a default label lets the compiler point at an enumerator
    // that was forgotten.
    switch (waits) {
    // Having no wait is an ordinary answer with its own word, distinct from the return after the
    // switch, which is for values outside the enumeration.
    case Waits::Nothing: return "nothing";
    case Waits::Calls: return "calls and the call window";
    case Waits::Files: return "files and attachments";
    case Waits::MessageEntry: return "the message editor, spell check, clipboard and emoji search";
    case Waits::VoiceMemosAndLocations: return "voice memos and locations";
    case Waits::SearchAndSavedItems: return "search, saved items and link previews";
    case Waits::People: return "people, the user directory and member models";
    case Waits::SignOnAndProvisioning: return "single sign-on and provisioning";
    case Waits::DeviceLinking: return "device linking and the backup job";
    }
    return "";
}

// Gives the number that belongs to a wait. Traced for the row of requestJoinMeeting, whose wait is
// Calls: waitsName gives "calls and the call window" and this function gives 78. For a row that
// waits for SignOn the pair is "single sign-on and provisioning" and 84.
int laterIssue(Waits waits)
{
    // The numbers rise by one from Calls to DeviceLinking, but each is written out instead of
    // being computed from the enumerator. Reordering Waits or inserting a value therefore leaves
    // the existing numbers as they are.
    switch (waits) {
    // 0 means that there is no number, so callers should test for it before showing or using the
    // result.
    case Waits::Nothing: return 0;
    case Waits::Calls: return 78;
    case Waits::Files: return 79;
    case Waits::MessageEntry: return 80;
    case Waits::VoiceMemosAndLocations: return 81;
    case Waits::SearchAndSavedItems: return 82;
    case Waits::People: return 83;
    case Waits::SignOnAndProvisioning: return 84;
    case Waits::DeviceLinking: return 85;
    }
    // A value outside the enumeration gives the same 0 as Waits::Nothing, so the result alone does
    // not tell the two apart; waitsName does.
    return 0;
}

} // namespace MainWindowContract
