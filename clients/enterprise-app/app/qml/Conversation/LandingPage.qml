import QtQuick 2.15
import QtQuick.Controls 2.15
import ZemvoTheme 1.0
import "../widgets"
import "../Session"

// What the right pane shows while no conversation is open, with the ways
// to start one the network allows.
Rectangle {
    id: root
    color: Theme.sunken

    signal createRequested(string kind)

    CenteredScroll {
        anchors.fill: parent
        page: landingColumn

        Column {
            id: landingColumn
            anchors.centerIn: parent
            width: Math.min(parent.width - Theme.px(48), Theme.px(480))
            spacing: Theme.px(16)
            ProductMark {
                anchors.horizontalCenter: parent.horizontalCenter
                size: Theme.px(96)
            }
            Label {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: branding ? branding.copy_welcomeToString : ""
                color: Theme.textPrimary
                font.pointSize: Theme.pt(Theme.display)
            }
            Label {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: branding ? branding.copy_privateByDesign : ""
                color: Theme.textSecondary
                font.pointSize: Theme.pt(Theme.body)
            }
            Label {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: qsTr("Pick a conversation on the left to read it.")
                color: Theme.textSecondary
                font.pointSize: Theme.pt(Theme.small)
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: Theme.px(12)
                PillButton {
                    id: newRoom
                    objectName: "landingNewRoomButton"
                    text: qsTr("New room")
                    visible: environmentMgr ? environmentMgr.canCreateRoom && environmentMgr.roomsEnabled : false
                    onClicked: root.createRequested("room")
                }
                PillButton {
                    objectName: "landingNewDirectMessageButton"
                    text: qsTr("New direct message")
                    primary: !newRoom.visible
                    onClicked: root.createRequested("dm")
                }
            }
        }
    }
}
