import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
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
            onClicked: incomingCallHelper.callDeclined()
        }
        PillButton {
            objectName: "acceptCallButton"
            text: root.ringing && incomingCallHelper.callMeeting ? qsTr("Join Meeting") : qsTr("Accept")
            onClicked: incomingCallHelper.callAccepted()
        }
    }
}
