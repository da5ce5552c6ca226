import QtQuick 2.15

// The member pills for the screens' tests: every row of the edit model,
// in its order, refilled whenever the edit model changes.
ListModel {
    id: model

    property bool showExistingMembers: false
    property bool showExistingModerators: true
    property string filter: ""
    property var source: null
    property Connections watch: Connections {
        target: model.source
        ignoreUnknownSignals: true
        function onCountChanged() { model.refill() }
        function onDataChanged() { model.refill() }
    }

    function setSourceConvoModel(members) {
        source = members
        refill()
    }
    function refill() {
        clear()
        for (var i = 0; source && i < source.count; ++i)
            append(source.get(i))
    }
}
