import QtQuick 2.15
import QtQuick.Controls 2.15
import VoiceMemoPlayback 1.0
import ZemvoTheme 1.0

// A voice memo's row in its bubble: play and pause, the progress and the
// time; while the memo comes down a busy sign, and when it cannot be
// played the reason, in the row. The memo's file is never changed here.
Item {
    id: root

    property string cloudFileName
    property string domain
    property string key
    property string fileName
    property int duration: 0

    readonly property int memoState: player.state
    property real playedMs: 0

    function clock(ms) {
        var seconds = Math.floor(ms / 1000)
        var rest = seconds % 60
        return Math.floor(seconds / 60) + ":" + (rest < 10 ? "0" : "") + rest
    }

    implicitWidth: Theme.px(300)
    implicitHeight: column.implicitHeight

    VoiceMemoPlayback {
        id: player
        objectName: "voiceMemoPlayer"
        source: ""
        duration: root.duration
        Component.onCompleted: state = VoiceMemoPlayback.NotLoaded
        onStateChanged: {
            if (state === VoiceMemoPlayback.Playback) {
                root.playedMs = 0
                play()
            }
        }
    }
    Timer {
        interval: 50
        repeat: true
        running: player.state === VoiceMemoPlayback.Playing || player.state === VoiceMemoPlayback.Paused
        onTriggered: root.playedMs = player.playbackElapsedTime()
    }

    Column {
        id: column
        width: parent.width
        spacing: Theme.px(4)
        Row {
            spacing: Theme.px(8)
            ToolButton {
                id: button
                objectName: "voiceMemoRowPlay"
                width: Theme.px(40)  // the same for play and pause
                anchors.verticalCenter: parent.verticalCenter
                enabled: player.state !== VoiceMemoPlayback.Loading && root.cloudFileName.length > 0
                text: player.state === VoiceMemoPlayback.Playing ? "\u275A\u275A" : "\u25B6"
                font.pointSize: Theme.pt(Theme.subtitle)
                palette.buttonText: Theme.accentDark
                Accessible.name: player.state === VoiceMemoPlayback.Playing ? qsTr("Pause the voice memo")
                                                                             : qsTr("Play the voice memo")
                onClicked: {
                    if (player.state === VoiceMemoPlayback.Playing)
                        player.pause()
                    else if (player.state === VoiceMemoPlayback.Paused)
                        player.resume()
                    else if (!zemvoDashboardData || zemvoDashboardData.isServerConnected
                             || player.state === VoiceMemoPlayback.Idle)
                        player.load(root.cloudFileName, root.domain, root.key, root.fileName)
                }
                BusyIndicator {
                    anchors.centerIn: parent
                    width: parent.width
                    height: parent.height
                    running: player.state === VoiceMemoPlayback.Loading
                    visible: running
                }
            }
            ProgressBar {
                id: progress
                objectName: "voiceMemoRowProgress"
                anchors.verticalCenter: parent.verticalCenter
                width: column.width - button.width - time.width - Theme.px(16)
                from: 0
                to: Math.max(1, root.duration)
                value: Math.min(root.playedMs, root.duration)
            }
            Label {
                id: time
                anchors.verticalCenter: parent.verticalCenter
                text: root.clock(player.state === VoiceMemoPlayback.Playing || player.state === VoiceMemoPlayback.Paused
                                 ? root.playedMs : root.duration)
                color: Theme.textSecondary
                font.pointSize: Theme.pt(Theme.small)
            }
        }
        Label {
            objectName: "voiceMemoError"
            width: parent.width
            visible: text.length > 0
            wrapMode: Text.Wrap
            text: player.error
            textFormat: Text.PlainText
            color: Theme.danger
            font.pointSize: Theme.pt(Theme.small)
        }
    }
}
