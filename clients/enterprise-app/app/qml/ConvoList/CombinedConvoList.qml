import QtQuick 2.15
import QtQuick.Controls 2.15
import zemvoapp.interfaces 1.0
import ZemvoTheme 1.0

// The combined conversation list in its sections; while the filter field
// has a query, the matching conversations instead.
Item {
    id: root

    readonly property bool searching: sortedUnreadModel ? sortedUnreadModel.isQuery : false
    readonly property bool attaching: convoModelMgr ? convoModelMgr.attaching : false
    readonly property bool canCreateRoom: environmentMgr ? environmentMgr.canCreateRoom && environmentMgr.roomsEnabled
                                                         : false
    // The list model's section sizes (collapsed rows included).
    readonly property int roomCount: combinedConvoModel ? combinedConvoModel.roomSectionCount : 0
    readonly property int dmCount: combinedConvoModel ? combinedConvoModel.dmSectionCount : 0
    readonly property int botCount: combinedConvoModel ? combinedConvoModel.dmBotSectionCount : 0

    signal createRoomRequested()

    // An empty section has no heading, except the rooms one while a room
    // can be made: its footer then offers that.
    function headingShown(headingType) {
        if (headingType === 18)
            return roomCount > 0 || canCreateRoom
        if (headingType === 21)
            return dmCount > 0
        if (headingType === 24)
            return botCount > 0
        return true
    }

    // The rooms footer: "Show More" while only the first rooms show, "Show
    // Less" while all do, and the way to a first room while there is none.
    function footerText() {
        if (roomCount === 0)
            return canCreateRoom ? qsTr("create room") : ""
        return convoModelMgr && convoModelMgr.roomSectionVisibility === ConvoModel.Some ? qsTr("Show More")
                                                                                       : qsTr("Show Less")
    }
    function footerClicked() {
        if (roomCount === 0)
            createRoomRequested()
        else
            convoModelMgr.roomSectionVisibility = convoModelMgr.roomSectionVisibility === ConvoModel.Some
                    ? ConvoModel.All : ConvoModel.Some
    }

    // A heading toggles its section between every row and none.
    function toggleSection(headingType) {
        var all = ConvoModel.All, none = ConvoModel.None
        if (headingType === 16)
            convoModelMgr.pinnedSectionVisibility = convoModelMgr.pinnedSectionVisibility === all ? none : all
        else if (headingType === 18)
            convoModelMgr.roomSectionVisibility = convoModelMgr.roomSectionVisibility === all ? none : all
        else if (headingType === 21)
            convoModelMgr.dmSectionVisibility = convoModelMgr.dmSectionVisibility === all ? none : all
        else if (headingType === 24)
            convoModelMgr.dmBotSectionVisibility = convoModelMgr.dmBotSectionVisibility === all ? none : all
    }

    // The keyboard: the arrows move between the rows that show (empty rows
    // and the separator are passed over), Return or Space acts as a click.
    function step(delta) {
        for (var i = list.currentIndex + delta; i >= 0 && i < list.count; i += delta) {
            var item = list.itemAtIndex(i)
            if (!item || item.height > 1) {
                list.currentIndex = i
                return
            }
        }
    }
    function activateCurrent() {
        var item = list.currentItem
        if (!item || item.height <= 1)
            return
        if (item.isHeading)
            toggleSection(item.headingType)
        else if (item.isFooter)
            footerClicked()
        else if (item.vgroupID !== "" && convoActivator)
            convoActivator.activateConvo(item.vgroupID)
    }

    // Return in the filter: the first conversation the list shows opens,
    // as a click on it would open it.
    function openFirstMatch() {
        list.positionViewAtBeginning()
        for (var i = 0; i < list.count; ++i) {
            var item = list.itemAtIndex(i)
            if (!item)
                return
            if (item.height > 1 && !item.isHeading && !item.isFooter && item.vgroupID !== "") {
                list.currentIndex = i
                if (convoActivator)
                    convoActivator.activateConvo(item.vgroupID)
                return
            }
        }
    }

    // Alt+Up/Down step through the rooms, Shift+Alt+Up/Down through the
    // direct messages, from the open conversation; not while a query shows
    // other rows, nor in an empty section.
    function stepConvo(roomModel, down) {
        if (root.searching || !combinedConvoModel || !convoActivator || (roomModel ? roomCount : dmCount) === 0)
            return
        var next = combinedConvoModel.getNextConvoVGroupID(roomModel ? ConvoModel.RoomModelType
                                                                     : ConvoModel.DMModelType, down)
        if (next !== "")
            convoActivator.activateConvo(next)
    }
    Connections {
        target: typeof keyboardShortcutHelper !== "undefined" ? keyboardShortcutHelper : null
        ignoreUnknownSignals: true
        function onSelectRoomUp() { root.stepConvo(true, false) }
        function onSelectRoomDown() { root.stepConvo(true, true) }
        function onSelectConvoUp() { root.stepConvo(false, false) }
        function onSelectConvoDown() { root.stepConvo(false, true) }
    }

    ListView {
        id: list
        objectName: "convoListView"
        anchors.fill: parent
        clip: true
        visible: !root.attaching
        model: root.attaching ? null : (root.searching ? sortedUnreadModel : combinedConvoModel)
        activeFocusOnTab: true
        keyNavigationEnabled: false
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        Accessible.role: Accessible.List
        Accessible.name: qsTr("Conversations")
        // With Alt held the arrows step conversations (above), not rows.
        Keys.onUpPressed: function (event) { if (!(event.modifiers & Qt.AltModifier)) root.step(-1) }
        Keys.onDownPressed: function (event) { if (!(event.modifiers & Qt.AltModifier)) root.step(1) }
        Keys.onReturnPressed: root.activateCurrent()
        Keys.onEnterPressed: root.activateCurrent()
        Keys.onSpacePressed: root.activateCurrent()
        onActiveFocusChanged: if (activeFocus && currentItem && currentItem.height <= 1) root.step(1)
        highlightFollowsCurrentItem: true
        highlightMoveDuration: 0
        // The keyboard's ring, only while the list has the focus.
        highlight: Rectangle {
            z: 2
            color: "transparent"
            visible: list.activeFocus
            border.width: Theme.px(2)
            border.color: Theme.accentDark
        }

        delegate: Loader {
            required property int headingType
            required property string convoName
            required property var previewMsg
            required property var previewTime
            required property string previewUser
            required property string previewCallingMsg
            required property int unread
            required property string vgroupID
            required property int index

            readonly property bool isHeading: headingType === 13 || headingType === 16 || headingType === 18
                                              || headingType === 21 || headingType === 24
            readonly property bool isFooter: headingType === 20 || headingType === 23 || headingType === 26
            // A row with nothing to show is an empty one of no height, chosen
            // here rather than hidden inside the delegate.
            readonly property string footerText: headingType === 20 ? root.footerText() : ""

            width: ListView.view.width
            sourceComponent: isHeading ? (root.headingShown(headingType) ? heading : nothing)
                           : headingType === 15 ? separator
                           : isFooter ? (footerText !== "" ? footer : nothing)
                           : row
            property var rowData: ({heading: headingType, name: convoName, preview: previewMsg, time: previewTime,
                                    previewUser: previewUser, callLine: previewCallingMsg, unread: unread,
                                    vgroupID: vgroupID})
        }
    }

    Label {
        anchors.centerIn: parent
        visible: root.searching && list.count === 0
        text: qsTr("No results found")
        color: Theme.textSecondary
        font.pointSize: Theme.pt(Theme.body)
    }
    BusyIndicator {
        anchors.centerIn: parent
        running: root.attaching
        visible: root.attaching
    }

    Component {
        id: heading
        ItemDelegate {
            objectName: "convoListHeading"
            height: Theme.px(28)
            focusPolicy: Qt.NoFocus
            leftPadding: Theme.px(16)
            text: parent.rowData.name.toUpperCase()
            font.pointSize: Theme.pt(Theme.caption)
            font.weight: Font.DemiBold
            palette.text: Theme.textSecondary
            Accessible.name: parent.rowData.name
            onClicked: root.toggleSection(parent.rowData.heading)
        }
    }
    Component {
        id: nothing
        Item { height: 0 }
    }
    Component {
        id: separator
        Rectangle { height: 1; color: Theme.divider }
    }
    Component {
        id: footer
        ItemDelegate {
            objectName: "convoListFooter"
            height: Theme.px(32)
            focusPolicy: Qt.NoFocus
            leftPadding: Theme.px(16)
            text: parent.footerText
            font.pointSize: Theme.pt(Theme.small)
            font.weight: Font.DemiBold
            palette.text: Theme.textPrimary
            Accessible.name: text
            onClicked: root.footerClicked()
        }
    }
    Component {
        id: row
        ConvoRow {
            objectName: "convoRow"
            vgroupID: parent.rowData.vgroupID
            name: parent.rowData.name
            preview: parent.rowData.preview
            previewUser: parent.rowData.previewUser
            time: parent.rowData.time
            callLine: parent.rowData.callLine
            unread: parent.rowData.unread
            selected: convoActivator && convoActivator.vgroupID === vgroupID
            onActivated: convoActivator.activateConvo(vgroupID)
        }
    }
}
