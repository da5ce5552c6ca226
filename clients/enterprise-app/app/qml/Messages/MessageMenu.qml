import QtQuick 2.15
import QtQuick.Controls 2.15
import ZemvoTheme 1.0
import "../widgets"

// The actions of one message, opened on it with the right button or the
// menu key: star, delete or recall (after a confirmation), copy, and for
// an own message that failed, resend and delete. Hidden items are also
// disabled, so the arrows pass over them.
Item {
    id: root

    property QtObject contract
    // The row the menu acts on; set by openFor.
    property Item row: null
    readonly property var message: row ? row.model : null
    readonly property bool failed: !!message && message.canResendMsg === true
    readonly property bool own: !!message && message.msgInbox !== true
    readonly property bool canRecall: own && !failed && message.sentMsg === true
                                      && typeof environmentMgr !== "undefined" && !!environmentMgr
                                      && environmentMgr.deleteRecallMsgSupported
    readonly property bool canCopy: !!message && message.canCopyMsg === true
                                    && typeof clipboard !== "undefined" && !!clipboard
    readonly property alias opened: menu.opened
    // A moderator saves a room's or group's file or link for its members
    // (an own message once it went out).
    readonly property bool canSave: !!message && !failed && (!own || message.sentMsg === true)
                                    && typeof pinnedFileModel !== "undefined" && !!pinnedFileModel
                                    && convoActivator.isModerator
                                    && (convoActivator.isSecureRoom || convoActivator.isGroupConvo)
    readonly property bool fileMessage: !!message && !!message.cloudFileName
    readonly property string savableLink: canSave && !fileMessage
                                          ? pinnedFileModel.pinnableLink(String(message.plainMessageText)) : ""

    function openFor(messageRow, x, y) {
        row = messageRow
        menu.popup(messageRow, x, y)
    }

    // The list takes rows back for reuse: a row pooled shows another
    // message next, so what was opened for its message closes, as it did
    // when a row went away.
    Connections {
        target: root.row
        ignoreUnknownSignals: true
        function onPooledChanged() {
            if (root.row && root.row.pooled) {
                confirm.close()
                menu.close()
            }
        }
    }

    Menu {
        id: menu
        objectName: "messageMenuItems"
        topPadding: Theme.px(4)
        bottomPadding: Theme.px(4)
        font.pointSize: Theme.pt(Theme.body)
        onClosed: if (!confirm.visible) root.row = null

        MenuItem {
            objectName: "messageMenuStar"
            text: root.message && root.message.isStarred === true ? qsTr("Unstar") : qsTr("Star")
            enabled: !root.failed
            visible: enabled
            height: visible ? Theme.px(32) : 0
            onTriggered: {
                convoMessages.setProcessingMsg(root.row.index, true)
                root.contract.starTagMessage(root.message.convoId, root.message.msgId, root.row.index,
                                             root.message.isStarred !== true)
            }
        }
        MenuItem {
            objectName: "messageMenuSaveFile"
            text: convoActivator.isSecureRoom ? qsTr("Save to Room") : qsTr("Save to Conversation")
            enabled: root.canSave && root.fileMessage
            visible: enabled
            height: visible ? Theme.px(32) : 0
            onTriggered: pinnedFileModel.pinFile(root.message.convoId, root.message.msgId)
        }
        MenuItem {
            objectName: "messageMenuSaveLink"
            text: convoActivator.isSecureRoom ? qsTr("Save link to room") : qsTr("Save link to conversation")
            enabled: root.savableLink !== ""
            visible: enabled
            height: visible ? Theme.px(32) : 0
            onTriggered: pinnedFileModel.pinLink(root.message.convoId, root.message.msgId, root.savableLink)
        }
        MenuItem {
            objectName: "messageMenuResend"
            text: qsTr("Resend")
            enabled: root.failed
            visible: enabled
            height: visible ? Theme.px(32) : 0
            onTriggered: root.contract.sigResendMsgs(root.message.isSecureRoom === true, root.message.convoId,
                                                     [root.message.msgId])
        }
        MenuItem {
            objectName: "messageMenuDelete"
            text: qsTr("Delete")
            height: Theme.px(32)
            onTriggered: confirm.ask(false)
        }
        MenuItem {
            objectName: "messageMenuRecall"
            text: qsTr("Recall")
            enabled: root.canRecall
            visible: enabled
            height: visible ? Theme.px(32) : 0
            onTriggered: confirm.ask(true)
        }
        MenuItem {
            objectName: "messageMenuCopy"
            text: qsTr("Copy")
            enabled: root.canCopy
            visible: enabled
            height: visible ? Theme.px(32) : 0
            onTriggered: clipboard.setText(String(root.message.plainMessageText))
        }
        MenuItem {
            objectName: "messageMenuInfo"
            text: qsTr("Info")
            // Only where the send reported recipients it did not reach.
            enabled: root.own && !!root.message.errorMsgs && typeof msgInfoUsersModel !== "undefined"
                     && !!msgInfoUsersModel
            visible: enabled
            height: visible ? Theme.px(32) : 0
            onTriggered: info.show(root.message.convoId, root.message.msgId)
        }
    }

    // The recipients the message did not reach, one section per reason.
    MessageInfoPopup {
        id: info
        objectName: "messageInfo"
        onClosed: root.row = null
    }

    // Deleting and recalling cannot be undone: the user says so first.
    Popup {
        id: confirm
        objectName: "messageDeleteConfirm"

        property bool recall: false
        property Item target: null

        function ask(isRecall) {
            recall = isRecall
            target = root.row
            open()
        }
        function accept() {
            var message = target ? target.model : null
            close()
            if (!message)
                return
            if (message.canResendMsg === true)
                root.contract.sigDeleteMsgs(message.isSecureRoom === true, message.convoId, [message.msgId])
            else
                root.contract.messageDeleteMessage(message.convoId, message.msgId, recall)
        }

        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(Theme.px(420), parent ? parent.width - Theme.px(32) : Theme.px(420))
        padding: Theme.px(24)
        modal: true
        focus: true
        onOpened: action.forceActiveFocus()
        onClosed: { target = null; root.row = null }

        contentItem: Column {
            spacing: Theme.px(16)
            Label {
                width: parent.width
                text: confirm.recall ? qsTr("Recall this message? It is removed for everyone in the conversation.")
                                     : qsTr("Delete this message? It is removed from your devices.")
                wrapMode: Text.Wrap
                color: Theme.textPrimary
                font.pointSize: Theme.pt(Theme.body)
            }
            Row {
                anchors.right: parent.right
                spacing: Theme.px(12)
                PillButton {
                    objectName: "messageDeleteCancel"
                    primary: false
                    text: qsTr("Cancel")
                    onClicked: confirm.close()
                }
                PillButton {
                    id: action
                    objectName: "messageDeleteAccept"
                    danger: true
                    text: confirm.recall ? qsTr("Recall") : qsTr("Delete")
                    onClicked: confirm.accept()
                    Keys.onReturnPressed: confirm.accept()
                    Keys.onEnterPressed: confirm.accept()
                }
            }
        }
    }
}
