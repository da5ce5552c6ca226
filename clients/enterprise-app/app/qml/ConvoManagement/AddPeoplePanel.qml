import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ZemvoTheme 1.0
import zemvoapp.models 1.0
import "../widgets"

// People picked from the contacts for the conversation being edited,
// several at once: a click picks a person (a tick and the tint), another
// click lets them go; people already in the conversation are ticked and
// stay. Add brings what was picked into the edit (`target`); Cancel drops
// it. The picks are kept in an edit of their own until then.
// In call mode the people already in the call are the ticked ones, and Add
// hands the picked people's server ID hashes to `added` instead.
Rectangle {
    id: root

    property QtObject target: null
    property string vgroupID: ""
    property bool isRoom: true
    property bool callMode: false
    property string error: ""

    signal added(string hashes)

    visible: false
    color: Theme.base

    function open() {
        error = ""
        picker.setConvo(callMode ? "" : vgroupID)
        visible = true
        list.forceActiveFocus()
    }
    function toggle(hash, userName, listed) {
        error = ""
        if (picker.addedMembersContains(hash)) {
            picker.unselectMember(hash)
            picker.removeMember(hash)
        } else if (!listed) {
            var result = picker.addMember(userName, hash, false, isRoom, callMode, callMode)
            if (result === ConvoMembersEditHelperModel.NoError)
                picker.selectMember(hash)
            else if (result === ConvoMembersEditHelperModel.ExceedsMaxMembers)
                error = qsTr("The maximum number of users that may be in this conversation, including yourself is %1")
                        .arg(isRoom ? environmentMgr.maxRoomMembers : environmentMgr.maxGroupMembers)
            else
                error = qsTr("This user could not be verified")
        }
    }
    function accept() {
        if (callMode)
            added(picker.getAddedUserHashs())
        else
            target.merge(picker)
        picker.clearSelected()
        visible = false
    }
    function cancel() {
        picker.removeSelected()
        visible = false
    }

    ConvoMembersEditHelperModel { id: picker }
    DirectoryModelWithMembershipInfo {
        id: withMembership
        associatedModel: picker
    }
    SortedDirectoryModel {
        id: people
        sourceModel: withMembership
        filterSelf: true
        username: zemvoDashboardData ? zemvoDashboardData.myUserId.toLowerCase() : ""
    }

    MouseArea { anchors.fill: parent }
    Keys.onEscapePressed: cancel()

    Label {
        id: heading
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: Theme.px(16) }
        text: qsTr("Add people")
        textFormat: Text.PlainText
        color: Theme.textPrimary
        font.pointSize: Theme.pt(Theme.subtitle)
        font.weight: Font.DemiBold
    }

    ListView {
        id: list
        objectName: "addPeopleList"
        anchors { left: parent.left; right: parent.right; top: heading.bottom; bottom: footer.top
                  topMargin: Theme.px(12) }
        clip: true
        model: people
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        delegate: Rectangle {
            id: row
            required property string displayName
            required property string userName
            required property string hashKey
            required property bool isRoomParticipant
            // Picked here (not a member before).
            readonly property bool picked: isRoomParticipant && picker.addedMembersContains(hashKey)
            // In call mode: already in the call (re-read as people come and go).
            readonly property bool inCall: root.callMode && callParticipantsModel.userCount > 0
                                           && callParticipantsModel.participantInCall(hashKey)
            readonly property bool listed: isRoomParticipant || inCall
            width: list.width
            height: Theme.px(48)
            color: picked ? Theme.tintStrong : Theme.base
            Accessible.role: Accessible.CheckBox
            Accessible.name: displayName
            Accessible.checked: listed
            Label {
                anchors { left: parent.left; right: tick.left; verticalCenter: parent.verticalCenter
                          leftMargin: Theme.px(16); rightMargin: Theme.px(8) }
                text: row.displayName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: row.listed && !row.picked ? Theme.textSecondary : Theme.textPrimary
                font.pointSize: Theme.pt(Theme.body)
            }
            Label {
                id: tick
                anchors { right: parent.right; verticalCenter: parent.verticalCenter; rightMargin: Theme.px(16) }
                text: row.listed ? "\u2713" : ""
                color: Theme.textPrimary
                font.pointSize: Theme.pt(Theme.body)
            }
            MouseArea {
                anchors.fill: parent
                enabled: !row.listed || row.picked
                onClicked: root.toggle(row.hashKey, row.userName, row.listed)
            }
        }
    }

    ColumnLayout {
        id: footer
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: Theme.px(16) }
        spacing: Theme.px(8)
        Label {
            Layout.fillWidth: true
            visible: text.length > 0
            text: root.error
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.danger
            font.pointSize: Theme.pt(Theme.small)
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.px(8)
            Item { Layout.fillWidth: true }
            PillButton {
                objectName: "addPeopleCancel"
                primary: false
                implicitWidth: Math.max(Theme.px(80), contentItem.implicitWidth + Theme.px(32))
                text: qsTr("Cancel")
                onClicked: root.cancel()
            }
            PillButton {
                objectName: "addPeopleAdd"
                implicitWidth: Math.max(Theme.px(80), contentItem.implicitWidth + Theme.px(32))
                text: qsTr("Add")
                onClicked: root.accept()
            }
        }
    }
}
