import QtQuick 2.15
import QtQuick.Controls 2.15
import ZemvoTheme 1.0
import "../Composer"

// The open conversation: its header, its notice bar, its messages and the
// composer.
Rectangle {
    id: root

    required property QtObject contract

    signal detailsRequested()

    function gotoMsgId(msgId) { messages.gotoMsgId(msgId) }

    color: Theme.base

    ConversationHeader {
        id: header
        objectName: "conversationHeader"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        onDetailsRequested: root.detailsRequested()
        onCallRequested: root.contract.signalAudioVideoButtonPress()
    }
    ConvoNoticeBar {
        id: notice
        objectName: "noticeBar"
        anchors { left: parent.left; right: parent.right; top: header.bottom }
    }

    MessageArea {
        id: messages
        objectName: "messageArea"
        anchors { left: parent.left; right: parent.right; top: notice.bottom; bottom: parent.bottom }
        contract: root.contract
    }
}
