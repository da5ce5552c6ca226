import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ZemvoTheme 1.0
import zemvoapp.models 1.0
import "../widgets"

// Creating a room (a title, moderators, the user's own choice of
// notifications), a group (people only) or a direct message (one user
// name). The people of a room or group come from the edit model; the
// creation itself is the controller's, which answers through
// createConvoCreateSucceeded/Failed. Escape or Cancel closes it.
FocusScope {
    id: root

    required property QtObject contract
    property bool isRoom: true
    // A direct message: one person by user name, no title, no member list.
    property bool isDirect: false
    property bool busy: false
    property string memberError: ""
    property int ttl: environmentMgr ? Number(environmentMgr.maxMessageTTL) : 0
    property int bor: 0
    property QtObject members: ConvoMembersEditHelperModel {}

    signal closed()

    readonly property bool canCreate: !busy && (isDirect ? personField.text.trim().length > 0
                                                : isRoom ? titleField.text.trim().length > 0
                                                         : members.memberCount > 1)

    function succeeded() { busy = false; closed() }
    function failed() { busy = false }
    function create() {
        if (!canCreate)
            return
        busy = true
        if (isDirect)
            contract.create1To1Accepted(personField.text.trim(), ttl, bor)
        else if (isRoom)
            contract.createRoomAccepted(members.getAddedUserHashs(), members.getModeratorHashes(), ttl,
                                        titleField.text.trim(), descriptionField.text.trim(), bor,
                                        notifySwitch.checked, true)
        else
            contract.createConvoAccepted(members.getAddedUserHashs(), ttl, bor)
    }
    // The typed person joins the list, or the reason they cannot shows. A
    // name not known here is looked up on the server first.
    function addTyped() {
        var name = personField.text.trim()
        if (name.length === 0 || lookingUp.length > 0)
            return
        var result = members.addMemberByName(name, isRoom)
        if (result === -1 /* no such user here */ && typeof usernameValidatorHelper !== "undefined"
                && usernameValidatorHelper) {
            memberError = ""
            lookingUp = name
            usernameValidatorHelper.checkUser(name)
            return
        }
        showAddResult(result, name)
    }
    function showAddResult(result, name) {
        if (result === ConvoMembersEditHelperModel.NoError) {
            if (personField.text.trim() === name)
                personField.text = ""
            memberError = ""
        } else if (result === ConvoMembersEditHelperModel.ExceedsMaxMembers) {
            memberError = qsTr("The maximum number of users that may be in this conversation, including yourself is %1")
                          .arg(isRoom ? environmentMgr.maxRoomMembers : environmentMgr.maxGroupMembers)
        } else if (result === ConvoMembersEditHelperModel.VerificationError) {
            memberError = qsTr("This user could not be verified")
        } else {
            memberError = qsTr("No one with that user name is known here yet")
        }
    }

    // The name being looked up on the server; its answer adds the user or
    // tells why not.
    property string lookingUp: ""
    Connections {
        target: !root.isDirect && typeof usernameValidatorHelper !== "undefined" ? usernameValidatorHelper : null
        function onUserAdded() {
            if (root.lookingUp.length === 0)
                return
            var name = root.lookingUp
            root.lookingUp = ""
            root.showAddResult(root.members.addMemberByName(name, root.isRoom), name)
        }
        function onUserNotFound(username) {
            if (username !== root.lookingUp.toLowerCase())
                return
            root.lookingUp = ""
            root.memberError = qsTr("No one with that user name is known here yet")
        }
        function onUserNotMigrated(username) {
            if (username !== root.lookingUp.toLowerCase())
                return
            root.lookingUp = ""
            root.memberError = qsTr("This user must update their app before they can be added")
        }
    }

    Component.onCompleted: {
        if (isRoom)
            contract.beginCreateRoom()
        else
            contract.beginCreateConvo()
        titleField.visible ? titleField.forceActiveFocus() : personField.forceActiveFocus()
    }
    Keys.onEscapePressed: closed()

    Rectangle {
        anchors.fill: parent
        color: "#3B3B3B"
        opacity: 0.5
        MouseArea { anchors.fill: parent }
    }

    Rectangle {
        id: card
        objectName: "createConvoCard"
        anchors.centerIn: parent
        width: Math.min(parent.width - Theme.px(32), Theme.px(480))
        height: Math.min(parent.height - Theme.px(32), content.height + footerRow.height + Theme.px(64))
        radius: Theme.px(4)
        color: Theme.base
        Accessible.role: Accessible.Dialog
        Accessible.name: heading.text

        Flickable {
            id: flick
            anchors { left: parent.left; right: parent.right; top: parent.top; bottom: footerRow.top
                      margins: Theme.px(24); bottomMargin: Theme.px(16) }
            contentWidth: width
            contentHeight: content.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                policy: flick.contentHeight > flick.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
            }

            ColumnLayout {
                id: content
                width: flick.width
                spacing: Theme.px(16)

                Label {
                    id: heading
                    Layout.fillWidth: true
                    text: root.isDirect ? qsTr("New direct message") : root.isRoom ? qsTr("New room") : qsTr("New group")
                    color: Theme.textPrimary
                    font.pointSize: Theme.pt(Theme.subtitle)
                    font.weight: Font.DemiBold
                }
                TextField {
                    id: titleField
                    objectName: "roomTitle"
                    Layout.fillWidth: true
                    visible: root.isRoom
                    placeholderText: qsTr("Room name")
                    selectByMouse: true
                    maximumLength: 128
                    font.pointSize: Theme.pt(Theme.body)
                    Accessible.name: qsTr("Room name")
                    onAccepted: descriptionField.forceActiveFocus()
                }
                TextField {
                    id: descriptionField
                    objectName: "roomDescription"
                    Layout.fillWidth: true
                    visible: root.isRoom
                    placeholderText: qsTr("Description (optional)")
                    selectByMouse: true
                    maximumLength: 512
                    font.pointSize: Theme.pt(Theme.body)
                    Accessible.name: qsTr("Room description")
                    onAccepted: personField.forceActiveFocus()
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: Theme.px(16)
                    ExpiryPicker {
                        objectName: "ttlPicker"
                        Layout.fillWidth: true
                        label: qsTr("Messages expire after")
                        choices: environmentMgr ? environmentMgr.availableEnvelopeTTL : []
                        value: root.ttl
                        onPicked: function (seconds) { root.ttl = seconds }
                    }
                    ExpiryPicker {
                        objectName: "borPicker"
                        Layout.fillWidth: true
                        label: qsTr("Burn-on-read")
                        choices: [0].concat(environmentMgr ? environmentMgr.availableEnvelopeBOR : [])
                        value: root.bor
                        onPicked: function (seconds) { root.bor = seconds }
                    }
                }
                SettingSwitch {
                    id: notifySwitch
                    objectName: "notifyMe"
                    Layout.fillWidth: true
                    visible: root.isRoom
                    text: qsTr("Notify me only when mentioned")
                    onToggled: function (on) { checked = on }
                }
                Label {
                    Layout.fillWidth: true
                    visible: !root.isDirect
                    text: qsTr("Members (%1)").arg(root.members ? root.members.memberCount : 1)
                    color: Theme.textSecondary
                    font.pointSize: Theme.pt(Theme.small)
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: Theme.px(8)
                    TextField {
                        id: personField
                        objectName: "personField"
                        Layout.fillWidth: true
                        placeholderText: root.isDirect ? qsTr("User name") : qsTr("Add people by user name")
                        selectByMouse: true
                        font.pointSize: Theme.pt(Theme.body)
                        Accessible.name: root.isDirect ? qsTr("User name to write to") : qsTr("User name to add")
                        onAccepted: root.isDirect ? root.create() : root.addTyped()
                        onTextChanged: root.memberError = ""
                    }
                    PillButton {
                        objectName: "addPerson"
                        visible: !root.isDirect
                        primary: false
                        implicitWidth: Math.max(Theme.px(80), contentItem.implicitWidth + Theme.px(32))
                        text: qsTr("Add")
                        enabled: personField.text.trim().length > 0
                        onClicked: root.addTyped()
                    }
                }
                Label {
                    objectName: "memberError"
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: root.memberError
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.danger
                    font.pointSize: Theme.pt(Theme.small)
                }
                MemberPills {
                    objectName: "memberPills"
                    Layout.fillWidth: true
                    visible: !root.isDirect
                    members: root.members
                    onRemoveRequested: function (hash) { root.members.removeMember(hash) }
                }
            }
        }
        // The answer buttons stay in view; what is above them scrolls.
        RowLayout {
            id: footerRow
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: Theme.px(24) }
            spacing: Theme.px(8)
            BusyIndicator {
                Layout.preferredHeight: Theme.px(34)
                Layout.preferredWidth: Theme.px(34)
                visible: root.busy
                running: root.busy
            }
            Item { Layout.fillWidth: true }
            PillButton {
                objectName: "cancelCreate"
                primary: false
                text: qsTr("Cancel")
                onClicked: root.closed()
            }
            PillButton {
                objectName: "confirmCreate"
                text: qsTr("Create")
                enabled: root.canCreate
                onClicked: root.create()
            }
        }
    }
}
