import QtQuick 2.15
import QtQuick.Controls 2.15
import ZemvoTheme 1.0

// The message entry's context menu for one word: the spell checker's
// suggestions (keys 1 to 4 pick them) and, for a misspelt word, adding
// it to the user's dictionary.
Menu {
    id: root

    property string word: ""
    property bool correct: true
    readonly property var suggestions: typeof spellCheckHelper !== "undefined" && spellCheckHelper && !correct
                                       ? [spellCheckHelper.suggestedWord0, spellCheckHelper.suggestedWord1,
                                          spellCheckHelper.suggestedWord2, spellCheckHelper.suggestedWord3]
                                       : []

    signal suggestionPicked(string text)
    signal addPicked()

    objectName: "spellCheckMenu"
    // The keys move over the items while it is open.
    focus: true

    // Only the suggestions there are: the keys move over real items.
    Instantiator {
        model: root.suggestions.filter(function (text) { return text.length > 0 })
        delegate: MenuItem {
            objectName: "suggestion" + index
            text: modelData
            font.pointSize: Theme.pt(Theme.body)
            font.weight: Font.DemiBold
            onTriggered: root.suggestionPicked(modelData)
        }
        onObjectAdded: root.insertItem(index, object)
        onObjectRemoved: root.removeItem(object)
    }
    MenuSeparator {
        visible: !root.correct
        height: visible ? implicitHeight : 0
    }
    MenuItem {
        objectName: "addToDictionary"
        visible: !root.correct && typeof spellCheckHelper !== "undefined" && spellCheckHelper
                 && spellCheckHelper.customDictionarySupported
        height: visible ? implicitHeight : 0
        text: qsTr("Add to Dictionary")
        font.pointSize: Theme.pt(Theme.body)
        onTriggered: root.addPicked()
    }
    // Keys 1 to 4 pick the suggestion of that rank.
    Shortcut { sequences: ["1"]; enabled: root.opened; onActivated: root.pick(0) }
    Shortcut { sequences: ["2"]; enabled: root.opened; onActivated: root.pick(1) }
    Shortcut { sequences: ["3"]; enabled: root.opened; onActivated: root.pick(2) }
    Shortcut { sequences: ["4"]; enabled: root.opened; onActivated: root.pick(3) }
    function pick(n) {
        if (n < suggestions.length && suggestions[n].length > 0) {
            close()
            suggestionPicked(suggestions[n])
        }
    }
}
