import QtQuick 2.15
import ZemvoTheme 1.0
import zemvoapp.widgets 1.0

// The border around the application window the user shares: a frame just
// below that window, a little larger, which follows it as it moves,
// resizes, hides and comes back.
ForeignWindowOverlay {
    id: border
    objectName: "applicationHighlightBorder"
    title: qsTr("Shared window")
    color: Theme.accent
    Timer {
        interval: 100
        repeat: true
        running: true
        onTriggered: border.updatePosition()
    }
}
