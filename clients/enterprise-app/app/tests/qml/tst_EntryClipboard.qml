import QtQuick 2.15
import QtTest 1.15
import "../../qml/Composer"

// Paste and copy in the composer's field: text goes in at the cursor with
// the cursor after it, more than a message may hold is refused with the
// paste message, and copy puts the selection on the clipboard.
TestCase {
    id: testCase
    name: "EntryClipboard"
    width: 600
    height: 300
    when: windowShown
    visible: true

    QtObject {
        id: fakeContract
        property string lastBox: ""
        signal newMessageEntered()
        function showServerConnectionError() {}
        function showMessageBox(msg, title, buttons, callback, forceDialog) { lastBox = msg }
    }
    Component {
        id: composerComponent
        VoiceMemoMessageEntry { y: 200; width: 500; contract: fakeContract }
    }

    function makeField(text) {
        fakeContract.lastBox = ""
        var composer = createTemporaryObject(composerComponent, testCase)
        convoActivator.editor = composer.textArea
        waitForRendering(composer)
        composer.textArea.forceActiveFocus()
        for (var i = 0; i < text.length; ++i)
            keyClick(text.charAt(i))
        return composer.textArea
    }
    function cleanup() { convoActivator.editor = null }

    function test_pasteGoesInAtTheCursor() {
        var field = makeField("xy")
        field.cursorPosition = 1
        clipboard.setText("abc")
        keySequence(StandardKey.Paste)
        compare(field.getText(0, field.length), "xabcy")
        compare(field.cursorPosition, 4)
        compare(fakeContract.lastBox, "")
    }

    function test_pasteReplacesTheSelection() {
        var field = makeField("say word now")
        field.select(4, 8)
        clipboard.setText("thing")
        keySequence(StandardKey.Paste)
        compare(field.getText(0, field.length), "say thing now")
    }

    function test_tooLargeAPasteIsRefused() {
        var field = makeField("xy")
        clipboard.setText(new Array(environmentMgr.maxMessageSize + 2).join("a"))
        keySequence(StandardKey.Paste)
        compare(fakeContract.lastBox, "The message you are trying to paste is too large to send")
        compare(field.getText(0, field.length), "xy")
    }

    function test_copyAndCutTakeTheSelection() {
        var field = makeField("say word now")
        field.select(4, 8)
        keySequence(StandardKey.Copy)
        compare(clipboard.text(), "word")
        keySequence(StandardKey.Cut)
        compare(clipboard.text(), "word")
        compare(field.getText(0, field.length), "say  now")
    }
}
