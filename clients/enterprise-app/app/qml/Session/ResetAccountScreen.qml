import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ZemvoTheme 1.0
import "../widgets"

// Resetting a lost account: its address, the code mailed to it, then the
// confirmation that its data goes. The reset itself is the native
// userSelfProvisioningHelper.emailSignUp; a reset account signs in on its
// own.
Item {
    id: root

    readonly property QtObject signUp: userSelfProvisioningHelper ? userSelfProvisioningHelper.emailSignUp : null
    // 0 the address, 1 sending the code, 2 the code, 3 checking it,
    // 4 resetting, 5 the confirmation.
    readonly property int stage: signUp && signUp.resetting ? signUp.stage : 0
    readonly property bool busy: signUp && signUp.resetting ? signUp.busy : false
    readonly property bool codeStage: stage === 2 || stage === 3
    readonly property bool confirming: stage === 5 || stage === 4
    readonly property bool canSend: email.text.trim().length > 0 && !busy
    readonly property bool canCheck: code.text.replace(/\s/g, "").length > 0 && !busy

    signal backRequested()

    function reset() {
        if (signUp && signUp.resetting)
            signUp.cancel()
        email.text = ""
        code.text = ""
    }
    function proceed() {
        if (confirming) {
            if (stage === 5)
                signUp.confirmReset()
        } else if (codeStage) {
            if (canCheck)
                signUp.submitCode(code.text)
        } else if (canSend) {
            signUp.requestReset(email.text.trim())
        }
    }
    function focusFirst() {
        if (codeStage)
            code.forceActiveFocus()
        else if (!confirming)
            email.forceActiveFocus()
    }

    onVisibleChanged: if (visible) focusFirst()
    onStageChanged: {
        if (stage === 2 || stage === 0)
            code.text = ""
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
            // The confirmation's Return resets, as its button does.
            Keys.onReturnPressed: root.proceed()

            ColumnLayout {
                id: form
                anchors.fill: parent
                anchors.margins: Theme.px(32)
                spacing: Theme.px(12)

                ProductMark {
                    Layout.alignment: Qt.AlignHCenter
                    size: Theme.px(72)
                    visible: root.height >= Theme.px(560)
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: root.confirming ? qsTr("Reset your account?")
                        : root.codeStage ? qsTr("Check your e-mail") : qsTr("Reset your account")
                    color: Theme.textPrimary
                    font.pointSize: Theme.pt(Theme.title)
                    font.weight: Font.DemiBold
                }
                Label {
                    objectName: "resetAccountNotice"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    text: root.stage === 0 || root.stage === 1
                          ? qsTr("We mail a code to your account's address. Resetting the account removes its data.")
                          : (root.signUp ? root.signUp.notice : "")
                    color: root.confirming ? Theme.textPrimary : Theme.textSecondary
                    font.pointSize: Theme.pt(Theme.small)
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    visible: !root.codeStage && !root.confirming
                    spacing: Theme.px(8)
                    Label {
                        text: qsTr("E-mail address")
                        color: Theme.textPrimary
                        font.pointSize: Theme.pt(Theme.small)
                    }
                    TextField {
                        id: email
                        objectName: "resetAccountEmailField"
                        Layout.fillWidth: true
                        enabled: !root.busy
                        selectByMouse: true
                        placeholderText: qsTr("name@example.com")
                        inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhEmailCharactersOnly
                        font.pointSize: Theme.pt(Theme.body)
                        Accessible.name: qsTr("E-mail address")
                        onAccepted: root.proceed()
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
                        objectName: "resetAccountCodeField"
                        Layout.fillWidth: true
                        enabled: !root.busy
                        inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText
                        font.pointSize: Theme.pt(Theme.body)
                        Accessible.name: qsTr("Verification code")
                        onAccepted: root.proceed()
                    }
                    Button {
                        objectName: "resetAccountResendButton"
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
                    objectName: "resetAccountError"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    visible: text.length > 0
                    wrapMode: Text.Wrap
                    text: root.signUp && root.signUp.resetting ? root.signUp.errorText : ""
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
                        objectName: "resetAccountBackButton"
                        primary: false
                        text: root.confirming ? qsTr("CANCEL") : qsTr("BACK")
                        enabled: root.stage !== 4
                        onClicked: {
                            root.reset()
                            root.backRequested()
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
                        id: continueButton
                        objectName: "resetAccountContinueButton"
                        danger: root.confirming
                        text: root.confirming ? qsTr("RESET") : root.codeStage ? qsTr("CONTINUE") : qsTr("SEND CODE")
                        enabled: root.confirming ? root.stage === 5 : root.codeStage ? root.canCheck : root.canSend
                        onClicked: root.proceed()
                    }
                }
            }
        }
    }
    // The confirmation takes the keyboard, so Return answers it.
    onConfirmingChanged: if (confirming && visible) card.forceActiveFocus()
}
