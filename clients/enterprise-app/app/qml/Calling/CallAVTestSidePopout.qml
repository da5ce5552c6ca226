import QtQuick 2.15
import QtQuick.Controls 2.15
import ZemvoTheme 1.0

// The call's settings drawer: its title and the device check in call mode.
// Closing it keeps the start-muted choices, and the devices as defaults
// when "Set as default" is ticked; no call is started.
Rectangle {
    id: drawer
    objectName: "callAVTestSidePopout"

    signal closeRequested()

    color: Theme.base
    Component.onDestruction: avDeviceSelectionHelper.applyDevicePreferences(testBody.setAsDefault, true, false)

    // Clicks stay in the drawer.
    MouseArea { anchors.fill: parent; hoverEnabled: true }

    Item {
        id: header
        width: parent.width
        height: Theme.px(56)
        Label {
            anchors { left: parent.left; leftMargin: Theme.px(16); verticalCenter: parent.verticalCenter }
            text: avDeviceSelectionHelper.avTestWindowTitle
            textFormat: Text.PlainText
            color: Theme.textPrimary
            font.pointSize: Theme.pt(Theme.title)
            font.weight: Font.DemiBold
        }
        ToolButton {
            objectName: "callSettingsClose"
            anchors { right: parent.right; rightMargin: Theme.px(8); verticalCenter: parent.verticalCenter }
            icon.source: Theme.icon("ic_close", Theme.textPrimary)
            icon.color: "transparent"
            icon.width: Theme.px(16)
            icon.height: Theme.px(16)
            display: AbstractButton.IconOnly
            Accessible.name: qsTr("Close")
            onClicked: drawer.closeRequested()
        }
    }

    ScrollView {
        anchors { top: header.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
        clip: true
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
        contentWidth: testBody.width
        contentHeight: testBody.height
        CallAVTest {
            id: testBody
            inCallMode: true
        }
    }
}
