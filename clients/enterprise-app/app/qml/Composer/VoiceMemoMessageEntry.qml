import QtQuick 2.15
import QtQuick.Controls 2.15
import ZemvoTheme 1.0

// The composer bar: the emoji picker, the text field (growing to a few
// lines, then scrolling) and the send button. Voice memos join it with the
// recorder.
FocusScope {
    id: root

    required property QtObject contract
    readonly property alias textArea: entry

    signal sent()

    // A draft goes only with the server connected, when it has text and is
    // shorter than the network's limit.
    function sendMsg() {
        if (!zemvoDashboardData || !zemvoDashboardData.isServerConnected) {
            contract.showServerConnectionError()
            return
        }
        var length = convoActivator ? convoActivator.getDraftMessageLength() : 0
        if (length <= 0)
            return
        if (environmentMgr && length >= environmentMgr.maxMessageSize) {
            contract.showMessageBox(qsTr("This message is too long to send."), "", [], undefined, true)
            return
        }
        contract.newMessageEntered()
        if (typeof analyticsManager !== "undefined" && analyticsManager)
            analyticsManager.addEvent("Message Sent")
        sent()
    }

    implicitHeight: bar.implicitHeight + Theme.px(16)

    Rectangle {
        anchors.fill: parent
        color: Theme.base
        Rectangle {
            anchors { left: parent.left; right: parent.right; top: parent.top }
            height: 1
            color: Theme.divider
        }
    }

    // The text field comes first in the keyboard's order, then the emoji
    // button on its left and the send button on its right: the buttons are
    // placed by anchors, so the order is that of the declarations.
    Item {
        id: bar
        anchors { fill: parent; margins: Theme.px(8) }
        implicitHeight: Math.max(scroller.height, emojiButton.implicitHeight, sendButton.implicitHeight)

        ScrollView {
            id: scroller
            anchors { left: emojiButton.right; right: sendButton.left; verticalCenter: parent.verticalCenter
                      leftMargin: Theme.px(8); rightMargin: Theme.px(8) }
            height: Math.min(entry.implicitHeight, Theme.px(120))
            clip: true
            MessageEntryTextArea {
                id: entry
                focus: true
                mentionPopup: root.contract.atMentionPopup !== undefined ? root.contract.atMentionPopup : null
                shortcodePopup: root.contract.emojiShortcodePopup !== undefined ? root.contract.emojiShortcodePopup : null
                placeholderText: !convoActivator || !environmentMgr ? ""
                                 : convoActivator.convoBOR > 0 && convoActivator.convoBOR < convoActivator.convoTTL
                                   ? qsTr("Burn-on-read after %1").arg(environmentMgr.getRemainingStringFromTTL(convoActivator.convoBOR))
                                   : qsTr("Expires in %1").arg(environmentMgr.getRemainingStringFromTTL(convoActivator.convoTTL))
                onSendRequested: root.sendMsg()
                onBoxRequested: function (text) { root.contract.showMessageBox(text, "", [], undefined, true) }
                // Tab moves on to the bar's buttons instead of typing a tab.
                Keys.onTabPressed: entry.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                Keys.onBacktabPressed: entry.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
            }
        }
        ToolButton {
            id: emojiButton
            objectName: "emojiButton"
            anchors { left: parent.left; bottom: parent.bottom }
            enabled: entry.synced
            text: "\u263A"
            font.pointSize: Theme.pt(Theme.title)
            Accessible.name: qsTr("Insert emoji")
            onClicked: picker.open()
            EmojiPicker {
                id: picker
                y: -height - Theme.px(4)
                onPicked: function (name) { entry.insertEmoji(name) }
            }
        }
        ToolButton {
            id: sendButton
            objectName: "sendButton"
            anchors { right: parent.right; bottom: parent.bottom }
            enabled: entry.synced && entry.length > 0
            text: qsTr("Send")
            font.pointSize: Theme.pt(Theme.body)
            font.weight: Font.DemiBold
            palette.buttonText: enabled ? Theme.accentDark : Theme.textDisabled
            Accessible.name: qsTr("Send message")
            onClicked: root.sendMsg()
        }
    }

    Label {
        anchors { left: parent.left; bottom: parent.top; margins: Theme.px(8) }
        visible: convoActivator && !entry.synced && convoActivator.vgroupID !== ""
        text: qsTr("Syncing this conversation...")
        color: Theme.textSecondary
        font.pointSize: Theme.pt(Theme.small)
    }
}
