import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ZemvoTheme 1.0
import "../widgets"

// Sign-in with user name and password, and the one-time code when the
// server asks for it. The native side answers signIn with startSession,
// stopSession or showLoginScreenWithOTP.
Item {
    id: root

    required property QtObject contract

    signal singleSignOnRequested()
    signal resetAccountRequested()
    readonly property bool busy: zemvoDashboardData ? zemvoDashboardData.loginAnimation : false
    readonly property bool canSignIn: user.text.trim().length > 0 && password.text.length > 0
                                      && (!otpRow.visible || otp.text.trim().length > 0) && !busy

    function reset(lastUser) {
        user.text = lastUser
        password.text = ""
        otp.text = ""
        otpRow.visible = false
        error.text = ""
        // Shown already (a start with a last user): what the person types
        // first goes into the first empty field.
        if (visible)
            focusFirstEmpty()
    }
    function focusFirstEmpty() {
        (user.text.length > 0 ? password : user).forceActiveFocus()
    }
    function showOtp(show) {
        otpRow.visible = show
        if (show)
            otp.forceActiveFocus()
    }
    function showError(text) {
        error.text = text
    }
    function signIn() {
        if (!canSignIn)
            return
        error.text = ""
        contract.signIn(user.text.trim(), password.text, otp.text.trim(), "loginScreen")
    }

    onVisibleChanged: if (visible) focusFirstEmpty()

    CenteredScroll {
        objectName: "loginScroll"
        anchors.fill: parent
        page: card

        Rectangle {
            id: card
            anchors.centerIn: parent
            width: Math.min(parent.width - Theme.px(32), Theme.px(440))
            height: form.implicitHeight + Theme.px(64)
            radius: Theme.px(4)
            color: Theme.base
            border.color: Theme.divider

            ColumnLayout {
                id: form
                anchors.fill: parent
                anchors.margins: Theme.px(32)
                spacing: Theme.px(12)

                ProductMark {
                    Layout.alignment: Qt.AlignHCenter
                    size: Theme.px(72)
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: branding ? branding.copy_welcomeToString : qsTr("Welcome to Zemvo")
                    color: Theme.textPrimary
                    font.pointSize: Theme.pt(Theme.title)
                    font.weight: Font.DemiBold
                }
                Label {
                    text: qsTr("User name")
                    color: Theme.textPrimary
                    font.pointSize: Theme.pt(Theme.small)
                }
                TextField {
                    id: user
                    objectName: "userField"
                    Layout.fillWidth: true
                    enabled: !root.busy
                    selectByMouse: true
                    placeholderText: qsTr("name@example.com")
                    font.pointSize: Theme.pt(Theme.body)
                    inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhEmailCharactersOnly
                    Accessible.name: qsTr("User name")
                    KeyNavigation.tab: password
                    onAccepted: password.forceActiveFocus()
                }
                Label {
                    text: qsTr("Password")
                    color: Theme.textPrimary
                    font.pointSize: Theme.pt(Theme.small)
                }
                TextField {
                    id: password
                    objectName: "passwordField"
                    Layout.fillWidth: true
                    enabled: !root.busy
                    echoMode: TextInput.Password
                    selectByMouse: true
                    font.pointSize: Theme.pt(Theme.body)
                    Accessible.name: qsTr("Password")
                    onAccepted: root.signIn()
                }
                ColumnLayout {
                    id: otpRow
                    Layout.fillWidth: true
                    visible: false
                    spacing: Theme.px(8)
                    Label {
                        text: qsTr("Verification code")
                        color: Theme.textPrimary
                        font.pointSize: Theme.pt(Theme.small)
                    }
                    TextField {
                        id: otp
                        objectName: "otpField"
                        Layout.fillWidth: true
                        enabled: !root.busy
                        inputMethodHints: Qt.ImhDigitsOnly
                        font.pointSize: Theme.pt(Theme.body)
                        Accessible.name: qsTr("Verification code")
                        onAccepted: root.signIn()
                    }
                }
                Label {
                    objectName: "serverUnreachable"
                    Layout.fillWidth: true
                    visible: netConnectionMon ? !netConnectionMon.serverReachable : false
                    text: qsTr("The server cannot be reached. Check your network connection.")
                    wrapMode: Text.Wrap
                    color: Theme.danger
                    font.pointSize: Theme.pt(Theme.small)
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
                Label {
                    id: error
                    objectName: "loginError"
                    Layout.fillWidth: true
                    // A box's markup, with outside text escaped.
                    textFormat: Text.StyledText
                    visible: text.length > 0
                    wrapMode: Text.Wrap
                    color: Theme.danger
                    font.pointSize: Theme.pt(Theme.small)
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: Theme.px(8)
                    spacing: Theme.px(12)
                    BusyIndicator {
                        Layout.preferredWidth: Theme.px(34)
                        Layout.preferredHeight: Theme.px(34)
                        running: root.busy
                        visible: root.busy
                    }
                    Item { Layout.fillWidth: true }
                    PillButton {
                        objectName: "singleSignOnButton"
                        primary: false
                        text: qsTr("SINGLE SIGN-ON")
                        enabled: !root.busy
                        onClicked: root.singleSignOnRequested()
                    }
                    PillButton {
                        id: signInButton
                        objectName: "signInButton"
                        text: qsTr("SIGN IN")
                        enabled: root.canSignIn
                        onClicked: root.signIn()
                    }
                }
                // Last in the tab order, after the buttons.
                Button {
                    objectName: "resetAccountLink"
                    flat: true
                    leftPadding: 0
                    enabled: !root.busy
                    text: qsTr("Lost your account? Reset it")
                    font.pointSize: Theme.pt(Theme.small)
                    palette.buttonText: Theme.textSecondary
                    onClicked: root.resetAccountRequested()
                }
            }
        }
    }
}
