import QtQuick 2.15
import QtTest 1.15
import ZemvoTheme 1.0
import "../../qml/Composer"

// Short codes in the composer: which typed text opens the list, how it
// ranks what it finds, the keys moving in it, and Return taking the
// emoji (not sending) while it is open.
TestCase {
    id: testCase
    name: "EmojiShortcode"
    width: 800
    height: 500
    when: windowShown
    visible: true

    EmojiShortcodePopup { id: popup }
    QtObject {
        id: fakeContract
        property var emojiShortcodePopup: popup
        signal newMessageEntered()
        function showServerConnectionError() {}
        function showMessageBox(msg, title, buttons, callback, forceDialog) {}
    }
    SignalSpy { id: sendSpy; target: fakeContract; signalName: "newMessageEntered" }
    Component {
        id: composerComponent
        VoiceMemoMessageEntry { y: 450; width: 600; contract: fakeContract }
    }

    function makeComposer() {
        sendSpy.clear()
        zemvoDashboardData.isServerConnected = true
        convoActivator.draftLength = 5
        var composer = createTemporaryObject(composerComponent, testCase)
        convoActivator.editor = composer.textArea
        waitForRendering(composer)
        composer.textArea.forceActiveFocus()
        return composer
    }
    function type(text) {
        for (var i = 0; i < text.length; ++i)
            keyClick(text.charAt(i))
    }
    function shown() {
        var codes = []
        for (var i = 0; i < popup.count; ++i)
            codes.push(emjSM.data(emjSM.index(i, 0), Qt.UserRole + 400))
        return codes
    }
    function cleanup() {
        popup.close()
        convoActivator.editor = null
    }

    function test_whatOpensTheList_data() {
        return [
            {tag: "colon and two letters after a space", text: "hi :gr", opens: true},
            {tag: "colon and one letter", text: "hi :g", opens: false},
            {tag: "at the start", text: ":smi", opens: true},
            {tag: "right after a letter", text: "hi:gri", opens: false},
            {tag: "past the word", text: ":gri x", opens: false},
        ]
    }
    function test_whatOpensTheList(data) {
        var composer = makeComposer()
        type(data.text)
        compare(popup.opened && popup.count > 0, data.opens)
    }

    function test_rankingAndKeys() {
        var composer = makeComposer()
        type(":gri")
        verify(popup.opened)
        var codes = shown()
        verify(codes.indexOf("grin") >= 0)
        verify(codes.indexOf("grin") < codes.indexOf("grinning"), codes.join(","))
        for (var i = 0; i < codes.length; ++i)
            verify(codes[i].indexOf("skin_tone") < 0)
        compare(popup.currentIndex, 0)
        keyClick(Qt.Key_Down)
        compare(popup.currentIndex, 1)
        keyClick(Qt.Key_Up)
        compare(popup.currentIndex, 0)
        // The list shows six rows at most.
        verify(popup.height <= 6 * Theme.px(48) + popup.topPadding + popup.bottomPadding + 1)
    }

    function test_returnTakesTheEmojiAndSendsNothing() {
        var composer = makeComposer()
        type("hi :grinning")
        verify(popup.opened)
        keyClick(Qt.Key_Return)
        compare(sendSpy.count, 0)
        verify(!popup.opened)
        // The typed short code is gone (the emoji goes in with "emj").
        compare(composer.textArea.getText(0, composer.textArea.length), "hi ")
        keyClick(Qt.Key_Return)
        compare(sendSpy.count, 1)
    }

    function test_codeBetweenTwoColonsIsFoundWhole() {
        var composer = makeComposer()
        type("a :grin:")
        verify(popup.opened)
        compare(composer.textArea.shortcodeAtCursor().text, ":grin:")
        compare(composer.textArea.shortcodeAtCursor().start, 2)
    }
}
