import QtQuick 2.15
import QtQuick.Controls 2.15
import ZemvoTheme 1.0
import zemvoapp.widgets 1.0

// The bar at the top of the shared screen while the user shares: a grip to
// drag it sideways, the microphone and the share button of the call window.
ScreenshareFloatingControls {
    id: bar
    objectName: "screenshareFloatingControls"

    readonly property real unit: scaling > 0 ? scaling : 1
    readonly property bool muted: typeof callParticipantsModel !== "undefined" && callParticipantsModel
                                  && callParticipantsModel.selfUserAudioMute

    title: qsTr("Screen sharing")
    color: Theme.color("palette_gbl_p7", "#f4f4f4")
    offsetY: Math.round(4 * unit)
    onCurrentScreenChanged: {
        setHeight(Math.round(44 * unit))
        setWidth(Math.round(104 * unit))
        handleWidth = grip.width
    }

    Row {
        Item {
            id: grip
            objectName: "floatingGrip"
            width: Math.round(16 * bar.unit)
            height: Math.round(44 * bar.unit)
            Column {
                anchors.centerIn: parent
                spacing: Math.round(3 * bar.unit)
                Repeater {
                    model: 4
                    Rectangle {
                        width: Math.round(6 * bar.unit)
                        height: Math.round(2 * bar.unit)
                        color: bar.dragging || gripHover.containsMouse ? Theme.textPrimary : Theme.textSecondary
                    }
                }
            }
            MouseArea {
                id: gripHover
                anchors.fill: parent
                hoverEnabled: true
                acceptedButtons: Qt.NoButton
            }
        }
        // The microphone: a capsule on a stand, struck through when muted.
        Item {
            objectName: "floatingMicrophone"
            width: Math.round(44 * bar.unit)
            height: width
            opacity: bar.dragging ? 0.5 : 1
            Accessible.name: bar.muted ? qsTr("Unmute") : qsTr("Mute")
            Rectangle {
                id: capsule
                anchors { horizontalCenter: parent.horizontalCenter; top: parent.top; topMargin: Math.round(11 * bar.unit) }
                width: Math.round(8 * bar.unit)
                height: Math.round(14 * bar.unit)
                radius: width / 2
                color: Theme.textPrimary
            }
            Rectangle {
                anchors { horizontalCenter: parent.horizontalCenter; top: capsule.bottom; topMargin: Math.round(2 * bar.unit) }
                width: Math.round(2 * bar.unit)
                height: Math.round(5 * bar.unit)
                color: Theme.textPrimary
            }
            Rectangle {
                anchors.centerIn: parent
                visible: bar.muted
                width: Math.round(24 * bar.unit)
                height: Math.round(2 * bar.unit)
                rotation: -45
                color: Theme.danger
            }
            MouseArea {
                anchors.fill: parent
                onClicked: if (typeof videoWall !== "undefined" && videoWall) videoWall.muteButtonClicked()
            }
        }
        // The share button: a screen on the accent plate; it ends the share.
        Rectangle {
            objectName: "floatingShare"
            width: Math.round(44 * bar.unit)
            height: width
            color: Theme.color("palette_gbl_u1", Theme.accent)
            opacity: bar.dragging ? 0.5 : 1
            Accessible.name: qsTr("Stop sharing")
            Rectangle {
                anchors.centerIn: parent
                width: Math.round(24 * bar.unit)
                height: Math.round(16 * bar.unit)
                color: "transparent"
                border.width: Math.max(1, Math.round(2 * bar.unit))
                border.color: Theme.color("palette_cal_p2", "#ffffff")
            }
            MouseArea {
                anchors.fill: parent
                onClicked: if (typeof videoWall !== "undefined" && videoWall) videoWall.shareButtonClicked()
            }
        }
    }
}
