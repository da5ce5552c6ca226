import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ZemvoTheme 1.0
import zemvoapp.interfaces 1.0

// A section's title and, outside the recent listing, its "SHOW ALL" or
// "SHOW LESS".
Rectangle {
    id: root

    property int sectionValue: 0
    readonly property bool recents: searchModel.recentsSearchMode
    readonly property int more: {
        switch (sectionValue) {
        case SearchModel.RoomsConversations: return searchModel.moreRoomsConversationsAvailable
        case SearchModel.Messages: return searchModel.moreMessagesAvailable
        case SearchModel.Files: return searchModel.moreFilesAvailable
        case SearchModel.Starred: return searchModel.moreStarredAvailable
        default: return searchModel.moreResentSearchesAvailable
        }
    }
    readonly property bool showsMore: (!recents || sectionValue === SearchModel.RecentSearches)
                                      && more !== SearchModel.NoMoreSearchResultsAvailable

    height: Theme.px(32)
    color: Theme.sunken

    function title() {
        switch (sectionValue) {
        case SearchModel.RoomsConversations:
            return recents ? qsTr("Recent Rooms and Conversations") : qsTr("Rooms and Conversations")
        case SearchModel.Messages: return recents ? qsTr("Recent Messages") : qsTr("Messages")
        case SearchModel.Files: return recents ? qsTr("Recent Files") : qsTr("Files")
        case SearchModel.Starred: return qsTr("Recently Starred")
        default: return qsTr("Recent Searches")
        }
    }

    RowLayout {
        anchors { fill: parent; leftMargin: Theme.px(12); rightMargin: Theme.px(12) }
        Label {
            Layout.fillWidth: true
            text: root.title()
            color: Theme.textSecondary
            font.pointSize: Theme.pt(Theme.caption)
            font.weight: Font.DemiBold
        }
        Label {
            objectName: "searchMore"
            visible: root.showsMore
            text: root.more === SearchModel.MoreSearchResultsAvailable ? qsTr("SHOW ALL") : qsTr("SHOW LESS")
            color: Theme.accentDark
            font.pointSize: Theme.pt(Theme.caption)
            font.weight: Font.DemiBold
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: {
                    if (root.more === SearchModel.MoreSearchResultsAvailable)
                        searchModel.fetchMoreResults(root.sectionValue)
                    else
                        searchModel.compactResults(root.sectionValue)
                }
            }
        }
    }
}
