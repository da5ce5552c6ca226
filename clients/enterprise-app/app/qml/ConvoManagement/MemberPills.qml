import QtQuick 2.15
import QtQuick.Controls 2.15
import ZemvoTheme 1.0
import zemvoapp.models 1.0

// The members of an edit model as pills by name, each with a remove button
// where the user may remove it; moderators are marked, and where the user
// may change it a star makes a member a moderator or no longer one.
Flow {
    id: root

    property QtObject members: null
    property bool removable: true
    property bool moderatorsEditable: false

    signal removeRequested(string hash)
    signal moderatorRequested(string hash, bool moderator)

    spacing: Theme.px(8)

    ConvoPillBoxModel {
        id: pills
        showExistingMembers: true
    }
    onMembersChanged: if (members) pills.setSourceConvoModel(members)
    Component.onCompleted: if (members) pills.setSourceConvoModel(members)

    Repeater {
        model: pills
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
                    width: Math.min(implicitWidth, root.width - Theme.px(root.moderatorsEditable ? 90 : 64))
                    elide: Text.ElideRight
                    text: pill.displayName
                    textFormat: Text.PlainText
                    color: Theme.textPrimary
                    font.pointSize: Theme.pt(Theme.small)
                }
                ToolButton {
                    objectName: "moderator_" + pill.hashKey
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.moderatorsEditable
                    width: Theme.px(22)
                    height: Theme.px(22)
                    icon.source: Theme.icon(pill.isRoomMaster ? "ic_star_mini_on" : "ic_star_mini_off",
                                            pill.isRoomMaster ? Theme.accentDark : Theme.textSecondary)
                    icon.color: "transparent"
                    icon.width: Theme.px(14)
                    icon.height: Theme.px(14)
                    display: AbstractButton.IconOnly
                    Accessible.name: pill.isRoomMaster ? qsTr("%1 is no longer a moderator").arg(pill.displayName)
                                                       : qsTr("Make %1 a moderator").arg(pill.displayName)
                    onClicked: root.moderatorRequested(pill.hashKey, !pill.isRoomMaster)
                }
                ToolButton {
                    objectName: "removeMember_" + pill.hashKey
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.removable
                    width: Theme.px(22)
                    height: Theme.px(22)
                    icon.source: Theme.icon("ic_close", Theme.textSecondary)
                    icon.color: "transparent"
                    icon.width: Theme.px(12)
                    icon.height: Theme.px(12)
                    display: AbstractButton.IconOnly
                    Accessible.name: qsTr("Remove %1").arg(pill.displayName)
                    onClicked: root.removeRequested(pill.hashKey)
                }
            }
        }
    }
}
