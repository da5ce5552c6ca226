import QtQuick 2.15
import QtQuick.Controls 2.15
import zemvoapp.interfaces 1.0
import ZemvoTheme 1.0

// The voice memo's bar over the composer while a memo is recorded or
// previewed: the time and Stop while recording (up to a minute), then
// play or pause with the progress, Delete and Send. Shown while the
// recorder is busy; the recorder keeps the state, this bar only asks.
Rectangle {
    id: root

    required property QtObject contract
    // The application's recorder.
    property QtObject recorder: typeof voiceMemoRecorder !== "undefined" ? voiceMemoRecorder : null
    readonly property int recState: recorder ? recorder.state : VoiceMemoRecorder.Idle
    readonly property bool recording: recState === VoiceMemoRecorder.Initialize || recState === VoiceMemoRecorder.Recording
    readonly property bool previewing: recState === VoiceMemoRecorder.Playback || recState === VoiceMemoRecorder.Playing
                                       || recState === VoiceMemoRecorder.StopPlaying || recState === VoiceMemoRecorder.Paused
    readonly property int limitMs: 60000
    readonly property int shortestMs: 2000
    property real recordedMs: 0
    property real playedMs: 0
    // A call stopped the recording: the user decides whether to keep it.
    property bool interrupted: false

    // Whether to keep a recording a call or the time limit cut short.
    function askToKeep() {
        var text = root.interrupted ? qsTr("Your recording was stopped by a call. Do you want to keep it?")
                                    : qsTr("Voice memos can be up to one minute long. Do you want to keep this one?")
        // Dismissed, the box keeps the memo: nothing is lost unasked.
        root.contract.showMessageBox(text, qsTr("VOICE MEMO STOPPED"), [qsTr("DELETE"), qsTr("OK")], {
            msgBoxCallback: function (button) {
                if (button === 0)
                    root.recorder.reset()
                else
                    root.recorder.convert()
            },
            msgBoxDismissed: function () { root.recorder.convert() }
        }, true)
    }

    function clock(ms) {
        var seconds = Math.floor(ms / 1000)
        var rest = seconds % 60
        return Math.floor(seconds / 60) + ":" + (rest < 10 ? "0" : "") + rest
    }

    visible: recording || previewing
    color: Theme.base
    implicitHeight: Theme.px(56)

    Rectangle {
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 1
        color: Theme.divider
    }

    Timer {
        interval: 100
        repeat: true
        running: root.recState === VoiceMemoRecorder.Recording
        onTriggered: {
            root.recordedMs = root.recorder.recordingElapsedTime()
            if (root.recordedMs >= root.limitMs)
                root.recorder.stop()
        }
    }
    Timer {
        interval: 50
        repeat: true
        running: root.recState === VoiceMemoRecorder.Playing
        onTriggered: root.playedMs = root.recorder.playbackElapsedTime()
    }

    Connections {
        target: root.recorder
        function onStateChanged() {
            var state = root.recorder.state
            if (state === VoiceMemoRecorder.Initialize) {
                root.recordedMs = 0
                root.playedMs = 0
                root.interrupted = false
            } else if (state === VoiceMemoRecorder.StoppedRecording) {
                root.recordedMs = root.recorder.recordingElapsedTime()
                if (root.recordedMs < root.shortestMs) {
                    root.recorder.reset()
                    root.contract.showMessageBox(qsTr("Hold on a little longer: a voice memo needs at least two seconds."),
                                                 qsTr("VOICE MEMO TOO SHORT"), [], undefined, true)
                } else if (root.interrupted || root.recordedMs >= root.limitMs) {
                    root.askToKeep()
                } else {
                    root.recorder.convert()
                }
            } else if (state === VoiceMemoRecorder.Playback) {
                root.playedMs = 0
            }
        }
    }
    // Another conversation, or a call, ends what the bar was doing.
    Connections {
        target: convoActivator
        ignoreUnknownSignals: true
        function onCurrentConvoChanged() {
            if (root.recState === VoiceMemoRecorder.Recording)
                root.recorder.stopNoSave()
            else if (root.recState !== VoiceMemoRecorder.Idle)
                root.recorder.reset()
        }
    }
    Connections {
        target: zemvoDashboardData
        ignoreUnknownSignals: true
        function onInCallChanged() {
            if (zemvoDashboardData.inCall && root.recState === VoiceMemoRecorder.Recording) {
                root.interrupted = true
                root.recorder.stop()
            }
        }
    }

    Row {
        id: recordingRow
        objectName: "voiceMemoRecording"
        visible: root.recording
        anchors { left: parent.left; verticalCenter: parent.verticalCenter; leftMargin: Theme.px(16) }
        spacing: Theme.px(12)
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: Theme.px(12)
            height: width
            radius: width / 2
            color: Theme.danger
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Recording %1 of %2").arg(root.clock(root.recordedMs)).arg(root.clock(root.limitMs))
            color: Theme.textPrimary
            font.pointSize: Theme.pt(Theme.body)
        }
    }
    Row {
        id: previewRow
        objectName: "voiceMemoPreview"
        visible: root.previewing
        anchors { left: parent.left; right: buttons.left; verticalCenter: parent.verticalCenter
                  leftMargin: Theme.px(8); rightMargin: Theme.px(12) }
        spacing: Theme.px(8)
        ToolButton {
            id: playButton
            objectName: "voiceMemoPlay"
            width: Theme.px(40)  // the same for play and pause
            anchors.verticalCenter: parent.verticalCenter
            text: root.recState === VoiceMemoRecorder.Playing ? "\u275A\u275A" : "\u25B6"
            font.pointSize: Theme.pt(Theme.body)
            palette.buttonText: Theme.accentDark
            Accessible.name: root.recState === VoiceMemoRecorder.Playing ? qsTr("Pause") : qsTr("Listen")
            onClicked: {
                if (root.recState === VoiceMemoRecorder.Playing)
                    root.recorder.pause()
                else if (root.recState === VoiceMemoRecorder.Paused)
                    root.recorder.resume()
                else
                    root.recorder.play()
            }
        }
        ProgressBar {
            id: progress
            objectName: "voiceMemoProgress"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(Theme.px(60), previewRow.width - playButton.width - length.width - 2 * previewRow.spacing)
            from: 0
            to: Math.max(1, root.recordedMs)
            value: Math.min(root.playedMs, root.recordedMs)
        }
        Label {
            id: length
            anchors.verticalCenter: parent.verticalCenter
            text: root.clock(root.recState === VoiceMemoRecorder.Playback ? root.recordedMs : root.playedMs)
            color: Theme.textSecondary
            font.pointSize: Theme.pt(Theme.small)
        }
    }
    Row {
        id: buttons
        anchors { right: parent.right; verticalCenter: parent.verticalCenter; rightMargin: Theme.px(8) }
        spacing: Theme.px(4)
        ToolButton {
            objectName: "voiceMemoStop"
            visible: root.recording
            text: qsTr("Stop")
            font.pointSize: Theme.pt(Theme.body)
            font.weight: Font.DemiBold
            palette.buttonText: Theme.danger
            onClicked: root.recorder.stop()
        }
        ToolButton {
            objectName: "voiceMemoDelete"
            text: qsTr("Delete")
            font.pointSize: Theme.pt(Theme.body)
            palette.buttonText: Theme.textSecondary
            Accessible.name: qsTr("Delete the voice memo")
            onClicked: root.recording ? root.recorder.stopNoSave() : root.recorder.reset()
        }
        ToolButton {
            objectName: "voiceMemoSend"
            visible: root.previewing
            text: qsTr("Send")
            font.pointSize: Theme.pt(Theme.body)
            font.weight: Font.DemiBold
            palette.buttonText: Theme.accentDark
            Accessible.name: qsTr("Send the voice memo")
            onClicked: {
                if (!zemvoDashboardData || !zemvoDashboardData.isServerConnected) {
                    root.contract.showServerConnectionError()
                    return
                }
                root.recorder.sendVoiceMemo(convoActivator ? convoActivator.vgroupID : "")
            }
        }
    }
}
