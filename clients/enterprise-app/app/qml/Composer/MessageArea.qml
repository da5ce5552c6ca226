import QtQuick 2.15
import QtQuick.Controls 2.15
import ZemvoTheme 1.0
import "../Messages"
import "../VoiceMemo"

// The open conversation's message pane: its messages above, the composer
// below, whose text field takes the focus whenever another conversation
// opens; files dropped anywhere on it are offered for upload.
Rectangle {
    id: root

    required property QtObject contract

    function gotoMsgId(msgId) { messages.gotoMsgId(msgId) }

    color: Theme.base

    MessageList {
        id: messages
        objectName: "messageList"
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: composer.top }
        contract: root.contract
    }
    VoiceMemoMessageEntry {
        id: composer
        objectName: "composer"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: implicitHeight
        contract: root.contract
        onSent: messages.scrollToNewest()
    }
    VoiceMemoRecorderBar {
        objectName: "voiceMemoBar"
        anchors.fill: composer
        contract: root.contract
    }

    FileDragDropArea {
        id: dropArea
        anchors.fill: parent
        contract: root.contract
    }

    Connections {
        target: convoActivator
        ignoreUnknownSignals: true
        function onCurrentConvoChanged() { composer.textArea.forceActiveFocus() }
    }
}
