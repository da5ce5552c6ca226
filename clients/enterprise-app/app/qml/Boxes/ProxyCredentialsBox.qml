import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ZemvoTheme 1.0
import "../widgets"

// The network's proxy asks for credentials: user name and password, given
// to the native side with setProxySettings (which retries what the proxy
// refused). The password is never shown again: the box asks for it anew.
Item {
    id: root

    required property QtObject contract

    visible: false

    function open(userName) {
        user.text = userName || ""
        password.text = ""
        visible = true
        ;(user.text.length > 0 ? password : user).forceActiveFocus()
    }
    function close() {
        password.text = ""
        visible = false
    }
    function submit() {
        if (user.text.trim().length === 0 || password.text.length === 0)
            return
        root.contract.setProxySettings(user.text.trim(), password.text)
        close()
    }

    Rectangle {
        anchors.fill: parent
        color: "#3B3B3B"
        opacity: 0.5
        MouseArea { anchors.fill: parent }
    }

    Rectangle {
        objectName: "proxyCredentialsCard"
        anchors.centerIn: parent
        width: Math.min(root.width - Theme.px(32), Theme.px(420))
        height: form.implicitHeight + Theme.px(48)
        radius: Theme.px(4)
        color: Theme.base

        ColumnLayout {
            id: form
            anchors.fill: parent
            anchors.margins: Theme.px(24)
            spacing: Theme.px(10)

            Label {
                Layout.fillWidth: true
                text: qsTr("Proxy sign-in")
                color: Theme.textPrimary
                font.pointSize: Theme.pt(Theme.subtitle)
                font.weight: Font.DemiBold
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: qsTr("Your network's proxy asks for a user name and password.")
                color: Theme.textSecondary
                font.pointSize: Theme.pt(Theme.small)
            }
            TextField {
                id: user
                objectName: "proxyUserField"
                Layout.fillWidth: true
                placeholderText: qsTr("Proxy user name")
                selectByMouse: true
                font.pointSize: Theme.pt(Theme.body)
                Accessible.name: qsTr("Proxy user name")
                onAccepted: password.forceActiveFocus()
            }
            TextField {
                id: password
                objectName: "proxyPasswordField"
                Layout.fillWidth: true
                placeholderText: qsTr("Proxy password")
                echoMode: TextInput.Password
                font.pointSize: Theme.pt(Theme.body)
                Accessible.name: qsTr("Proxy password")
                onAccepted: root.submit()
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: Theme.px(8)
                Item { Layout.fillWidth: true }
                PillButton {
                    primary: false
                    text: qsTr("CANCEL")
                    onClicked: root.close()
                }
                PillButton {
                    objectName: "proxyOkButton"
                    text: qsTr("OK")
                    enabled: user.text.trim().length > 0 && password.text.length > 0
                    onClicked: root.submit()
                }
            }
        }
    }
}
