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

    // Only the ways to start a conversation, for a short pane under the
    // new-device greeting, which says hello in its place.
    property bool brief: false
    // The height the page needs to show without scrolling.
    readonly property real neededHeight: landingColumn.height + 2 * scroll.margin

    signal createRequested(string kind)

    CenteredScroll {
        id: scroll
        anchors.fill: parent
        page: landingColumn
        margin: root.brief ? Theme.px(8) : Theme.px(16)

        Column {
            id: landingColumn
            anchors.centerIn: parent
            width: Math.min(parent.width - Theme.px(48), Theme.px(480))
            spacing: Theme.px(16)
            ProductMark {
                visible: !root.brief
                anchors.horizontalCenter: parent.horizontalCenter
                size: Theme.px(96)
            }
            Label {
                visible: !root.brief
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: branding ? branding.copy_welcomeToString : ""
                color: Theme.textPrimary
                font.pointSize: Theme.pt(Theme.display)
            }
            Label {
                visible: !root.brief
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: branding ? branding.copy_privateByDesign : ""
                color: Theme.textSecondary
                font.pointSize: Theme.pt(Theme.body)
            }
            Label {
                visible: !root.brief
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: qsTr("Pick a conversation on the left to read it.")
                color: Theme.textSecondary
                font.pointSize: Theme.pt(Theme.small)
            }
            // Side by side where they fit, else one above the other.
            Grid {
                anchors.horizontalCenter: parent.horizontalCenter
                columns: newRoom.implicitWidth + direct.implicitWidth + spacing <= parent.width ? 2 : 1
                horizontalItemAlignment: Grid.AlignHCenter
                spacing: root.brief ? Theme.px(8) : Theme.px(12)
                PillButton {
                    id: newRoom
                    objectName: "landingNewRoomButton"
                    text: qsTr("New room")
                    visible: environmentMgr ? environmentMgr.canCreateRoom && environmentMgr.roomsEnabled : false
                    onClicked: root.createRequested("room")
                }
                PillButton {
                    id: direct
                    objectName: "landingNewDirectMessageButton"
                    text: qsTr("New direct message")
                    primary: !newRoom.visible
                    onClicked: root.createRequested("dm")
                }
            }
        }
    }
}
