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

    ListView {
        id: list
        objectName: "convoListView"
        anchors.fill: parent
        clip: true
        visible: !root.attaching
        model: root.attaching ? null : (root.searching ? sortedUnreadModel : combinedConvoModel)
        activeFocusOnTab: true
        keyNavigationEnabled: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        delegate: Loader {
            required property int headingType
            required property string convoName
            required property var previewMsg
            required property var previewTime
            required property int unread
            required property string vgroupID
            required property int index

            width: ListView.view.width
            sourceComponent: headingType === 13 || headingType === 16 || headingType === 18
                             || headingType === 21 || headingType === 24 ? heading
                           : headingType === 15 ? separator
                           : headingType === 20 || headingType === 23 || headingType === 26 ? footer
                           : row
            property var rowData: ({heading: headingType, name: convoName, preview: previewMsg, time: previewTime,
                                    unread: unread, vgroupID: vgroupID})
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
            height: Theme.px(28)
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
        id: separator
        Rectangle { height: 1; color: Theme.divider }
    }
    Component {
        id: footer
        Item { height: 0 }
    }
    Component {
        id: row
        ConvoRow {
            vgroupID: parent.rowData.vgroupID
            name: parent.rowData.name
            preview: parent.rowData.preview
            time: parent.rowData.time
            unread: parent.rowData.unread
            selected: convoActivator && convoActivator.vgroupID === vgroupID
            onActivated: convoActivator.activateConvo(vgroupID)
        }
    }
}
