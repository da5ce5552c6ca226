import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import "../../qml/Composer"

// The message entry's spelling: a misspelt word under a right click gets
// the menu with its suggestions, picking one replaces the word, and a word
// added to the dictionary leaves the menu without suggestions.
TestCase {
    id: testCase
    name: "SpellCheckMenu"
    width: 600
    height: 400
    when: windowShown
    visible: true

    Component {
        id: entryComponent
        MessageEntryTextArea { width: 500; y: 300 }
    }

    function makeEntry(text) {
        var entry = createTemporaryObject(entryComponent, testCase)
        entry.forceActiveFocus()
        for (var i = 0; i < text.length; ++i)
            keyClick(text.charAt(i))
        waitForRendering(entry)
        return entry
    }
    function menuOf(entry) {
        for (var i = 0; i < entry.data.length; ++i) {
            if (entry.data[i].objectName === "spellCheckMenu")
                return entry.data[i]
        }
        return null
    }
    function openOn(entry, position) {
        var rect = entry.positionToRectangle(position)
        entry.openSpellMenu(rect.x + 1, rect.y + rect.height / 2)
        var menu = menuOf(entry)
        tryVerify(function () { return menu.opened })
        return menu
    }

    function test_suggestionReplacesTheWord() {
        var entry = makeEntry("I saw teh ")
        var menu = openOn(entry, 7)
        compare(menu.word, "teh")
        verify(!menu.correct)
        compare(menu.itemAt(0).text, "the")
        menu.itemAt(0).triggered()
        tryCompare(menu, "opened", false)
        compare(entry.getText(0, entry.length), "I saw the ")
    }

    function test_keysPickFromTheMenu_data() {
        return [{tag: "Down and Return", keys: [Qt.Key_Down, Qt.Key_Return]},
                {tag: "the rank's digit", keys: [Qt.Key_1]}]
    }
    function test_keysPickFromTheMenu(data) {
        var entry = makeEntry("I saw teh ")
        var menu = openOn(entry, 7)
        for (var i = 0; i < data.keys.length; ++i)
            keyClick(data.keys[i])
        tryCompare(menu, "opened", false)
        compare(entry.getText(0, entry.length), "I saw the ")
    }

    function test_correctWordOffersNothing() {
        var entry = makeEntry("I saw the ")
        var menu = openOn(entry, 7)
        verify(menu.correct)
        compare(menu.count, 2) // the hidden separator and the hidden add item
    }

    function test_addedWordIsCorrectFromThenOn() {
        var entry = makeEntry("qzemvoqx ")
        var menu = openOn(entry, 2)
        verify(!menu.correct)
        // Past the four suggestions at most (the separator takes no key) to
        // the last item, where Down stops.
        for (var i = 0; i < 6; ++i)
            keyClick(Qt.Key_Down)
        compare(menu.currentIndex, menu.count - 1)
        keyClick(Qt.Key_Return)
        tryCompare(menu, "opened", false)
        compare(entry.getText(0, entry.length), "qzemvoqx ")
        verify(spellCheckHelper.checkSpelling("qzemvoqx"))
    }
}
