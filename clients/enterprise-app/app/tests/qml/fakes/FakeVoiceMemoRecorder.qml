import QtQuick 2.15

// The recorder's interface as the composer's bar uses it; the test sets the
// state and the recorded length, and reads what the bar asked for.
QtObject {
    property int state: 0
    property real elapsed: 0
    property var calls: []
    function record() { calls.push("record") }
    function stop() { calls.push("stop") }
    function stopNoSave() { calls.push("stopNoSave") }
    function reset() { calls.push("reset") }
    function convert() { calls.push("convert") }
    function play() { calls.push("play") }
    function pause() { calls.push("pause") }
    function resume() { calls.push("resume") }
    function sendVoiceMemo(vgroupid) { calls.push("send " + vgroupid); return true }
    function recordingElapsedTime() { return elapsed }
    function playbackElapsedTime() { return 0 }
}
