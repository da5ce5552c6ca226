// The main window: the contract the native side speaks (its 105 signals and
// the functions it calls by name, each a one-line forwarder to the screen
// that owns the behaviour) and the window's layers. See
// docs/front-controller.md for how the names are proved.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import ZemvoTheme 1.0
import "qml/Session"
import "qml/Boxes"
import "qml/Conversation"
import "qml/Composer"
import "qml/Calling"
import "qml/Location"

ApplicationWindow {
    id: zemvoWindow
    objectName: "zemvoWindow"
    // The style's focus borders and selections take the window's focus
    // colour, so every control shows the one ring.
    palette.highlight: Theme.accentDark
    palette.highlightedText: Theme.ink

    // Read by the native Tab filter: Tab does nothing while the splash shows.
    property bool splashScreenVisible: !inSession && sessionScreens.splashVisible
    // Set by startSession(), cleared when a session ends.
    property bool inSession: false
    // The composer's two popups.
    property var atMentionPopup: mentionPopup
    property var emojiShortcodePopup: shortcodePopup

    signal createRoomAccepted(string members, string masters, int ttl, string title, string description, int bor, bool notifyMe, bool moderation)
    signal editSecureRoom(string vgroupID, bool configMembers, string addedUsersHash, string deletedUsersHash, int ttl, string title, string description, string masters, int bor, bool notifyMe)
    signal leaveRoomAccepted(string vgroupID)
    signal pinConvo(string vgroupID, bool pinned)
    signal removeRoomAccepted(string vgroupID)
    signal buttonResponse(string bname, string vgroupID)
    signal create1To1Accepted(string member, int ttl, int bor)
    signal remove1To1Accepted(string vgroupID)
    signal createConvoAccepted(string roomMember, int ttl, int bor)
    signal editGroupConvo(string vgroupID, string members, bool configMembers, string addedUsersHash, int ttl, int bor)
    signal create1To1ViaButton(string userAlias, string userHash, int ttl, int bor, string msgToSend)
    signal loginTaskService()
    signal sigSSOReauthenticate(string companyId)
    signal sigSSOProvision(string companyId)
    signal sigSSOResetAccount(string companyId)
    signal sigSSOContinueRegisterNewUser()
    signal sigSSOContinueRegisterNewDevice(string code)
    signal sigSSOPushDeviceInfo(string code, bool acceptBackup)
    signal sigSSORequestDeviceInfo()
    signal sigAbortDeviceMessageSync(bool abort)
    signal sigSSOMigrate(string password)
    signal sigSSOLocalLogin()
    signal sigSSORedirect(string url)
    signal sigSSOCancel()
    signal getEnterpriseConfig(string companyId)
    signal resetEnterpriseConfig()
    signal sigGetLocation()
    signal sigShareLocation(double latitude, double longitude)
    signal sigStartLocationShare(string msgId, double latitude, double longitude, int ttl)
    signal sigUpdateLocationShare(string msgId, double latitude, double longitude, int ttl)
    signal signalAudioVideoButtonPress()
    signal optionsMenuItemClicked(string cmd)
    signal newMessageEntered()
    signal quickResponseEntered(string msg)
    signal createAccount(string email, string password)
    signal submitTakeoverCode(string code)
    signal signIn(string username, string password, string code, string callerLabel)
    signal browseRoomsFilter(string query)
    signal sigResendMsgs(bool isRoomMsg, string convoId, var msgIds)
    signal sigDeleteMsgs(bool isRoomMsg, string convoId, var msgIds)
    signal sigResetDevice()
    signal sigAbortAndResetDevice()
    signal sigGetIdConnections()
    signal sigAddIdConnection(string phoneNumber, bool isRemove)
    signal sigDelIdConnection(string phoneNumber, bool isRemove)
    signal sigVerifyIdConnection(string phoneNumber, string code)
    signal sigCheckForUpdates()
    signal sigContactFinder(bool findContacts)
    signal sigDeviceRefresh()
    signal sigDeviceSuspend(string appId)
    signal sigUsersActionsRefresh(string vgroupId)
    signal sigUsersActionsRemove(string userHashId, int actionType)
    signal sigSystemGotoMsgId(string msgId, string vgroupId)
    signal sigSystemGotoHistoryMsgId(string msgId, string vgroupId)
    signal sigGetUserStatus(string userId)
    signal sigChangePassword(string oldPwd, string newPwd)
    signal sigTerminateAccount(string password)
    signal fileDropped(var urls)
    signal beginCreateRoom()
    signal beginCreateConvo()
    signal changeTTL(string vgroupID, int ttl)
    signal changeBOR(string vgroupID, int bor)
    signal setConvoNotification(string vgroupID, bool meOnly)
    signal joinNetwork(string networkId)
    signal sigLeaveNetwork(string password)
    signal refuseNetwork(string networkId)
    signal downloadFile(string guid, string domain, string key, string defaultName)
    signal openFile(string guid, string domain, string key, string defaultName)
    signal cancelDownload(string guid)
    signal cancelUpload(string guid)
    signal retryDownload(string guid)
    signal retryUpload(string guid)
    signal changeSelfProfilePic()
    signal inviteByEmail(string email)
    signal inviteByCell(string cell)
    signal hyperlinkClicked(string link)
    signal openSourceClicked()
    signal sendVideoId(string userName)
    signal loadBootStrap(string fileName, string password)
    signal requestJoinMeeting(string callID, var callKey, string callURI, string callURIIPv6, string vGroupId, string senderUserIdHash, string startMsgId, var participants)
    signal turnOnAutoLogin(string password)
    signal messageDeleteMessage(string vgroupID, string msgID, bool isRecall)
    signal toggleFriendFinder(bool mode)
    signal toggleUseMacContacts(bool mode)
    signal starTagMessage(string vgroupID, string msgID, int index, bool isStarred)
    signal setProxySettings(string username, string password)
    signal sigEnablePresence(bool flag)
    signal sigArchiveLogs(string archiveName)
    signal sigClearLogs()
    signal sigShowHorizontalDraggingCursor(bool dragging)
    signal sigReactionEdit(string msgId, string unicodeId, bool isAdded)
    signal saveProfileImage()
    signal userSettings()
    signal sigSendInvites()
    signal sigFinishInvites()
    signal sigShowAdminConsole()
    signal sigUserExists()
    signal sigNewFreeUser()
    signal sigInviteFreeUser()
    signal sigUserAddIdConnection()
    signal sigUserSkipIdConnection()
    signal sigUserConfirmIdConnection()
    signal inviteByUsername(string username)
    signal callAnswered()
    signal sigLogout()
    signal sigClosePopups()

    // The first size, and the smallest, never exceed what the screen
    // offers (a small screen at a high scale factor has little room).
    width: Math.min(1200, Screen.desktopAvailableWidth)
    height: Math.min(800, Screen.desktopAvailableHeight)
    minimumWidth: Math.min(800, Screen.desktopAvailableWidth)
    minimumHeight: Math.min(560, Screen.desktopAvailableHeight)
    // Not visible by itself: the controller shows it once its start-up
    // steps are under way.
    title: branding ? branding.copy_productName : qsTr("Zemvo Enterprise")
    color: Theme.base

    LayoutMirroring.enabled: Qt.application.layoutDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    // The scale factors follow the screen the window is on.
    onScreenChanged: if (typeof screenRM !== "undefined" && screenRM) screenRM.screenChanged(screen.name)

    // Closing the window quits, through the controller.
    onClosing: function (close) {
        close.accepted = false
        optionsMenuItemClicked("do quit")
    }
    // Ctrl+Q quits the same way, from every screen.
    Shortcut {
        sequence: StandardKey.Quit
        context: Qt.ApplicationShortcut
        onActivated: zemvoWindow.optionsMenuItemClicked("do quit")
    }

    // ---- session ----
    function startSession() { inSession = true; boxLayer.clearInline() }
    function sayNewDevice() { mainScreen.showNewDeviceBanner() }
    function stopSession(reason, password, statusMsg) { inSession = false; sessionScreens.stop(reason, password, statusMsg) }
    function resetAndShowInitialScreen() { inSession = false; sessionScreens.showInitial() }
    function resetAndShowRegistrationSSOScreen(companyID) { inSession = false; sessionScreens.showInitial() }
    function showWebViewScreen(url, redirect) { sessionScreens.showSignOnPage(url, redirect) }
    function showLoginScreenWithOTP(showOTP) { sessionScreens.showLogin(showOTP) }
    function showRegistrationScreen(forgotPasswordMode) { sessionScreens.showLogin(false) }
    function syncingDevice(hide, showAbortSync) { sessionScreens.setSyncing(!hide, showAbortSync) }

    // ---- boxes ----
    function showMessageBox(msg, title, buttons, callback, forceDialog) {
        boxLayer.hidePopup()
        if (!forceDialog && sessionScreens.acceptsInlineError(buttons, callback))
            sessionScreens.showInlineError(msg)
        else
            boxLayer.show(msg, title, buttons, -1, callback, false, "")
    }
    function showNewMessageBox(msg, title, buttons, primaryIndex, callback, ttMaxWidth, mtMaxWidth, alignCenter, titleColor) {
        boxLayer.show(msg, title, buttons, primaryIndex, callback, alignCenter, titleColor)
    }
    function showPopupMessageBox(msg, title) { boxLayer.showPopup(msg, title) }
    function updatePopupMessageBox(msg, title) { boxLayer.showPopup(msg, title) }
    function hidePopupMessageBox() { boxLayer.hidePopup() }
    function showErrorDetail(msg, detail, title, buttons, callback) { boxLayer.show(msg, title, buttons, -1, callback, false, "") }
    function showServerConnectionError() {
        boxLayer.show(qsTr("Currently can not connect to server. Please try again at a later time."), qsTr("Connection Issue"), [], -1, undefined, false, "")
    }
    function hideNewMessageBox() { boxLayer.withdrawDeviceApproval() }

    // ---- main screen ----
    function gotoMsgId(msgId) { mainScreen.gotoMsgId(msgId) }
    function atMentionFilter(query) { mentionPopup.filter = query }
    function atMentionOrBotMention(isBotMention) { mentionPopup.botMode = isBotMention }
    function createConvoCreateSucceeded() { mainScreen.createConvoSucceeded() }
    function createConvoCreateFailed() { mainScreen.createConvoFailed() }
    function editConvoEditSucceeded() { mainScreen.editConvoSucceeded() }
    function editConvoEditFailed() { mainScreen.editConvoFailed() }

    // The screens behind these functions come with the flows and features
    // that call them (single sign-on, enterprise and free-network sign-up,
    // account takeover, networks, files, location); until then a call
    // changes nothing.
    function showNetworkTile(id, name, admin, onNetworkZero) {}
    function showAddOtherDeviceScreen(supportBackup) { addDevicePanel.open(supportBackup) }
    function showGetProxySettingsMessageBox(userName, password) { proxyCredentialsBox.open(userName) }
    function showATOEntryScreen(userId, password, otherDevices, userIdHash, devId) { sessionScreens.showTakeover(userId, otherDevices) }
    function gotoHistoryMsgId(msgId) {}
    function showFileShareDialog() { fileShareDialog.openBatch() }
    // Transfers by guid: {status, progress, name}; file cards bind to it.
    property var transferProgress: ({})
    function updateFileProgressBar(inUuid, inStatus, inProgress, inFileName) {
        var next = Object.assign({}, transferProgress)
        next[inUuid] = { status: inStatus, progress: inProgress, name: inFileName }
        transferProgress = next
    }
    function showCheckEmailScreen(email, isSSOVerify) {}
    function showNewUserAgreement() {}
    function addNewDeviceQRDisplay(devAuthKey) {}
    function saveRecoveryKey(qrCode, textCode, migrationFlag) {}
    function showEmailEnterError(errorMsg) {}
    function showUserExistsResponse(emailEntry, userState, companyID, isInvited, isSignIn, newSSOAccount) {}
    function showUserClaimNetworkResponse(emailEntry, userState, companyID) {}
    function showIdConnectScreen() {}
    function showIdConnectError(errorMsg) {}
    function showIdConfirmScreen(phoneNumber) {}
    function showIdConfirmError(errorMsg) {}
    function showInvitationsSent() {}
    function showEnterpriseNetworkConfigScreen(passwordAttempts) { sessionScreens.showEnterprisePassword(passwordAttempts) }
    function registrationComplete() { sessionScreens.enterpriseConfigDone() }
    function showMapPreview(latitude, longitude, expiration, editTime, sendLocation, msgId) {
        locationPreview.showPosition(Number(latitude), Number(longitude))
    }
    LocationPreview {
        id: locationPreview
        onConfirmed: function (latitude, longitude) { zemvoWindow.sigShareLocation(latitude, longitude) }
    }

    // Every popup and drawer closes on sigClosePopups.
    function closeAllPanels() { sigClosePopups() }

    SessionScreens {
        id: sessionScreens
        objectName: "sessionScreens"
        anchors.fill: parent
        visible: !zemvoWindow.inSession
        contract: zemvoWindow
    }

    MainScreen {
        id: mainScreen
        objectName: "mainScreen"
        anchors.fill: parent
        visible: zemvoWindow.inSession
        contract: zemvoWindow
    }

    // The device check before a call is started or joined.
    Loader {
        objectName: "callAVTestLoader"
        anchors.fill: parent
        z: 9
        active: typeof avDeviceSelectionHelper !== "undefined" && avDeviceSelectionHelper
                && avDeviceSelectionHelper.avTestWindowVisible
                && (typeof zemvoSettings === "undefined" || !zemvoSettings || zemvoSettings.callingEnabled)
        source: "qml/Calling/CallAVTestPopup.qml"
    }

    // A ringing call, over the top of the window.
    CallStatusPopDown {
        anchors { left: parent.left; right: parent.right; top: parent.top }
        z: 10
    }

    AtMentionPopup {
        id: mentionPopup
        objectName: "atMentionPopup"
    }
    EmojiShortcodePopup {
        id: shortcodePopup
    }

    FileUploadShareDialog {
        id: fileShareDialog
        objectName: "fileShareDialog"
    }

    ProxyCredentialsBox {
        id: proxyCredentialsBox
        objectName: "proxyCredentialsBox"
        anchors.fill: parent
        z: 100
        contract: zemvoWindow
    }

    AddDevicePanel {
        id: addDevicePanel
        objectName: "addDevicePanel"
        anchors.fill: parent
        contract: zemvoWindow
    }

    BoxLayer {
        id: boxLayer
        objectName: "boxLayer"
        anchors.fill: parent
    }
}
