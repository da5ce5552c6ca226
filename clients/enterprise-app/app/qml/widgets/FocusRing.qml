import QtQuick 2.15
import ZemvoTheme 1.0

// The keyboard's focus ring, one style for every control: 2 wide in the
// dark accent, just outside the control. Put it in the control's
// background and bind `shown` to the control's keyboard focus.
Rectangle {
    property bool shown: false
    property real gap: Theme.px(3)

    anchors.fill: parent
    anchors.margins: -gap
    radius: parent && parent.radius !== undefined ? parent.radius + gap : 0
    color: "transparent"
    border.width: Theme.px(2)
    border.color: Theme.accentDark
    visible: shown
}
