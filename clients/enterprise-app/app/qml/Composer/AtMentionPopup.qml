import QtQuick 2.15
import QtQuick.Controls 2.15
import ZemvoTheme 1.0
import zemvoapp.models 1.0

// The people (or bots) of the open conversation who match what follows
// the typed "@": at most ten rows, the first one selected; the composer
// moves the selection and takes the chosen one. Hidden while nobody
// matches. One instance, in the main window.
Popup {
    id: root

    property bool botMode: false
    property string filter: ""
    readonly property int count: candidates.count
    property alias currentIndex: list.currentIndex

    // The chosen row's names: {mentionName, userName, displayName}, or null.
    function selected() {
        var item = list.currentItem
        // The row of everybody has no names of its own: its user name ("all")
        // is its mention.
        var mention = item && (item.mentionName.length > 0 || item.isRoomParticipant) ? item.mentionName
                                                                                       : item ? item.userName : ""
        return item ? {mentionName: mention, userName: item.userName, displayName: item.displayName} : null
    }
    function moveSelection(step) {
        if (count > 0)
            list.currentIndex = (list.currentIndex + step + count) % count
    }
    // Fresh lists of the conversation's people and bots, then shown at the
    // given point of the window (above the cursor).
    function openFor(vgroupID, isBotMention, at) {
        if (atMentionsMembersModel)
            atMentionsMembersModel.setConvo(vgroupID)
        if (atMentionsBotsModel)
            atMentionsBotsModel.setConvo(vgroupID)
        botMode = isBotMention
        x = at.x
        y = at.y - height
        open()
    }

    width: Theme.px(300)
    height: Math.min(10, count) * Theme.px(36) + topPadding + bottomPadding
    padding: Theme.px(4)
    opacity: count > 0 ? 1 : 0
    closePolicy: Popup.CloseOnPressOutside
    focus: false

    onFilterChanged: list.currentIndex = 0
    onBotModeChanged: list.currentIndex = 0

    background: Rectangle {
        color: Theme.base
        radius: Theme.px(4)
        border.width: 1
        border.color: Theme.divider
    }

    SortedDirectoryModel {
        id: candidates
        dirType: SortedDirectoryModel.MENTIONS
        filterSelf: true
        username: zemvoDashboardData ? zemvoDashboardData.myUserId.toLowerCase() : ""
        query: root.filter
        sourceModel: root.botMode ? atMentionsBotsModel : atMentionsMembersModel
    }

    contentItem: ListView {
        id: list
        objectName: "mentionList"
        clip: true
        model: candidates
        currentIndex: 0
        boundsBehavior: Flickable.StopAtBounds
        delegate: ItemDelegate {
            id: row
            required property int index
            required property string displayName
            required property string userName
            required property string mentionName
            required property bool isRoomParticipant
            objectName: "mention_" + userName
            width: ListView.view.width
            height: Theme.px(36)
            highlighted: ListView.isCurrentItem
            text: displayName
            font.pointSize: Theme.pt(Theme.body)
            // The style's label would read markup in a name.
            contentItem: Label {
                text: row.text
                textFormat: Text.PlainText
                font: row.font
                color: row.palette.text
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
            }
            Accessible.name: qsTr("Mention %1").arg(displayName)
            onClicked: { list.currentIndex = index; root.picked() }
        }
    }

    signal picked()
}
