import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtMultimedia 5.15
import ZemvoTheme 1.0
import "../widgets"

// The banner of a ringing call over the top of the main window: who calls
// and the two answers (a meeting is joined or ignored).
Rectangle {
    id: root
    objectName: "callStatusPopDown"

    readonly property bool ringing: typeof incomingCallHelper !== "undefined" && incomingCallHelper
                                    && incomingCallHelper.callRinging

    visible: ringing
    height: Theme.px(72)
    color: "#242424"

    // The ringtone: made anew for every ring, so it plays on the output
    // that is the default at that moment; a ring answered before it has
    // loaded stays silent.
    Loader {
        id: ringtone
        active: root.ringing
        asynchronous: true
        sourceComponent: SoundEffect {
            source: "qrc:/etc/ringtone.wav"
            loops: 3
        }
        onLoaded: if (root.ringing) item.play(); else item.stop()
    }

    // The join and leave tones, each a new player on the current output.
    Component {
        id: tone
        SoundEffect {
            onPlayingChanged: if (!playing) destroy()
            onStatusChanged: if (status === SoundEffect.Ready) play()
        }
    }
    Connections {
        target: typeof incomingCallHelper !== "undefined" ? incomingCallHelper : null
        function onPlayJoinCallSound() { tone.createObject(root, {source: "qrc:/etc/join.wav"}) }
        function onPlayLeaveCallSound() { tone.createObject(root, {source: "qrc:/etc/end.wav"}) }
    }

    RowLayout {
        anchors { fill: parent; leftMargin: Theme.px(20); rightMargin: Theme.px(20) }
        spacing: Theme.px(12)
        ColumnLayout {
            Layout.fillWidth: true
            spacing: Theme.px(2)
            Label {
                objectName: "callStatus"
                Layout.fillWidth: true
                text: root.ringing ? incomingCallHelper.callStatusMsg : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: "#ffffff"
                font.pointSize: Theme.pt(Theme.subtitle)
                font.weight: Font.DemiBold
            }
            Label {
                Layout.fillWidth: true
                visible: text.length > 0
                text: root.ringing ? incomingCallHelper.callSubStatusMsg : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: "#cccccc"
                font.pointSize: Theme.pt(Theme.small)
            }
        }
        PillButton {
            objectName: "declineCallButton"
            primary: false
            text: root.ringing && incomingCallHelper.callMeeting ? qsTr("Ignore") : qsTr("Decline")
            onClicked: {
                if (ringtone.item)
                    ringtone.item.stop()
                incomingCallHelper.callDeclined()
            }
        }
        PillButton {
            objectName: "acceptCallButton"
            text: root.ringing && incomingCallHelper.callMeeting ? qsTr("Join Meeting") : qsTr("Accept")
            onClicked: {
                if (ringtone.item)
                    ringtone.item.stop()
                incomingCallHelper.callAccepted()
            }
        }
    }
}
