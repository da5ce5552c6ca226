import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ZemvoTheme 1.0
import zemvoapp.models 1.0
import "../widgets"

// The open conversation's details as a drawer: its name and purpose, when
// its messages expire, notifications, its members, leaving and deleting.
// A moderator of a room or group edits and saves; a one-to-one
// conversation's times apply at once. The controller answers a save with
// editConvoEditSucceeded/Failed.
FocusScope {
    id: root

    required property QtObject contract
    property bool busy: false
    property string confirming: ""   // "", "leave" or "delete"
    property string memberError: ""
    property QtObject members: ConvoMembersEditHelperModel {}

    readonly property string vgroupID: convoActivator ? convoActivator.vgroupID : ""
    readonly property bool oneToOne: convoActivator ? convoActivator.isConvoOneToOne : false
    readonly property bool isRoom: convoActivator ? convoActivator.isSecureRoom : false
    readonly property bool moderator: convoActivator ? convoActivator.isModerator : false
    readonly property bool editable: moderator && !oneToOne
    property int ttl: convoActivator ? convoActivator.convoTTL : 0
    property int bor: convoActivator ? convoActivator.convoBOR : 0

    signal closed()

    function succeeded() { busy = false; closed() }
    function failed() { busy = false }
    function save() {
        busy = true
        var added = members.getAddedUserHashs()
        var removed = members.getRemovedUserHashs()
        var masters = isRoom ? members.getModeratorHashes() : members.getGroupModHashes()
        contract.editSecureRoom(vgroupID, added.length > 0 || removed.length > 0, added, removed, ttl,
                                titleField.text.trim(), purposeField.text.trim(), masters, bor, notifySwitch.checked)
        members.saveComplete()
    }
    function pickTTL(seconds) {
        ttl = seconds
        if (oneToOne)
            contract.changeTTL(vgroupID, seconds)
    }
    function pickBOR(seconds) {
        bor = seconds
        if (oneToOne)
            contract.changeBOR(vgroupID, seconds)
    }
    function confirm() {
        if (confirming === "leave")
            contract.leaveRoomAccepted(vgroupID)
        else if (oneToOne)
            contract.remove1To1Accepted(vgroupID)
        else
            contract.removeRoomAccepted(vgroupID)
        confirming = ""
        closed()
    }
    function addTyped() {
        var name = personField.text.trim()
        var result = members.addMemberByName(name, isRoom)
        if (result === -1 /* no such user here */ && name.length > 0
                && typeof usernameValidatorHelper !== "undefined") {
            memberError = ""
            lookingUp = name
            usernameValidatorHelper.checkUser(name)
            return
        }
        showAddResult(result, name)
    }
    function showAddResult(result, name) {
        if (result === ConvoMembersEditHelperModel.NoError && personField.text.trim() === name)
            personField.text = ""
        memberError = result === ConvoMembersEditHelperModel.NoError ? ""
                    : result === ConvoMembersEditHelperModel.ExceedsMaxMembers
                      ? qsTr("The maximum number of users that may be in this conversation, including yourself is %1")
                        .arg(isRoom ? environmentMgr.maxRoomMembers : environmentMgr.maxGroupMembers)
                    : result === ConvoMembersEditHelperModel.VerificationError ? qsTr("This user could not be verified")
                    : qsTr("No one with that user name is known here yet")
    }

    // A name not known here is looked up on the server; a user it finds
    // joins the list, otherwise the reason shows.
    property string lookingUp: ""
    Connections {
        target: typeof usernameValidatorHelper !== "undefined" ? usernameValidatorHelper : null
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

    Component.onCompleted: { members.setConvo(vgroupID); closeButton.forceActiveFocus() }
    onVgroupIDChanged: closed()
    Keys.onEscapePressed: confirming.length > 0 ? confirming = "" : closed()

    Rectangle {
        anchors.fill: parent
        color: "#3B3B3B"
        opacity: 0.5
        MouseArea { anchors.fill: parent; onClicked: root.closed() }
    }

    Rectangle {
        id: drawer
        objectName: "managerDrawer"
        anchors { right: parent.right; top: parent.top; bottom: parent.bottom }
        width: Math.min(parent.width, Theme.px(360))
        color: Theme.base
        Accessible.role: Accessible.Pane
        Accessible.name: heading.text
        MouseArea { anchors.fill: parent }

        RowLayout {
            id: header
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: Theme.px(12) }
            height: Theme.px(32)
            Label {
                id: heading
                Layout.fillWidth: true
                text: root.oneToOne ? qsTr("Conversation settings") : root.isRoom ? qsTr("Room settings")
                                                                                  : qsTr("Group settings")
                elide: Text.ElideRight
                color: Theme.textPrimary
                font.pointSize: Theme.pt(Theme.subtitle)
                font.weight: Font.DemiBold
            }
            ToolButton {
                id: closeButton
                objectName: "closeManager"
                icon.source: Theme.icon("ic_close", Theme.textPrimary)
                icon.color: "transparent"
                icon.width: Theme.px(16)
                icon.height: Theme.px(16)
                display: AbstractButton.IconOnly
                Accessible.name: qsTr("Close")
                onClicked: root.closed()
            }
        }

        Flickable {
            id: flick
            contentWidth: width
            anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: footer.top
                      margins: Theme.px(16) }
            contentHeight: body.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                policy: flick.contentHeight > flick.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
            }

            ColumnLayout {
                id: body
                width: flick.width
                spacing: Theme.px(16)

                TextField {
                    id: titleField
                    objectName: "managerTitle"
                    Layout.fillWidth: true
                    visible: !root.oneToOne
                    enabled: root.editable
                    text: convoActivator ? convoActivator.convoTitle : ""
                    placeholderText: qsTr("Room name")
                    selectByMouse: true
                    font.pointSize: Theme.pt(Theme.body)
                    Accessible.name: qsTr("Name")
                }
                TextField {
                    id: purposeField
                    objectName: "managerPurpose"
                    Layout.fillWidth: true
                    visible: root.isRoom && (root.editable || text.length > 0)
                    enabled: root.editable
                    text: convoActivator ? convoActivator.convoPurpose : ""
                    placeholderText: qsTr("Description (optional)")
                    selectByMouse: true
                    font.pointSize: Theme.pt(Theme.body)
                    Accessible.name: qsTr("Description")
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: Theme.px(12)
                    enabled: root.editable || root.oneToOne
                    ExpiryPicker {
                        objectName: "managerTtl"
                        Layout.fillWidth: true
                        label: qsTr("Messages expire after")
                        choices: environmentMgr ? environmentMgr.availableEnvelopeTTL : []
                        value: root.ttl
                        customMinimum: zemvoSettings ? zemvoSettings.minTTL : 60
                        customMaximum: environmentMgr ? Number(environmentMgr.maxMessageTTL) || 0 : 0
                        contract: root.contract
                        onPicked: function (seconds) { root.pickTTL(seconds) }
                    }
                    ExpiryPicker {
                        objectName: "managerBor"
                        Layout.fillWidth: true
                        label: qsTr("Burn-on-read")
                        choices: [0].concat(environmentMgr ? environmentMgr.availableEnvelopeBOR : [])
                        value: root.bor
                        customMaximum: environmentMgr ? Number(environmentMgr.maxMessageBOR) || 0 : 0
                        contract: root.contract
                        onPicked: function (seconds) { root.pickBOR(seconds) }
                    }
                }
                SettingSwitch {
                    id: notifySwitch
                    objectName: "managerNotify"
                    Layout.fillWidth: true
                    visible: !root.oneToOne
                    text: qsTr("Notify me only when mentioned")
                    checked: convoActivator ? convoActivator.convoNotifyMe : false
                    onToggled: function (on) {
                        checked = on
                        root.contract.setConvoNotification(root.vgroupID, on)
                    }
                }
                Label {
                    Layout.fillWidth: true
                    visible: !root.oneToOne
                    text: qsTr("Members (%1)").arg(root.members ? root.members.memberCount : 1)
                    color: Theme.textSecondary
                    font.pointSize: Theme.pt(Theme.small)
                }
                RowLayout {
                    Layout.fillWidth: true
                    visible: root.editable
                    spacing: Theme.px(8)
                    TextField {
                        id: personField
                        objectName: "managerPersonField"
                        Layout.fillWidth: true
                        placeholderText: qsTr("Add people by user name")
                        selectByMouse: true
                        font.pointSize: Theme.pt(Theme.body)
                        Accessible.name: qsTr("User name to add")
                        onAccepted: if (text.trim().length > 0) root.addTyped()
                        onTextChanged: root.memberError = ""
                    }
                    PillButton {
                        primary: false
                        implicitWidth: Math.max(Theme.px(72), contentItem.implicitWidth + Theme.px(32))
                        text: qsTr("Add")
                        enabled: personField.text.trim().length > 0
                        onClicked: root.addTyped()
                    }
                }
                PillButton {
                    objectName: "choosePeople"
                    visible: root.editable
                    primary: false
                    implicitWidth: Math.max(Theme.px(120), contentItem.implicitWidth + Theme.px(32))
                    text: qsTr("Choose from contacts")
                    onClicked: addPeople.open()
                }
                Label {
                    objectName: "managerMemberError"
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: root.memberError
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.danger
                    font.pointSize: Theme.pt(Theme.small)
                }
                MemberPills {
                    objectName: "managerPills"
                    Layout.fillWidth: true
                    visible: !root.oneToOne
                    members: root.members
                    removable: root.editable
                    moderatorsEditable: root.editable && root.isRoom
                    onRemoveRequested: function (hash) { root.members.removeMember(hash) }
                    onModeratorRequested: function (hash, on) { root.members.setModeratorOfRoom(hash, on) }
                }
            }
        }

        ColumnLayout {
            id: footer
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: Theme.px(16) }
            spacing: Theme.px(12)
            Label {
                objectName: "confirmText"
                Layout.fillWidth: true
                visible: root.confirming.length > 0
                wrapMode: Text.Wrap
                text: root.confirming === "leave" ? qsTr("Leave this room? You will no longer receive its messages.")
                                                  : qsTr("Delete this conversation and its messages?")
                color: Theme.textPrimary
                font.pointSize: Theme.pt(Theme.body)
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.px(8)
                visible: root.confirming.length > 0
                Item { Layout.fillWidth: true }
                PillButton {
                    objectName: "cancelConfirm"
                    primary: false
                    text: qsTr("Cancel")
                    onClicked: root.confirming = ""
                }
                PillButton {
                    objectName: "acceptConfirm"
                    text: root.confirming === "leave" ? qsTr("Leave") : qsTr("Delete")
                    onClicked: root.confirm()
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.px(8)
                visible: root.confirming.length === 0
                PillButton {
                    objectName: "leaveConvo"
                    primary: false
                    implicitWidth: Math.max(Theme.px(80), contentItem.implicitWidth + Theme.px(32))
                    visible: !root.oneToOne
                    text: qsTr("Leave")
                    onClicked: root.confirming = "leave"
                }
                PillButton {
                    objectName: "deleteConvo"
                    primary: false
                    implicitWidth: Math.max(Theme.px(80), contentItem.implicitWidth + Theme.px(32))
                    visible: root.oneToOne || root.moderator
                    text: qsTr("Delete")
                    onClicked: root.confirming = "delete"
                }
                Item { Layout.fillWidth: true }
                BusyIndicator {
                    Layout.preferredHeight: Theme.px(34)
                    Layout.preferredWidth: Theme.px(34)
                    visible: root.busy
                    running: root.busy
                }
                PillButton {
                    objectName: "saveConvo"
                    implicitWidth: Math.max(Theme.px(80), contentItem.implicitWidth + Theme.px(32))
                    visible: root.editable
                    enabled: !root.busy
                    text: qsTr("Save")
                    onClicked: root.save()
                }
            }
        }

        AddPeoplePanel {
            id: addPeople
            objectName: "addPeoplePanel"
            anchors.fill: parent
            target: root.members
            vgroupID: root.vgroupID
            isRoom: root.isRoom
        }
    }
}
