import QtQuick 2.15
import QtQuick.Controls 2.15
import zemvoapp.interfaces 1.0
import ZemvoTheme 1.0

// The messages of the open conversation, newest at the bottom (row 0).
// What the user sees is reported to the models, which mark it read.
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

    // After the user sends: the end of the newest row shows, also once the
    // message itself arrives as a row and however tall it is, until the
    // user moves the list or another conversation opens.
    property bool followNewest: false

    function scrollToNewest() {
        followNewest = true
        showNewestEnd()
    }

    function showNewestEnd() {
        if (list.count > 0 && list.contentHeight > list.height)
            list.contentY = list.originY + list.contentHeight - list.height
    }

    // A row that became fully visible, or stopped being so.
    function reportVisibility(row) {
        row.model.isVisible = row.fullyVisible
        if (!row.fullyVisible || !convoMessages)
            return
        var shown = row.lastUnreadBookmarkInConvo === true
        var active = convoActivator ? convoActivator.mainWindowActive : false
        if ((row.inbound && row.isReadMsg !== true && shown && active) || (row.pendingRead === true && !shown)) {
            convoMessages.updateLastVisibleUnreadIndex(shown, list.atYEnd)
            row.model.pendingRead = false
        }
    }

    // After rows arrive or another conversation shows.
    Timer {
        id: countSettled
        interval: 20
        onTriggered: if (convoActivator) convoActivator.markReadInConvo(true, list.atYEnd)
    }
    Timer {
        id: windowActivated
        interval: 200
        onTriggered: if (convoActivator) convoActivator.markReadInConvo(false, list.atYEnd)
    }
    Connections {
        target: convoActivator
        ignoreUnknownSignals: true
        function onMainWindowActiveChanged() {
            if (convoActivator.mainWindowActive)
                windowActivated.restart()
        }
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
        // A row scrolled out is kept and given the next row's message: a
        // long conversation scrolls without making and dropping whole rows.
        reuseItems: true
        ScrollBar.vertical: ScrollBar {}
        Accessible.role: Accessible.List
        Accessible.name: qsTr("Messages")
        highlightFollowsCurrentItem: true
        highlightMoveDuration: 0
        // The keyboard's ring on the message the arrows reached, only while
        // the list has the focus.
        highlight: Rectangle {
            z: 2
            color: "transparent"
            visible: list.activeFocus
            border.width: Theme.px(2)
            border.color: Theme.accentDark
        }

        // The menu key opens the menu of the message the arrows reached.
        Keys.onMenuPressed: if (currentItem) messageMenu.openFor(currentItem, Theme.px(16), Theme.px(16))

        onCountChanged: {
            countSettled.restart()
            if (root.followNewest)
                Qt.callLater(root.showNewestEnd)
        }
        onContentHeightChanged: if (root.followNewest) Qt.callLater(root.showNewestEnd)
        // The composer shrinks once its lines went: the list grows.
        onHeightChanged: if (root.followNewest) Qt.callLater(root.showNewestEnd)
        onMovementStarted: root.followNewest = false
        onModelChanged: {
            root.followNewest = false
            countSettled.restart()
        }
        onAtYEndChanged: if (atYEnd && convoActivator && convoActivator.markCurrentConversationReadLocally)
                             convoActivator.markCurrentConversationReadLocally()

        delegate: MessageRow {
            id: row
            // Seen whole, or, when taller than the list, filling all of it:
            // such a row is as visible as it can get, and the list need
            // not be exactly at its end for it to count as read.
            readonly property bool fullyVisible: y >= list.contentY ? y + height <= list.contentY + list.height
                                                                  : height > list.height && y + height >= list.contentY + list.height
            width: ListView.view.width
            contract: root.contract
            onShown: {
                if (convoMessages)
                    convoMessages.cacheMessages(index)
                if (fullyVisible)
                    root.reportVisibility(row)
            }
            // A pooled row stays where it was, but shows nothing.
            onFullyVisibleChanged: if (!pooled) root.reportVisibility(row)
            onMenuRequested: function (x, y) { messageMenu.openFor(row, x, y) }
        }
    }

    MessageMenu {
        id: messageMenu
        objectName: "messageMenu"
        contract: root.contract
    }

    Label {
        anchors.centerIn: parent
        visible: list.count === 0
        text: qsTr("No messages yet")
        color: Theme.textSecondary
        font.pointSize: Theme.pt(Theme.body)
    }
}
