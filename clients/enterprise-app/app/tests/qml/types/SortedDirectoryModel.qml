import QtQuick 2.15

// The people filter for the screens' tests, in mention mode: first and
// last name (or the display name) containing the query, without the
// signed-in user's row.
ListModel {
    id: model

    enum DirectoryType { NOT_SET = 0, ALL = 1, FAVORITES = 2, RECENTS = 3, BLOCKED = 4, MENTIONS = 5 }

    property int dirType: 1
    property bool filterSelf: false
    property string username: ""
    property string query: ""
    property var sourceModel: null

    function refill() {
        clear()
        for (var i = 0; sourceModel && i < sourceModel.count; ++i) {
            var row = sourceModel.get(i)
            var text = (row.firstName + row.lastName) || row.displayName
            if (filterSelf && row.userName === username)
                continue
            if (text.toLowerCase().indexOf(query.toLowerCase()) >= 0)
                append(row)
        }
    }
    onQueryChanged: refill()
    onSourceModelChanged: refill()
    onUsernameChanged: refill()
    Component.onCompleted: refill()
}
