import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ZemvoTheme 1.0

// The left rail: who is signed in (the way to the side navigation), the
// filter field and the "+" menu, then the conversation list.
Rectangle {
    id: root

    required property QtObject contract

    // The avatar opens the side navigation.
    signal navigationRequested()
    // "room", "group" or "dm".
    signal createRequested(string kind)

    color: Theme.sunken

    RowLayout {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: Theme.px(12) }
        height: Theme.px(36)
        spacing: Theme.px(8)

        ToolButton {
            objectName: "avatarButton"
            Layout.preferredWidth: Theme.px(36)
            Layout.preferredHeight: Theme.px(36)
            padding: Theme.px(2)
            Accessible.name: qsTr("Open navigation")
            onClicked: root.navigationRequested()
            // The round picture alone, with the keyboard's ring around it.
            background: Rectangle {
                radius: height / 2
                color: "transparent"
                border.width: parent.visualFocus ? Theme.px(2) : 0
                border.color: Theme.accentDark
            }
            contentItem: Avatar {
                name: zemvoDashboardData ? zemvoDashboardData.myUserId : ""
                size: Theme.px(32)
            }
        }
        TextField {
            id: filter
            objectName: "railFilter"
            Layout.fillWidth: true
            placeholderText: qsTr("Search")
            selectByMouse: true
            font.pointSize: Theme.pt(Theme.body)
            Accessible.name: qsTr("Search conversations")
            onAccepted: convoList.openFirstMatch()
            onTextChanged: {
                root.contract.browseRoomsFilter(text)
                if (text.length === 0 && convoActivator)
                    combinedConvoModel.ensureVisibilityOfConvo(convoActivator.vgroupID)
            }
        }
        ToolButton {
            id: menuButton
            objectName: "railMenuButton"
            icon.source: Theme.icon("ic_add", Theme.textPrimary)
            icon.color: "transparent"
            icon.width: Theme.px(20)
            icon.height: Theme.px(20)
            display: AbstractButton.IconOnly
            Accessible.name: qsTr("New conversation")
            onClicked: menu.open()
            Menu {
                id: menu
                y: menuButton.height
                font.pointSize: Theme.pt(Theme.body)
                MenuItem {
                    objectName: "newRoomMenuItem"
                    text: qsTr("New room")
                    enabled: environmentMgr ? environmentMgr.canCreateRoom && environmentMgr.roomsEnabled : false
                    height: enabled ? implicitHeight : 0
                    visible: enabled
                    onTriggered: root.createRequested("room")
                }
                MenuItem {
                    objectName: "newGroupMenuItem"
                    text: qsTr("New group")
                    enabled: environmentMgr ? environmentMgr.groupConvoSupported : false
                    height: enabled ? implicitHeight : 0
                    visible: enabled
                    onTriggered: root.createRequested("group")
                }
                MenuItem {
                    objectName: "newDirectMessageMenuItem"
                    text: qsTr("New direct message")
                    onTriggered: root.createRequested("dm")
                }
                MenuItem {
                    objectName: "markAllReadMenuItem"
                    text: qsTr("Mark all read")
                    enabled: convoModelMgr !== null
                    onTriggered: convoModelMgr.markAllMessagesRead()
                }
            }
        }
    }

    // Ctrl+J: straight to the filter field.
    Connections {
        target: typeof keyboardShortcutHelper !== "undefined" ? keyboardShortcutHelper : null
        ignoreUnknownSignals: true
        function onJumpToConvoFilter() { filter.forceActiveFocus(Qt.ShortcutFocusReason) }
    }

    CombinedConvoList {
        id: convoList
        objectName: "convoList"
        onCreateRoomRequested: root.createRequested("room")
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom; topMargin: Theme.px(12) }
    }
}
