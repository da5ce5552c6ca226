import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import "../../qml/Composer"

// The composer bar's marker buttons act on the field's selection and leave
// the focus in the field; the keyboard's way through the bar skips them.
// The microphone's place shows only while the field is empty.
TestCase {
    id: testCase
    name: "MarkerButtons"
    width: 800
    height: 300
    when: windowShown
    visible: true

    QtObject {
        id: fakeContract
        signal newMessageEntered()
        function showServerConnectionError() {}
        function showMessageBox(msg, title, buttons, callback, forceDialog) {}
    }
    Component {
        id: composerComponent
        VoiceMemoMessageEntry { y: 200; width: 760; contract: fakeContract }
    }

    function makeComposer(text) {
        var composer = createTemporaryObject(composerComponent, testCase)
        convoActivator.editor = composer.textArea
        waitForRendering(composer)
        composer.textArea.forceActiveFocus()
        for (var i = 0; i < text.length; ++i)
            keyClick(text.charAt(i))
        return composer
    }
    function cleanup() { convoActivator.editor = null }

    function test_buttonsWrapTheSelection_data() {
        return [
            {tag: "bold", text: "say word", marked: "say *word*"},
            {tag: "italic", text: "say word", marked: "say _word_"},
            {tag: "strike", text: "say word", marked: "say ~word~"},
            {tag: "code", text: "say word", marked: "say `word`"},
            {tag: "block", text: "say word", marked: "say ```word```"},
        ]
    }
    function test_buttonsWrapTheSelection(data) {
        var composer = makeComposer(data.text)
        var field = composer.textArea
        field.select(4, 8)
        mouseClick(findChild(composer, "marker_" + data.tag))
        compare(field.getText(0, field.length), data.marked)
        verify(field.activeFocus)
        compare(field.selectedText, data.marked.substring(4))
    }

    function test_microphoneShowsWhileTheFieldIsEmpty() {
        environmentMgr.filesEnabled = true
        var composer = makeComposer("")
        var mic = findChild(composer, "voiceMemoButton")
        verify(mic.visible)
        keyClick(Qt.Key_A)
        verify(!mic.visible)
    }
}
