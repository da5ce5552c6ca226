import QtQuick 2.15
import QtQuick.Controls 2.15
import ZemvoTheme 1.0
import zemvoapp.interfaces 1.0

// The device check before a call is started or joined, over the main
// window: the title and subtitle of its purpose and the check's body.
Item {
    id: popup
    objectName: "callAVTestPopup"

    function close() {
        avDeviceSelectionHelper.avTestWindowVisible = false
    }

    Component.onCompleted: console.info("[AV UI] pre-call test popup created")
    Component.onDestruction: console.info("[AV UI] pre-call test popup destroying")

    // The window under it takes no clicks while it shows.
    Rectangle {
        anchors.fill: parent
        color: "#80000000"
        MouseArea { anchors.fill: parent; hoverEnabled: true }
    }

    Rectangle {
        id: card
        objectName: "avTestCard"
        anchors.centerIn: parent
        width: testBody.width
        height: header.height + testBody.height
        // A window too small for the whole card shows it smaller, whole.
        scale: Math.min(1, (popup.width - Theme.px(32)) / width, (popup.height - Theme.px(32)) / height)
        radius: Theme.px(4)
        color: Theme.base

        Item {
            id: header
            width: parent.width
            height: Theme.px(72)
            Label {
                id: title
                objectName: "avTestTitle"
                anchors { left: parent.left; leftMargin: Theme.px(24); top: parent.top; topMargin: Theme.px(16) }
                text: avDeviceSelectionHelper.avTestWindowTitle
                textFormat: Text.PlainText
                color: Theme.textPrimary
                font.pointSize: Theme.pt(Theme.title)
                font.weight: Font.DemiBold
            }
            Label {
                anchors { left: title.left; top: title.bottom; topMargin: Theme.px(2) }
                text: avDeviceSelectionHelper.avTestWindowSubtitle
                textFormat: Text.PlainText
                color: Theme.textSecondary
                font.pointSize: Theme.pt(Theme.small)
            }
            ToolButton {
                objectName: "avTestClose"
                anchors { right: parent.right; rightMargin: Theme.px(12); top: parent.top; topMargin: Theme.px(12) }
                icon.source: Theme.icon("ic_close", Theme.textPrimary)
                icon.color: "transparent"
                icon.width: Theme.px(16)
                icon.height: Theme.px(16)
                display: AbstractButton.IconOnly
                Accessible.name: qsTr("Close")
                onClicked: popup.close()
            }
        }

        CallAVTest {
            id: testBody
            anchors.top: header.bottom
        }
    }
}
