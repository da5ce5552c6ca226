import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ZemvoTheme 1.0
import "../widgets"
import "../ConvoList"

// The user's own card: picture, names, presence, the network they belong
// to (leaving it asks for the password), and their devices.
Rectangle {
    id: root

    required property QtObject contract
    property bool leaving: false
    // The name the user goes by; their user ID until a profile names them.
    readonly property string shownName: !zemvoDashboardData ? ""
                                        : zemvoDashboardData.myDisplayName.length > 0 ? zemvoDashboardData.myDisplayName
                                        : zemvoDashboardData.myUserId
    signal back()

    color: Theme.base
    Keys.onEscapePressed: back()

    Rectangle {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: Theme.px(56)
        color: Theme.base
        RowLayout {
            anchors { fill: parent; leftMargin: Theme.px(8); rightMargin: Theme.px(16) }
            spacing: Theme.px(8)
            ToolButton {
                objectName: "profileBack"
                icon.source: Theme.icon("ic_back", Theme.textPrimary)
                icon.color: "transparent"
                icon.width: Theme.px(20)
                icon.height: Theme.px(20)
                display: AbstractButton.IconOnly
                Accessible.name: qsTr("Back")
                onClicked: root.back()
            }
            Label {
                Layout.fillWidth: true
                text: qsTr("My profile")
                elide: Text.ElideRight
                color: Theme.textPrimary
                font.pointSize: Theme.pt(Theme.title)
                font.weight: Font.DemiBold
            }
        }
        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: 1
            color: Theme.divider
        }
    }

    Flickable {
        id: content
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom }
        contentWidth: width
        contentHeight: column.height + Theme.px(48)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: Theme.px(24)
            y: Theme.px(24)
            width: Math.min(content.width - Theme.px(48), Theme.px(640))
            spacing: Theme.px(20)

            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.px(16)
                Item {
                    Layout.preferredWidth: Theme.px(72)
                    Layout.preferredHeight: Theme.px(72)
                    Avatar {
                        anchors.fill: parent
                        size: Theme.px(72)
                        name: root.shownName
                        visible: picture.status !== Image.Ready
                    }
                    Image {
                        id: picture
                        anchors.fill: parent
                        source: zemvoDashboardData ? zemvoDashboardData.profilePic : ""
                        fillMode: Image.PreserveAspectCrop
                        visible: status === Image.Ready
                    }
                }
                // Name, user ID and the picture button under them, so
                // that a narrow window elides the name, never overlaps it.
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.minimumWidth: 0
                    spacing: Theme.px(2)
                    Label {
                        objectName: "profileName"
                        Layout.fillWidth: true
                        text: root.shownName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.textPrimary
                        font.pointSize: Theme.pt(Theme.title)
                        font.weight: Font.DemiBold
                    }
                    Label {
                        Layout.fillWidth: true
                        visible: text !== root.shownName
                        text: zemvoDashboardData ? zemvoDashboardData.myUserId : ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.textSecondary
                        font.pointSize: Theme.pt(Theme.body)
                    }
                    PillButton {
                        objectName: "changePicture"
                        Layout.topMargin: Theme.px(6)
                        primary: false
                        text: qsTr("Change picture")
                        onClicked: root.contract.changeSelfProfilePic()
                    }
                }
            }

            SettingSwitch {
                objectName: "presence"
                Layout.fillWidth: true
                visible: environmentMgr ? environmentMgr.presenceAllowed : false
                text: qsTr("Show my status")
                detail: qsTr("Others see when you are active.")
                checked: zemvoSettings ? zemvoSettings.isPresenceEnabled : false
                onToggled: function (on) { root.contract.sigEnablePresence(on) }
            }

            ColumnLayout {
                objectName: "networkSection"
                Layout.fillWidth: true
                visible: zemvoDashboardData ? zemvoDashboardData.joinedNetworkName.length > 0 : false
                spacing: Theme.px(8)
                Label {
                    text: qsTr("Network")
                    color: Theme.textPrimary
                    font.pointSize: Theme.pt(Theme.subtitle)
                    font.weight: Font.DemiBold
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: Theme.px(12)
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Label {
                            Layout.fillWidth: true
                            text: zemvoDashboardData ? zemvoDashboardData.joinedNetworkName : ""
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Theme.textPrimary
                            font.pointSize: Theme.pt(Theme.body)
                        }
                        Label {
                            Layout.fillWidth: true
                            visible: text.length > 0
                            text: zemvoDashboardData && zemvoDashboardData.joinedNetworkAdmin.length > 0
                                  ? qsTr("Administered by %1").arg(zemvoDashboardData.joinedNetworkAdmin) : ""
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Theme.textSecondary
                            font.pointSize: Theme.pt(Theme.small)
                        }
                    }
                    PillButton {
                        objectName: "leaveNetwork"
                        primary: false
                        visible: environmentMgr ? environmentMgr.canLeaveNetwork : false
                        text: qsTr("Leave network")
                        onClicked: { root.leaving = true; leavePassword.forceActiveFocus() }
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    visible: root.leaving
                    spacing: Theme.px(8)
                    TextField {
                        id: leavePassword
                        objectName: "leavePassword"
                        Layout.fillWidth: true
                        echoMode: TextInput.Password
                        placeholderText: qsTr("Your password")
                        font.pointSize: Theme.pt(Theme.body)
                        Accessible.name: qsTr("Password to leave the network")
                        onAccepted: confirmLeave.clicked()
                    }
                    PillButton {
                        primary: false
                        text: qsTr("Cancel")
                        onClicked: { leavePassword.text = ""; root.leaving = false }
                    }
                    PillButton {
                        id: confirmLeave
                        objectName: "confirmLeave"
                        text: qsTr("Leave")
                        enabled: leavePassword.text.length > 0
                        onClicked: {
                            root.contract.sigLeaveNetwork(leavePassword.text)
                            leavePassword.text = ""
                            root.leaving = false
                        }
                    }
                }
            }

            DevicesList {
                objectName: "devicesList"
                Layout.fillWidth: true
                contract: root.contract
            }
        }
    }
}
