import QtQuick 2.15
import QtTest 1.15
import "../../qml/Composer"

// The emoji picker's search: typed text shows the emoji whose short codes
// hold it, exact match first, and a click picks the emoji by its name.
TestCase {
    id: testCase
    name: "EmojiPickerSearch"
    width: 600
    height: 500
    when: windowShown
    visible: true

    EmojiPicker { id: picker }
    SignalSpy { id: pickedSpy; target: picker; signalName: "picked" }

    function test_searchShowsMatchingEmojiAndPicks() {
        picker.open()
        tryVerify(function () { return picker.opened })
        var search = findChild(picker.contentItem, "emojiSearch")
        var grid = findChild(picker.contentItem, "emojiGrid")
        search.forceActiveFocus()
        var text = "grinning"
        for (var i = 0; i < text.length; ++i)
            keyClick(text.charAt(i))
        verify(picker.searching)
        verify(grid.count > 0)
        compare(emjSM.data(emjSM.index(0, 0), Qt.UserRole + 402), "1f600")
        waitForRendering(grid)
        var first = grid.itemAtIndex(0)
        verify(first)
        compare(first.cell, "1f600")
        mouseClick(first)
        compare(pickedSpy.count, 1)
        compare(pickedSpy.signalArguments[0][0], "1f600")
        verify(!picker.opened)
        verify(!picker.searching)
    }
}
