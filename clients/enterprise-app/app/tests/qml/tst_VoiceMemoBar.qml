import QtQuick 2.15
import QtTest 1.15
import zemvoapp.interfaces 1.0
import "../../qml/VoiceMemo"
import "fakes"

// What the composer's voice memo bar does when a recording stops: too
// short is dropped with a tip, cut short by a call or by the minute's limit
// asks whether to keep it (DELETE drops it, OK and a dismissal keep it),
// anything else goes to the preview.
TestCase {
    id: testCase
    name: "VoiceMemoBar"
    width: 800
    height: 200
    when: windowShown
    visible: true

    QtObject {
        id: fakeContract
        property var boxes: []
        function showServerConnectionError() {}
        function showMessageBox(msg, title, buttons, callback, forceDialog) {
            boxes.push({msg: msg, title: title, buttons: buttons, callback: callback})
        }
    }
    Component { id: recorderComponent; FakeVoiceMemoRecorder {} }
    Component {
        id: barComponent
        VoiceMemoRecorderBar { width: 600; contract: fakeContract }
    }

    function stopped(elapsed, byCall) {
        fakeContract.boxes = []
        var recorder = createTemporaryObject(recorderComponent, testCase)
        var bar = createTemporaryObject(barComponent, testCase, {recorder: recorder})
        recorder.state = VoiceMemoRecorder.Initialize
        recorder.state = VoiceMemoRecorder.Recording
        if (byCall) {
            zemvoDashboardData.inCall = true
            compare(recorder.calls, ["stop"])
            recorder.calls = []
        }
        recorder.elapsed = elapsed
        recorder.state = VoiceMemoRecorder.StoppedRecording
        zemvoDashboardData.inCall = false
        return recorder
    }

    function test_aStoppedRecording_data() {
        return [
            {tag: "too short", elapsed: 1999, byCall: false, calls: ["reset"], title: "VOICE MEMO TOO SHORT"},
            {tag: "long enough", elapsed: 2000, byCall: false, calls: ["convert"], title: ""},
            {tag: "at the limit", elapsed: 60000, byCall: false, calls: [], title: "VOICE MEMO STOPPED"},
            {tag: "stopped by a call", elapsed: 5000, byCall: true, calls: [], title: "VOICE MEMO STOPPED"},
        ]
    }

    function test_aStoppedRecording(data) {
        var recorder = stopped(data.elapsed, data.byCall)
        compare(recorder.calls, data.calls)
        compare(fakeContract.boxes.length, data.title.length > 0 ? 1 : 0)
        if (data.title.length > 0)
            compare(fakeContract.boxes[0].title, data.title)
    }

    function test_theQuestionsAnswers_data() {
        return [
            {tag: "DELETE", answer: 0, calls: ["reset"]},
            {tag: "OK", answer: 1, calls: ["convert"]},
            {tag: "dismissed", answer: -1, calls: ["convert"]},
        ]
    }

    function test_theQuestionsAnswers(data) {
        var recorder = stopped(60000, false)
        var box = fakeContract.boxes[0]
        compare(box.buttons, ["DELETE", "OK"])
        if (data.answer < 0)
            box.callback.msgBoxDismissed()
        else
            box.callback.msgBoxCallback(data.answer)
        compare(recorder.calls, data.calls)
    }
}
