import QtQuick 2.15
import QtTest 1.15
import "../../qml/Composer"

// Mentions in the composer: which typed text opens the list and how it
// filters, choosing with the keys, and Return going back to sending once
// the list is closed.
TestCase {
    id: testCase
    name: "AtMention"
    width: 800
    height: 500
    when: windowShown
    visible: true

    AtMentionPopup { id: popup }
    QtObject {
        id: fakeContract
        property var atMentionPopup: popup
        signal newMessageEntered()
        function showServerConnectionError() {}
        function showMessageBox(msg, title, buttons, callback, forceDialog) {}
    }
    SignalSpy { id: sendSpy; target: fakeContract; signalName: "newMessageEntered" }
    Component {
        id: composerComponent
        VoiceMemoMessageEntry { y: 400; width: 600; contract: fakeContract }
    }

    function makeComposer() {
        sendSpy.clear()
        zemvoDashboardData.isServerConnected = true
        convoActivator.draftLength = 5
        convoActivator.mentions = []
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
    function names() {
        var shown = []
        for (var i = 0; i < popup.count; ++i) {
            popup.currentIndex = i
            shown.push(popup.selected().userName)
        }
        popup.currentIndex = 0
        return shown
    }
    function cleanup() {
        popup.close()
        convoActivator.isConvoOneToOne = false
        convoActivator.editor = null
    }

    function test_whatOpensTheList_data() {
        return [
            {tag: "an @ after a space", typed: "hi @", oneToOne: false, open: true, rows: ["all", "bob", "dana"]},
            {tag: "filtered by name", typed: "hi @da", oneToOne: false, open: true, rows: ["dana"]},
            {tag: "by last name, any case", typed: "@St", oneToOne: false, open: true, rows: ["bob"]},
            {tag: "an e-mail address", typed: "mail a@b", oneToOne: false, open: false, rows: []},
            {tag: "past the word", typed: "@bob x", oneToOne: false, open: false, rows: []},
            {tag: "one-to-one", typed: "hi @", oneToOne: true, open: false, rows: []},
        ]
    }
    function test_whatOpensTheList(data) {
        convoActivator.isConvoOneToOne = data.oneToOne
        var loads = atMentionsMembersModel.loads
        makeComposer()
        type(data.typed)
        compare(popup.opened, data.open)
        if (data.open) {
            compare(names(), data.rows)
            compare(atMentionsMembersModel.loads, loads + 1)
        }
    }

    function test_keysChooseAndInsert() {
        var composer = makeComposer()
        type("hi @")
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Up)
        keyClick(Qt.Key_Return)
        compare(sendSpy.count, 0)
        verify(!popup.opened)
        compare(convoActivator.mentions, [[3, "BobStone", "bob"]])
        compare(composer.textArea.getText(0, composer.textArea.length), "hi @BobStone ")
    }

    // The row of everybody has no names of its own (the list model gives
    // it none): its user name is the mention.
    function test_everybodyIsMentionedAsAll() {
        var composer = makeComposer()
        type("hi @al")
        tryVerify(function () { return popup.opened && popup.count === 1 })
        keyClick(Qt.Key_Return)
        compare(convoActivator.mentions, [[3, "all", "all"]])
        compare(composer.textArea.getText(0, composer.textArea.length), "hi @all ")
    }

    function test_clickChooses() {
        var composer = makeComposer()
        type("@da")
        tryVerify(function () { return popup.opened && findChild(popup.contentItem, "mention_dana") !== null })
        waitForRendering(popup.contentItem)
        mouseClick(findChild(popup.contentItem, "mention_dana"))
        compare(convoActivator.mentions, [[0, "DanaRay", "dana"]])
        verify(composer.textArea.activeFocus)
    }

    function test_escapeClosesThenReturnSends() {
        makeComposer()
        type("@")
        verify(popup.opened)
        keyClick(Qt.Key_Escape)
        verify(!popup.opened)
        keyClick(Qt.Key_Return)
        compare(sendSpy.count, 1)
        compare(convoActivator.mentions, [])
    }
}
