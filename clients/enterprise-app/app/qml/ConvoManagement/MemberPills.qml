import QtQuick 2.15
import QtQuick.Controls 2.15
import ZemvoTheme 1.0

// The members of an edit model as pills, each with a remove button where
// the user may remove it; moderators are marked.
Flow {
    id: root

    property QtObject members: null
    property bool removable: true

    signal removeRequested(string hash)

    spacing: Theme.px(8)

    Repeater {
        model: root.members
        delegate: Rectangle {
            id: pill
            required property string displayName
            required property string hashKey
            required property bool isRoomMaster
            objectName: "memberPill"
            height: Theme.px(30)
            width: Math.min(root.width, row.implicitWidth + Theme.px(24))
            radius: height / 2
            color: isRoomMaster ? Theme.tintStrong : Theme.fill
            Accessible.role: Accessible.StaticText
            Accessible.name: isRoomMaster ? qsTr("%1, moderator").arg(displayName) : displayName
            Row {
                id: row
                anchors.verticalCenter: parent.verticalCenter
                x: Theme.px(12)
                spacing: Theme.px(4)
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, root.width - Theme.px(64))
                    elide: Text.ElideRight
                    text: pill.displayName
                    textFormat: Text.PlainText
                    color: Theme.textPrimary
                    font.pointSize: Theme.pt(Theme.small)
                }
                ToolButton {
                    objectName: "removeMember_" + pill.hashKey
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.removable
                    width: Theme.px(22)
                    height: Theme.px(22)
                    text: "\u2715"
                    font.pointSize: Theme.pt(Theme.caption)
                    Accessible.name: qsTr("Remove %1").arg(pill.displayName)
                    onClicked: root.removeRequested(pill.hashKey)
                }
            }
        }
    }
}
