import QtQuick 2.15
import QtTest 1.15
import "../../qml/Boxes"

// The boxes' answers: Escape dismisses (recorded as "dismissed"), Return
// the last of at most three buttons, nothing for Return with four, one
// answer per box, boxes in turn.
TestCase {
    id: testCase
    name: "BoxLayer"
    width: 800
    height: 600
    when: windowShown
    visible: true

    Component { id: layerComponent; BoxLayer { anchors.fill: parent } }
    Component {
        id: answerComponent
        QtObject {
            property var answers: []
            function msgBoxCallback(index) { answers = answers.concat([index]) }
            function msgBoxDismissed() { answers = answers.concat(["dismissed"]) }
        }
    }

    function makeLayer() { return createTemporaryObject(layerComponent, testCase) }
    function findBox(layer) { return findChild(layer, "messageBox") }

    function test_keys_data() {
        return [
            {tag: "Return, two buttons", buttons: ["Deny", "APPROVE"], key: Qt.Key_Return, answer: 1},
            {tag: "Enter, three buttons", buttons: ["A", "B", "C"], key: Qt.Key_Enter, answer: 2},
            {tag: "Escape, two buttons", buttons: ["Deny", "APPROVE"], key: Qt.Key_Escape, answer: "dismissed"},
            {tag: "Return, no buttons (OK)", buttons: [], key: Qt.Key_Return, answer: 0},
            {tag: "Escape, four buttons", buttons: ["A", "B", "C", "D"], key: Qt.Key_Escape, answer: "dismissed"},
        ]
    }
    function test_keys(data) {
        var layer = makeLayer()
        var answers = createTemporaryObject(answerComponent, testCase)
        layer.show("text", "title", data.buttons, -1, answers, false, "")
        keyClick(data.key)
        compare(answers.answers, [data.answer])
        compare(layer.current, null)
        keyClick(data.key)
        compare(answers.answers, [data.answer], "a closed box answers no more")
    }

    function test_returnDoesNothingWithFourButtons() {
        var layer = makeLayer()
        var answers = createTemporaryObject(answerComponent, testCase)
        layer.show("text", "title", ["A", "B", "C", "D"], -1, answers, false, "")
        keyClick(Qt.Key_Return)
        compare(answers.answers, [])
        verify(layer.current !== null)
        waitForRendering(layer)
        mouseClick(findChild(layer, "boxButton2"))
        compare(answers.answers, [2])
    }

    function test_defaultsAndQueue() {
        var layer = makeLayer()
        var first = createTemporaryObject(answerComponent, testCase)
        var second = createTemporaryObject(answerComponent, testCase)
        layer.show("first", "", [], -1, first, false, "")
        layer.show("second", "Later", ["No", "Yes"], 1, second, false, "")
        compare(findChild(layer, "boxTitle").text, "Notice")
        compare(findChild(layer, "boxButton0").text, "OK")
        keyClick(Qt.Key_Return)
        compare(first.answers, [0])
        compare(findChild(layer, "boxTitle").text, "Later", "the next box shows once the first is answered")
        keyClick(Qt.Key_Escape)
        compare(second.answers, ["dismissed"])
        verify(!layer.visible)
    }

    function test_withoutCallbackClosesQuietly() {
        var layer = makeLayer()
        layer.show("text", "title", [], -1, undefined, false, "")
        keyClick(Qt.Key_Return)
        compare(layer.current, null)
    }

    function test_deviceApprovalIsWithdrawn() {
        var layer = makeLayer()
        var approval = createTemporaryObject(answerComponent, testCase)
        layer.show("A new device", "Approve?", ["Deny", "APPROVE"], 1, approval, false, "")
        layer.show("other", "Other", [], -1, undefined, false, "")
        layer.withdrawDeviceApproval()
        compare(findChild(layer, "boxTitle").text, "Other")
        compare(approval.answers, [])
    }
}
