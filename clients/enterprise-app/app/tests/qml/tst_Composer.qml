import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import "../../qml/Composer"

// The composer bar: when Return sends, what stops a send, Shift+Return
// breaking the line instead, and the keyboard's way through the bar.
TestCase {
    id: testCase
    name: "Composer"
    width: 800
    height: 400
    when: windowShown
    visible: true

    QtObject {
        id: fakeContract
        property int connectionErrors: 0
        property string lastBox: ""
        signal newMessageEntered()
        function showServerConnectionError() { connectionErrors++ }
        function showMessageBox(msg, title, buttons, callback, forceDialog) { lastBox = msg }
    }
    SignalSpy { id: sendSpy; target: fakeContract; signalName: "newMessageEntered" }
    Component {
        id: composerComponent
        VoiceMemoMessageEntry { width: 600; contract: fakeContract }
    }

    // The bar between two other fields of the window.
    Component {
        id: betweenComponent
        Column {
            property alias composer: bar
            TextField { objectName: "above"; width: 200 }
            VoiceMemoMessageEntry { id: bar; width: 600; contract: fakeContract }
            TextField { objectName: "below"; width: 200 }
        }
    }

    function makeComposer(connected, draftLength) {
        sendSpy.clear()
        fakeContract.connectionErrors = 0
        fakeContract.lastBox = ""
        zemvoDashboardData.isServerConnected = connected
        convoActivator.draftLength = draftLength
        var composer = createTemporaryObject(composerComponent, testCase)
        waitForRendering(composer)
        composer.textArea.forceActiveFocus()
        return composer
    }

    function test_returnSends_data() {
        return [
            {tag: "a draft", connected: true, length: 5, sent: 1, errors: 0, box: ""},
            {tag: "no server", connected: false, length: 5, sent: 0, errors: 1, box: ""},
            {tag: "empty", connected: true, length: 0, sent: 0, errors: 0, box: ""},
            {tag: "at the limit", connected: true, length: 10000, sent: 0, errors: 0,
             box: "This message is too long to send."},
            {tag: "below the limit", connected: true, length: 9999, sent: 1, errors: 0, box: ""},
        ]
    }
    function test_returnSends(data) {
        var composer = makeComposer(data.connected, data.length)
        keyClick(Qt.Key_Return)
        compare(sendSpy.count, data.sent)
        compare(fakeContract.connectionErrors, data.errors)
        compare(fakeContract.lastBox, data.box)
        keyClick(Qt.Key_Enter)
        compare(sendSpy.count, 2 * data.sent)
    }

    function test_shiftReturnBreaksTheLine() {
        var composer = makeComposer(true, 2)
        keyClick(Qt.Key_A)
        keyClick(Qt.Key_Return, Qt.ShiftModifier)
        keyClick(Qt.Key_B)
        compare(sendSpy.count, 0)
        compare(composer.textArea.getText(0, composer.textArea.length).length, 3)
        verify(composer.textArea.lineCount > 1)
        verify(convoActivator.stores > 0)
    }

    function test_sendButtonFollowsTheText() {
        var composer = makeComposer(true, 1)
        var button = findChild(composer, "sendButton")
        verify(!button.enabled)
        keyClick(Qt.Key_A)
        verify(button.enabled)
        mouseClick(button)
        compare(sendSpy.count, 1)
    }

    function test_draftClearedEmptiesTheField() {
        var composer = makeComposer(true, 1)
        keyClick(Qt.Key_A)
        convoActivator.draftCleared()
        compare(composer.textArea.length, 0)
    }

    // Tab goes from the text field to the emoji button (on its left) and the
    // send button, then out of the bar; Shift+Tab comes back the same way.
    // A switched-off send button is passed over, and no tab is typed.
    function test_tabOrderThroughTheBar_data() {
        return [
            {tag: "with text", typed: true, order: ["textField", "emojiButton", "sendButton", "below"]},
            {tag: "empty", typed: false, order: ["textField", "emojiButton", "below"]},
        ]
    }
    function test_tabOrderThroughTheBar(data) {
        zemvoDashboardData.isServerConnected = true
        convoActivator.draftLength = 1
        var page = createTemporaryObject(betweenComponent, testCase)
        waitForRendering(page)
        var items = {textField: page.composer.textArea, emojiButton: findChild(page, "emojiButton"),
                     sendButton: findChild(page, "sendButton"), below: findChild(page, "below"),
                     above: findChild(page, "above")}
        page.composer.textArea.forceActiveFocus()
        if (data.typed)
            keyClick(Qt.Key_A)
        for (var i = 1; i < data.order.length; ++i) {
            keyClick(Qt.Key_Tab)
            verify(items[data.order[i]].activeFocus, "Tab to " + data.order[i])
        }
        var back = data.order.slice().reverse().concat(["above"])
        for (var j = 1; j < back.length; ++j) {
            keyClick(Qt.Key_Backtab)
            verify(items[back[j]].activeFocus, "Shift+Tab to " + back[j])
        }
        compare(page.composer.textArea.length, data.typed ? 1 : 0)
        compare(items.emojiButton.Accessible.name, "Insert emoji")
        compare(items.sendButton.Accessible.name, "Send message")
    }
}
