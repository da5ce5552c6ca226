import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ZemvoTheme 1.0
import "../widgets"

// A new account: the address and a password, then the code mailed to the
// address. The sign-up itself (its stage, notice and errors) is the native
// userSelfProvisioningHelper.emailSignUp; this screen shows it and hands it
// what the person typed. A created account signs in on its own.
Item {
    id: root

    readonly property QtObject signUp: userSelfProvisioningHelper ? userSelfProvisioningHelper.emailSignUp : null
    // 0 the address, 1 sending the code, 2 the code, 3 checking it,
    // 4 registering.
    readonly property int stage: signUp ? signUp.stage : 0
    readonly property bool busy: signUp ? signUp.busy : false
    readonly property bool codeStage: stage === 2 || stage === 3
    readonly property bool canSend: email.text.trim().length > 0 && password.text.length > 0
                                    && confirmation.text.length > 0 && !busy
    readonly property bool canCheck: code.text.replace(/\s/g, "").length > 0 && !busy

    signal backRequested()

    function reset() {
        if (signUp)
            signUp.cancel()
        email.text = ""
        password.text = ""
        confirmation.text = ""
        code.text = ""
    }
    function sendCode() {
        if (!canSend)
            return
        signUp.requestCode(email.text.trim(), password.text, confirmation.text)
    }
    function checkCode() {
        if (!canCheck)
            return
        signUp.submitCode(code.text)
    }
    function focusFirst() {
        if (codeStage)
            code.forceActiveFocus()
        else if (email.text.length === 0)
            email.forceActiveFocus()
        else
            password.forceActiveFocus()
    }

    onVisibleChanged: if (visible) focusFirst()
    // The password is the sign-up's once sent; the fields forget it, and a
    // refused code is cleared for the next try.
    onStageChanged: {
        if (stage === 1) {
            password.text = ""
            confirmation.text = ""
        }
        if (stage === 2 || stage === 0)
            code.text = ""
        // Once the stage's fields are shown and enabled.
        if (visible)
            Qt.callLater(focusFirst)
    }

    CenteredScroll {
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
                    visible: root.height >= Theme.px(640)
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: root.codeStage ? qsTr("Check your e-mail") : qsTr("Create an account")
                    color: Theme.textPrimary
                    font.pointSize: Theme.pt(Theme.title)
                    font.weight: Font.DemiBold
                }
                Label {
                    objectName: "createAccountNotice"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    visible: text.length > 0
                    text: root.signUp ? root.signUp.notice : ""
                    color: Theme.textSecondary
                    font.pointSize: Theme.pt(Theme.small)
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    visible: !root.codeStage
                    spacing: Theme.px(8)
                    Label {
                        text: qsTr("E-mail address")
                        color: Theme.textPrimary
                        font.pointSize: Theme.pt(Theme.small)
                    }
                    TextField {
                        id: email
                        objectName: "createAccountEmailField"
                        Layout.fillWidth: true
                        enabled: !root.busy
                        selectByMouse: true
                        placeholderText: qsTr("name@example.com")
                        inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhEmailCharactersOnly
                        font.pointSize: Theme.pt(Theme.body)
                        Accessible.name: qsTr("E-mail address")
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
                        objectName: "createAccountPasswordField"
                        Layout.fillWidth: true
                        enabled: !root.busy
                        echoMode: TextInput.Password
                        font.pointSize: Theme.pt(Theme.body)
                        Accessible.name: qsTr("Password")
                        KeyNavigation.tab: confirmation
                        onAccepted: confirmation.forceActiveFocus()
                    }
                    Label {
                        text: qsTr("Password again")
                        color: Theme.textPrimary
                        font.pointSize: Theme.pt(Theme.small)
                    }
                    TextField {
                        id: confirmation
                        objectName: "createAccountConfirmationField"
                        Layout.fillWidth: true
                        enabled: !root.busy
                        echoMode: TextInput.Password
                        font.pointSize: Theme.pt(Theme.body)
                        Accessible.name: qsTr("Password again")
                        onAccepted: root.sendCode()
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    visible: root.codeStage
                    spacing: Theme.px(8)
                    Label {
                        text: qsTr("Verification code")
                        color: Theme.textPrimary
                        font.pointSize: Theme.pt(Theme.small)
                    }
                    TextField {
                        id: code
                        objectName: "createAccountCodeField"
                        Layout.fillWidth: true
                        enabled: !root.busy
                        inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText
                        font.pointSize: Theme.pt(Theme.body)
                        Accessible.name: qsTr("Verification code")
                        onAccepted: root.checkCode()
                    }
                    Button {
                        objectName: "createAccountResendButton"
                        flat: true
                        leftPadding: 0
                        text: qsTr("Send a new code")
                        enabled: !root.busy
                        font.pointSize: Theme.pt(Theme.small)
                        font.underline: true
                        palette.buttonText: Theme.textSecondary
                        onClicked: root.signUp.resendCode()
                    }
                }

                Label {
                    objectName: "createAccountError"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    visible: text.length > 0
                    wrapMode: Text.Wrap
                    text: root.signUp ? root.signUp.errorText : ""
                    color: Theme.danger
                    font.pointSize: Theme.pt(Theme.small)
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: Theme.px(8)
                    spacing: Theme.px(12)
                    PillButton {
                        objectName: "createAccountBackButton"
                        primary: false
                        text: qsTr("BACK")
                        enabled: root.stage !== 4
                        onClicked: {
                            if (root.codeStage) {
                                root.signUp.cancel()
                            } else {
                                root.reset()
                                root.backRequested()
                            }
                        }
                    }
                    BusyIndicator {
                        Layout.preferredWidth: Theme.px(34)
                        Layout.preferredHeight: Theme.px(34)
                        running: root.busy
                        visible: root.busy
                    }
                    Item { Layout.fillWidth: true }
                    PillButton {
                        objectName: "createAccountContinueButton"
                        text: root.codeStage ? qsTr("CREATE") : qsTr("SEND CODE")
                        enabled: root.codeStage ? root.canCheck : root.canSend
                        onClicked: root.codeStage ? root.checkCode() : root.sendCode()
                    }
                }
            }
        }
    }
}
