import QtQuick 2.15
import QtQuick.Controls 2.15
import ZemvoTheme 1.0
import "../widgets"

// Covers the window while this device receives its data from another one.
Rectangle {
    id: root

    required property QtObject contract
    property bool abortVisible: false

    color: Theme.signInBackground

    MouseArea { anchors.fill: parent }

    Column {
        anchors.centerIn: parent
        spacing: Theme.px(16)
        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            running: root.visible
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Syncing your device...")
            color: Theme.textPrimary
            font.pointSize: Theme.pt(Theme.subtitle)
        }
        PillButton {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.abortVisible
            text: qsTr("Abort")
            onClicked: root.contract.sigAbortAndResetDevice()
        }
    }
}
