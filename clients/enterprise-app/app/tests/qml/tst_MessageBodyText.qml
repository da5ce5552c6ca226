import QtQuick 2.15
import QtTest 1.15
import "../../qml/Messages"

// A message's text in its bubble: what came is shown as its characters
// (never as markup of its own), the markup's styles apply with the markers
// left out, links and mentions take the link colour, and only a click on
// a link says so; the line limit cuts with an ellipsis.
TestCase {
    id: testCase
    name: "MessageBodyText"
    width: 600
    height: 400
    when: windowShown
    visible: true

    Component {
        id: bodyComponent
        MessageBodyText { width: 500 }
    }
    Component {
        id: spyComponent
        SignalSpy { signalName: "linkClicked" }
    }

    function make(text, lines) {
        var body = createTemporaryObject(bodyComponent, testCase, { plainText: text, maxLines: lines || 0 })
        waitForRendering(body)
        return body
    }
    function childNamed(body, name) {
        for (var i = 0; i < body.children.length; ++i) {
            if (body.children[i].objectName === name)
                return body.children[i]
        }
        return null
    }
    function editOf(body) {
        return childNamed(body, "messageBodyText")
    }
    function shown(body) {
        var edit = editOf(body)
        return edit.getText(0, edit.length)
    }

    function test_textFromOutsideIsNeverMarkup_data() {
        return [
            { tag: "tags", text: "<b>not bold</b> <img src=\"file:///etc/passwd\">", shown: "<b>not bold</b> <img src=\"file:///etc/passwd\">" },
            { tag: "entities", text: "&lt; &amp; &#65;", shown: "&lt; &amp; &#65;" },
            { tag: "a link tag", text: "<a href=\"https://evil.example\">bank</a>", shown: "<a href=\"https://evil.example\">bank</a>" },
            { tag: "markers are styles", text: "*bold* and _it_", shown: "bold and it" },
        ]
    }
    function test_textFromOutsideIsNeverMarkup(data) {
        var body = make(data.text)
        compare(shown(body), data.shown)
    }

    function test_onlyAClickOnALinkOpensIt() {
        var text = "See https://a.example/plan with @ana now"
        var body = make(text)
        var edit = editOf(body)
        var spy = createTemporaryObject(spyComponent, testCase, { target: body })
        var inLink = edit.positionToRectangle(text.indexOf("a.example"))
        var inMention = edit.positionToRectangle(text.indexOf("ana") + 1)
        var inWord = edit.positionToRectangle(text.indexOf("now") + 1)
        mouseClick(body, inWord.x + 1, inWord.y + inWord.height / 2)
        mouseClick(body, inMention.x + 1, inMention.y + inMention.height / 2)
        compare(spy.count, 0)
        mouseClick(body, inLink.x + 1, inLink.y + inLink.height / 2)
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0], "https://a.example/plan")
    }

    // A text with nothing to render shows as plain text, laid out as the
    // document would lay it out, and nothing in it is a link.
    function test_plainCharactersShowAsTheDocumentWould_data() {
        var words = []
        for (var i = 0; i < 60; ++i)
            words.push("word" + i)
        return [
            { tag: "one line", text: "Message 12, short." },
            { tag: "wrapped", text: words.join(" ") },
            { tag: "tags are characters", text: "<b>not bold</b> &amp; <img src=\"x\">" },
        ]
    }
    function test_plainCharactersShowAsTheDocumentWould(data) {
        var rich = make(data.text)
        var plain = createTemporaryObject(bodyComponent, testCase, { plainText: data.text, plainCharacters: data.text })
        waitForRendering(plain)
        var label = childNamed(plain, "messageBodyPlainText")
        verify(label.visible)
        verify(!editOf(plain).visible)
        verify(!childNamed(rich, "messageBodyPlainText").visible)
        compare(label.text, data.text)
        compare(label.lineCount, editOf(rich).lineCount)
        fuzzyCompare(plain.implicitHeight, rich.implicitHeight, 1)
        fuzzyCompare(plain.implicitWidth, rich.implicitWidth, 1)
        var spy = createTemporaryObject(spyComponent, testCase, { target: plain })
        mouseClick(plain, 4, 4)
        compare(spy.count, 0)
    }

    function test_lineLimitEndsInAnEllipsis() {
        var words = []
        for (var i = 0; i < 200; ++i)
            words.push("word")
        var body = make(words.join(" "), 2)
        var edit = editOf(body)
        compare(edit.lineCount, 2)
        compare(shown(body).charAt(shown(body).length - 1), "\u2026")
    }
}
