import QtQuick 2.15
import ZemvoTheme 1.0
import zemvoapp.widgets 1.0

// The border around the screen the user shares: only its frame is part
// of the window, so the screen shows (and takes clicks) inside it.
ScreenOverlay {
    id: border
    objectName: "desktopHighlightBorder"
    title: qsTr("Shared screen")
    color: "transparent"
    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.width: border.frameWidth
        border.color: Theme.accent
    }
}
