import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import ZemvoTheme 1.0

// A location message's row: the position and, for a live location, until
// when it is shared. The sender's own row starts a live share (two hours),
// updates it and stops it.
Item {
    id: root

    property string msgId
    property real latitude: 0
    property real longitude: 0
    property bool own: false
    property bool liveConfigured: false
    property bool liveActive: false
    property var liveUntil

    implicitWidth: Math.max(Theme.px(240), column.implicitWidth)
    implicitHeight: column.implicitHeight

    function mainWindow() { return Window.window }

    Column {
        id: column
        width: parent.width
        spacing: Theme.px(4)
        Row {
            spacing: Theme.px(8)
            Image {
                anchors.verticalCenter: parent.verticalCenter
                source: Theme.icon("ic_location", Theme.textSecondary)
                width: Theme.px(24)
                height: Theme.px(24)
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                Label {
                    objectName: "locationPosition"
                    text: root.latitude.toFixed(5) + ", " + root.longitude.toFixed(5)
                    textFormat: Text.PlainText
                    color: Theme.textPrimary
                    font.pointSize: Theme.pt(Theme.body)
                }
                Label {
                    objectName: "locationLiveState"
                    visible: root.liveConfigured
                    text: root.liveActive && root.liveUntil
                          ? qsTr("Live location until %1").arg(Qt.formatTime(root.liveUntil, "hh:mm"))
                          : qsTr("Live location ended")
                    textFormat: Text.PlainText
                    color: root.liveActive ? Theme.accentDark : Theme.textSecondary
                    font.pointSize: Theme.pt(Theme.small)
                }
            }
        }
        Row {
            visible: root.own
            spacing: Theme.px(4)
            ToolButton {
                objectName: "locationStartLive"
                visible: !root.liveActive
                text: qsTr("Share live")
                font.pointSize: Theme.pt(Theme.small)
                palette.buttonText: Theme.accentDark
                onClicked: root.mainWindow().sigStartLocationShare(root.msgId, root.latitude, root.longitude, 7200)
            }
            ToolButton {
                objectName: "locationUpdateLive"
                visible: root.liveActive
                text: qsTr("Update")
                font.pointSize: Theme.pt(Theme.small)
                palette.buttonText: Theme.accentDark
                onClicked: root.mainWindow().sigUpdateLocationShare(root.msgId, root.latitude, root.longitude, 0)
            }
            ToolButton {
                objectName: "locationStopLive"
                visible: root.liveActive
                text: qsTr("Stop sharing")
                font.pointSize: Theme.pt(Theme.small)
                palette.buttonText: Theme.danger
                onClicked: root.mainWindow().sigUpdateLocationShare(root.msgId, root.latitude, root.longitude, -1)
            }
        }
    }
}
