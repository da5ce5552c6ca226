import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ZemvoTheme 1.0
import zemvoapp.interfaces 1.0

// The message search over the right pane: a field, the star toggle and the
// All and Files tabs above the results, which stream in by section. A row
// opens its conversation at its message; a recent search runs again.
Rectangle {
    id: root

    required property QtObject contract
    property bool starredOnly: false
    readonly property bool hasModel: typeof searchModel !== "undefined" && searchModel !== null

    signal closed()

    color: Theme.base
    focus: true

    function run(text) {
        if (hasModel)
            searchModel.initialSearchKeywords(text)
    }

    Component.onCompleted: {
        if (hasModel)
            searchModel.starSearchMode = starredOnly
        field.forceActiveFocus()
        run("")
    }
    Component.onDestruction: if (hasModel) searchModel.panelClosed()
    Keys.onEscapePressed: root.closed()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: Theme.px(12)
            spacing: Theme.px(8)
            TextField {
                id: field
                objectName: "searchField"
                Layout.fillWidth: true
                placeholderText: qsTr("Search messages and files")
                selectByMouse: true
                font.pointSize: Theme.pt(Theme.body)
                onTextChanged: root.run(text)
                Keys.onReturnPressed: { root.run(text); searchModel.saveCurrentQuery() }
                Keys.onEscapePressed: root.closed()
            }
            BusyIndicator {
                Layout.preferredWidth: Theme.px(24)
                Layout.preferredHeight: Theme.px(24)
                running: root.hasModel && searchModel.searching
                visible: running
            }
            ToolButton {
                objectName: "searchStarToggle"
                checkable: true
                checked: root.hasModel && searchModel.starSearchMode
                icon.source: Theme.icon(checked ? "ic_star_mini_on" : "ic_star_mini_off",
                                        checked ? Theme.accentDark : Theme.textSecondary)
                icon.color: "transparent"
                icon.width: Theme.px(16)
                icon.height: Theme.px(16)
                display: AbstractButton.IconOnly
                onToggled: { searchModel.starSearchMode = checked; root.run(field.text) }
                Accessible.name: qsTr("Starred only")
            }
            ToolButton {
                objectName: "searchClose"
                icon.source: Theme.icon("ic_close", Theme.textSecondary)
                icon.color: "transparent"
                icon.width: Theme.px(16)
                icon.height: Theme.px(16)
                display: AbstractButton.IconOnly
                onClicked: root.closed()
                Accessible.name: qsTr("Close search")
            }
        }

        TabBar {
            id: tabs
            Layout.fillWidth: true
            currentIndex: root.hasModel ? searchModel.resultsTab : 0
            onCurrentIndexChanged: if (root.hasModel && searchModel.resultsTab !== currentIndex)
                                       searchModel.resultsTab = currentIndex
            SearchTabButton { text: qsTr("All") }
            SearchTabButton { text: qsTr("Files") }
        }

        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.divider }

        ListView {
            id: results
            objectName: "searchResults"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: root.hasModel ? searchModel : null
            section.property: "resultsSection"
            section.delegate: SearchSectionHeader {
                width: results.width
                sectionValue: Number(section)
            }
            delegate: SearchResultRow {
                width: results.width
                onActivated: {
                    if (resultsSection === SearchModel.RecentSearches) {
                        field.text = searchtitle
                        return
                    }
                    const vgroupId = searchModel.recID(index)
                    const msgId = searchModel.msgID(index)
                    searchModel.saveCurrentQuery()
                    convoActivator.activateConvo(vgroupId)
                    if (msgId !== "")
                        root.contract.sigSystemGotoMsgId(msgId, vgroupId)
                    root.closed()
                }
            }
            ScrollBar.vertical: ScrollBar {}
        }
    }

    Column {
        objectName: "searchNoResults"
        anchors.centerIn: parent
        visible: root.hasModel && searchModel.showNoResults
        spacing: Theme.px(6)
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("No results found")
            color: Theme.textPrimary
            font.pointSize: Theme.pt(Theme.subtitle)
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: tabs.currentIndex === 0 ? qsTr("Start a new room or conversation with friends.")
                                          : qsTr("How about searching with:")
            color: Theme.textSecondary
            font.pointSize: Theme.pt(Theme.body)
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: tabs.currentIndex === 1
            text: ".doc   .pdf   .mp4   .jpg"
            color: Theme.textSecondary
            font.pointSize: Theme.pt(Theme.body)
        }
    }
}
