import QtQuick 2.15
import QtQuick.Controls 2.15
import zemvoapp.interfaces 1.0
import ZemvoTheme 1.0

// The messages of the open conversation, newest at the bottom (row 0).
Item {
    id: root

    required property QtObject contract

    function gotoMsgId(msgId) {
        if (!convoMessages || !convoActivator || !convoActivator.getMessageFromId)
            return
        var row = convoActivator.getMessageFromId(msgId)
        if (row >= 0)
            list.positionViewAtIndex(row, ListView.Center)
    }

    ListView {
        id: list
        objectName: "messageListView"
        anchors.fill: parent
        anchors.margins: Theme.px(8)
        clip: true
        model: convoMessages
        verticalLayoutDirection: ListView.BottomToTop
        spacing: Theme.px(8)
        activeFocusOnTab: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        delegate: MessageRow {
            width: ListView.view.width
            contract: root.contract
            onShown: if (convoMessages) convoMessages.cacheMessages(index)
        }
    }

    Label {
        anchors.centerIn: parent
        visible: list.count === 0
        text: qsTr("No messages yet")
        color: Theme.textSecondary
        font.pointSize: Theme.pt(Theme.body)
    }
}
