import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import ZemvoTheme 1.0
import "../widgets"

// Setting this installation up for an organisation: the registration token
// its administrator handed out, then the token's password when the
// configuration asks for one; or the bootstrap file of an on-premises
// network (chosen or dropped on the card) with the password handed out
// with it. The native side answers with the sign-in
// screen (showRegistrationScreen), the password step
// (showEnterpriseNetworkConfigScreen) or an error box.
Item {
    id: root

    required property QtObject contract
    readonly property bool waiting: zemvoEnterpriseWorkFlow ? zemvoEnterpriseWorkFlow.busy : false
    property bool askingPassword: false
    property int passwordAttempts: 0
    property url bootstrapFile: ""
    readonly property bool hasFile: bootstrapFile.toString().length > 0
    readonly property bool canContinue: !waiting && (askingPassword ? password.text.length > 0
                                                     : hasFile || token.text.trim().length > 0)

    signal backRequested()

    function reset() {
        token.text = ""
        password.text = ""
        filePassword.text = ""
        bootstrapFile = ""
        askingPassword = false
        passwordAttempts = 0
    }
    function askPassword(attempts) {
        askingPassword = true
        passwordAttempts = attempts
        password.text = ""
        password.forceActiveFocus()
    }
    function chooseFile(file) {
        bootstrapFile = file
        filePassword.text = ""
        filePassword.forceActiveFocus()
    }
    function proceed() {
        if (!canContinue)
            return
        if (hasFile && !askingPassword) {
            contract.loadBootStrap(bootstrapFile.toString(), filePassword.text)
            filePassword.text = ""
        } else if (askingPassword) {
            zemvoEnterpriseWorkFlow.slotSubmitConfigPassword(password.text)
            password.text = ""
        } else {
            contract.getEnterpriseConfig(token.text.trim())
        }
    }

    onVisibleChanged: if (visible) (askingPassword ? password : token).forceActiveFocus()

    FileDialog {
        id: filePicker
        title: qsTr("Choose your organisation's bootstrap file")
        folder: shortcuts.home
        onAccepted: root.chooseFile(filePicker.fileUrl)
        // The window takes the keys again once the picker is gone.
        onVisibleChanged: if (!visible && root.Window.window) root.Window.window.requestActivate()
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
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: qsTr("Set up for your organisation")
                    color: Theme.textPrimary
                    font.pointSize: Theme.pt(Theme.title)
                    font.weight: Font.DemiBold
                }
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: root.askingPassword
                          ? qsTr("This configuration is protected. Enter the password your administrator gave you with it.")
                          : root.hasFile
                            ? qsTr("Enter the password your administrator gave you with this bootstrap file.")
                            : qsTr("Enter the registration token your administrator gave you. This computer then uses your organisation's servers.")
                    color: Theme.textSecondary
                    font.pointSize: Theme.pt(Theme.small)
                }
                Label {
                    text: root.askingPassword ? qsTr("Password")
                                              : root.hasFile ? qsTr("File password") : qsTr("Registration token")
                    color: Theme.textPrimary
                    font.pointSize: Theme.pt(Theme.small)
                }
                TextField {
                    id: token
                    objectName: "registrationTokenField"
                    Layout.fillWidth: true
                    visible: !root.askingPassword && !root.hasFile
                    enabled: !root.waiting
                    selectByMouse: true
                    font.pointSize: Theme.pt(Theme.body)
                    inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | Qt.ImhSensitiveData
                    Accessible.name: qsTr("Registration token")
                    onAccepted: root.proceed()
                }
                TextField {
                    id: password
                    objectName: "configPasswordField"
                    Layout.fillWidth: true
                    visible: root.askingPassword
                    enabled: !root.waiting
                    echoMode: TextInput.Password
                    font.pointSize: Theme.pt(Theme.body)
                    Accessible.name: qsTr("Password")
                    onAccepted: root.proceed()
                }
                TextField {
                    id: filePassword
                    objectName: "bootstrapPasswordField"
                    Layout.fillWidth: true
                    visible: root.hasFile && !root.askingPassword
                    enabled: !root.waiting
                    echoMode: TextInput.Password
                    font.pointSize: Theme.pt(Theme.body)
                    Accessible.name: qsTr("File password")
                    onAccepted: root.proceed()
                }
                Label {
                    objectName: "configPasswordRefused"
                    Layout.fillWidth: true
                    visible: root.askingPassword && root.passwordAttempts > 0
                    text: qsTr("The password was not accepted.")
                    wrapMode: Text.Wrap
                    color: Theme.danger
                    font.pointSize: Theme.pt(Theme.small)
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
                Label {
                    Layout.fillWidth: true
                    Layout.topMargin: Theme.px(8)
                    visible: !root.askingPassword && !root.hasFile
                    wrapMode: Text.Wrap
                    text: qsTr("Or use the bootstrap file your administrator gave you: choose it, or drop it here.")
                    color: Theme.textSecondary
                    font.pointSize: Theme.pt(Theme.small)
                }
                RowLayout {
                    Layout.fillWidth: true
                    visible: !root.askingPassword
                    spacing: Theme.px(12)
                    Label {
                        objectName: "bootstrapFileName"
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        text: root.hasFile && zemvoEnterpriseWorkFlow
                              ? zemvoEnterpriseWorkFlow.fileNameOf(root.bootstrapFile) : qsTr("No file chosen")
                        color: root.hasFile ? Theme.textPrimary : Theme.textSecondary
                        font.pointSize: Theme.pt(Theme.body)
                    }
                    PillButton {
                        objectName: "bootstrapFileButton"
                        primary: false
                        enabled: !root.waiting
                        text: qsTr("CHOOSE FILE")
                        onClicked: filePicker.open()
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: Theme.px(8)
                    spacing: Theme.px(12)
                    PillButton {
                        objectName: "configBackButton"
                        primary: false
                        text: qsTr("BACK")
                        onClicked: {
                            root.contract.resetEnterpriseConfig()
                            root.reset()
                            root.backRequested()
                        }
                    }
                    BusyIndicator {
                        Layout.preferredWidth: Theme.px(34)
                        Layout.preferredHeight: Theme.px(34)
                        running: root.waiting
                        visible: root.waiting
                    }
                    Item { Layout.fillWidth: true }
                    PillButton {
                        objectName: "configContinueButton"
                        text: qsTr("CONTINUE")
                        enabled: root.canContinue
                        onClicked: root.proceed()
                    }
                }
            }
        }
    }

    // A file dropped anywhere on the screen is the bootstrap file.
    DropArea {
        anchors.fill: parent
        enabled: !root.waiting && !root.askingPassword
        onEntered: drag.accepted = drag.hasUrls && drag.urls.length === 1
        onDropped: if (drop.hasUrls && drop.urls.length === 1) root.chooseFile(drop.urls[0])
    }
}
