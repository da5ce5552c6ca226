import QtQuick 2.15
import QtQuick.Controls 2.15
import ZemvoTheme 1.0

// The screens before a session: the splash and the sign-in screen, and the
// cover shown while a new device receives its data.
Rectangle {
    id: root

    required property QtObject contract
    readonly property bool splashVisible: screen === "splash"
    readonly property bool loginVisible: screen === "login"
    readonly property bool deviceLinkVisible: screen === "deviceLink"
    // "splash", "login", "deviceLink", "sso" (the company ID), "ssoPage"
    // (the identity provider's page), "config" (the organisation's
    // registration token), "takeover" (the code from another device) or
    // "createAccount" (a new account proven with an e-mail code) or
    // "resetAccount" (a lost account started again) or "ssoMigration" (a
    // password account moving to single sign-on).
    property string screen: lastUser().length > 0 ? "login" : "splash"

    color: Theme.signInBackground

    function lastUser() {
        return zemvoSettings ? zemvoSettings.getLastLoggedInUser() : ""
    }
    // A start with a last user opens on the sign-in screen with the name
    // already filled in.
    Component.onCompleted: login.reset(lastUser())
    function reset() {
        login.reset(lastUser())
        if (deviceLinkVisible)
            screen = lastUser().length > 0 ? "login" : "splash"
        syncCover.visible = false
        singleSignOn.reset()
        createAccount.reset()
        resetAccount.reset()
        signOnPage.close()
        enterpriseConfig.reset()
    }
    function showInitial() {
        reset()
        screen = lastUser().length > 0 ? "login" : "splash"
    }
    function showLogin(showOTP) {
        screen = "login"
        login.showOtp(showOTP)
    }
    // Reasons follow ZemvoLoginMode: 4 shows the splash, 5 the splash with
    // the last user filled in, every other reason the sign-in screen with
    // the status text.
    function stop(reason, password, statusMsg) {
        reset()
        if (reason === 3) {
            // The network moved to single sign-on: the account signs on once.
            screen = "ssoMigration"
            ssoMigration.open()
        } else if (reason === 4 || reason === 5) {
            screen = "splash"
            if (reason === 4)
                login.reset("")
        } else {
            screen = "login"
            login.showError(statusMsg)
        }
    }
    function setSyncing(on, showAbortSync) {
        syncCover.visible = on
        syncCover.abortVisible = showAbortSync
    }
    // Only a plain notice (no buttons, no answer) may show inline, and only
    // while the sign-in screen is up.
    function acceptsInlineError(buttons, callback) {
        return visible && loginVisible && (!buttons || buttons.length === 0) && callback === undefined
    }
    function showInlineError(msg) {
        login.showError(msg)
    }
    function showEnterprisePassword(attempts) {
        screen = "config"
        enterpriseConfig.askPassword(attempts)
    }
    function showTakeover(userId, notice) {
        screen = "takeover"
        takeover.open(userId, notice)
    }
    function enterpriseConfigDone() {
        enterpriseConfig.reset()
    }
    function showSignOnPage(url, redirect) {
        screen = "ssoPage"
        signOnPage.open(url, redirect)
    }

    Connections {
        target: root.contract
        function onSigLogout() { root.reset() }
    }

    SplashScreen {
        id: splash
        objectName: "splashScreen"
        anchors.fill: parent
        visible: root.splashVisible
        onSignInRequested: root.screen = "login"
        onLinkRequested: root.screen = "deviceLink"
        onConfigRequested: root.screen = "config"
        onCreateAccountRequested: root.screen = "createAccount"
    }

    CreateAccountScreen {
        id: createAccount
        objectName: "createAccountScreen"
        anchors.fill: parent
        visible: root.screen === "createAccount"
        onBackRequested: root.screen = root.lastUser().length > 0 ? "login" : "splash"
    }

    TakeoverCodeScreen {
        id: takeover
        objectName: "takeoverCodeScreen"
        anchors.fill: parent
        visible: root.screen === "takeover"
        contract: root.contract
        onBackRequested: root.screen = "login"
    }

    EnterpriseConfigScreen {
        id: enterpriseConfig
        objectName: "enterpriseConfigScreen"
        anchors.fill: parent
        visible: root.screen === "config"
        contract: root.contract
        onBackRequested: root.screen = root.lastUser().length > 0 ? "login" : "splash"
    }

    NewDeviceLinkScreen {
        id: deviceLink
        objectName: "newDeviceLinkScreen"
        anchors.fill: parent
        visible: root.deviceLinkVisible
        onClosed: root.screen = root.lastUser().length > 0 ? "login" : "splash"
    }

    LoginScreen {
        id: login
        objectName: "loginScreen"
        anchors.fill: parent
        visible: root.loginVisible
        contract: root.contract
        onSingleSignOnRequested: root.screen = "sso"
        onResetAccountRequested: root.screen = "resetAccount"
    }

    SsoMigrationScreen {
        id: ssoMigration
        objectName: "ssoMigrationScreen"
        anchors.fill: parent
        visible: root.screen === "ssoMigration"
        contract: root.contract
        onBackRequested: root.screen = "login"
    }

    ResetAccountScreen {
        id: resetAccount
        objectName: "resetAccountScreen"
        anchors.fill: parent
        visible: root.screen === "resetAccount"
        onBackRequested: root.screen = "login"
    }

    SingleSignOnScreen {
        id: singleSignOn
        objectName: "singleSignOnScreen"
        anchors.fill: parent
        visible: root.screen === "sso"
        contract: root.contract
        onBackRequested: root.screen = "login"
    }

    SignOnPage {
        id: signOnPage
        objectName: "signOnPage"
        anchors.fill: parent
        visible: root.screen === "ssoPage"
        contract: root.contract
        onClosed: {
            singleSignOn.reset()
            root.screen = "sso"
        }
    }

    DeviceSyncScreen {
        id: syncCover
        objectName: "deviceSyncScreen"
        anchors.fill: parent
        visible: false
        contract: root.contract
    }
}
