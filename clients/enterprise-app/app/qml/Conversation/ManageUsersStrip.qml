import QtQuick 2.15
import QtQuick.Controls 2.15
import ZemvoTheme 1.0
import "../widgets"

// Above the messages of the open conversation while one of its members
// needs an action: the first such member (their key changed, or they left
// the organisation). An unverified member can be verified (the security
// code card) or trusted without verifying; a moderator removes an
// inactive member from the rooms.
Rectangle {
    id: root

    readonly property var helper: typeof unverifiedUsersHelper !== "undefined" ? unverifiedUsersHelper : null
    // ActionType: 0 inactive, 1 unverified; the roles of the list.
    readonly property int userIdRole: 456
    readonly property int userHashRole: 457
    readonly property int displayNameRole: 458
    readonly property int actionTypeRole: 459
    readonly property bool shown: helper !== null && helper.count > 0
    // Bumped on each change of the list's rows, so that the first row is
    // read again even when their number stays.
    property int revision: 0
    Connections {
        target: root.helper
        function onModelReset() { root.revision++ }
        function onRowsInserted() { root.revision++ }
        function onRowsRemoved() { root.revision++ }
    }
    readonly property var first: revision >= 0 && shown ? ({ "id": helper.getData(0, userIdRole),
                                             "hash": helper.getData(0, userHashRole),
                                             "name": helper.getData(0, displayNameRole),
                                             "type": helper.getData(0, actionTypeRole) }) : null
    readonly property bool unverified: first !== null && first.type === 1

    signal verifyRequested(string userHash)

    visible: shown
    implicitHeight: visible ? Math.max(column.height, buttons.height) + Theme.px(16) : 0
    color: Theme.tint

    Column {
        id: column
        anchors { left: parent.left; right: buttons.left; verticalCenter: parent.verticalCenter
                  leftMargin: Theme.px(16); rightMargin: Theme.px(8) }
        spacing: Theme.px(2)
        Label {
            objectName: "manageUsersTitle"
            width: parent.width
            text: root.unverified ? qsTr("Unverified Users") : qsTr("Remove Users")
            textFormat: Text.PlainText
            color: Theme.textSecondary
            font.pointSize: Theme.pt(Theme.caption)
            font.weight: Font.DemiBold
        }
        Label {
            objectName: "manageUsersName"
            width: parent.width
            text: root.first ? root.first.name : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.textPrimary
            font.pointSize: Theme.pt(Theme.body)
        }
    }
    Row {
        id: buttons
        anchors { right: parent.right; verticalCenter: parent.verticalCenter; rightMargin: Theme.px(12) }
        spacing: Theme.px(8)
        PillButton {
            objectName: "manageUsersApprove"
            visible: root.unverified
            primary: false
            text: qsTr("APPROVE")
            onClicked: root.helper.notnowUnverifiedUser(root.first.id, false)
        }
        PillButton {
            objectName: "manageUsersVerify"
            visible: root.unverified
            text: qsTr("VERIFY")
            onClicked: root.verifyRequested(root.first.hash)
        }
        PillButton {
            objectName: "manageUsersRemove"
            visible: !root.unverified && root.helper !== null && root.helper.roomModerator && root.helper.canTakeAction
            danger: true
            text: qsTr("REMOVE")
            onClicked: root.helper.slotUsersActionsRemove(root.first.hash, root.first.type)
        }
    }
    Rectangle {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 1
        color: Theme.divider
    }
}
