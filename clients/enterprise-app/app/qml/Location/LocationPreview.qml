import QtQuick 2.15
import QtQuick.Controls 2.15
import ZemvoTheme 1.0
import "../widgets"

// The position the computer found, shown before it is sent: CONFIRM
// LOCATION sends it to the open conversation as a location message.
Popup {
    id: root

    property real latitude: 0
    property real longitude: 0

    signal confirmed(real latitude, real longitude)

    function showPosition(lat, lon) {
        latitude = lat
        longitude = lon
        open()
    }

    objectName: "locationPreview"
    modal: true
    focus: true
    anchors.centerIn: Overlay.overlay
    width: Theme.px(360)
    padding: Theme.px(20)

    contentItem: Column {
        spacing: Theme.px(12)
        Label {
            text: qsTr("SHARE CURRENT LOCATION")
            color: Theme.textPrimary
            font.pointSize: Theme.pt(Theme.subtitle)
            font.weight: Font.DemiBold
        }
        Row {
            spacing: Theme.px(8)
            Image {
                anchors.verticalCenter: parent.verticalCenter
                source: Theme.icon("ic_location", Theme.textSecondary)
                width: Theme.px(24)
                height: Theme.px(24)
            }
            Label {
                objectName: "previewPosition"
                anchors.verticalCenter: parent.verticalCenter
                text: root.latitude.toFixed(5) + ", " + root.longitude.toFixed(5)
                textFormat: Text.PlainText
                color: Theme.textPrimary
                font.pointSize: Theme.pt(Theme.body)
            }
        }
        Row {
            anchors.right: parent.right
            spacing: Theme.px(8)
            PillButton {
                primary: false
                text: qsTr("CANCEL")
                onClicked: root.close()
            }
            PillButton {
                objectName: "confirmLocation"
                text: qsTr("CONFIRM LOCATION")
                onClicked: {
                    root.close()
                    root.confirmed(root.latitude, root.longitude)
                }
            }
        }
    }
}
