import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ZemvoTheme 1.0
import "../widgets"

// How a meeting about to be started runs: everybody shares (Meeting), or
// only the host does and the others watch (Presenter Mode). The choice is
// the device selection's broadcastCall, which starts each time as Meeting.
Rectangle {
    id: root
    objectName: "selectBroadcast"

    readonly property var helper: avDeviceSelectionHelper

    // A height of its own, so the card's layout does not follow the fonts.
    implicitHeight: Theme.px(136)
    radius: Theme.px(4)
    color: Theme.fill
    Component.onCompleted: if (helper) helper.broadcastCall = false

    ButtonGroup { id: modes }

    ColumnLayout {
        id: content
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: Theme.px(16) }
        spacing: Theme.px(8)
        Label {
            Layout.preferredHeight: Theme.px(24)
            verticalAlignment: Text.AlignVCenter
            text: qsTr("Call Mode")
            textFormat: Text.PlainText
            color: Theme.textPrimary
            font.pointSize: Theme.pt(Theme.subtitle)
            font.weight: Font.DemiBold
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.px(16)
            Repeater {
                model: [
                    { name: qsTr("Meeting"), presenter: false,
                      about: qsTr("Allow 70 participants to share audio, video, and screen.") },
                    { name: qsTr("Presenter Mode"), presenter: true,
                      about: qsTr("Allow up to 500 view-only attendees and only the host can share video, audio, and screen.") }
                ]
                delegate: ColumnLayout {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.alignment: Qt.AlignTop
                    spacing: 0
                    MaterialRadioButton {
                        objectName: modelData.presenter ? "presenterMode" : "meetingMode"
                        Layout.preferredHeight: Theme.px(32)
                        ButtonGroup.group: modes
                        leftPadding: 0
                        text: modelData.name
                        font.weight: Font.DemiBold
                        checked: root.helper ? root.helper.broadcastCall === modelData.presenter : !modelData.presenter
                        onToggled: if (checked && root.helper) root.helper.broadcastCall = modelData.presenter
                    }
                    Label {
                        Layout.fillWidth: true
                        leftPadding: Theme.px(28)
                        text: modelData.about
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.textSecondary
                        font.pointSize: Theme.pt(Theme.small)
                    }
                }
            }
        }
    }
}
